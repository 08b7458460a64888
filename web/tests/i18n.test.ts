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
    ['ar', 'منذ {m} دقيقة', { m: 5 }, 'منذ 5 دقيقة'],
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
    expect([textDir(), dateLocale(), numberLocale()]).toEqual(['rtl', 'ar-EG', 'ar-EG-u-nu-latn']);
    applyLanguage('en');
    expect([textDir(), dateLocale(), numberLocale()]).toEqual(['ltr', 'en-US', 'en-US']);
  });
});
