// Local stand-in for the shared member classifications (status chip, commitment
// chip, audience segments) until the shared module lands in lib/members.ts; the
// members screen and the profile import them from here only, so the swap is one line.
import { t } from '../i18n';
import { addDays, daysUntil, fmtShortDate, toDateStr, todayStr } from '../lib/format';
import type { Member } from '../lib/types';

export interface Chip {
  label: string;
  cls: string;
  days: number;
}

const DAY = 86_400_000;

const sessionsLeft = (m: Member) => (m.sessionsTotal > 0 ? Math.max(0, m.sessionsTotal - m.sessionsUsed) : null);
export const isFrozen = (m: Member) => !!m.frozenUntil && daysUntil(m.frozenUntil) >= 0;

export function statusChip(m: Member, threshold = 2): Chip {
  const days = daysUntil(m.subscriptionEndDate);
  const left = sessionsLeft(m);
  if (days < 0) return { label: t('منتهي منذ {v0} يوم', { v0: -days }), cls: 'chip-danger', days };
  if (left === 0) return { label: t('خلصت الحصص'), cls: 'chip-danger', days };
  if (isFrozen(m)) return { label: t('❄️ مجمد حتى {v0}', { v0: fmtShortDate(m.frozenUntil!) }), cls: 'chip-info', days };
  if (days === 0) return { label: t('ينتهي اليوم'), cls: 'chip-danger', days };
  if (left !== null && left <= threshold) return { label: t('باقي {s} حصة', { s: left }), cls: 'chip-warning', days };
  if (days <= 7) return { label: t('باقي {d} يوم', { d: days }), cls: 'chip-warning', days };
  if (left !== null) return { label: t('{s} حصة • {d} يوم', { s: left, d: days }), cls: 'chip-success', days };
  return { label: t('باقي {d} يوم', { d: days }), cls: 'chip-success', days };
}

export function commitmentChip(m: Member): { label: string; cls: string } {
  const v = m.visits30d ?? 0;
  if (v >= 12) return { label: t('ملتزم جدًا'), cls: 'chip-success' };
  if (v >= 6) return { label: t('منتظم'), cls: 'chip-info' };
  if (v >= 1) return { label: t('متقطع'), cls: 'chip-warning' };
  return { label: t('منقطع'), cls: 'chip-danger' };
}

export const SEGMENTS = [
  ['all', 'الكل', 'motivation'],
  ['active', 'نشط', 'motivation'],
  ['expiring', 'ينتهي خلال 7 أيام', 'renewal'],
  ['recently_expired', 'منتهي آخر 3 أيام', 'expired'],
  ['low_sessions', 'حصص قربت تخلص', 'renewal'],
  ['expired', 'منتهي', 'expired'],
  ['debts', 'عليهم مبالغ', 'debt'],
  ['absent', 'غائبين', 'absence'],
  ['frozen', 'مجمّدين', 'freeze'],
  ['new', 'جدد (30 يوم)', 'welcome'],
  ['birthday', 'عيد ميلاد هذا الشهر', 'birthday'],
  ['blocked', 'ممنوعين', 'announcement'],
] as const;

export type SegmentKey = (typeof SEGMENTS)[number][0];
export const SEGMENT_KEYS: ReadonlySet<string> = new Set(SEGMENTS.map((s) => s[0]));
export const segmentCategory = (key: string) => SEGMENTS.find((s) => s[0] === key)?.[2] ?? 'motivation';

/** A test per segment, the day's dates worked out once for a whole list. */
export function segmentTest(key: string, atRiskDays: number, now = new Date()): (m: Member) => boolean {
  const today = todayStr();
  const in7 = toDateStr(addDays(now, 7));
  const ago3 = toDateStr(addDays(now, -3));
  const month = String(now.getMonth() + 1).padStart(2, '0');
  const days = (m: Member) => daysUntil(m.subscriptionEndDate);
  switch (key) {
    case 'active':
      return (m) => days(m) >= 0 && sessionsLeft(m) !== 0;
    case 'expiring':
      return (m) => m.subscriptionEndDate >= today && m.subscriptionEndDate <= in7;
    case 'recently_expired':
      return (m) => m.subscriptionEndDate >= ago3 && m.subscriptionEndDate < today;
    case 'low_sessions':
      return (m) => {
        const left = sessionsLeft(m);
        return days(m) >= 0 && left !== null && left <= 2;
      };
    case 'expired':
      return (m) => days(m) < 0;
    case 'debts':
      return (m) => m.remainingAmount > 0;
    case 'absent':
      return (m) => days(m) >= 0 && !isFrozen(m) && (!m.lastVisit || m.lastVisit < now.getTime() - atRiskDays * DAY);
    case 'frozen':
      return isFrozen;
    case 'new':
      return (m) => (m.createdAt ?? 0) > now.getTime() - 30 * DAY;
    case 'birthday':
      return (m) => !!m.birthDate && m.birthDate.slice(5, 7) === month;
    case 'blocked':
      return (m) => m.blocked === 1;
    case 'vip':
      return (m) => m.vipStatus === 1;
    default:
      return () => true;
  }
}
