// The owner's end-of-day message, built from the day's figures. Pure, so
// the lines each figure brings are checked in a table of cases.
import { t } from '../i18n';
import { addDays, fmtMoney, fmtNumber, fmtShortDate, toDateStr, weekdayName } from '../lib/format';
import type { CashReport, ChurnRow, Lead, Member, ShiftClosing } from '../lib/contract';
import { methodLabel } from './logic';

export interface OwnerInputs {
  now: Date;
  brand: string;
  report: Pick<CashReport, 'totals' | 'byMethod'>;
  closings: readonly ShiftClosing[] | null;
  members: readonly Pick<Member, 'subscriptionEndDate' | 'remainingAmount'>[];
  leads: readonly Pick<Lead, 'status' | 'createdAt' | 'updatedAt'>[] | null;
  churn: readonly Pick<ChurnRow, 'level'>[] | null;
}

export function ownerReportText(i: OwnerInputs): string {
  const tt = i.report.totals;
  const midnight = new Date(i.now.getFullYear(), i.now.getMonth(), i.now.getDate()).getTime();
  const L: string[] = [];
  L.push(t('📊 *تقرير يوم {v0} {v1}* — {brand}', { v0: weekdayName(i.now.getDay()), v1: fmtShortDate(i.now), brand: i.brand }), '');
  L.push(t('👥 الحضور: *{checkins}* دخول ({uniqueVisitors} عضو)', { checkins: fmtNumber(tt.checkins), uniqueVisitors: fmtNumber(tt.uniqueVisitors) }));
  L.push(t('🆕 مشتركين جدد: *{newMembers}*  •  🔁 تجديدات: *{renewals}*', { newMembers: fmtNumber(tt.newMembers), renewals: fmtNumber(tt.renewals) }), '');
  L.push(t('💰 الإيرادات: *{income}*', { income: fmtMoney(tt.income) }));
  L.push(t('   • اشتراكات: {subscriptionIncome}', { subscriptionIncome: fmtMoney(tt.subscriptionIncome) }));
  if (tt.posIncome !== 0) L.push(t('   • المتجر: {posIncome}', { posIncome: fmtMoney(tt.posIncome) }));
  if (tt.otherIncome !== 0) L.push(t('   • إيرادات أخرى: {otherIncome}', { otherIncome: fmtMoney(tt.otherIncome) }));
  if (tt.refunds !== 0) L.push(t('   • مرتجعات: -{refunds}', { refunds: fmtMoney(tt.refunds) }));
  L.push(t('💸 المصروفات: *{expenses}*', { expenses: fmtMoney(tt.expenses) }));
  L.push(t('✅ الصافي: *{net}*', { net: fmtMoney(tt.net) }));
  if (i.report.byMethod.length > 1) L.push('💳 ' + i.report.byMethod.map((b) => `${methodLabel(b.key)}: ${fmtMoney(b.amount)}`).join('  •  '));
  L.push(t('🏦 المفروض في الدرج كاش: *{expectedCash}*', { expectedCash: fmtMoney(tt.expectedCash) }));
  const today = (i.closings ?? []).filter((c) => c.createdAt >= midnight).sort((a, b) => b.createdAt - a.createdAt);
  if (today.length > 0) {
    L.push('', t('🧾 تقفيل الورديات:'));
    for (const c of today) {
      const d = c.difference;
      const state = d === 0 ? t('مظبوط ✅') : d > 0 ? t('زيادة {difference}', { difference: fmtMoney(d) }) : t('عجز {v0} ⚠️', { v0: fmtMoney(Math.abs(d)) });
      L.push(`   • ${c.userName ?? t('موظف')}: ${fmtMoney(c.countedCash)} — ${state}`);
    }
  }
  L.push('');
  const tomorrow = toDateStr(addDays(i.now, 1));
  const ending = i.members.filter((m) => m.subscriptionEndDate === tomorrow).length;
  if (ending > 0) L.push(t('⏰ اشتراكات بتخلص بكرة: *{ending}*', { ending: fmtNumber(ending) }));
  const debts = i.members.reduce((s, m) => s + (m.remainingAmount ?? 0), 0);
  if (debts !== 0) L.push(t('💳 إجمالي المديونيات: {debts}', { debts: fmtMoney(debts) }));
  if (i.leads) {
    const newToday = i.leads.filter((l) => l.createdAt >= midnight).length;
    const wonToday = i.leads.filter((l) => l.status === 'won' && l.updatedAt >= midnight).length;
    if (newToday !== 0 || wonToday !== 0) L.push(t('🎯 عملاء سألوا النهارده: *{newToday}*  •  اشتركوا منهم: *{wonToday}*', { newToday, wonToday }));
  }
  const high = (i.churn ?? []).filter((c) => c.level === 'high').length;
  if (high !== 0) L.push(t('📡 أعضاء في خطر يبطّلوا: *{high}* — محتاجين رسالة', { high }));
  L.push('', t('_اتبعت من برنامج {brand}_', { brand: i.brand }));
  return L.join('\n');
}
