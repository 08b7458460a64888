import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { toDateStr } from '../src/lib/format';
import type { Member } from '../src/lib/types';

const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
let templates: unknown = [];
vi.mock('../src/lib/command', () => ({
  call: async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    if (name === 'get_templates') {
      if (templates instanceof Error) throw templates;
      return templates;
    }
    if (name === 'get_wa_config') return { phoneNumberId: '', token: '', templateName: '', templateLang: '' };
    return null;
  },
  errorMessage: (e: unknown) => String(e),
}));

const { todayGroups, progressOf, pendingOf, runGroups, templateFor } = await import('../src/messaging/today');
const { quickProgramText } = await import('../src/messaging/programText');
const { initialChoice } = await import('../src/messaging/Composer');
const { campaignMembers, sentTodayOf } = await import('../src/messaging/MessagesPage');

afterEach(() => {
  applyLanguage('ar');
  calls.length = 0;
});

const DAY = 86_400_000;
// Wednesday 14 January 2026 at 15:00 local; Saturday 17 January for the debts.
const WED = new Date(2026, 0, 14, 15, 0);
const SAT = new Date(2026, 0, 17, 15, 0);
const day = (base: Date, n: number) => toDateStr(new Date(base.getFullYear(), base.getMonth(), base.getDate() + n));

let seq = 0;
const mk = (base: Date, over: Partial<Member> = {}): Member =>
  ({
    id: `m${++seq}`,
    fullName: `Member ${seq}`,
    phoneNumber: '01012345678',
    subscriptionEndDate: day(base, 30),
    subscriptionStartDate: day(base, -30),
    sessionsTotal: 0,
    sessionsUsed: 0,
    frozenUntil: null,
    birthDate: null,
    lastVisit: base.getTime() - DAY,
    createdAt: base.getTime() - 60 * DAY,
    remainingAmount: 0,
    blocked: 0,
    packageId: null,
    ...over,
  }) as Member;

const keysOf = (m: Member, now: Date, freezes: Array<{ memberId: string; endDate: string }> = []) =>
  todayGroups([m], { atRiskDays: 10, lowSessions: 2, freezes, now }).map((g) => g.key);

describe("today's message groups", () => {
  it.each([
    ['ends today', { subscriptionEndDate: day(WED, 0) }, ['ending']],
    ['ends in 3 days', { subscriptionEndDate: day(WED, 3) }, ['ending']],
    ['ends in 4 days', { subscriptionEndDate: day(WED, 4) }, []],
    ['ends today but frozen', { subscriptionEndDate: day(WED, 0), frozenUntil: day(WED, 2) }, []],
    ['two sessions left', { sessionsTotal: 10, sessionsUsed: 8 }, ['sessions']],
    ['sessionsTotal 0', { sessionsTotal: 0, sessionsUsed: 0 }, []],
    ['sessions left but expired', { sessionsTotal: 10, sessionsUsed: 9, subscriptionEndDate: day(WED, -5) }, []],
    ['ended yesterday', { subscriptionEndDate: day(WED, -1) }, ['expired']],
    ['ended 3 days ago', { subscriptionEndDate: day(WED, -3) }, []],
    ['birthday today', { birthDate: '1990-01-14' }, ['birthday']],
    ['signed up yesterday evening', { createdAt: new Date(2026, 0, 13, 23, 0).getTime(), lastVisit: WED.getTime() }, ['welcome']],
    ['signed up this morning', { createdAt: new Date(2026, 0, 14, 8, 0).getTime(), lastVisit: WED.getTime() }, []],
    ['blocked, ends today', { blocked: 1, subscriptionEndDate: day(WED, 0) }, []],
    ['6-digit phone, ends today', { phoneNumber: '123456', subscriptionEndDate: day(WED, 0) }, []],
    ['balance due on a Wednesday', { remainingAmount: 100 }, []],
  ])('%s', (_c, over, keys) => {
    expect(keysOf(mk(WED, over), WED)).toEqual(keys);
  });

  it('shows debts only on Saturday', () => {
    expect(keysOf(mk(SAT, { remainingAmount: 100 }), SAT)).toEqual(['debts']);
  });

  it.each([
    [9.9, false],
    [10, true],
    [12.99, true],
    [13, false],
  ])('absent with at_risk_days 10: last seen %s days ago → %s', (ago, inGroup) => {
    expect(keysOf(mk(WED, { lastVisit: WED.getTime() - ago * DAY }), WED).includes('absent')).toBe(inGroup);
  });

  it('falls back to createdAt for absence and finds freezes ending tomorrow', () => {
    expect(keysOf(mk(WED, { lastVisit: null, createdAt: WED.getTime() - 11 * DAY }), WED)).toEqual(['absent']);
    const m = mk(WED);
    expect(keysOf(m, WED, [{ memberId: m.id, endDate: day(WED, 1) }, { memberId: 'other', endDate: day(WED, 1) }])).toEqual(['freeze']);
    expect(keysOf(m, WED, [{ memberId: m.id, endDate: day(WED, 2) }])).toEqual([]);
  });

  it('titles carry the thresholds; counts and pending use the messaged set', () => {
    applyLanguage('en');
    const a = mk(WED, { subscriptionEndDate: day(WED, 1), sessionsTotal: 5, sessionsUsed: 4 });
    const b = mk(WED, { subscriptionEndDate: day(WED, 2) });
    const groups = todayGroups([a, b], { atRiskDays: 10, lowSessions: 3, freezes: [], now: WED });
    expect(groups.map((g) => g.title)).toEqual(['Subscription ends within 3 days', '3 sessions or fewer left']);
    expect(groups[1].templateTitle).toBe('Your sessions are almost used up');
    const messaged = new Set([a.id]);
    expect(progressOf(groups, messaged)).toEqual({ total: 3, done: 2 });
    expect(pendingOf(groups[0], messaged).map((m) => m.id)).toEqual([b.id]);
  });

  it('computes 50,000 members in one pass', () => {
    const many = Array.from({ length: 50_000 }, (_, i) => mk(WED, { subscriptionEndDate: day(WED, (i % 40) - 5) }));
    const groups = todayGroups(many, { atRiskDays: 10, lowSessions: 2, freezes: [], now: WED });
    expect(groups.find((g) => g.key === 'ending')?.members.length).toBe(5000);
  });
});

describe('bulk run over the groups', () => {
  it('picks the template by title, else the first of the category, and skips a group without one', () => {
    const list = [
      { title: 'R1', category: 'renewal', body: 'r1' },
      { title: 'R2', category: 'renewal', body: 'r2' },
    ];
    expect(templateFor({ templateTitle: 'R2', category: 'renewal' }, list)?.title).toBe('R2');
    expect(templateFor({ templateTitle: 'missing', category: 'renewal' }, list)?.title).toBe('R1');
    expect(templateFor({ templateTitle: null, category: 'birthday' }, list)).toBeUndefined();
  });

  it('sends nothing when the templates cannot be loaded', async () => {
    templates = new Error('down');
    const m = mk(WED, { subscriptionEndDate: day(WED, 1) });
    const groups = todayGroups([m], { atRiskDays: 10, lowSessions: 2, freezes: [], now: WED });
    const brief = { groups, pending: (g: { members: Member[] }) => g.members, total: 1, done: 0, refresh: () => undefined, messaged: new Set<string>() };
    expect(await runGroups(brief, new Map(), { countryCode: '20', mode: 'app' })).toEqual({ sent: 0, failed: 0, lastErr: '' });
    expect(calls.map((c) => c.name)).toEqual(['get_templates']);
  });

  it('fails every member on incomplete Cloud settings, gapped', async () => {
    applyLanguage('en');
    templates = [{ id: '1', title: 'R', category: 'renewal', body: 'Hi {first_name}', isSystem: true, createdAt: 0 }];
    const ms = [mk(WED, { subscriptionEndDate: day(WED, 1) }), mk(WED, { subscriptionEndDate: day(WED, 2) }), mk(WED, { birthDate: '2000-01-14' })];
    const groups = todayGroups(ms, { atRiskDays: 10, lowSessions: 2, freezes: [], now: WED });
    const brief = { groups, pending: (g: { members: Member[] }) => g.members, total: 3, done: 0, refresh: () => undefined, messaged: new Set<string>() };
    const sleeps: number[] = [];
    const r = await runGroups(brief, new Map(), { countryCode: '20', mode: 'app' }, { sleep: async (ms) => void sleeps.push(ms) });
    // the birthday group has no template: skipped
    expect(r).toEqual({ sent: 0, failed: 2, lastErr: 'Auto WhatsApp settings are incomplete' });
    expect(sleeps).toEqual([900, 900]);
    expect(calls.filter((c) => c.name === 'log_messages')).toEqual([]);
  });
});

describe('quick program text', () => {
  const base = { goal: 'muscle_gain', level: 'beginner', days: 3, weight: 80, workout: true, diet: true, tips: true } as const;

  it('computes calories and protein for 80 kg muscle gain', () => {
    applyLanguage('en');
    const text = quickProgramText(base);
    expect(text).toContain('🔥 Daily calories: about *2860 kcal*');
    expect(text).toContain('🍗 Protein: about *160 g* a day');
    expect(text.split('\n').slice(0, 2)).toEqual(['Hi {first_name} 👋', "Here's your personal program from *{gym_name}* for *Muscle gain 💪* — Beginner level"]);
    expect(text.endsWith("Any questions, we're with you every step 💛")).toBe(true);
  });

  it.each([30, 250, null])('weight %s gives no calorie lines', (weight) => {
    const text = quickProgramText({ ...base, weight });
    expect(text).not.toContain('السعرات اليومية');
    expect(text).toContain('💧 الميه: 3 لتر في اليوم على الأقل');
  });

  it('lists Saturday to Thursday for six days and suffixes sets by level', () => {
    applyLanguage('en');
    const six = quickProgramText({ ...base, days: 6, level: 'advanced' });
    expect([...six.matchAll(/^\*(\w+) — /gm)].map((m) => m[1])).toEqual(['Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday']);
    expect(six).toContain('▫️ Squat — 4×8');
    expect(six).toContain('▫️ Deadlift 3×5\n');
    const three = quickProgramText({ ...base, days: 3 });
    expect(three).toContain('▫️ Plank 3×40s\n');
    expect(three).toContain('▫️ Squat — 3×12');
    expect(quickProgramText({ ...base, days: 3, goal: 'fitness' }).includes('Rest between sets: 90 seconds')).toBe(true);
  });

  it('keeps the Arabic sources unsuffixed too, and honours the switches', () => {
    const ar = quickProgramText({ ...base, diet: false, tips: false });
    expect(ar).toContain('▫️ بلانك 3×40ث\n');
    expect(ar).not.toContain('نظامك الغذائي');
    expect(ar).not.toContain('نصايح مهمة');
  });
});

describe('composer and campaigns', () => {
  const list = [
    { title: 'A', category: 'renewal', body: 'a' },
    { title: 'B', category: 'welcome', body: 'b' },
  ];
  it.each([
    ['B', 'renewal', { text: 'b', title: 'B' }],
    ['missing', 'welcome', { text: 'b', title: 'B' }],
    ['missing', 'birthday', { text: '', title: null }],
    [undefined, undefined, { text: 'a', title: 'A' }],
  ])('default title %j in category %j', (title, cat, out) => {
    expect(initialChoice(list, cat, title)).toEqual(out);
  });

  it('campaigns keep blocked members, drop invalid phones and frozen members from expiring', () => {
    const now = WED;
    const frozenEnding = mk(now, { subscriptionEndDate: day(now, 5), frozenUntil: day(now, 3) });
    const blockedEnding = mk(now, { subscriptionEndDate: day(now, 5), blocked: 1 });
    const badPhone = mk(now, { subscriptionEndDate: day(now, 5), phoneNumber: '12345' });
    const all = [frozenEnding, blockedEnding, badPhone];
    expect(campaignMembers(all, 'expiring', 10, now).map((m) => m.id)).toEqual([blockedEnding.id]);
    expect(campaignMembers(all, 'frozen', 10, now).map((m) => m.id)).toEqual([frozenEnding.id]);
    expect(campaignMembers(all, 'blocked', 10, now).map((m) => m.id)).toEqual([blockedEnding.id]);
  });

  it('counts sentToday among the loaded rows only', () => {
    const midnight = new Date(2026, 0, 14).getTime();
    const rows = [...Array.from({ length: 500 }, () => ({ createdAt: midnight + 1000 })), { createdAt: midnight - 1 }];
    expect(sentTodayOf(rows.slice(0, 500), WED)).toBe(500);
    expect(sentTodayOf([{ createdAt: midnight }, { createdAt: midnight + 1 }], WED)).toBe(1);
  });
});
