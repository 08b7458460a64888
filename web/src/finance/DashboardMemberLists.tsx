// The start page's member lists (memberships ending or ended, sessions running
// out, members at risk, debts, birthdays, the last check-ins), each with the
// chip that says why the member is on it.
import { CalendarClock, CalendarX, Clock, Coins, Gift, UserCheck, UserX } from 'lucide-react';
import { t } from '../i18n';
import type { Dashboard, MiniMember } from '../lib/contract';
import type { Member } from '../lib/types';
import { daysUntil, fmtMoney, fmtRelative, fmtTime } from '../lib/format';
import { DetailChip, ListCard, type Compose } from './DashboardLists';
import { endChip, sessionsLeftOf } from './dashboard';

export function DashboardMemberLists({
  d,
  has,
  link,
  canMembers,
  compose,
  byId,
}: {
  d: Dashboard;
  has: ReadonlySet<string>;
  link: (resource: string, to: string) => string | undefined;
  canMembers: boolean;
  compose: Compose;
  byId: ReadonlyMap<string, Member>;
}) {
  const endDetail = (m: MiniMember) => {
    const c = endChip(daysUntil(m.endDate));
    if (c.kind === 'expired') return <DetailChip tone="danger">{t('منتهي منذ {v0} يوم', { v0: c.days })}</DetailChip>;
    if (c.kind === 'today') return <DetailChip tone="danger">{t('اليوم')}</DetailChip>;
    return <DetailChip tone="warning">{t('باقي {days} يوم', { days: c.days })}</DetailChip>;
  };
  const expiredDetail = (m: MiniMember) => <DetailChip tone="danger">{t('منتهي منذ {v0} يوم', { v0: -daysUntil(m.endDate) })}</DetailChip>;
  const sessionsDetail = (m: MiniMember) => {
    const left = sessionsLeftOf(byId.get(m.id));
    return left <= 0 ? <DetailChip tone="danger">{t('خلصت')}</DetailChip> : <DetailChip tone="warning">{t('باقي {left}', { left })}</DetailChip>;
  };
  const common = { canOpen: canMembers, compose, byId };

  const lists = [
    has.has('list_expiring') && d.expiring && (
      <ListCard
        key="exp"
        testId="list-expiring"
        title={t('اشتراكات تنتهي خلال 7 أيام')}
        icon={CalendarClock}
        list={d.expiring}
        total={d.expiring7}
        link={link('members', '/members?audience=expiring')}
        category="renewal"
        detail={endDetail}
        {...common}
      />
    ),
    has.has('list_expiring') && d.recentlyExpired && d.recentlyExpired.length > 0 && (
      <ListCard
        key="rex"
        testId="list-recently-expired"
        title={t('اشتراكات انتهت آخر 3 أيام')}
        icon={CalendarX}
        list={d.recentlyExpired}
        link={link('members', '/members?audience=recently_expired')}
        category="expired"
        detail={expiredDetail}
        {...common}
      />
    ),
    has.has('list_expiring') && d.lowSessions && d.lowSessions.length > 0 && (
      <ListCard
        key="ls"
        testId="list-low-sessions"
        title={t('حصص قربت تخلص')}
        icon={Clock}
        list={d.lowSessions}
        category="renewal"
        templateTitle={t('حصصك قربت تخلص')}
        detail={sessionsDetail}
        {...common}
      />
    ),
    has.has('list_at_risk') && d.atRisk && (
      <ListCard
        key="risk"
        testId="list-at-risk"
        title={t('مهددين بالانقطاع')}
        hint={t('أعضاء اشتراكهم شغال بس مش بيحضروا — كلمهم قبل ما يمشوا')}
        icon={UserX}
        list={d.atRisk}
        category="absence"
        detail={(m) => <DetailChip>{fmtRelative(m.lastVisit)}</DetailChip>}
        {...common}
      />
    ),
    has.has('list_debts') && d.debts && (
      <ListCard
        key="debts"
        testId="list-debts"
        title={t('مديونيات')}
        icon={Coins}
        list={d.debts}
        category="debt"
        detail={(m) => <DetailChip tone="danger">{fmtMoney(m.remaining)}</DetailChip>}
        {...common}
      />
    ),
    has.has('list_birthdays') && d.birthdays && d.birthdays.length > 0 && (
      <ListCard
        key="bd"
        testId="list-birthdays"
        title={t('أعياد ميلاد اليوم 🎂')}
        icon={Gift}
        list={d.birthdays}
        category="birthday"
        detail={() => <DetailChip tone="success">{t('كل سنة وهو طيب')}</DetailChip>}
        {...common}
      />
    ),
    has.has('list_recent_checkins') && d.recentCheckins && (
      <ListCard
        key="rc"
        testId="list-recent-checkins"
        title={t('آخر من دخل')}
        icon={UserCheck}
        list={d.recentCheckins}
        detail={(m) => <DetailChip>{m.lastVisit ? fmtTime(m.lastVisit) : '—'}</DetailChip>}
        {...common}
      />
    ),
  ].filter(Boolean);

  if (lists.length === 0) return null;
  return <div className="grid gap-5 md:grid-cols-2 xl:grid-cols-3">{lists}</div>;
}
