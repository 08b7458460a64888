// The start page's figure tiles, each shown when the user's roles grant it and
// linked to its page when the user may open that.
import { CalendarClock, HandCoins, ShoppingCart, TrendingUp, UserCheck, UserPlus, Users, Wallet } from 'lucide-react';
import { StatCard } from '../components/StatCard';
import { t } from '../i18n';
import type { Dashboard } from '../lib/contract';
import { fmtMoney, fmtNumber } from '../lib/format';
import { tileTrend } from './dashboard';

export function DashboardTiles({
  d,
  has,
  link,
}: {
  d: Dashboard;
  has: ReadonlySet<string>;
  link: (resource: string, to: string) => string | undefined;
}) {
  const tiles = [
    has.has('kpi_revenue_today') && (
      <StatCard
        key="rt"
        label={t('إيراد اليوم')}
        value={fmtMoney(d.revenueToday)}
        icon={Wallet}
        tone="green"
        trend={tileTrend(d.revenueToday, d.revenueYesterday)}
        hint={t('مقارنة بأمس')}
        to={link('cashbox', '/cashbox')}
      />
    ),
    has.has('kpi_revenue_month') && (
      <StatCard
        key="rm"
        label={t('إيراد الشهر')}
        value={fmtMoney(d.revenueMonth)}
        icon={TrendingUp}
        tone="primary"
        trend={tileTrend(d.revenueMonth, d.revenueLastMonth)}
        hint={t('صافي بعد المصروفات {v0}', { v0: fmtMoney((d.revenueMonth ?? 0) - (d.expensesMonth ?? 0)) })}
        to={link('reports', '/reports')}
      />
    ),
    has.has('kpi_checkins') && (
      <StatCard
        key="ci"
        label={t('حضور اليوم')}
        value={fmtNumber(d.checkinsToday)}
        icon={UserCheck}
        tone="blue"
        trend={tileTrend(d.checkinsToday, d.checkinsYesterday)}
        hint={t('{checkinsWeek} هذا الأسبوع', { checkinsWeek: fmtNumber(d.checkinsWeek) })}
        to={link('attendance', '/attendance')}
      />
    ),
    has.has('kpi_members') && (
      <StatCard
        key="mb"
        label={t('الاشتراكات النشطة')}
        value={fmtNumber(d.activeMembers)}
        icon={Users}
        tone="purple"
        hint={t('من {totalMembers} عضو • {expiredMembers} منتهي{v2}', {
          totalMembers: fmtNumber(d.totalMembers),
          expiredMembers: fmtNumber(d.expiredMembers),
          v2: d.frozenNow ? t(' • {frozenNow} مجمد', { frozenNow: fmtNumber(d.frozenNow) }) : '',
        })}
        to={link('members', '/members')}
      />
    ),
    has.has('kpi_new_members') && (
      <StatCard
        key="nm"
        label={t('مشتركين جدد هذا الشهر')}
        value={fmtNumber(d.newMembersMonth)}
        icon={UserPlus}
        tone="green"
        hint={t('{newMembersToday} اليوم • {renewalsMonth} تجديد', { newMembersToday: fmtNumber(d.newMembersToday), renewalsMonth: fmtNumber(d.renewalsMonth) })}
      />
    ),
    has.has('kpi_expiring') && (
      <StatCard
        key="ex"
        label={t('ينتهي خلال 7 أيام')}
        value={fmtNumber(d.expiring7)}
        icon={CalendarClock}
        tone="amber"
        hint={t('يشمل اللي بينتهي النهارده')}
        to={link('members', '/members?audience=expiring')}
      />
    ),
    has.has('kpi_pos_today') && (
      <StatCard
        key="pos"
        label={t('مبيعات المتجر اليوم')}
        value={fmtMoney(d.posToday)}
        icon={ShoppingCart}
        tone="blue"
        hint={t('{posMonth} هذا الشهر', { posMonth: fmtMoney(d.posMonth) })}
        to={link('sales', '/sales')}
      />
    ),
    has.has('kpi_debts') && (
      <StatCard
        key="db"
        label={t('مديونيات الأعضاء')}
        value={fmtMoney(d.debtsTotal)}
        icon={HandCoins}
        tone="red"
        hint={t('على {debtors} عضو', { debtors: fmtNumber(d.debtors) })}
      />
    ),
  ].filter(Boolean);

  if (tiles.length === 0) return null;
  return (
    <div className="grid grid-cols-2 gap-3 sm:gap-4 xl:grid-cols-4" data-testid="dashboard-tiles">
      {tiles}
    </div>
  );
}
