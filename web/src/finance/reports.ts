// The groupings and figures of the reports screen, computed from the replies
// of the report commands and the loaded members. Free of React so the tables
// of cases test them.
import { t } from '../i18n';
import { goalLabel, pad2, parseDate, toDateStr } from '../lib/format';
import { commitment, memberStatus } from '../lib/members';
import type { DayPassVisitor, Member, OrderRow, SubscriptionRow } from '../lib/contract';
import type { Period } from './logic';

const DAY_MS = 86_400_000;

export type ReportTab = 'finance' | 'subs' | 'daypass' | 'attendance' | 'sales' | 'inventory' | 'members';

export const REPORT_TABS: readonly ReportTab[] = ['finance', 'subs', 'daypass', 'attendance', 'sales', 'inventory', 'members'];

/** round(part / whole × 100); null when the whole is 0 (the hint is then left out). */
export function percentOf(part: number, whole: number): number | null {
  return whole === 0 ? null : Math.round((part / whole) * 100);
}

/** "MM-DD" of a "YYYY-MM-DD" text, the axis label of the daily charts. */
export const dayAxis = (date: string) => date.slice(5, 10);

/** The two inclusive visit dates the day-pass report takes for an instant period. */
export function dayPassRange(p: Pick<Period, 'from' | 'to'>): { from: string; to: string } {
  return { from: toDateStr(p.from), to: toDateStr(p.to - 1) };
}

// ---------------------------------------------------------------- share charts

export interface ShareItem {
  name: string;
  value: number;
}

export interface ShareLine extends ShareItem {
  pct: number;
}

/** The legend of a donut: each item with its rounded share of the sum; empty when the sum is 0. */
export function shareLegend(items: readonly ShareItem[]): ShareLine[] {
  const sum = items.reduce((s, i) => s + i.value, 0);
  if (sum === 0) return [];
  return items.map((i) => ({ ...i, pct: Math.round((i.value / sum) * 100) }));
}

// ---------------------------------------------------------------- revenue

/** Daily average over the report's days (at least 1), rounded. */
export function dailyAverage(income: number, days: number): number {
  return Math.round(income / Math.max(1, days));
}

// ---------------------------------------------------------------- subscriptions

export type KindFilter = 'all' | 'new' | 'renewal';
export type GenderFilter = 'all' | 'male' | 'female';
export type PayFilter = 'all' | 'paid' | 'unpaid';

/** The package filter's key of a row: its name, or CUSTOM for a row without one. */
export const CUSTOM = '\u0000custom';
export const packageKey = (r: Pick<SubscriptionRow, 'packageName'>) => r.packageName ?? CUSTOM;
export const packageShown = (key: string) => (key === CUSTOM ? t('مخصص') : key);

export interface SubsFilter {
  search: string;
  kind: KindFilter;
  gender: GenderFilter;
  pkg: string; // 'all' or a packageKey
  pay: PayFilter;
}

export const NO_SUBS_FILTER: SubsFilter = { search: '', kind: 'all', gender: 'all', pkg: 'all', pay: 'all' };

/** The rows that pass every filter, newest first. */
export function filterSubs(rows: readonly SubscriptionRow[], f: SubsFilter): SubscriptionRow[] {
  const q = f.search.trim();
  return rows
    .filter(
      (r) =>
        (!q || (r.memberName ?? '').includes(q) || (r.memberPhone ?? '').includes(q)) &&
        (f.kind === 'all' || r.kind === f.kind) &&
        (f.gender === 'all' || r.memberGender === f.gender) &&
        (f.pkg === 'all' || packageKey(r) === f.pkg) &&
        (f.pay === 'all' || (f.pay === 'paid' ? r.paid >= r.total : r.paid < r.total)),
    )
    .sort((a, b) => b.createdAt - a.createdAt);
}

export function genderCounts(rows: readonly Pick<SubscriptionRow, 'memberGender'>[]): { males: number; females: number } {
  let males = 0;
  let females = 0;
  for (const r of rows) {
    if (r.memberGender === 'male') males += 1;
    else if (r.memberGender === 'female') females += 1;
  }
  return { males, females };
}

/** The package filter's choices: the keys present in the rows, in order of first appearance. */
export function packageChoices(rows: readonly SubscriptionRow[]): string[] {
  return [...new Set(rows.map(packageKey))];
}

/** Whole days between the two dates, rounded, at least 0. */
export function durationDays(start: string, end: string): number {
  return Math.max(0, Math.round((parseDate(end).getTime() - parseDate(start).getTime()) / DAY_MS));
}

export interface SubsTotals {
  price: number;
  discount: number;
  total: number;
  paid: number;
  left: number;
}

export function subsTotals(rows: readonly SubscriptionRow[]): SubsTotals {
  const s: SubsTotals = { price: 0, discount: 0, total: 0, paid: 0, left: 0 };
  for (const r of rows) {
    s.price += r.basePrice;
    s.discount += r.discount;
    s.total += r.total;
    s.paid += r.paid;
    s.left += r.total - r.paid;
  }
  return s;
}

export interface PackageLine {
  key: string;
  count: number;
  countNew: number;
  countRenewal: number;
  value: number;
  average: number;
  left: number;
}

/** One line per package name (no name counted as custom), in order of first appearance. */
export function packageSummary(rows: readonly SubscriptionRow[]): PackageLine[] {
  const by = new Map<string, PackageLine>();
  for (const r of rows) {
    const key = packageKey(r);
    const g = by.get(key) ?? { key, count: 0, countNew: 0, countRenewal: 0, value: 0, average: 0, left: 0 };
    g.count += 1;
    if (r.kind === 'new') g.countNew += 1;
    if (r.kind === 'renewal') g.countRenewal += 1;
    g.value += r.total;
    g.left += r.total - r.paid;
    by.set(key, g);
  }
  return [...by.values()].map((g) => ({ ...g, average: Math.round(g.value / Math.max(1, g.count)) }));
}

export interface StaffLine {
  name: string;
  count: number;
  countNew: number;
  countRenewal: number;
  paid: number;
}

/** One line per registering user ("—" without one), in order of first appearance. */
export function staffSummary(rows: readonly SubscriptionRow[]): StaffLine[] {
  const by = new Map<string, StaffLine>();
  for (const r of rows) {
    const name = r.userName ?? '—';
    const g = by.get(name) ?? { name, count: 0, countNew: 0, countRenewal: 0, paid: 0 };
    g.count += 1;
    if (r.kind === 'new') g.countNew += 1;
    if (r.kind === 'renewal') g.countRenewal += 1;
    g.paid += r.paid;
    by.set(name, g);
  }
  return [...by.values()];
}

// ---------------------------------------------------------------- day passes

export type VisitorState = 'converted' | 'returning' | 'once';

export function visitorState(v: Pick<DayPassVisitor, 'memberId' | 'visits'>): VisitorState {
  return v.memberId ? 'converted' : v.visits > 1 ? 'returning' : 'once';
}

// ---------------------------------------------------------------- attendance

/** Saturday first, the gym's week. */
export const HEAT_DAYS: readonly number[] = [6, 0, 1, 2, 3, 4, 5];
/** The hours shown: 6 to 23. */
export const HEAT_HOURS: readonly number[] = Array.from({ length: 18 }, (_, i) => i + 6);

export interface HeatCell {
  hour: number;
  count: number;
  opacity: number;
  dark: boolean;
}

export interface HeatRow {
  day: number;
  cells: HeatCell[];
}

/** The crowd map: rows Saturday to Friday, hours 6–23; the peak counts the hidden hours too. */
export function heatGrid(heatmap: readonly (readonly number[])[]): HeatRow[] {
  const at = (d: number, h: number) => heatmap[d]?.[h] ?? 0;
  let peak = 1;
  for (const row of heatmap) for (const c of row) peak = Math.max(peak, c);
  return HEAT_DAYS.map((day) => ({
    day,
    cells: HEAT_HOURS.map((hour) => {
      const count = at(day, hour);
      return { hour, count, opacity: 0.12 + (count / peak) * 0.88, dark: count / peak > 0.5 };
    }),
  }));
}

// ---------------------------------------------------------------- sales

export interface ProductSale {
  productId: string;
  name: string;
  quantity: number;
  amount: number;
  profit: number;
}

export interface SalesReport {
  revenue: number;
  profit: number;
  invoices: number;
  refunded: number;
  average: number;
  products: ProductSale[];
  days: Array<{ day: string; amount: number }>;
}

/** "MM-DD" of an instant on the device's calendar. */
const localMonthDay = (ms: number) => {
  const d = new Date(ms);
  return `${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
};

/** The sales tab's figures over the completed orders; refunded ones are only counted. */
export function salesReport(orders: readonly OrderRow[]): SalesReport {
  const done = orders.filter((o) => o.paymentStatus === 'completed');
  const revenue = done.reduce((s, o) => s + o.totalAmount, 0);
  const byProduct = new Map<string, ProductSale>();
  const byDay = new Map<string, number>();
  for (const o of done) {
    for (const i of o.items) {
      const g = byProduct.get(i.productId) ?? { productId: i.productId, name: i.productName ?? '', quantity: 0, amount: 0, profit: 0 };
      g.quantity += i.quantity;
      g.amount += i.quantity * i.unitPrice;
      g.profit += i.quantity * (i.unitPrice - i.unitCost);
      byProduct.set(i.productId, g);
    }
    const day = localMonthDay(o.createdAt);
    byDay.set(day, (byDay.get(day) ?? 0) + o.totalAmount);
  }
  return {
    revenue,
    profit: revenue - done.reduce((s, o) => s + o.costTotal, 0),
    invoices: done.length,
    refunded: orders.filter((o) => o.paymentStatus === 'refunded').length,
    average: done.length === 0 ? 0 : Math.round(revenue / done.length),
    products: [...byProduct.values()].sort((a, b) => b.quantity - a.quantity),
    days: [...byDay.entries()].map(([day, amount]) => ({ day, amount })).sort((a, b) => (a.day < b.day ? -1 : a.day > b.day ? 1 : 0)),
  };
}

// ---------------------------------------------------------------- inventory

export type StockTone = 'danger' | 'warning' | 'fine';

export function stockTone(stock: number, minStock: number): StockTone {
  return stock <= 0 ? 'danger' : stock <= minStock ? 'warning' : 'fine';
}

/** The count lists active products and any that sold in the period. */
export const countedLine = (l: { active: boolean; soldQty: number }) => l.active || l.soldQty > 0;

// ---------------------------------------------------------------- members

/** The member goal label; no goal reads "not set". */
export function goalName(goal: string | null | undefined): string {
  return goal ? goalLabel(goal) : t('غير محدد');
}

export interface MembersReport {
  total: number;
  active: number;
  retention: number;
  male: number;
  female: number;
  commitment: ShareItem[];
  goals: ShareItem[];
  growth: Array<{ month: string; count: number }>;
}

type MemberFields = Pick<Member, 'subscriptionEndDate' | 'sessionsTotal' | 'sessionsUsed' | 'frozenUntil' | 'visits30d' | 'gender' | 'goal' | 'createdAt'> &
  Partial<Pick<Member, 'subscriptionStartDate' | 'lastVisit'>>;

const COMMITMENT_ORDER = ['ملتزم جدًا', 'منتظم', 'متقطع', 'عضو جديد', 'منقطع'];

export function membersReport(members: readonly MemberFields[], now: Date = new Date()): MembersReport {
  const active = members.filter((m) => memberStatus(m, 2, now).days >= 0);
  const levels = new Map<string, number>(COMMITMENT_ORDER.map((l) => [t(l), 0]));
  for (const m of active) {
    const l = commitment(m, now).label;
    levels.set(l, (levels.get(l) ?? 0) + 1);
  }
  const goals = new Map<string, number>();
  for (const m of members) {
    const g = goalName(m.goal);
    goals.set(g, (goals.get(g) ?? 0) + 1);
  }
  const months = new Map<string, number>();
  for (const m of members) {
    if (!m.createdAt) continue;
    const d = new Date(m.createdAt);
    const key = `${d.getFullYear()}-${pad2(d.getMonth() + 1)}`;
    months.set(key, (months.get(key) ?? 0) + 1);
  }
  return {
    total: members.length,
    active: active.length,
    retention: members.length === 0 ? 0 : Math.round((active.length / members.length) * 100),
    male: members.filter((m) => m.gender === 'male').length,
    female: members.filter((m) => m.gender === 'female').length,
    commitment: [...levels.entries()].map(([name, value]) => ({ name, value })),
    goals: [...goals.entries()].map(([name, value]) => ({ name, value })),
    growth: [...months.entries()]
      .sort(([a], [b]) => (a < b ? -1 : 1))
      .slice(-12)
      .map(([month, count]) => ({ month, count })),
  };
}
