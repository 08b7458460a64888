import { describe, expect, it } from 'vitest';
import { addToCart, preview, scannedProduct, setQuantity, shownProducts } from '../src/finance/pos';
import type { Product } from '../src/lib/contract';

const product = (id: string, price: number, extra: Partial<Product> = {}): Product => ({
  id, name: `P ${id}`, category: null, price, costPrice: 0, stockQuantity: 10, minStockAlert: 5, taxApplicable: 1,
  loyaltyPoints: 0, barcode: null, active: 1, createdAt: 0, sold30d: 0, ...extra,
});

describe('sale preview', () => {
  const a = product('a', 100);
  const b = product('b', 50);
  const cart = [
    { product: a, quantity: 1 },
    { product: b, quantity: 2 },
  ];
  const base = { cart, taxPercent: '14', pointsPerUnit: '10', discount: '30', memberPoints: 75, points: '75', paid: '' };

  it('gives the worked example: tax 28, 7 off for 75 points, total 191', () => {
    expect(preview(base)).toMatchObject({ subtotal: 200, tax: 28, discount: 30, pointsUsed: 75, pointsValue: 7, total: 191, change: null });
  });
  it.each([
    ['no member: no points', { memberPoints: null }, { maxPoints: 0, pointsUsed: 0, total: 198 }],
    ['member with 0 points', { memberPoints: 0 }, { maxPoints: 0, pointsUsed: 0 }],
    ['discount above the bill is capped', { discount: '999', points: '' }, { discount: 228, total: 0 }],
    ['a discount at the bound is still capped', { discount: '1000000000', points: '' }, { discount: 228, total: 0 }],
    ['a discount beyond the bound is not cut to the bill', { discount: '2000000000', points: '' }, { discount: 0, total: 228 }],
    ['nor one too long to hold', { discount: '9'.repeat(400), points: '' }, { discount: 0, total: 228 }],
    ['a negative discount counts as 0', { discount: '-50', points: '' }, { discount: 0, total: 228 }],
    ['empty tax setting', { taxPercent: '', points: '' }, { tax: 0, total: 170 }],
    ['points per unit empty is 10, below 1 is 1', { pointsPerUnit: '0', points: '5' }, { pointsValue: 5 }],
    ['change from the paid amount', { paid: '200' }, { change: 9 }],
  ])('%s', (_n, over, want) => {
    expect(preview({ ...base, ...over })).toMatchObject(want);
  });
  it('taxes only taxable lines, rounding down', () => {
    const c = [{ product: product('x', 33, { taxApplicable: 0 }), quantity: 1 }, { product: product('y', 15), quantity: 1 }];
    expect(preview({ ...base, cart: c, discount: '', memberPoints: null }).tax).toBe(2);
  });
});

describe('cart', () => {
  const p = product('a', 10, { stockQuantity: 2 });
  it('adds up to the stock, then refuses', () => {
    const one = addToCart([], p)!;
    const two = addToCart(one, p)!;
    expect(two).toEqual([{ product: p, quantity: 2 }]);
    expect(addToCart(two, p)).toBeNull();
  });
  it('clamps a set quantity to 1..stock', () => {
    const c = [{ product: p, quantity: 1 }];
    expect(setQuantity(c, 'a', 5)[0].quantity).toBe(2);
    expect(setQuantity(c, 'a', 0)[0].quantity).toBe(1);
  });
  it('scans an exact barcode, else the single product shown', () => {
    const list = [product('a', 1, { name: 'Whey', barcode: '123' }), product('b', 1, { name: 'Water', barcode: '456' })];
    expect(scannedProduct(list, shownProducts(list, null, ' 456 '), ' 456 ')?.id).toBe('b');
    expect(scannedProduct(list, shownProducts(list, null, 'Wh'), 'Wh')?.id).toBe('a');
    expect(scannedProduct(list, shownProducts(list, null, 'W'), 'W')).toBeNull();
  });
});

describe('sales figures', () => {
  const order = (id: string, total: number, cost: number, status: string, items: Array<[string, number]>, extra: object = {}) =>
    ({
      id, memberId: null, memberName: null, customerName: null, subtotal: total, taxAmount: 0, discountAmount: 0, totalAmount: total,
      costTotal: cost, loyaltyPointsEarned: 0, loyaltyPointsSpent: 0, paymentMethod: 'cash', paymentStatus: status, note: null,
      userName: null, createdAt: 0, refundedAt: status === 'refunded' ? 1 : null,
      items: items.map(([productName, quantity]) => ({ productId: productName, productName, quantity, unitPrice: 1, unitCost: 0 })),
      ...extra,
    }) as import('../src/lib/contract').OrderRow;
  const orders = [
    order('ORD-1', 100, 40, 'completed', [['Water', 2], ['Whey', 1]], { customerName: 'Sam' }),
    order('ORD-2', 60, 10, 'refunded', [['Water', 5]]),
    order('ORD-3', 30, 5, 'completed', [['Bar', 3]], { memberName: 'Mona' }),
  ];
  it('counts completed orders only, refunded ones apart', async () => {
    const { salesStats } = await import('../src/finance/pos');
    expect(salesStats(orders)).toEqual({ total: 130, invoices: 2, profit: 85, items: 6, refunded: 1 });
  });
  it.each([
    ['all', '', ['ORD-1', 'ORD-2', 'ORD-3']],
    ['completed', '', ['ORD-1', 'ORD-3']],
    ['refunded', '', ['ORD-2']],
    ['all', 'Water', ['ORD-1', 'ORD-2']],
    ['all', 'Mona', ['ORD-3']],
    ['all', 'Sam', ['ORD-1']],
    ['completed', 'ORD-2', []],
  ] as const)('%s / %j', async (status, q, ids) => {
    const { filterOrders } = await import('../src/finance/pos');
    expect(filterOrders(orders, status, q).map((o) => o.id)).toEqual(ids);
  });
});

describe('inventory figures', () => {
  it.each([
    [100, 60, 40],
    [0, 10, 0],
    [30, 40, -33],
  ])('margin of price %d cost %d is %d%%', async (price, cost, m) => {
    const { marginPercent } = await import('../src/finance/pos');
    expect(marginPercent(price, cost)).toBe(m);
  });
  it('days left at the 30-day pace, none without sales', async () => {
    const { daysLeft } = await import('../src/finance/pos');
    expect([daysLeft(10, 60), daysLeft(10, 0), daysLeft(7, 30)]).toEqual([5, null, 7]);
  });
  it.each([
    ['restock', -5, 10, 5],
    ['damage', 3, 10, -3],
    ['return_supplier', 3, 10, -3],
    ['adjust', 7, 10, -3],
    ['adjust', 10, 10, 0],
  ] as const)('%s of %d at stock %d changes by %d', async (reason, n, cur, want) => {
    const { stockChange } = await import('../src/finance/pos');
    expect(stockChange(reason, n, cur)).toBe(want);
  });
  it('filters: archived apart, shortages at or below the alert, barcode equal', async () => {
    const { filterProducts, stockStats } = await import('../src/finance/pos');
    const list = [
      product('a', 10, { stockQuantity: 0, minStockAlert: 2 }),
      product('b', 10, { stockQuantity: 2, minStockAlert: 2, barcode: '77' }),
      product('c', 10, { stockQuantity: 9, minStockAlert: 2, costPrice: 4 }),
      product('d', 10, { stockQuantity: 1, active: 0 }),
    ];
    expect(filterProducts(list, 'all', '').map((p) => p.id)).toEqual(['a', 'b', 'c']);
    expect(filterProducts(list, 'short', '').map((p) => p.id)).toEqual(['a', 'b']);
    expect(filterProducts(list, 'archived', '').map((p) => p.id)).toEqual(['d']);
    expect(filterProducts(list, 'all', '7').map((p) => p.id)).toEqual([]);
    expect(filterProducts(list, 'all', '77').map((p) => p.id)).toEqual(['b']);
    expect(stockStats(list)).toEqual({ count: 3, costValue: 36, saleValue: 110, low: 1, out: 1 });
  });
});
