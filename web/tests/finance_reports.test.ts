import { describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';

applyLanguage('en');
const R = await import('../src/finance/reports');
type Sub = import('../src/lib/contract').SubscriptionRow;
type Order = import('../src/lib/contract').OrderRow;

const sub = (extra: Partial<Sub>): Sub => ({
  id: 's', memberId: 'm', memberName: 'Ali', packageId: null, packageName: null, offerId: null, startDate: '2024-03-01', endDate: '2024-03-31',
  basePrice: 500, discount: 0, total: 500, paid: 500, kind: 'new', userName: 'Desk', createdAt: 0, memberPhone: '0100', memberGender: 'male',
  packageDays: 30, ...extra,
});

const order = (createdAt: number, items: Array<[string, number, number, number]>, extra: Partial<Order> = {}): Order => {
  const lines = items.map(([productId, quantity, unitPrice, unitCost]) => ({ productId, productName: productId, quantity, unitPrice, unitCost }));
  const total = lines.reduce((s, l) => s + l.quantity * l.unitPrice, 0);
  return {
    id: `o${createdAt}`, memberId: null, memberName: null, customerName: null, subtotal: total, taxAmount: 0, discountAmount: 0, totalAmount: total,
    costTotal: lines.reduce((s, l) => s + l.quantity * l.unitCost, 0), loyaltyPointsEarned: 0, loyaltyPointsSpent: 0, paymentMethod: 'cash',
    paymentStatus: 'completed', note: null, userName: null, createdAt, refundedAt: null, items: lines, ...extra,
  };
};

describe('reports figures', () => {
  it.each([
    [50, 200, 25],
    [0, 0, null],
    [-20, 100, -20],
    [1, 3, 33],
  ])('%i of %i is %j percent', (part, whole, pct) => {
    expect(R.percentOf(part, whole)).toBe(pct);
  });

  it('daily average divides by at least one day', () => {
    expect(R.dailyAverage(1000, 3)).toBe(333);
    expect(R.dailyAverage(1000, 0)).toBe(1000);
  });

  it('the day-pass tab asks for both days included; a period of today is one day', () => {
    const from = new Date(2024, 2, 13).getTime();
    expect(R.dayPassRange({ from, to: new Date(2024, 2, 14).getTime() })).toEqual({ from: '2024-03-13', to: '2024-03-13' });
    expect(R.dayPassRange({ from: new Date(2024, 2, 1).getTime(), to: new Date(2024, 3, 1).getTime() })).toEqual({ from: '2024-03-01', to: '2024-03-31' });
  });

  it('share legend rounds each share; a zero sum gives nothing', () => {
    expect(R.shareLegend([{ name: 'a', value: 1 }, { name: 'b', value: 2 }]).map((l) => l.pct)).toEqual([33, 67]);
    expect(R.shareLegend([{ name: 'a', value: 0 }])).toEqual([]);
  });
});

describe('subscriptions tab', () => {
  const rows = [
    sub({ id: '1', kind: 'new', packageName: 'Gold', total: 500, paid: 500, createdAt: 1, userName: 'Mona' }),
    sub({ id: '2', kind: 'renewal', packageName: 'Gold', total: 400, paid: 100, createdAt: 3, memberGender: 'female', memberName: 'Sara', memberPhone: null }),
    sub({ id: '3', kind: 'gift', packageName: null, total: 300, paid: 0, createdAt: 2, userName: null }),
  ];

  it.each([
    [R.NO_SUBS_FILTER, ['2', '3', '1']],
    [{ ...R.NO_SUBS_FILTER, kind: 'new' as const }, ['1']],
    [{ ...R.NO_SUBS_FILTER, kind: 'renewal' as const }, ['2']],
    [{ ...R.NO_SUBS_FILTER, gender: 'female' as const }, ['2']],
    [{ ...R.NO_SUBS_FILTER, pkg: R.CUSTOM }, ['3']],
    [{ ...R.NO_SUBS_FILTER, pkg: 'Gold', pay: 'unpaid' as const }, ['2']],
    [{ ...R.NO_SUBS_FILTER, pay: 'paid' as const }, ['1']],
    [{ ...R.NO_SUBS_FILTER, search: ' Sar ' }, ['2']],
    [{ ...R.NO_SUBS_FILTER, search: '0100' }, ['3', '1']],
  ])('filter %j keeps %j, newest first', (f, ids) => {
    expect(R.filterSubs(rows, f).map((r) => r.id)).toEqual(ids);
  });

  it('package choices keep first appearance and show a missing name as custom', () => {
    expect(R.packageChoices(rows).map(R.packageShown)).toEqual(['Gold', 'Custom']);
  });

  it('summary by package: a kind other than new or renewal counts only in the total', () => {
    expect(R.packageSummary(rows)).toEqual([
      { key: 'Gold', count: 2, countNew: 1, countRenewal: 1, value: 900, average: 450, left: 300 },
      { key: R.CUSTOM, count: 1, countNew: 0, countRenewal: 0, value: 300, average: 300, left: 300 },
    ]);
  });

  it('staff summary names a missing user "—"', () => {
    expect(R.staffSummary(rows).map((s) => [s.name, s.count, s.paid])).toEqual([['Mona', 1, 500], ['Desk', 1, 100], ['—', 1, 0]]);
  });

  it('totals, duration and genders', () => {
    expect(R.subsTotals(rows)).toEqual({ price: 1500, discount: 0, total: 1200, paid: 600, left: 600 });
    expect(R.durationDays('2024-03-01', '2024-03-31')).toBe(30);
    expect(R.durationDays('2024-03-31', '2024-03-01')).toBe(0);
    expect(R.genderCounts([...rows, sub({ memberGender: null })])).toEqual({ males: 2, females: 1 });
  });
});

describe('crowd map', () => {
  const empty = () => Array.from({ length: 7 }, () => Array<number>(24).fill(0));

  it('rows run Saturday to Friday over the hours 6 to 23', () => {
    const g = R.heatGrid(empty());
    expect(g.map((r) => r.day)).toEqual([6, 0, 1, 2, 3, 4, 5]);
    expect(g[0].cells.map((c) => c.hour)).toEqual(Array.from({ length: 18 }, (_, i) => i + 6));
  });

  it('visits only at 03:00 leave the shown grid empty but set the peak', () => {
    const h = empty();
    h[1][3] = 8;
    h[1][10] = 4;
    const cells = R.heatGrid(h).flatMap((r) => r.cells);
    expect(cells.filter((c) => c.count > 0)).toEqual([{ hour: 10, count: 4, opacity: 0.12 + 0.5 * 0.88, dark: false }]);
    const only3 = empty();
    only3[2][3] = 5;
    expect(R.heatGrid(only3).flatMap((r) => r.cells).every((c) => c.count === 0 && c.opacity === 0.12)).toBe(true);
  });

  it('a cell above half the peak takes dark text', () => {
    const h = empty();
    h[6][20] = 10;
    h[6][21] = 6;
    const sat = R.heatGrid(h)[0].cells;
    expect(sat.find((c) => c.hour === 20)).toMatchObject({ opacity: 1, dark: true });
    expect(sat.find((c) => c.hour === 21)?.dark).toBe(true);
  });
});

describe('sales tab', () => {
  it('sums completed orders, counts refunded ones, ranks products by quantity', () => {
    const at = (y: number, m: number, d: number) => new Date(y, m - 1, d, 12).getTime();
    const s = R.salesReport([
      order(at(2024, 12, 31), [['water', 2, 10, 4]]),
      order(at(2025, 1, 1), [['bar', 5, 20, 15], ['water', 1, 10, 4]]),
      order(at(2025, 12, 31), [['water', 1, 10, 4]]),
      order(at(2025, 1, 2), [['bar', 9, 20, 15]], { paymentStatus: 'refunded' }),
    ]);
    expect([s.revenue, s.profit, s.invoices, s.refunded, s.average]).toEqual([140, 140 - 91, 3, 1, 47]);
    expect(s.products.map((p) => [p.productId, p.quantity, p.amount, p.profit])).toEqual([
      ['bar', 5, 100, 25],
      ['water', 4, 40, 24],
    ]);
    // A period over the new year: 12-31 after 01-01, both years' 12-31 in one bar.
    expect(s.days).toEqual([{ day: '01-01', amount: 110 }, { day: '12-31', amount: 30 }]);
  });

  it('no orders: zeros and an average of 0', () => {
    expect(R.salesReport([])).toMatchObject({ revenue: 0, profit: 0, invoices: 0, refunded: 0, average: 0, products: [], days: [] });
  });
});

describe('inventory and day-pass rows', () => {
  it.each([
    [0, 5, 'danger'],
    [-1, 0, 'danger'],
    [5, 5, 'warning'],
    [6, 5, 'fine'],
  ])('stock %i with alert %i is %s', (stock, min, tone) => {
    expect(R.stockTone(stock, min)).toBe(tone);
  });

  it('the count lists active products and archived ones that sold', () => {
    expect([
      R.countedLine({ active: true, soldQty: 0 }),
      R.countedLine({ active: false, soldQty: 2 }),
      R.countedLine({ active: false, soldQty: 0 }),
    ]).toEqual([true, true, false]);
  });

  it.each([
    [{ memberId: 'M1', visits: 1 }, 'converted'],
    [{ memberId: null, visits: 2 }, 'returning'],
    [{ memberId: null, visits: 1 }, 'once'],
  ])('visitor %j is %s', (v, state) => {
    expect(R.visitorState(v)).toBe(state);
  });
});

describe('members tab', () => {
  const now = new Date(2024, 5, 15, 10);
  const m = (extra: Record<string, unknown>) => ({
    subscriptionEndDate: '2024-06-30', sessionsTotal: 0, sessionsUsed: 0, frozenUntil: null, visits30d: 0, gender: 'male', goal: null,
    createdAt: new Date(2024, 5, 1).getTime(), ...extra,
  }) as never;

  it('retention, commitment of the active members in fixed order, goals and growth', () => {
    const r = R.membersReport(
      [
        m({ visits30d: 12, goal: 'weight_loss' }),
        m({ visits30d: 6, gender: 'female', subscriptionEndDate: '2024-06-15' }),
        m({ visits30d: 20, subscriptionEndDate: '2024-06-14', goal: 'yoga', createdAt: new Date(2023, 0, 5).getTime() }),
        m({ gender: 'female', createdAt: 0 }),
      ],
      now,
    );
    expect([r.total, r.active, r.retention, r.male, r.female]).toEqual([4, 3, 75, 2, 2]);
    expect(r.commitment).toEqual([
      { name: 'Very committed', value: 1 },
      { name: 'Regular', value: 1 },
      { name: 'Irregular', value: 0 },
      { name: 'New member', value: 0 },
      { name: 'Dropped off', value: 1 },
    ]);
    expect(r.goals).toEqual([
      { name: 'Weight loss', value: 1 },
      { name: 'Not set', value: 2 },
      { name: 'yoga', value: 1 },
    ]);
    expect(r.growth).toEqual([{ month: '2023-01', count: 1 }, { month: '2024-06', count: 2 }]);
  });

  it('counts a member who has not come since a recent start as new, not dropped off', () => {
    const r = R.membersReport([m({ subscriptionStartDate: '2024-06-10', lastVisit: null }), m({ subscriptionStartDate: '2024-05-01', lastVisit: null })], now);
    expect(r.commitment.filter((c) => c.value > 0)).toEqual([
      { name: 'New member', value: 1 },
      { name: 'Dropped off', value: 1 },
    ]);
  });

  it('growth keeps the last 12 months; no members gives 0 retention', () => {
    const many = Array.from({ length: 14 }, (_, i) => m({ createdAt: new Date(2023, i, 3).getTime() }));
    const g = R.membersReport(many, now).growth;
    expect(g.length).toBe(12);
    expect(g[0].month).toBe('2023-03');
    expect(R.membersReport([], now).retention).toBe(0);
  });
});
