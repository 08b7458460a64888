// The point of sale's cart and its preview of the figures. The command
// computes the stored ones; this only shows the cashier what to expect.
import { t } from '../i18n';
import type { OrderRow, Product } from '../lib/contract';
import { overMoneyLimit } from '../lib/money';

export interface CartLine {
  product: Product;
  quantity: number;
}

export const isActive = (p: Product) => (p.active ?? 1) === 1;

/** Cart after one more of `p`; null when that would pass the stock. */
export function addToCart(cart: readonly CartLine[], p: Product): CartLine[] | null {
  const line = cart.find((l) => l.product.id === p.id);
  const inCart = line?.quantity ?? 0;
  if (inCart + 1 > p.stockQuantity) return null;
  if (line) return cart.map((l) => (l === line ? { ...l, quantity: l.quantity + 1 } : l));
  return [...cart, { product: p, quantity: 1 }];
}

/** A line's quantity set to `q`, clamped to 1..stock. */
export function setQuantity(cart: readonly CartLine[], id: string, q: number): CartLine[] {
  return cart.map((l) => (l.product.id === id ? { ...l, quantity: Math.max(1, Math.min(l.product.stockQuantity, q)) } : l));
}

/** Products shown: the category (null for all) and the search — a name containing it or an equal barcode. */
export function shownProducts(products: readonly Product[], category: string | null, search: string): Product[] {
  return products.filter(
    (p) =>
      (category === null || (p.category ?? '') === category) &&
      (search === '' || p.name.includes(search) || (p.barcode ?? '') === search),
  );
}

/** What Enter in the search box adds: the exact barcode, else the only product shown. */
export function scannedProduct(products: readonly Product[], shown: readonly Product[], search: string): Product | null {
  const code = search.trim();
  if (code) {
    const hit = products.find((p) => p.barcode && p.barcode === code);
    if (hit) return hit;
  }
  return shown.length === 1 ? shown[0] : null;
}

const num = (s: string | null | undefined) => {
  const n = Number((s ?? '').trim());
  return Number.isFinite(n) ? n : 0;
};

export interface PreviewInput {
  cart: readonly CartLine[];
  taxPercent: string | undefined;
  pointsPerUnit: string | undefined;
  discount: string;
  memberPoints: number | null;
  points: string;
  paid: string;
}

export interface Preview {
  taxPct: number;
  subtotal: number;
  tax: number;
  discount: number;
  maxPoints: number;
  pointsUsed: number;
  pointsValue: number;
  total: number;
  change: number | null;
}

export function preview(i: PreviewInput): Preview {
  const taxPct = num(i.taxPercent);
  const perUnit = Math.max(1, i.pointsPerUnit && i.pointsPerUnit.trim() ? num(i.pointsPerUnit) : 10);
  const subtotal = i.cart.reduce((s, l) => s + l.product.price * l.quantity, 0);
  const taxable = i.cart.filter((l) => l.product.taxApplicable).reduce((s, l) => s + l.product.price * l.quantity, 0);
  const tax = Math.floor((taxable * taxPct) / 100);
  // The bound first: a discount beyond it is a typing slip the till refuses to sell with
  // (the page says so), never one to cut to the bill; until it is mended it takes nothing off.
  const discount = overMoneyLimit(i.discount) ? 0 : Math.max(0, Math.min(num(i.discount), subtotal + tax));
  const maxPoints = i.memberPoints === null ? 0 : Math.max(0, Math.min(i.memberPoints, (subtotal + tax - discount) * perUnit));
  const pointsUsed = Math.max(0, Math.min(num(i.points), maxPoints));
  const pointsValue = Math.floor(pointsUsed / perUnit);
  const total = Math.max(0, subtotal + tax - discount - pointsValue);
  const change = i.paid.trim() === '' ? null : num(i.paid) - total;
  return { taxPct, subtotal, tax, discount, maxPoints, pointsUsed, pointsValue, total, change };
}

// ---------------------------------------------------------------- sales


/** `get_orders` stops at this many; a full reply means the period holds more. */
export const ORDERS_CAP = 5000;

export const isCompleted = (o: OrderRow) => o.paymentStatus === 'completed';

export interface SalesStats {
  total: number;
  invoices: number;
  profit: number;
  items: number;
  refunded: number;
}

/** The stat cards: every loaded order, whatever the list filter. */
export function salesStats(orders: readonly OrderRow[]): SalesStats {
  const done = orders.filter(isCompleted);
  const total = done.reduce((s, o) => s + o.totalAmount, 0);
  return {
    total,
    invoices: done.length,
    profit: total - done.reduce((s, o) => s + o.costTotal, 0),
    items: done.reduce((s, o) => s + o.items.reduce((n, i) => n + i.quantity, 0), 0),
    refunded: orders.length - done.length,
  };
}

export type OrderFilter = 'all' | 'completed' | 'refunded';

export function filterOrders(orders: readonly OrderRow[], status: OrderFilter, search: string): OrderRow[] {
  const q = search.trim();
  return orders.filter((o) => {
    if (status === 'completed' && !isCompleted(o)) return false;
    if (status === 'refunded' && isCompleted(o)) return false;
    if (!q) return true;
    return (
      o.id.includes(q) ||
      (o.memberName ?? '').includes(q) ||
      (o.customerName ?? '').includes(q) ||
      o.items.some((i) => (i.productName ?? '').includes(q))
    );
  });
}

// ---------------------------------------------------------------- inventory

/** Round((price − cost) / price × 100); 0 for a price of 0. */
export function marginPercent(price: number, cost: number): number {
  return price === 0 ? 0 : Math.round(((price - cost) / price) * 100);
}

/** Days the stock lasts at the last 30 days' pace; null without sales. */
export function daysLeft(stock: number, sold30d: number): number | null {
  return sold30d > 0 ? Math.floor(stock / (sold30d / 30)) : null;
}

export type StockFilter = 'all' | 'short' | 'archived';

export function filterProducts(products: readonly Product[], filter: StockFilter, search: string): Product[] {
  const q = search.trim();
  return products.filter((p) => {
    const active = isActive(p);
    if (filter === 'archived' ? active : !active) return false;
    if (filter === 'short' && p.stockQuantity > p.minStockAlert) return false;
    return !q || p.name.includes(q) || (p.category ?? '').includes(q) || (p.barcode ?? '') === q;
  });
}

export interface StockStats {
  count: number;
  costValue: number;
  saleValue: number;
  low: number;
  out: number;
}

export function stockStats(products: readonly Product[]): StockStats {
  const act = products.filter(isActive);
  return {
    count: act.length,
    costValue: act.reduce((s, p) => s + p.stockQuantity * p.costPrice, 0),
    saleValue: act.reduce((s, p) => s + p.stockQuantity * p.price, 0),
    low: act.filter((p) => p.stockQuantity > 0 && p.stockQuantity <= p.minStockAlert).length,
    out: act.filter((p) => p.stockQuantity <= 0).length,
  };
}

export type StockReason = 'restock' | 'adjust' | 'damage';

/** The change `adjust_stock` is sent for a typed number. */
export function stockChange(reason: StockReason | 'return_supplier', n: number, current: number): number {
  if (reason === 'restock') return Math.abs(n);
  if (reason === 'adjust') return n - current;
  return -Math.abs(n);
}

const STOCK_REASONS: Readonly<Record<string, string>> = {
  initial: 'رصيد افتتاحي',
  restock: 'توريد',
  sale: 'بيع',
  refund: 'مرتجع',
  adjust: 'تسوية جرد',
  damage: 'تالف/هالك',
  return_supplier: 'مرتجع للمورد',
};

/** A stock movement's reason as shown; an unknown reason as stored. */
export const stockReasonLabel = (r: string) => (STOCK_REASONS[r] ? t(STOCK_REASONS[r]) : r);
