import { describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';

applyLanguage('ar');
const { ownerReportText } = await import('../src/finance/owner');
type Inputs = import('../src/finance/owner').OwnerInputs;

const now = new Date(2024, 2, 13, 21, 0);
const midnight = new Date(2024, 2, 13).getTime();
const totals = {
  checkins: 12, uniqueVisitors: 10, newMembers: 2, renewals: 3, subscriptionIncome: 1500, posIncome: 0, otherIncome: 0, refunds: 0,
  expenses: 200, income: 1500, net: 1300, cashIncome: 1000, cashExpenses: 200, expectedCash: 800, transactions: 5,
};
const base: Inputs = {
  now,
  brand: 'Iron',
  report: { totals, byMethod: [{ key: 'cash', label: null, amount: 1000, count: 3 }] },
  closings: null,
  members: [],
  leads: null,
  churn: null,
};
const lines = (over: Partial<Inputs> = {}) => ownerReportText({ ...base, ...over }).split('\n');

describe('owner report', () => {
  it('a plain day: no store, other income, refunds, 💳, closings, leads or churn lines', () => {
    expect(lines()).toEqual([
      '📊 *تقرير يوم الأربعاء 13 مارس* — Iron',
      '',
      '👥 الحضور: *12* دخول (10 أعضاء)',
      '🆕 مشتركين جدد: *2*  •  🔁 تجديدات: *3*',
      '',
      '💰 الإيرادات: *1,500 ج.م*',
      '   • اشتراكات: 1,500 ج.م',
      '💸 المصروفات: *200 ج.م*',
      '✅ الصافي: *1,300 ج.م*',
      '🏦 المفروض في الدرج كاش: *800 ج.م*',
      '',
      '',
      '_اتبعت من برنامج Iron_',
    ]);
  });

  it.each([
    ['store', { report: { totals: { ...totals, posIncome: 90 }, byMethod: [] } }, '   • المتجر: 90 ج.م'],
    ['other income', { report: { totals: { ...totals, otherIncome: 40 }, byMethod: [] } }, '   • إيرادات أخرى: 40 ج.م'],
    ['refunds', { report: { totals: { ...totals, refunds: 30 }, byMethod: [] } }, '   • مرتجعات: -30 ج.م'],
    [
      'two methods',
      { report: { totals, byMethod: [{ key: 'cash', label: null, amount: 1000, count: 3 }, { key: 'card', label: null, amount: 500, count: 1 }] } },
      '💳 كاش: 1,000 ج.م  •  فيزا: 500 ج.م',
    ],
    ['ending tomorrow and debts', { members: [{ subscriptionEndDate: '2024-03-14', remainingAmount: 150 }, { subscriptionEndDate: '2024-04-01', remainingAmount: 0 }] }, '⏰ اشتراكات بتخلص بكرة: *1*'],
    [
      'leads of today',
      { leads: [{ status: 'new', createdAt: midnight + 1, updatedAt: midnight + 1 }, { status: 'won', createdAt: midnight - 9e7, updatedAt: midnight + 5 }] },
      '🎯 عملاء سألوا النهارده: *1*  •  اشتركوا منهم: *1*',
    ],
    ['churn', { churn: [{ level: 'high' }, { level: 'low' }, { level: 'high' }] }, '📡 أعضاء في خطر يبطّلوا: *2* — محتاجين رسالة'],
  ] as Array<[string, Partial<Inputs>, string]>)('%s brings its line', (_n, over, line) => {
    expect(lines(over)).toContain(line);
  });

  it('lists only today\'s closings, newest first', () => {
    const c = (userName: string | null, createdAt: number, difference: number, countedCash: number) =>
      ({ id: userName ?? 'x', userId: 'u', userName, periodFrom: 0, periodTo: 0, expectedCash: 0, countedCash, difference, totalIncome: 0, totalExpenses: 0, checkins: 0, note: null, createdAt });
    const out = lines({ closings: [c('Rana', midnight + 10, -50, 150), c(null, midnight + 20, 0, 300), c('Old', midnight - 10, 5, 5)] });
    const i = out.indexOf('🧾 تقفيل الورديات:');
    expect(out.slice(i, i + 4)).toEqual(['🧾 تقفيل الورديات:', '   • موظف: 300 ج.م — مظبوط ✅', '   • Rana: 150 ج.م — عجز 50 ج.م ⚠️', '']);
  });
});
