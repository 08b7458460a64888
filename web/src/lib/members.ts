// Small member rules the frame shares with the member and messaging screens:
// the status and commitment chips, the audience segments and the active test,
// all on the device's local calendar.
import { t } from '../i18n';
import { fmtShortDate, parseDate, startOfDay, toDateStr } from './format';
import type { Member } from './types';

const DAY_MS = 86_400_000;

/** A real "YYYY-MM-DD" day of the calendar (2025-02-30 is not). */
export function isCalendarDate(s: string | null | undefined): boolean {
  const p = /^(\d{4})-(\d{2})-(\d{2})$/.exec(s ?? '');
  if (!p) return false;
  const [y, m, d] = [Number(p[1]), Number(p[2]), Number(p[3])];
  const date = new Date(Date.UTC(y, m - 1, d));
  return date.getUTCFullYear() === y && date.getUTCMonth() === m - 1 && date.getUTCDate() === d;
}

/** Active while the day after the subscription end date (local time) has not begun. */
export function isMemberActive(m: Pick<Member, 'subscriptionEndDate'>, now: Date = new Date()): boolean {
  const p = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(m.subscriptionEndDate ?? '');
  if (!p) return false;
  const dayAfter = new Date(Number(p[1]), Number(p[2]) - 1, Number(p[3]) + 1);
  return now.getTime() < dayAfter.getTime();
}

/** Whole days from the local midnight of `now` to that of the date (negative when past);
 *  rounding absorbs 23- and 25-hour days. */
export function daysFrom(date: string, now: Date = new Date()): number {
  return Math.round((parseDate(date).getTime() - startOfDay(now).getTime()) / DAY_MS);
}

type SessionFields = Pick<Member, 'sessionsTotal' | 'sessionsUsed'>;

/** Sessions left of a session pack; null when the member has no session limit. */
export function sessionsLeft(m: Partial<SessionFields>): number | null {
  const total = Number(m.sessionsTotal ?? 0);
  if (!(total > 0)) return null;
  return Math.max(0, total - Number(m.sessionsUsed ?? 0));
}

/** Frozen while `frozenUntil` is set and is today or later. */
export function isFrozen(m: { frozenUntil?: string | null }, now: Date = new Date()): boolean {
  return !!m.frozenUntil && daysFrom(m.frozenUntil, now) >= 0;
}

export type ChipClass = 'chip-danger' | 'chip-warning' | 'chip-info' | 'chip-success' | 'chip-muted';

export interface StatusChip {
  label: string;
  cls: ChipClass;
  days: number;
}

type StatusFields = Pick<Member, 'subscriptionEndDate'> & Partial<SessionFields> & { frozenUntil?: string | null };

/** The state of the subscription in one label; the first rule that holds wins. */
export function memberStatus(m: StatusFields, threshold = 2, now: Date = new Date()): StatusChip {
  const days = m.subscriptionEndDate ? daysFrom(m.subscriptionEndDate, now) : -1;
  const left = sessionsLeft(m);
  if (days < 0) return { label: t('منتهي منذ {v0} يوم', { v0: -days }), cls: 'chip-danger', days };
  if (left === 0) return { label: t('خلصت الحصص'), cls: 'chip-danger', days };
  if (isFrozen(m, now)) return { label: t('❄️ مجمد حتى {v0}', { v0: fmtShortDate(m.frozenUntil as string) }), cls: 'chip-info', days };
  if (days === 0) return { label: t('ينتهي اليوم'), cls: 'chip-danger', days };
  if (left !== null && left <= threshold) return { label: t('باقي {s} حصة', { s: left }), cls: 'chip-warning', days };
  if (days <= 7) return { label: t('باقي {d} يوم', { d: days }), cls: 'chip-warning', days };
  if (left !== null) return { label: t('{s} حصة • {d} يوم', { s: left, d: days }), cls: 'chip-success', days };
  return { label: t('باقي {d} يوم', { d: days }), cls: 'chip-success', days };
}

export interface CommitmentChip {
  label: string;
  cls: ChipClass;
  score: 1 | 2 | 3 | 4;
}

type CommitmentFields = { visits30d?: number | null; lastVisit?: number | null; subscriptionStartDate?: string | null };

/** How regularly the member comes, from the visits of the last 30 days. A member who
 *  has never come and whose subscription began at most 30 days ago (or is still to
 *  begin) has had no chance to drop off yet: a neutral chip, scored with the middle band. */
export function commitment(m: CommitmentFields, now: Date = new Date()): CommitmentChip {
  const v = Number(m.visits30d ?? 0) || 0;
  if (v >= 12) return { label: t('ملتزم جدًا'), cls: 'chip-success', score: 4 };
  if (v >= 6) return { label: t('منتظم'), cls: 'chip-info', score: 3 };
  if (v >= 1) return { label: t('متقطع'), cls: 'chip-warning', score: 2 };
  if (!m.lastVisit && isCalendarDate(m.subscriptionStartDate) && daysFrom(m.subscriptionStartDate as string, now) >= -30) {
    return { label: t('عضو جديد'), cls: 'chip-muted', score: 2 };
  }
  return { label: t('منقطع'), cls: 'chip-danger', score: 1 };
}

export const SEGMENT_KEYS = [
  'all',
  'active',
  'expiring',
  'recently_expired',
  'low_sessions',
  'expired',
  'debts',
  'absent',
  'frozen',
  'new',
  'birthday',
  'blocked',
] as const;
export type SegmentKey = (typeof SEGMENT_KEYS)[number];

const SEGMENT_DEFS: ReadonlyArray<{ key: SegmentKey; label: string; category: string }> = [
  { key: 'all', label: 'الكل', category: 'motivation' },
  { key: 'active', label: 'نشط', category: 'motivation' },
  { key: 'expiring', label: 'ينتهي خلال 7 أيام', category: 'renewal' },
  { key: 'recently_expired', label: 'منتهي آخر 3 أيام', category: 'expired' },
  { key: 'low_sessions', label: 'حصص قربت تخلص', category: 'renewal' },
  { key: 'expired', label: 'منتهي', category: 'expired' },
  { key: 'debts', label: 'عليهم مبالغ', category: 'debt' },
  { key: 'absent', label: 'غائبين', category: 'absence' },
  { key: 'frozen', label: 'مجمّدين', category: 'freeze' },
  { key: 'new', label: 'جدد (30 يوم)', category: 'welcome' },
  { key: 'birthday', label: 'عيد ميلاد هذا الشهر', category: 'birthday' },
  { key: 'blocked', label: 'ممنوعين', category: 'announcement' },
];

export interface Segment {
  key: SegmentKey;
  /** Translated at the moment of the call. */
  label: string;
  category: string;
}

/** The twelve audience segments in their order, labels in the current language. */
export function segments(): Segment[] {
  return SEGMENT_DEFS.map((s) => ({ key: s.key, label: t(s.label), category: s.category }));
}

/** The absence threshold of the settings: a number, 10 when missing or empty. */
export function atRiskDaysOf(settings: Readonly<Record<string, string | undefined>>): number {
  const raw = settings.at_risk_days;
  if (raw === undefined || raw.trim() === '') return 10;
  const n = Number(raw);
  return Number.isFinite(n) ? n : 10;
}

export interface SegmentContext {
  now?: Date;
  atRiskDays?: number;
}

type SegmentFields = StatusFields &
  Partial<Pick<Member, 'remainingAmount' | 'lastVisit' | 'createdAt' | 'birthDate' | 'blocked' | 'vipStatus'>>;

/** What the segment rules read of a member, worked out once per member. */
interface SegmentInput {
  days: number;
  left: number | null;
  frozen: boolean;
  end: string;
}

type SegmentRule = (m: SegmentFields, f: SegmentInput) => boolean;

/** The rules of the segments (every key but "all") at one moment, and what they read of a member. */
function segmentRules(ctx: SegmentContext): { rules: Readonly<Record<string, SegmentRule>>; input: (m: SegmentFields) => SegmentInput } {
  const now = ctx.now ?? new Date();
  const riskMs = (ctx.atRiskDays ?? 10) * DAY_MS;
  const today = toDateStr(now);
  const in7 = toDateStr(new Date(now.getFullYear(), now.getMonth(), now.getDate() + 7));
  const ago3 = toDateStr(new Date(now.getFullYear(), now.getMonth(), now.getDate() - 3));
  const month = String(now.getMonth() + 1).padStart(2, '0');
  // A gym's members share few end dates: each is worked out once. One record is filled
  // for each member in turn (the rules read it at once), not one made per member.
  const dayOf = new Map<string, number>();
  const f: SegmentInput = { days: -1, left: null, frozen: false, end: '' };
  const input = (m: SegmentFields): SegmentInput => {
    const e = m.subscriptionEndDate;
    let days = -1;
    if (e) {
      const known = dayOf.get(e);
      if (known === undefined) dayOf.set(e, (days = daysFrom(e, now)));
      else days = known;
    }
    f.days = days;
    f.left = sessionsLeft(m);
    f.frozen = isFrozen(m, now);
    f.end = (e ?? '').slice(0, 10);
    return f;
  };
  const rules: Record<string, SegmentRule> = {
    active: (_m, f) => f.days >= 0 && (f.left === null || f.left > 0),
    expiring: (_m, f) => !!f.end && f.end >= today && f.end <= in7,
    recently_expired: (_m, f) => !!f.end && f.end >= ago3 && f.end < today,
    low_sessions: (_m, f) => f.days >= 0 && f.left !== null && f.left <= 2,
    expired: (_m, f) => f.days < 0,
    debts: (m) => Number(m.remainingAmount ?? 0) > 0,
    absent: (m, f) => f.days >= 0 && !f.frozen && (!m.lastVisit || now.getTime() - Number(m.lastVisit) > riskMs),
    frozen: (_m, f) => f.frozen,
    new: (m) => Number(m.createdAt ?? 0) > now.getTime() - 30 * DAY_MS,
    birthday: (m) => !!m.birthDate && m.birthDate.slice(5, 7) === month,
    blocked: (m) => Number(m.blocked ?? 0) === 1,
    vip: (m) => Number(m.vipStatus ?? 0) === 1,
  };
  return { rules, input };
}

/** Builds the test of one segment key; an unknown key (an old link) matches everyone. */
export function segmentTest(key: string, ctx: SegmentContext = {}): (m: SegmentFields) => boolean {
  const { rules, input } = segmentRules(ctx);
  const rule = Object.hasOwn(rules, key) ? rules[key] : undefined;
  if (!rule) return () => true;
  return (m) => rule(m, input(m));
}

/** The segments of `keys` a member is in, bit i for keys[i], in one look at the member
 *  (the members screen counts and filters its tabs by it). "all" and unknown keys hold for everyone. */
export function segmentMask(keys: readonly string[], ctx: SegmentContext = {}): (m: SegmentFields) => number {
  const { rules, input } = segmentRules(ctx);
  const list = keys.map((k) => (Object.hasOwn(rules, k) ? rules[k] : null));
  return (m) => {
    const f = input(m);
    let bits = 0;
    for (let i = 0; i < list.length; i++) if (list[i]?.(m, f) ?? true) bits |= 1 << i;
    return bits;
  };
}

export function inSegment(m: SegmentFields, key: string, ctx: SegmentContext = {}): boolean {
  return segmentTest(key, ctx)(m);
}
