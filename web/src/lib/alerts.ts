// The alert groups behind the bell: computed from the loaded member list, the
// `at_risk_days` setting and the low-stock products. Nothing is stored.
import type { Member } from './types';
import type { ProductLite } from './planned';

export type AlertKey = 'today' | 'soon' | 'expired' | 'debts' | 'risk' | 'birthday';

export interface AlertEntry {
  member: Member;
  /** The number the detail line is filled with: days, amount or last visit. */
  value: number | null;
}

export interface AlertGroupData {
  key: AlertKey;
  entries: AlertEntry[];
}

export interface AlertSummaryData {
  groups: AlertGroupData[];
  lowStock: ProductLite[];
  total: number;
}

const DAY_MS = 86_400_000;

/** Local midnight of a "YYYY-MM-DD" text, or NaN for an unreadable one. */
function localMidnight(s: string | null | undefined): number {
  if (!s) return NaN;
  const m = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(s);
  if (!m) return NaN;
  return new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])).getTime();
}

const pad = (n: number) => String(n).padStart(2, '0');

/** `at_risk_days` as a number; 10 when empty, absent or not a number. */
export function riskDays(setting: string | null | undefined): number {
  if (setting == null || setting.trim() === '') return 10;
  const n = Number(setting);
  return Number.isFinite(n) ? n : 10;
}

/** Products on sale whose stock is at most their alert level, in list order. */
export function lowStockOf(products: readonly ProductLite[]): ProductLite[] {
  return products.filter((p) => (p.active === undefined || p.active === 1) && p.stockQuantity <= p.minStockAlert);
}

const COUNTED: ReadonlySet<AlertKey> = new Set(['today', 'soon', 'expired', 'birthday']);

export function computeAlerts(
  members: readonly Member[],
  opts: { canViewMembers: boolean; atRiskDays: string | null | undefined; lowStock: readonly ProductLite[]; now?: number },
): AlertSummaryData {
  const lowStock = [...opts.lowStock];
  if (!opts.canViewMembers) return { groups: [], lowStock, total: lowStock.length };
  const now = opts.now ?? Date.now();
  const d = new Date(now);
  const today = new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
  const monthDay = `${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const R = riskDays(opts.atRiskDays);
  const riskMs = R * DAY_MS;

  const by: Record<AlertKey, AlertEntry[]> = { today: [], soon: [], expired: [], debts: [], risk: [], birthday: [] };
  // Many members share an end date: parse each distinct date once per run.
  const daysOf = new Map<string, number>();
  for (const m of members) {
    const endText = m.subscriptionEndDate ?? '';
    let days = daysOf.get(endText);
    if (days === undefined) {
      const end = localMidnight(endText);
      days = Number.isNaN(end) ? NaN : Math.round((end - today) / DAY_MS);
      daysOf.set(endText, days);
    }
    if (days === 0) by.today.push({ member: m, value: 0 });
    else if (days >= 1 && days <= 3) by.soon.push({ member: m, value: days });
    else if (days >= -7 && days <= -1) by.expired.push({ member: m, value: -days });
    if ((m.remainingAmount ?? 0) > 0) by.debts.push({ member: m, value: m.remainingAmount });
    if (days >= 0 && (m.lastVisit == null || now - m.lastVisit > riskMs)) by.risk.push({ member: m, value: m.lastVisit ?? null });
    if (m.birthDate && m.birthDate.slice(5, 10) === monthDay) by.birthday.push({ member: m, value: null });
  }
  // Stable sort keeps list order among equal amounts.
  by.debts.sort((a, b) => (b.value ?? 0) - (a.value ?? 0));

  const order: AlertKey[] = ['today', 'soon', 'expired', 'debts', 'risk', 'birthday'];
  const groups = order.filter((k) => by[k].length > 0).map((key) => ({ key, entries: by[key] }));
  const total = groups.reduce((n, g) => n + (COUNTED.has(g.key) ? g.entries.length : 0), 0) + lowStock.length;
  return { groups, lowStock, total };
}

/** The bell's badge text: the number, or "99+" above 99; empty at 0. */
export function badgeText(total: number): string {
  if (total <= 0) return '';
  return total > 99 ? '99+' : String(total);
}
