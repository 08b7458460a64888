import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { atRiskDaysOf, commitment, inSegment, isCalendarDate, isMemberActive, memberStatus, segments, SEGMENT_KEYS } from '../src/lib/members';
import { toDateStr } from '../src/lib/format';

afterEach(() => applyLanguage('ar'));

// Wednesday 15 January 2026, 10:00 local time.
const NOW = new Date(2026, 0, 15, 10, 0, 0);
const day = (n: number) => toDateStr(new Date(2026, 0, 15 + n));
const DAY = 86_400_000;

const member = (over: Record<string, unknown> = {}) => ({
  subscriptionEndDate: day(30),
  sessionsTotal: 0,
  sessionsUsed: 0,
  frozenUntil: null as string | null,
  remainingAmount: 0,
  lastVisit: NOW.getTime() - DAY,
  createdAt: NOW.getTime() - 100 * DAY,
  birthDate: null as string | null,
  blocked: 0,
  vipStatus: 0,
  ...over,
});

describe('member status chip', () => {
  it.each([
    // [case, member fields, English label, class]
    ['expired 3 days ago', { subscriptionEndDate: day(-3) }, 'Expired 3 days ago', 'chip-danger'],
    ['sessions used up beats frozen', { sessionsTotal: 10, sessionsUsed: 10, frozenUntil: day(5) }, 'Sessions used up', 'chip-danger'],
    ['frozen beats ends today', { subscriptionEndDate: day(0), frozenUntil: day(0) }, '❄️ Frozen until Jan 15', 'chip-info'],
    ['frozen until yesterday falls through', { subscriptionEndDate: day(0), frozenUntil: day(-1) }, 'Ends today', 'chip-danger'],
    ['ends today, no pack', { subscriptionEndDate: day(0) }, 'Ends today', 'chip-danger'],
    ['two sessions left', { sessionsTotal: 10, sessionsUsed: 8 }, '2 sessions left', 'chip-warning'],
    ['seven days left', { subscriptionEndDate: day(7) }, '7 days left', 'chip-warning'],
    ['pack with room', { sessionsTotal: 10, sessionsUsed: 3, subscriptionEndDate: day(20) }, '7 sessions • 20 days', 'chip-success'],
    ['plain', { subscriptionEndDate: day(8) }, '8 days left', 'chip-success'],
  ])('%s', (_c, over, label, cls) => {
    applyLanguage('en');
    const s = memberStatus(member(over), 2, NOW);
    expect([s.label, s.cls]).toEqual([label, cls]);
  });

  it('speaks Arabic by default and counts days from local midnight', () => {
    const late = new Date(2026, 0, 15, 23, 59, 59);
    expect(memberStatus(member({ subscriptionEndDate: day(-1) }), 2, late)).toMatchObject({ label: 'منتهي منذ 1 يوم', days: -1 });
  });
});

describe('commitment chip', () => {
  it.each([
    [12, 'Very committed', 4],
    [11, 'Regular', 3],
    [6, 'Regular', 3],
    [5, 'Irregular', 2],
    [1, 'Irregular', 2],
    [0, 'Dropped off', 1],
    [null, 'Dropped off', 1],
  ])('%s visits', (v, label, score) => {
    applyLanguage('en');
    expect(commitment({ visits30d: v })).toMatchObject({ label, score });
  });

  // A member who has not come yet is new while the subscription began at most 30 days ago.
  it.each([
    ['started today, never came', { subscriptionStartDate: day(0), lastVisit: null }, 'New member', 'chip-muted', 2],
    ['started 30 days ago, never came', { subscriptionStartDate: day(-30), lastVisit: null }, 'New member', 'chip-muted', 2],
    ['starts next week, never came', { subscriptionStartDate: day(7), lastVisit: null }, 'New member', 'chip-muted', 2],
    ['started 31 days ago, never came', { subscriptionStartDate: day(-31), lastVisit: null }, 'Dropped off', 'chip-danger', 1],
    ['started 5 days ago, came before it', { subscriptionStartDate: day(-5), lastVisit: NOW.getTime() - 40 * DAY }, 'Dropped off', 'chip-danger', 1],
    ['no start date, never came', { subscriptionStartDate: '', lastVisit: null }, 'Dropped off', 'chip-danger', 1],
    ['new and already came twice', { subscriptionStartDate: day(-3), lastVisit: NOW.getTime() - DAY, visits30d: 2 }, 'Irregular', 'chip-warning', 2],
  ])('%s', (_c, over, label, cls, score) => {
    applyLanguage('en');
    expect(commitment({ visits30d: 0, ...over }, NOW)).toMatchObject({ label, cls, score });
  });
});

describe('settings and dates the members screens read', () => {
  it.each([
    [undefined, 10],
    ['', 10],
    ['  ', 10],
    ['0', 0],
    ['14', 14],
    ['many', 10],
  ])('at_risk_days %j is %d', (raw, want) => expect(atRiskDaysOf(raw === undefined ? {} : { at_risk_days: raw })).toBe(want));

  it.each([
    ['2026-01-15', true],
    ['2024-02-29', true],
    ['2025-02-29', false],
    ['2026-13-01', false],
    ['2026-1-5', false],
    ['', false],
    [null, false],
  ])('%j is a calendar date: %s', (s, want) => expect(isCalendarDate(s)).toBe(want));
});

describe('audience segments', () => {
  it('lists twelve keys in order with their categories', () => {
    applyLanguage('en');
    expect(segments().map((s) => `${s.key}:${s.category}`)).toEqual([
      'all:motivation', 'active:motivation', 'expiring:renewal', 'recently_expired:expired', 'low_sessions:renewal',
      'expired:expired', 'debts:debt', 'absent:absence', 'frozen:freeze', 'new:welcome', 'birthday:birthday', 'blocked:announcement',
    ]);
    expect(segments()[2].label).toBe('Ending within 7 days');
  });

  // Each row: the member and the set of segments it belongs to (all included).
  it.each([
    ['ends today, no pack', { subscriptionEndDate: day(0) }, ['all', 'active', 'expiring']],
    ['pack used up, ends next month', { sessionsTotal: 10, sessionsUsed: 10 }, ['all', 'low_sessions']],
    ['two sessions left', { sessionsTotal: 10, sessionsUsed: 8 }, ['all', 'active', 'low_sessions']],
    ['ends in 7 days', { subscriptionEndDate: day(7) }, ['all', 'active', 'expiring']],
    ['ends in 8 days', { subscriptionEndDate: day(8) }, ['all', 'active']],
    ['ended 3 days ago', { subscriptionEndDate: day(-3) }, ['all', 'recently_expired', 'expired']],
    ['ended 4 days ago', { subscriptionEndDate: day(-4) }, ['all', 'expired']],
    ['no end date', { subscriptionEndDate: '' }, ['all', 'expired']],
    ['balance due', { remainingAmount: 50 }, ['all', 'active', 'debts']],
    ['never visited', { lastVisit: null }, ['all', 'active', 'absent']],
    ['new member, never visited: still absent', { lastVisit: null, subscriptionStartDate: day(-2), createdAt: NOW.getTime() - 2 * DAY }, ['all', 'active', 'absent', 'new']],
    ['seen exactly 10 days ago', { lastVisit: NOW.getTime() - 10 * DAY }, ['all', 'active']],
    ['seen 10 days and a second ago', { lastVisit: NOW.getTime() - 10 * DAY - 1000 }, ['all', 'active', 'absent']],
    ['frozen, never visited', { lastVisit: null, frozenUntil: day(3) }, ['all', 'active', 'frozen']],
    ['frozen until yesterday, never visited', { lastVisit: null, frozenUntil: day(-1) }, ['all', 'active', 'absent']],
    ['joined 29 days ago', { createdAt: NOW.getTime() - 29 * DAY }, ['all', 'active', 'new']],
    ['born in January', { birthDate: '1990-01-30' }, ['all', 'active', 'birthday']],
    ['born in February', { birthDate: '1990-02-15' }, ['all', 'active']],
    ['blocked', { blocked: 1 }, ['all', 'active', 'blocked']],
  ])('%s', (_c, over, expected) => {
    const m = member(over);
    expect(SEGMENT_KEYS.filter((k) => inSegment(m, k, { now: NOW, atRiskDays: 10 }))).toEqual(expected);
  });

  it('uses the absence threshold it is given', () => {
    const m = member({ lastVisit: NOW.getTime() - 6 * DAY });
    expect(inSegment(m, 'absent', { now: NOW, atRiskDays: 5 })).toBe(true);
    expect(inSegment(m, 'absent', { now: NOW, atRiskDays: 10 })).toBe(false);
  });

  it('matches everyone for an unknown key and knows vip', () => {
    expect(inSegment(member({ subscriptionEndDate: day(-40) }), 'old_link_key', { now: NOW })).toBe(true);
    expect(inSegment(member({ vipStatus: 1 }), 'vip', { now: NOW })).toBe(true);
    expect(inSegment(member(), 'vip', { now: NOW })).toBe(false);
  });
});

describe('member active test', () => {
  it.each([
    ['', NOW, false],
    [day(0), new Date(2026, 0, 15, 23, 59, 59, 999), true],
    [day(0), new Date(2026, 0, 16, 0, 0, 0), false],
    [day(-1), NOW, false],
  ])('end %j at %s', (end, now, active) => {
    expect(isMemberActive({ subscriptionEndDate: end }, now)).toBe(active);
  });
});
