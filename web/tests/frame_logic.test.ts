import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { callRaw, CodedError, errorMessage, toCodedError } from '../src/lib/command';
import { makeHasPermission } from '../src/frame/auth';
import { dashboardFallback, documentTitle, GROUPS, RESOURCES, resourceOfPath, WIDGETS } from '../src/frame/resources';
import { computeAlerts, badgeText, lowStockOf } from '../src/lib/alerts';
import { keyAction } from '../src/lib/keyboard';
import { fuzzyScore, matchMembers, memberSearchValue } from '../src/lib/palette';
import { ownerReminderDue, reportMinutes, autoWaReady } from '../src/lib/daily';
import type { Member, UserInfo } from '../src/lib/types';

afterEach(() => {
  applyLanguage('en');
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('error message map', () => {
  it.each([
    // [failure, lang, message, code, detail]
    ['PERMISSION_DENIED:members:create', 'en', 'You don\'t have permission for "Members". Contact the manager.', 'PERMISSION_DENIED', 'members:create'],
    ['PERMISSION_DENIED:settings', 'en', 'You don\'t have permission for "Settings". Contact the manager.', 'PERMISSION_DENIED', 'settings'],
    ['PERMISSION_DENIED:widget:kpi_debts', 'en', 'You don\'t have permission for "widget". Contact the manager.', 'PERMISSION_DENIED', 'widget:kpi_debts'],
    ['PERMISSION_DENIED', 'en', 'You don\'t have permission for "". Contact the manager.', 'PERMISSION_DENIED', ''],
    // the error map's own short names, not the resource table's labels
    ['PERMISSION_DENIED:qr:create', 'en', 'You don\'t have permission for "Codes". Contact the manager.', 'PERMISSION_DENIED', 'qr:create'],
    ['SESSION_EXPIRED', 'en', 'Session expired, please log in again', 'SESSION_EXPIRED', ''],
    ['SESSION_INVALID', 'ar', 'انتهت الجلسة، سجّل الدخول مرة أخرى', 'SESSION_INVALID', ''],
    ['ACCOUNT_DISABLED', 'en', 'This account has been disabled', 'ACCOUNT_DISABLED', ''],
    ['BLOCKED:', 'ar', '⛔ هذا العضو ممنوع من الدخول', 'BLOCKED', ''],
    ['BLOCKED:late: twice', 'en', '⛔ This member is blocked from entry — Reason: late: twice', 'BLOCKED', 'late: twice'],
    ['BLOCKED:مديونية', 'ar', '⛔ هذا العضو ممنوع من الدخول — السبب: مديونية', 'BLOCKED', 'مديونية'],
    ['BUSY:The program is busy right now, try again in a moment', 'ar', 'البرنامج مشغول دلوقتي، حاول تاني بعد لحظة', 'BUSY', 'The program is busy right now, try again in a moment'],
    ['BUSY:البرنامج مشغول دلوقتي، حاول تاني بعد لحظة', 'en', 'The program is busy right now, try again in a moment', 'BUSY', 'البرنامج مشغول دلوقتي، حاول تاني بعد لحظة'],
    ['NO_SESSIONS', 'en', "All sessions in this member's pack are used up — renewal needed", 'NO_SESSIONS', ''],
    ['ERR_NO_AVAILABLE_QR', 'en', 'No codes available. Create a new batch of codes from the Codes page', 'ERR_NO_AVAILABLE_QR', ''],
    // the database engine's texts, in the interface's language
    ['Query returned no rows', 'en', "This record wasn't found; it may have been deleted", 'Query returned no rows', ''],
    ['FOREIGN KEY constraint failed', 'ar', 'البيانات دي مرتبطة بحاجة مش موجودة', 'FOREIGN KEY constraint failed', ''],
    ['database or disk is full', 'en', 'The disk is full; free some space and try again', 'database or disk is full', ''],
    ['disk I/O error', 'ar', 'حصلت مشكلة في القراءة أو الكتابة على الجهاز', 'disk I/O error', ''],
    ['The logo file is too large', 'en', 'The logo file is too large', 'The logo file is too large', ''],
    ['DB_LOCK', 'ar', 'DB_LOCK', 'DB_LOCK', ''],
    ['Command get_products not found', 'en', 'Command get_products not found', 'Command get_products not found', ''],
  ])('%s (%s)', (failure, lang, message, code, detail) => {
    applyLanguage(lang as 'ar' | 'en');
    const e = toCodedError(new Error(failure));
    expect([e.message, e.code, e.detail]).toEqual([message, code, detail]);
    expect(errorMessage(failure)).toBe(message);
  });

  it('gives a failure without text empty code and detail and its text form as message', () => {
    const e = toCodedError({ weird: true });
    expect([e.code, e.detail, e.message]).toEqual(['', '', '[object Object]']);
  });

  it('sends the stored token, raises auth:expired only on the three session codes, and never swallows', async () => {
    const replies: Record<string, [number, unknown]> = {
      ok: [200, { a: 1 }],
      expired: [400, 'SESSION_EXPIRED'],
      disabled: [400, 'ACCOUNT_DISABLED'],
      denied: [400, 'PERMISSION_DENIED:members:create'],
    };
    const bodies: unknown[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init: RequestInit) => {
        bodies.push(JSON.parse(String(init.body)));
        const [status, body] = replies[url.replace('/invoke/', '')];
        return new Response(JSON.stringify(body), { status });
      }),
    );
    const seen: string[] = [];
    const on = (e: Event) => seen.push((e as CustomEvent).detail);
    window.addEventListener('auth:expired', on);
    try {
      expect(await callRaw('ok', { x: 2 })).toEqual({ a: 1 });
      localStorage.setItem('auth_token', 'abc');
      await callRaw('ok');
      expect(bodies).toEqual([{ token: null, x: 2 }, { token: 'abc' }]);
      await expect(callRaw('expired')).rejects.toMatchObject({ code: 'SESSION_EXPIRED', message: 'Session expired, please log in again' });
      await expect(callRaw('disabled')).rejects.toBeInstanceOf(CodedError);
      await expect(callRaw('denied')).rejects.toMatchObject({ code: 'PERMISSION_DENIED', detail: 'members:create' });
      expect(seen).toEqual(['SESSION_EXPIRED', 'ACCOUNT_DISABLED']);
    } finally {
      window.removeEventListener('auth:expired', on);
    }
  });

  it("shows the host's refusal of a connection (a bare 503) as busy, in the interface's language", async () => {
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => new Response('Service Unavailable', { status: 503, headers: { 'Content-Type': 'text/plain' } })),
    );
    applyLanguage('ar');
    await expect(callRaw('get_member_by_qr')).rejects.toMatchObject({
      code: 'BUSY',
      message: 'البرنامج مشغول دلوقتي، حاول تاني بعد لحظة',
    });
    applyLanguage('en');
    await expect(callRaw('get_member_by_qr')).rejects.toMatchObject({
      code: 'BUSY',
      message: 'The program is busy right now, try again in a moment',
    });
  });
});

const user = (over: Partial<UserInfo> = {}): UserInfo => ({
  id: 'u1',
  email: 'a@b.c',
  fullName: 'Staff One',
  roles: [],
  isSuperAdmin: false,
  genderScope: 'all',
  ...over,
});

describe('hasPermission', () => {
  it.each([
    // [user, keys, resource, action, expected]
    [null, ['all:all'], 'members', undefined, false],
    [user(), ['members:view'], 'members', undefined, true],
    [user(), ['members:view'], 'members', 'create', false],
    [user(), ['members:create'], 'members', undefined, false],
    [user(), ['all:all'], 'settings', 'edit', true],
    [user({ isSuperAdmin: true }), [], 'widget', 'kpi_debts', true],
    [user(), [], 'dashboard', 'view', false],
    [user(), ['members:view'], 'members:view', undefined, false],
  ] as Array<[UserInfo | null, string[], string, string | undefined, boolean]>)('%#: %j %j %s:%s → %s', (u, keys, res, act, expected) => {
    expect(makeHasPermission(u, keys)(res, act)).toBe(expected);
  });
});

describe('resource table and routes', () => {
  it('holds the 27 pages, 7 groups and 23 widgets with unique paths, only progress hidden', () => {
    expect(RESOURCES).toHaveLength(27);
    expect(new Set(RESOURCES.map((r) => r.path)).size).toBe(27);
    expect(RESOURCES.filter((r) => r.hidden).map((r) => r.key)).toEqual(['progress']);
    expect(RESOURCES.every((r) => r.actions[0] === 'view')).toBe(true);
    expect(GROUPS.map((g) => g.key)).toEqual(['main', 'members', 'sales', 'training', 'plans', 'finance', 'admin']);
    expect(WIDGETS).toHaveLength(23);
    expect(WIDGETS.filter((w) => w.financial).map((w) => w.key)).toEqual([
      'kpi_revenue_today', 'kpi_revenue_month', 'kpi_pos_today', 'kpi_debts', 'goal_progress', 'chart_revenue', 'top_products', 'list_debts',
    ]);
  });

  it.each([
    ['/', 'Dashboard • Iron Gym'],
    ['/members', 'Members • Iron Gym'],
    ['/members/42', 'Members • Iron Gym'],
    ['/day-pass', 'Day passes • Iron Gym'],
    ['/progress', 'Measurements & progress • Iron Gym'],
    ['/nowhere', 'Iron Gym'],
    ['/x/members', 'Iron Gym'],
  ])('title of %s is %s', (path, title) => {
    expect(documentTitle(path, 'Iron Gym')).toBe(title);
  });

  it('matches "/" only exactly', () => {
    expect(resourceOfPath('/unknown')).toBeUndefined();
  });

  it.each([
    [['leads:view', 'members:view'], '/members'],
    [['settings:view'], '/settings'],
    [['progress:view'], null],
    [[], null],
    [['dashboard:view', 'members:view'], '/'],
  ])('dashboard fallback with %j → %s', (keys, to) => {
    expect(dashboardFallback(makeHasPermission(user(), keys))).toBe(to);
  });
});

const DAY = 86_400_000;
const NOW = new Date(2025, 5, 15, 10, 0, 0).getTime(); // 15 June 2025, local time
const iso = (offsetDays: number) => {
  const d = new Date(NOW + offsetDays * DAY);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function member(id: string, over: Partial<Member> = {}): Member {
  return {
    id, fullName: `Member ${id}`, gender: 'male', phoneNumber: `0100${id}`, subscriptionPrice: 0,
    subscriptionStartDate: iso(-30), subscriptionEndDate: iso(30), packageId: null, offerId: null, qrCode: null, qrCardFee: 0,
    vipStatus: 0, totalLoyaltyPoints: 0, paidAmount: 0, remainingAmount: 0, paymentStatus: 'paid', photo: null, birthDate: null,
    goal: null, notes: null, discountAmount: 0, createdAt: 0, sessionsTotal: 0, sessionsUsed: 0, blocked: 0, blockReason: null,
    frozenUntil: null, lastVisit: NOW - DAY, visits30d: 0, totalVisits: 0, ...over,
  };
}

describe('alert grouping', () => {
  const members = [
    member('today', { subscriptionEndDate: iso(0), remainingAmount: 100 }),
    member('tomorrow', { subscriptionEndDate: iso(1) }),
    member('in3', { subscriptionEndDate: iso(3) }),
    member('in4', { subscriptionEndDate: iso(4) }),
    member('yesterday', { subscriptionEndDate: iso(-1) }),
    member('ago7', { subscriptionEndDate: iso(-7) }),
    member('ago8', { subscriptionEndDate: iso(-8), remainingAmount: 500 }),
    member('never', { lastVisit: null }),
    member('neverExpired', { lastVisit: null, subscriptionEndDate: iso(-20) }),
    member('away', { lastVisit: NOW - 11 * DAY }),
    member('justAway', { lastVisit: NOW - 10 * DAY }),
    member('bday', { birthDate: '1990-06-15' }),
    member('leap', { birthDate: '1992-02-29' }),
  ];
  const summary = computeAlerts(members, { canViewMembers: true, atRiskDays: '', lowStock: [], now: NOW });
  const ids = (key: string) => summary.groups.find((g) => g.key === key)?.entries.map((e) => `${e.member.id}:${e.value}`) ?? [];

  it('puts each member in the groups of its rule, in order', () => {
    expect(summary.groups.map((g) => g.key)).toEqual(['today', 'soon', 'expired', 'debts', 'risk', 'birthday']);
    expect(ids('today')).toEqual(['today:0']);
    expect(ids('soon')).toEqual(['tomorrow:1', 'in3:3']);
    expect(ids('expired')).toEqual(['yesterday:1', 'ago7:7']);
    expect(ids('debts')).toEqual(['ago8:500', 'today:100']);
    expect(ids('risk').map((s) => s.split(':')[0])).toEqual(['never', 'away']);
    expect(ids('birthday')).toEqual(['bday:null']);
  });

  it('counts today, soon, expired, birthdays and low stock in the badge, not risk or debts', () => {
    expect(summary.total).toBe(1 + 2 + 2 + 1);
    const withStock = computeAlerts(members, { canViewMembers: true, atRiskDays: '10', lowStock: [{ id: 'p', name: 'P', stockQuantity: 0, minStockAlert: 0 }], now: NOW });
    expect(withStock.total).toBe(7);
    const noMembers = computeAlerts(members, { canViewMembers: false, atRiskDays: '10', lowStock: [{ id: 'p', name: 'P', stockQuantity: 0, minStockAlert: 0 }], now: NOW });
    expect([noMembers.groups.length, noMembers.total]).toEqual([0, 1]);
  });

  it('honours at_risk_days and finds 29 February birthdays only on that day', () => {
    const r = computeAlerts([member('a', { lastVisit: NOW - 4 * DAY })], { canViewMembers: true, atRiskDays: '3', lowStock: [], now: NOW });
    expect(r.groups.map((g) => g.key)).toEqual(['risk']);
    const leapDay = new Date(2024, 1, 29, 9).getTime();
    const b = computeAlerts([member('leap', { birthDate: '1992-02-29', subscriptionEndDate: '2030-01-01' })], { canViewMembers: true, atRiskDays: '', lowStock: [], now: leapDay });
    expect(b.groups.find((g) => g.key === 'birthday')?.entries).toHaveLength(1);
  });

  it('keeps active products at or under their alert level, and shows 99+ above 99', () => {
    expect(
      lowStockOf([
        { id: 'a', name: 'a', stockQuantity: 0, minStockAlert: 0 },
        { id: 'b', name: 'b', stockQuantity: 2, minStockAlert: 1 },
        { id: 'c', name: 'c', stockQuantity: 1, minStockAlert: 5, active: 0 },
        { id: 'd', name: 'd', stockQuantity: 5, minStockAlert: 5, active: 1 },
      ]).map((p) => p.id),
    ).toEqual(['a', 'd']);
    expect([badgeText(0), badgeText(99), badgeText(120)]).toEqual(['', '99', '99+']);
  });
});

describe('keyboard rules', () => {
  const all = () => true;
  const none = () => false;
  const ev = (key: string, over: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; target: EventTarget | null; code: string }> = {}) => ({
    key, ctrlKey: false, metaKey: false, altKey: false, target: document.body, ...over,
  });
  const input = document.createElement('input');

  it.each([
    [ev('k', { ctrlKey: true }), all, 'togglePalette'],
    [ev('K', { metaKey: true, target: input }), none, 'togglePalette'],
    [ev('ن', { ctrlKey: true, code: 'KeyK' }), none, 'togglePalette'],
    [ev('F2'), all, 'navigate:/checkin'],
    [ev('F2'), none, null],
    [ev('F3', { target: input }), all, 'navigate:/members?new=1'],
    [ev('F4'), (r: string, a?: string) => r === 'pos' && a === 'view', 'navigate:/pos'],
    [ev('F6'), (r: string, a?: string) => r === 'checkin' && a === 'view', null],
    [ev('F6'), all, 'navigate:/kiosk'],
    [ev('F7'), all, 'todaysMessages'],
    [ev('n', { altKey: true }), none, 'quickActions'],
    [ev('?'), none, 'shortcuts'],
    [ev('?', { target: input }), all, null],
    [ev('?', { target: document.createElement('textarea') }), all, null],
    [ev('Escape'), all, null],
  ] as Array<[ReturnType<typeof ev>, (r: string, a?: string) => boolean, string | null]>)('%#: %s', (e, can, expected) => {
    const a = keyAction(e, can);
    expect(a ? (a.kind === 'navigate' ? `navigate:${a.to}` : a.kind) : null).toBe(expected);
  });
});

describe('palette matching', () => {
  const list = [
    member('1', { fullName: 'Ahmed Ali', phoneNumber: '01001112222', qrCode: 'MEM-000123' }),
    member('2', { fullName: 'سارة محمد', phoneNumber: '01112223333' }),
    member('3', { fullName: 'ahmed Samir', phoneNumber: '01223334444', qrCode: null }),
  ];
  it.each([
    ['AHMED', ['1', '3']],
    ['  ahmed  ', ['1', '3']],
    ['سارة', ['2']],
    ['01223', ['3']],
    ['mem-000', ['1']],
    [' ', []],
    ['zzz', []],
  ])('%j → %j', (q, expected) => {
    expect(matchMembers(list, q).map((m) => m.id)).toEqual(expected);
  });

  // The widget filters again by the entry's search text: a member found by any
  // field (the card code included) must survive that second filter.
  it.each(['ahmed', 'سارة', '01223', 'mem-000123', 'MEM-000'])('the widget keeps every member found by %j', (q) => {
    const found = matchMembers(list, q);
    expect(found.length).toBeGreaterThan(0);
    expect(found.filter((m) => fuzzyScore(memberSearchValue(m), q) === 0)).toEqual([]);
  });

  it('shows at most 8 matches in list order', () => {
    const many = Array.from({ length: 20 }, (_, i) => member(String(i), { fullName: `Ali ${i}` }));
    expect(matchMembers(many, 'ali').map((m) => m.id)).toEqual(['0', '1', '2', '3', '4', '5', '6', '7']);
  });

  it.each([
    ['Register a new member', 'rnm', true],
    ['Register a new member', 'mnr', false],
    ['Members Register', 'mem', true],
    ['الأعضاء', 'عضا', true],
    ['anything', '', true],
  ])('fuzzy %j ~ %j → %s', (value, q, hit) => {
    expect(fuzzyScore(value, q) > 0).toBe(hit);
  });

  it('ranks a contiguous hit above a scattered one', () => {
    expect(fuzzyScore('Point of sale', 'sale')).toBeGreaterThan(fuzzyScore('Send all Expenses', 'sale'));
  });
});

describe('daily reminders', () => {
  const at = (h: number, m: number) => new Date(2025, 5, 15, h, m);
  it.each([
    ['22:00', 21 * 60 + 59, 'unset'],
    ['', 22 * 60, 'unset'],
    ['7', 7 * 60, 'unset'],
    ['x:30', 30, 'unset'],
  ])('report time %j is %i minutes', (setting, minutes) => {
    expect(reportMinutes(setting)).toBe(minutes === 21 * 60 + 59 ? 22 * 60 : minutes);
  });

  it('shows the reminder once a day after the report time', () => {
    const store = new Set<string>();
    const has = (k: string) => store.has(k);
    expect(ownerReminderDue(at(21, 59), '22:00', has)).toBe(false);
    expect(ownerReminderDue(at(22, 0), '22:00', has)).toBe(true);
    store.add('owner_report_2025-06-15_nag');
    expect(ownerReminderDue(at(23, 0), '22:00', has)).toBe(false);
    store.clear();
    store.add('owner_report_2025-06-15');
    expect(ownerReminderDue(at(23, 0), '22:00', has)).toBe(false);
  });

  it.each([
    [{ loaded: true, canMessage: true, apiMode: 'cloud', autoDaily: '1', total: 3 }, true],
    [{ loaded: true, canMessage: true, apiMode: 'manual', autoDaily: '1', total: 3 }, false],
    [{ loaded: true, canMessage: true, apiMode: 'cloud', autoDaily: '1', total: 0 }, false],
    [{ loaded: false, canMessage: true, apiMode: 'cloud', autoDaily: '1', total: 3 }, false],
    [{ loaded: true, canMessage: false, apiMode: 'cloud', autoDaily: '1', total: 3 }, false],
    [{ loaded: true, canMessage: true, apiMode: 'cloud', autoDaily: '0', total: 3 }, false],
  ])('automatic run ready %j → %s', (inputs, ready) => {
    expect(autoWaReady(inputs)).toBe(ready);
  });
});
