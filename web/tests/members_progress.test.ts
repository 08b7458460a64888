import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { fmtShortDate } from '../src/lib/format';
import type { ProgressRow } from '../src/lib/contract';
import { axisDomain, bmi, bmiCategory, changes, chartPoints, entryFrom, historyLine, reportText, round1 } from '../src/members/progressLogic';
import { referralThanks } from '../src/members/formLogic';

beforeEach(() => applyLanguage('en'));
afterEach(() => applyLanguage('en'));

const JAN5 = new Date(2026, 0, 5, 10).getTime();
const FEB5 = new Date(2026, 1, 5, 10).getTime();
const MAR5 = new Date(2026, 2, 5, 10).getTime();

let seq = 0;
const row = (recordedAt: number, m: Partial<ProgressRow>): ProgressRow =>
  ({
    id: ++seq,
    memberId: 'm1',
    weightKg: null,
    bodyFatPct: null,
    muscleKg: null,
    chestCm: null,
    waistCm: null,
    hipsCm: null,
    armsCm: null,
    thighCm: null,
    heightCm: null,
    note: null,
    userName: null,
    recordedAt,
    ...m,
  }) as ProgressRow;

describe('one-decimal rounding, halves upward', () => {
  it.each([
    [1.25, 1.3],
    [-1.25, -1.2],
    [0.05, 0.1],
    [80.3 - 80, 0.3],
    [-0.04, -0],
    [7, 7],
  ])('%d → %d', (x, want) => expect(round1(x)).toBe(want));
});

describe('change since the first measurement', () => {
  it.each([
    // goal, measure, first, last → diff, tone
    [null, 'weightKg', 90, 85.6, -4.4, 'good'],
    ['weight_loss', 'weightKg', 90, 92, 2, 'bad'],
    ['muscle_gain', 'weightKg', 70, 72.5, 2.5, 'good'],
    ['muscle_gain', 'weightKg', 72, 70, -2, 'bad'],
    [null, 'bodyFatPct', 25, 22, -3, 'good'],
    [null, 'muscleKg', 30, 29, -1, 'bad'],
    [null, 'waistCm', 90, 90, 0, 'neutral'],
    [null, 'chestCm', 100, 103, 3, 'good'],
    [null, 'hipsCm', 100, 101, 1, 'bad'],
    [null, 'armsCm', 35, 36.2, 1.2, 'good'],
    [null, 'thighCm', 55, 54, -1, 'bad'],
  ] as const)('goal %s, %s %d → %d', (goal, key, first, last, diff, tone) => {
    const list = changes([row(JAN5, { [key]: first }), row(FEB5, {}), row(MAR5, { [key]: last })], goal);
    expect(list.map((c) => [c.key, c.diff, c.tone])).toEqual([[key, diff, tone]]);
  });

  it('needs two rows, compares first with last only, skips a measure either lacks, never the height', () => {
    expect(changes([row(JAN5, { weightKg: 80, heightCm: 180 })], null)).toEqual([]);
    const list = changes(
      [row(JAN5, { weightKg: 80, waistCm: 90, heightCm: 170 }), row(FEB5, { weightKg: 60, chestCm: 99 }), row(MAR5, { weightKg: 79, chestCm: 100, heightCm: 172 })],
      null,
    );
    expect(list.map((c) => [c.key, c.first, c.last, c.diff])).toEqual([['weightKg', 80, 79, -1]]);
  });

  it('keeps the table order: weight, fat, muscle, waist, chest, hips, arm, thigh', () => {
    const all = { weightKg: 1, bodyFatPct: 1, muscleKg: 1, waistCm: 1, chestCm: 1, hipsCm: 1, armsCm: 1, thighCm: 1, heightCm: 1 };
    const keys = changes([row(JAN5, all), row(FEB5, all)], null).map((c) => c.key);
    expect(keys).toEqual(['weightKg', 'bodyFatPct', 'muscleKg', 'waistCm', 'chestCm', 'hipsCm', 'armsCm', 'thighCm']);
  });
});

describe('body mass index', () => {
  it.each([
    // rows → bmi
    ['newest weight, own height', [row(JAN5, { weightKg: 81, heightCm: 180 })], 25],
    ['height from an older row', [row(JAN5, { heightCm: 175 }), row(FEB5, { weightKg: 70 })], 22.9],
    ['a zero height is passed over', [row(JAN5, { heightCm: 160 }), row(FEB5, { weightKg: 64, heightCm: 0 })], 25],
    ['newest row has no weight', [row(JAN5, { weightKg: 70, heightCm: 175 }), row(FEB5, { waistCm: 80 })], null],
    ['no height anywhere', [row(JAN5, { weightKg: 70 })], null],
    ['no rows', [], null],
  ] as const)('%s', (_, rows, want) => expect(bmi(rows as unknown as ProgressRow[])).toBe(want));

  it.each([
    [18.4, '— underweight'],
    [18.5, '— normal ✅'],
    [24.9, '— normal ✅'],
    [25, '— overweight'],
    [30, '— obese'],
  ])('%d is %s', (v, label) => expect(bmiCategory(v)).toBe(label));
});

describe('chart, history and the entry to save', () => {
  it('charts rows with a non-zero weight or body fat, and pads each axis by exactly 2', () => {
    const pts = chartPoints([row(JAN5, { weightKg: 80 }), row(FEB5, { waistCm: 90, weightKg: 0 }), row(MAR5, { bodyFatPct: 20 })]);
    expect(pts).toEqual([
      { label: fmtShortDate(JAN5), weight: 80, fat: null },
      { label: fmtShortDate(MAR5), weight: null, fat: 20 },
    ]);
    expect(axisDomain([80, null, 77])).toEqual([75, 82]);
    // Not rounded outwards to whole numbers: 85.5…90 spans 83.5…92, not 83…92.
    expect(axisDomain([85.5, 88.2, 90])).toEqual([83.5, 92]);
    expect(axisDomain([76.5, 80.25])).toEqual([74.5, 82.25]);
    expect(axisDomain([18.5])).toEqual([16.5, 20.5]);
    expect(axisDomain([null])).toBeNull();
  });

  it('writes a history line of the measures taken, in table order, with the note', () => {
    applyLanguage('ar');
    expect(historyLine(row(JAN5, { waistCm: 88, weightKg: 80.5, note: 'بعد الأكل' })).text).toBe('الوزن 80.5 • الوسط 88 — بعد الأكل');
    applyLanguage('en');
    expect(historyLine(row(JAN5, { heightCm: 0, bodyFatPct: 21 }))).toEqual({ date: fmtShortDate(JAN5), measures: 'Body fat 21 • Height 0', text: 'Body fat 21 • Height 0' });
  });

  it.each([
    ['nothing typed', {}, '', null],
    ['only a note', { weightKg: ' ' }, 'felt good', null],
    ['not a number', { weightKg: 'abc' }, '', null],
  ])('sends nothing with %s', (_, typed, note, want) => expect(entryFrom('m1', typed, note)).toBe(want));

  it('sends the typed values as numbers and the rest as null', () => {
    const e = entryFrom('m1', { weightKg: '80.5', heightCm: '0', waistCm: '' }, '  note ');
    expect(e).toEqual({
      memberId: 'm1',
      note: 'note',
      weightKg: 80.5,
      bodyFatPct: null,
      muscleKg: null,
      waistCm: null,
      chestCm: null,
      hipsCm: null,
      armsCm: null,
      thighCm: null,
      heightCm: 0,
    });
  });
});

describe('the progress report', () => {
  const rows = [row(JAN5, { weightKg: 90, bodyFatPct: 25, heightCm: 180 }), row(MAR5, { weightKg: 85.5, bodyFatPct: 25 })];

  it('lists every change with its arrow, keeps the member placeholders, and cheers a good result (Arabic)', () => {
    applyLanguage('ar');
    const list = changes(rows, null);
    expect(reportText(rows, list, bmi(rows)).split('\n')).toEqual([
      'أهلاً يا {first_name} 💪',
      `ده تقرير تطورك في *{gym_name}* من ${fmtShortDate(JAN5)} لحد ${fmtShortDate(MAR5)}:`,
      '',
      '⬇️ الوزن: 90 ← *85.5* كجم (-4.5)',
      '➖ نسبة الدهون: 25 ← *25* % (0)',
      '',
      '📊 مؤشر كتلة الجسم الحالي: 26.4',
      '',
      'نتيجة تفرّح! كمّل على نفس الالتزام 🔥',
    ]);
  });

  it('encourages when nothing got better, and leaves out the index when there is none (English)', () => {
    const worse = [row(JAN5, { muscleKg: 30 }), row(FEB5, { muscleKg: 29.5 })];
    const text = reportText(worse, changes(worse, null), bmi(worse));
    expect(text.split('\n').slice(2)).toEqual([
      '',
      '⬇️ Muscle mass: 30 → *29.5* kg (-0.5)',
      '',
      "The start is always the hardest part — we're with you every step 💛",
    ]);
    expect(text).toMatch(/^Hi \{first_name\} 💪\nHere's your progress report at \*\{gym_name\}\* from /);
  });
});

describe('the referrer thank-you', () => {
  const reward = { referrerName: 'Omar Said Ali', days: 7, newEndDate: '2026-02-01' };
  it.each([
    ['ar', 'شكرًا يا Omar 🙏\nصاحبك Karim اشترك معانا، وضفنالك *7 أيام هدية* — اشتراكك بقى لحد *2026-02-01* 🎁'],
    ['en', 'Thank you, Omar 🙏\nYour friend Karim signed up with us, and we added *7 bonus days* — Your subscription now runs until *2026-02-01* 🎁'],
  ] as const)('%s', async (lang, want) => {
    applyLanguage(lang);
    const { t } = await import('../src/i18n');
    expect(referralThanks(reward, '  Karim Adel', t)).toBe(want);
  });
});
