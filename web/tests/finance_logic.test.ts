import { describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';

// The month names are fixed when the format module loads, so the language is
// applied before the logic module is imported.
applyLanguage('ar');
const {
  balanceOf,
  barWidths,
  customPeriod,
  expenseCategories,
  groupExpenses,
  kindLabel,
  methodLabel,
  movements,
  periodDays,
  presetPeriod,
  recordable,
} = await import('../src/finance/logic');
type PresetKey = import('../src/finance/logic').PresetKey;
import type { ExpenseRow, PaymentRow } from '../src/lib/contract';

const local = (y: number, m: number, d: number) => new Date(y, m - 1, d).getTime();

describe('period presets', () => {
  // A Wednesday mid-March, in the afternoon.
  const now = new Date(2024, 2, 13, 15, 30);
  const cases: Array<[PresetKey, number, number, string]> = [
    ['today', local(2024, 3, 13), local(2024, 3, 14), 'اليوم'],
    ['yesterday', local(2024, 3, 12), local(2024, 3, 13), 'أمس'],
    ['7d', local(2024, 3, 7), local(2024, 3, 14), 'آخر 7 أيام'],
    ['30d', local(2024, 2, 13), local(2024, 3, 14), 'آخر 30 يوم'],
    ['month', local(2024, 3, 1), local(2024, 3, 14), 'شهر مارس'],
    ['last_month', local(2024, 2, 1), local(2024, 3, 1), 'شهر فبراير'],
    ['year', local(2024, 1, 1), local(2024, 3, 14), 'سنة 2024'],
  ];
  it.each(cases)('%s', (key, from, to, label) => {
    expect(presetPeriod(key, now)).toEqual({ from, to, label });
  });

  it('last month of January is December of the year before', () => {
    const p = presetPeriod('last_month', new Date(2025, 0, 10));
    expect([p.from, p.to, p.label]).toEqual([local(2024, 12, 1), local(2025, 1, 1), 'شهر ديسمبر']);
  });
});

describe('custom period', () => {
  it('runs to local midnight after the last day, labelled with both dates', () => {
    const p = customPeriod('2024-03-01', '2024-03-31');
    expect(p).toEqual({ from: local(2024, 3, 1), to: local(2024, 4, 1), label: '1 مارس ← 31 مارس' });
    expect(periodDays(p!)).toEqual({ first: '2024-03-01', last: '2024-03-31' });
  });
  it.each([
    ['2024-03-05', '2024-03-04'],
    ['', '2024-03-04'],
    ['2024-03-05', ''],
  ])('%s to %s cannot be applied', (a, b) => {
    expect(customPeriod(a, b)).toBeNull();
  });
  it('equal dates give one day', () => {
    const p = customPeriod('2024-03-05', '2024-03-05')!;
    expect(p.to - p.from).toBe(86_400_000);
  });
});

describe('labels', () => {
  it.each([
    ['cash', 'كاش'],
    ['instapay', 'إنستاباي'],
    ['transfer', 'تحويل'],
    ['bitcoin', 'bitcoin'],
  ])('method %s', (m, label) => expect(methodLabel(m)).toBe(label));
  it.each([
    ['pt', 'حصة تدريب خاص'],
    ['pos', 'مبيعات المتجر'],
    ['barter', 'barter'],
  ])('kind %s', (k, label) => expect(kindLabel(k)).toBe(label));
  it('reads English in the English interface', () => {
    applyLanguage('en');
    try {
      expect([methodLabel('card'), kindLabel('installment'), expenseCategories('')[0]]).toEqual(['Card', 'Debt payment', 'Rent']);
    } finally {
      applyLanguage('ar');
    }
  });
});

const pay = (id: string, createdAt: number, amount: number, extra: Partial<PaymentRow> = {}): PaymentRow => ({
  id, memberId: null, memberName: null, kind: 'day_pass', amount, method: 'cash', note: null, refId: null, userId: null, userName: null, createdAt, ...extra,
});
const exp = (id: string, createdAt: number, amount: number, category = 'إيجار'): ExpenseRow => ({
  id, category, amount, method: 'cash', note: null, userId: null, userName: null, createdAt,
});

describe('movements and groups', () => {
  it('merges payments and negated expenses, newest first', () => {
    const rows = movements([pay('a', 10, 100, { memberName: 'Sara', userName: 'Omar' }), pay('r', 30, -40, { kind: 'refund' })], [exp('x', 20, 70)]);
    expect(rows.map((r) => [r.id, r.amount, r.item])).toEqual([
      ['p:r', -40, 'استرجاع'],
      ['e:x', -70, 'مصروف: إيجار'],
      ['p:a', 100, 'زائر / حصة يومية'],
    ]);
    expect(rows[2]).toMatchObject({ customer: 'Sara', staff: 'Omar' });
  });

  it('bars are relative to the largest absolute amount, at least 1', () => {
    expect(barWidths([50, -100, 25])).toEqual([50, 100, 25]);
    expect(barWidths([0, 0])).toEqual([0, 0]);
  });

  it('groups expenses by stored category, largest first, ties in first-seen order', () => {
    const g = groupExpenses([exp('1', 5, 30, 'b'), exp('2', 4, 50, 'a'), exp('3', 3, 20, 'b'), exp('4', 2, 10, 'c'), exp('5', 1, 40, 'c')]);
    expect(g.map((x) => [x.category, x.amount, x.count])).toEqual([
      ['b', 50, 2],
      ['a', 50, 1],
      ['c', 50, 2],
    ]);
  });
});

describe('expense categories', () => {
  it('drops a blank part and trims the others', () => {
    expect(expenseCategories(' Rent ,   , Water')).toEqual(['Rent', 'Water']);
  });
  it.each([[''], ['   '], [undefined]])('falls back to the nine defaults for %j', (v) => {
    const c = expenseCategories(v);
    expect(c).toHaveLength(9);
    expect(c[0]).toBe('إيجار');
    expect(c[8]).toBe('نثريات');
  });
});

describe('closing and amounts', () => {
  it.each([
    [0, 'balanced'],
    [5, 'over'],
    [-50, 'short'],
  ] as const)('difference %d is %s', (d, b) => expect(balanceOf(d)).toBe(b));
  it.each([
    ['', false],
    ['0', false],
    ['abc', false],
    ['40', true],
    ['-5', true],
  ])('amount %j recordable: %s', (s, ok) => expect(recordable(s)).toBe(ok));
});
