import { afterAll, afterEach, describe, expect, it, vi } from 'vitest';
import type { Lang } from '../src/i18n';

// The device clock is fixed at UTC+2 (no daylight saving) unless a case says
// otherwise; set before the case tables below compute their instants.
const savedTz = process.env.TZ;
process.env.TZ = 'Etc/GMT-2';
afterAll(() => {
  process.env.TZ = savedTz;
});
afterEach(() => {
  vi.useRealTimers();
  process.env.TZ = 'Etc/GMT-2';
});

/** The label tables are built when the module loads, in the language applied
 *  before it, exactly as in the interface. */
async function load(lang: Lang) {
  vi.resetModules();
  const i18n = await import('../src/i18n');
  i18n.applyLanguage(lang);
  return import('../src/lib/format');
}

const at = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s).getTime();

describe('money and numbers', () => {
  it.each([
    ['en', undefined, '0 EGP'],
    ['ar', undefined, '0 ج.م'],
    ['en', 1500, '1,500 EGP'],
    ['ar', 1500, '1,500 ج.م'],
    ['en', -250, '-250 EGP'],
  ] as Array<[Lang, number | undefined, string]>)('[%s] %s', async (lang, amount, expected) => {
    const f = await load(lang);
    // Arabic number formatting may add invisible direction marks; compare what is seen.
    expect(f.fmtMoney(amount).replace(/[\u200e\u200f\u061c]/g, '')).toBe(expected);
  });

  it('keeps a negative sign and Latin digits in Arabic', async () => {
    const f = await load('ar');
    const s = f.fmtMoney(-1234567);
    expect(s).toMatch(/-1,234,567 ج\.م$/);
    expect(s).not.toMatch(/[٠-٩]/);
  });

  it('shows at most three fraction digits', async () => {
    const f = await load('en');
    expect(f.fmtNumber(1234.56789)).toBe('1,234.568');
    expect(f.fmtNumber(Number.NaN)).toBe('0');
  });

  it.each([
    ['en', 'USD', 'USD'],
    ['ar', 'USD', 'USD'],
    ['en', '', 'EGP'],
    ['ar', '', 'ج.م'],
    ['en', null, 'EGP'],
  ] as Array<[Lang, string | null, string]>)('[%s] currency setting %j shows %s', async (lang, setting, expected) => {
    const f = await load(lang);
    f.setCurrencyLabel('USD');
    f.setCurrencyLabel(setting);
    expect(f.currency()).toBe(expected);
  });
});

describe('dates and times', () => {
  it.each([
    ['en', '2025-03-05', 'Mar 5, 2025'],
    ['ar', '2025-03-05', '5 مارس 2025'],
    ['en', '', '—'],
    ['ar', null, '—'],
    ['en', 'not a date', '—'],
    ['en', at(2025, 12, 31, 23, 59), 'Dec 31, 2025'],
  ] as Array<[Lang, string | number | null, string]>)('[%s] long date of %j', async (lang, v, expected) => {
    const f = await load(lang);
    expect(f.fmtDate(v)).toBe(expected);
  });

  it('reads a date text as a local day in any time zone', async () => {
    for (const tz of ['America/Los_Angeles', 'Asia/Tokyo', 'Etc/GMT-2']) {
      process.env.TZ = tz;
      const f = await load('en');
      expect(f.fmtDate('2025-03-05')).toBe('Mar 5, 2025');
      expect(f.toDateStr(f.parseDate('2025-03-05'))).toBe('2025-03-05');
    }
  });

  it.each([
    ['ar', at(2025, 3, 5, 0, 5), '12:05 ص'],
    ['en', at(2025, 3, 5, 0, 5), '12:05 AM'],
    ['ar', at(2025, 3, 5, 12, 0), '12:00 م'],
    ['en', at(2025, 3, 5, 9, 7), '09:07 AM'],
    ['en', at(2025, 3, 5, 23, 59), '11:59 PM'],
  ] as Array<[Lang, number, string]>)('[%s] time %#', async (lang, v, expected) => {
    const f = await load(lang);
    expect(f.fmtTime(v)).toBe(expected);
  });

  it.each([
    ['en', at(2025, 12, 28, 9, 5), 'Sunday, December 28'],
    ['ar', at(2025, 12, 28, 9, 5), 'الأحد، 28 ديسمبر'],
    ['ar', '2025-03-05', 'الأربعاء، 5 مارس'],
    ['ar', 'not a date', '—'],
  ] as Array<[Lang, string | number, string]>)('[%s] weekday date of %j', async (lang, v, expected) => {
    const f = await load(lang);
    expect(f.fmtWeekdayDate(v)).toBe(expected);
  });

  it('joins short date and time', async () => {
    expect((await load('en')).fmtDateTime(at(2025, 3, 5, 13, 30))).toBe('Mar 5 • 01:30 PM');
    expect((await load('ar')).fmtDateTime(at(2025, 3, 5, 13, 30))).toBe('5 مارس • 01:30 م');
  });

  it.each([
    [0, '12 ص', '12 AM'],
    [9, '9 ص', '9 AM'],
    [12, '12 م', '12 PM'],
    [13, '1 م', '1 PM'],
    [23, '11 م', '11 PM'],
  ])('hour label %i', async (h, ar, en) => {
    expect((await load('ar')).hourLabel(h)).toBe(ar);
    expect((await load('en')).hourLabel(h)).toBe(en);
  });

  it('names weekdays and months, empty outside the range', async () => {
    const en = await load('en');
    expect([en.weekdayName(0), en.weekdayName(6), en.weekdayName(7), en.weekdayName(-1)]).toEqual(['Sunday', 'Saturday', '', '']);
    expect([en.monthName(0), en.monthName(11), en.monthName(12)]).toEqual(['January', 'December', '']);
    const ar = await load('ar');
    expect([ar.weekdayName(5), ar.monthName(2)]).toEqual(['الجمعة', 'مارس']);
  });
});

describe('relative time', () => {
  const now = at(2025, 6, 15, 12, 0);
  const ago = (ms: number) => now - ms;
  const MIN = 60_000;
  const H = 60 * MIN;
  const D = 24 * H;
  it.each([
    [null, 'لم يحضر', 'Never visited'],
    [0, 'لم يحضر', 'Never visited'],
    [ago(59_000), 'الآن', 'Just now'],
    [now + 5 * MIN, 'الآن', 'Just now'],
    [ago(5 * MIN), 'منذ 5 دقائق', '5 min ago'],
    [ago(59 * MIN + 59_000), 'منذ 59 دقيقة', '59 min ago'],
    [ago(61 * MIN), 'منذ 1 ساعة', '1 h ago'],
    [ago(23 * H + 59 * MIN), 'منذ 23 ساعة', '23 h ago'],
    [ago(36 * H), 'أمس', 'Yesterday'],
    [ago(47 * H), 'أمس', 'Yesterday'],
    [ago(48 * H), 'منذ 2 يوم', '2 days ago'],
    [ago(29 * D), 'منذ 29 يوم', '29 days ago'],
    [ago(30 * D), 'منذ 1 شهر', '1 month ago'],
    [ago(359 * D), 'منذ 11 شهر', '11 months ago'],
    [ago(360 * D), 'منذ 1 سنة', '1 year ago'],
    [ago(800 * D), 'منذ 2 سنة', '2 years ago'],
    [ago(5 * 360 * D), 'منذ 5 سنين', '5 years ago'],
  ] as Array<[number | null, string, string]>)('%#: %s', async (instant, ar, en) => {
    vi.useFakeTimers({ now });
    expect((await load('ar')).fmtRelative(instant)).toBe(ar);
    expect((await load('en')).fmtRelative(instant)).toBe(en);
  });
});

describe('local date helpers', () => {
  it('parses partial date texts with month and day defaulting to 1', async () => {
    const f = await load('en');
    expect(f.parseDate('2025-02').getTime()).toBe(at(2025, 2, 1));
    expect(f.parseDate('2025').getTime()).toBe(at(2025, 1, 1));
    expect(f.parseDate('2025-02-03').getTime()).toBe(at(2025, 2, 3));
  });

  it('steps calendar days, months and day starts', async () => {
    const f = await load('en');
    expect(f.toDateStr(f.addDays(at(2025, 2, 28, 15, 30), 1))).toBe('2025-03-01');
    expect(f.toDateStr(f.addDays(at(2025, 1, 1), -1))).toBe('2024-12-31');
    expect(f.startOfDay(at(2025, 3, 5, 18, 45)).getTime()).toBe(at(2025, 3, 5));
    expect(f.startOfMonth(at(2025, 3, 5, 18, 45)).getTime()).toBe(at(2025, 3, 1));
  });

  it('counts days until a date', async () => {
    vi.useFakeTimers({ now: at(2025, 3, 5, 23, 30) });
    const f = await load('en');
    expect(f.todayStr()).toBe('2025-03-05');
    expect([f.daysUntil('2025-03-06'), f.daysUntil('2025-03-04'), f.daysUntil('2025-03-05'), f.daysUntil('2025-04-04')]).toEqual([1, -1, 0, 30]);
  });

  it('keeps the clock time and whole days across a daylight-saving change', async () => {
    process.env.TZ = 'America/New_York'; // clocks go forward on 2025-03-09
    const f = await load('en');
    const before = new Date(2025, 2, 8, 10, 0).getTime();
    const after = f.addDays(before, 2);
    expect([after.getDate(), after.getHours()]).toEqual([10, 10]);
    vi.useFakeTimers({ now: new Date(2025, 2, 8, 12, 0) });
    expect([f.daysUntil('2025-03-09'), f.daysUntil('2025-03-10'), f.daysUntil('2025-03-07')]).toEqual([1, 2, -1]);
  });

  it.each([
    ['Etc/GMT-2', 120],
    ['Etc/GMT-3', 180],
    ['Etc/GMT+5', -300],
    ['UTC', 0],
  ])('tzOffset in %s is %i minutes east of UTC', async (tz, expected) => {
    process.env.TZ = tz;
    const f = await load('en');
    expect(f.tzOffset()).toBe(expected);
  });
});

describe('label tables', () => {
  it('lists payment methods and goals in their order, translated at load', async () => {
    const en = await load('en');
    expect(en.PAYMENT_METHODS.map((m) => `${m.value}:${m.label}`)).toEqual([
      'cash:Cash', 'card:Card', 'wallet:Wallet', 'instapay:InstaPay', 'transfer:Transfer',
    ]);
    expect(en.GOALS.map((g) => g.value)).toEqual(['weight_loss', 'muscle_gain', 'fitness', 'strength', 'rehab']);
    const ar = await load('ar');
    expect(ar.PAYMENT_METHODS[1].label).toBe('فيزا');
  });

  it.each([
    ['en', 'paymentKindLabel', 'day_pass', 'Visitor / day pass'],
    ['ar', 'paymentKindLabel', 'pt', 'حصة تدريب خاص'],
    ['en', 'paymentKindLabel', 'bonus', 'bonus'],
    ['en', 'paymentKindLabel', 'toString', 'toString'],
    ['en', 'paymentMethodLabel', 'instapay', 'InstaPay'],
    ['en', 'paymentMethodLabel', 'crypto', 'crypto'],
    ['ar', 'goalLabel', 'rehab', 'تأهيل'],
    ['en', 'goalLabel', 'yoga', 'yoga'],
  ] as const)('[%s] %s(%s)', async (lang, fn, key, expected) => {
    const f = await load(lang);
    expect(f[fn](key)).toBe(expected);
  });
});
