import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage, dateLocale, numberLocale, t, textDir, tv, type Lang } from '../src/i18n';

afterEach(() => applyLanguage('en'));

describe('text translator', () => {
  const cases: Array<[Lang, string, Record<string, unknown> | undefined, string]> = [
    // lookup only in English; Arabic returns the source even when an entry exists
    ['en', 'أمس', undefined, 'Yesterday'],
    ['ar', 'أمس', undefined, 'أمس'],
    // placeholders are filled after the lookup, in both languages
    ['en', 'منذ {m} دقيقة', { m: 5 }, '5 min ago'],
    ['ar', 'منذ {m} دقيقة', { m: 15 }, 'منذ 15 دقيقة'],
    // English may reorder placeholders
    ['en', 'شرفتنا {visits} مرات في {gym} 💪 وشكرًا على ثقتك!', { visits: 3, gym: 'Iron' }, "You've visited Iron 3 times 💪 thanks for your trust!"],
    // without values the placeholders stay as written
    ['en', 'منذ {m} دقيقة', undefined, '{m} min ago'],
    // a carried null/undefined/empty value prints nothing
    ['ar', '⛔ هذا العضو ممنوع من الدخول{v0}', { v0: '' }, '⛔ هذا العضو ممنوع من الدخول'],
    ['en', 'منذ {m} دقيقة', { m: null }, ' min ago'],
    ['en', 'منذ {m} دقيقة', { m: undefined }, ' min ago'],
    // a name the values do not carry stays visible, braces included
    ['en', 'منذ {m} دقيقة', { x: 1 }, '{m} min ago'],
    ['ar', 'مرحبا {name}', {}, 'مرحبا {name}'],
    // missing entry: the Arabic source shows in the English interface
    ['en', 'نص بلا ترجمة {n}', { n: 2 }, 'نص بلا ترجمة 2'],
    // exact match: a trailing space is another key
    ['en', 'أمس ', undefined, 'أمس '],
    // a filled value is not expanded again
    ['en', 'منذ {m} دقيقة', { m: '{m}' }, '{m} min ago'],
  ];
  it.each(cases)('[%s] %s', (lang, text, values, expected) => {
    applyLanguage(lang);
    expect(t(text, values as never)).toBe(expected);
  });
});

describe('count texts', () => {
  const cases: Array<[Lang, string, Record<string, unknown> | undefined, string]> = [
    // English: 1 is singular, 0 and everything else plural; a count carried as text counts too
    ['en', '{count} عضو', { count: 1 }, '1 member'],
    ['en', '{count} عضو', { count: 0 }, '0 members'],
    ['en', '{count} عضو', { count: '1' }, '1 member'],
    ['en', '{count} عضو', { count: '1,001' }, '1,001 members'],
    ['ar', '{count} عضو', { count: '\u061c1,005' }, '\u061c1,005 أعضاء'],
    // Arabic: 3–10 (and 103–110) take the plural noun, 11–99 and 100–102 the singular
    ['ar', '{count} عضو', { count: 1 }, '1 عضو'],
    ['ar', '{count} عضو', { count: 3 }, '3 أعضاء'],
    ['ar', '{count} عضو', { count: 10 }, '10 أعضاء'],
    ['ar', '{count} عضو', { count: 11 }, '11 عضو'],
    ['ar', '{count} عضو', { count: 100 }, '100 عضو'],
    ['ar', '{count} عضو', { count: 103 }, '103 أعضاء'],
    // a source written with the plural noun turns singular outside 3–10
    ['ar', 'لازم {min} حروف على الأقل', { min: 6 }, 'لازم 6 حروف على الأقل'],
    ['ar', 'لازم {min} حروف على الأقل', { min: 20 }, 'لازم 20 حرف على الأقل'],
    // two counts, each by its own category
    ['en', '{s} حصة • {d} يوم', { s: 1, d: 30 }, '1 session • 30 days'],
    ['en', '{s} حصة • {d} يوم', { s: 8, d: 1 }, '8 sessions • 1 day'],
    ['ar', '{s} حصة • {d} يوم', { s: 5, d: 30 }, '5 حصص • 30 يوم'],
    ['ar', '{s} حصة • {d} يوم', { s: 12, d: 7 }, '12 حصة • 7 أيام'],
    // a counted word shown after a number of its own
    ['en', 'مستخدم •', { n: 1 }, 'user •'],
    ['en', 'مستخدم •', { n: 2 }, 'users •'],
    ['ar', 'مستخدم •', { n: 4 }, 'مستخدمين •'],
    // without the count the usual text shows
    ['en', 'مستخدم •', undefined, 'users •'],
    ['en', '{count} عضو', { other: 1 }, '{count} members'],
  ];
  it.each(cases)('[%s] %s %j', (lang, text, values, expected) => {
    applyLanguage(lang);
    expect(t(text, values as never)).toBe(expected);
  });
});

describe('value translator', () => {
  it.each([
    ['en', 'ج.م', 'EGP'],
    ['ar', 'ج.م', 'ج.م'],
    ['en', 'USD', 'USD'],
    ['ar', 'USD', 'USD'],
    ['en', '', ''],
    ['en', null, ''],
    ['en', 'منذ {m} دقيقة', '{m} min ago'],
  ] as Array<[Lang, string | null, string]>)('[%s] %s', (lang, value, expected) => {
    applyLanguage(lang);
    expect(tv(value)).toBe(expected);
  });
});

describe('language queries', () => {
  it('follow the applied language', () => {
    applyLanguage('ar');
    expect([textDir(), dateLocale(), numberLocale()]).toEqual(['rtl', 'ar-EG-u-nu-latn', 'ar-EG-u-nu-latn']);
    applyLanguage('en');
    expect([textDir(), dateLocale(), numberLocale()]).toEqual(['ltr', 'en-US', 'en-US']);
  });

  it('write dates formatted in the date locale with Latin digits in Arabic', () => {
    applyLanguage('ar');
    const d = new Date(2025, 11, 27, 9, 5);
    const s = [
      d.toLocaleDateString(dateLocale(), { weekday: 'long', month: 'long', day: 'numeric' }),
      d.toLocaleTimeString(dateLocale(), { hour: '2-digit', minute: '2-digit' }),
      d.toLocaleDateString(dateLocale()),
    ].join(' ');
    expect(s).toMatch(/27/);
    expect(s).not.toMatch(/[\u0660-\u0669]/);
  });
});
