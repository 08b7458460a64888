// The start page's arithmetic: tile trends, the month's forecast, the peak
// grid, list chips and who a list's WhatsApp button reaches. No rendering here.
import type { Member } from '../lib/types';
import { isValidPhone } from '../messaging/whatsapp';
import { trendPercent } from '../components/StatCard';

export const DASHBOARD_REFRESH_MS = 120_000;

/** A tile's change against the previous figure in percent; none when the previous is 0 or missing. */
export const tileTrend = trendPercent;

/** The Arabic greeting for the device hour (translated where shown). */
export function greetingKey(hour: number): string {
  if (hour < 12) return 'صباح الخير';
  if (hour < 18) return 'مساء النور';
  return 'مساء الخير';
}

export function firstWord(fullName: string | null | undefined): string {
  return (fullName ?? '').trim().split(/\s+/)[0] ?? '';
}

export interface Goal {
  target: number;
  /** 0–100, no decimals applied yet. */
  progress: number;
  forecast: number;
  reached: boolean;
}

/** The monthly target on the device calendar: progress against the target and the month-end projection. */
export function monthlyGoal(revenueMonth: number | null | undefined, monthlyTarget: number | null | undefined, now: Date = new Date()): Goal {
  const revenue = revenueMonth ?? 0;
  const target = monthlyTarget ?? 0;
  const daysInMonth = new Date(now.getFullYear(), now.getMonth() + 1, 0).getDate();
  const forecast = Math.round((revenue / now.getDate()) * daysInMonth);
  const progress = target > 0 ? Math.min(100, (revenue / target) * 100) : 0;
  return { target, progress, forecast, reached: target > 0 && forecast >= target };
}

// ---------------------------------------------------------------- peak grid

/** Weekday numbers (0 = Sunday) in row order: Saturday first. */
export const HEAT_ROWS: readonly number[] = [6, 0, 1, 2, 3, 4, 5];

const cell = (heatmap: readonly (readonly number[])[], day: number, hour: number) => heatmap[day]?.[hour] ?? 0;

/** The hours shown: 6 to 23, or the whole day once any visit falls between 00:00 and 05:59. */
export function heatColumns(heatmap: readonly (readonly number[])[]): number[] {
  const night = HEAT_ROWS.some((d) => [0, 1, 2, 3, 4, 5].some((h) => cell(heatmap, d, h) > 0));
  return Array.from({ length: night ? 24 : 18 }, (_, i) => (night ? i : i + 6));
}

export interface PeakCell {
  day: number;
  hour: number;
  /** The hour after, 23 wrapping to 0. */
  next: number;
}

export interface PeakSummary {
  peak: number;
  /** The first three peak cells in reading order. */
  cells: PeakCell[];
  /** How many peak cells beyond the three listed. */
  more: number;
  shared: boolean;
}

/** The largest cell and where it occurs, read row by row (rows as shown, hours ascending). */
export function peakSummary(heatmap: readonly (readonly number[])[]): PeakSummary {
  let peak = 0;
  for (const d of HEAT_ROWS) for (let h = 0; h < 24; h++) peak = Math.max(peak, cell(heatmap, d, h));
  const all: PeakCell[] = [];
  if (peak > 0) {
    for (const d of HEAT_ROWS) for (let h = 0; h < 24; h++) if (cell(heatmap, d, h) === peak) all.push({ day: d, hour: h, next: (h + 1) % 24 });
  }
  return { peak, cells: all.slice(0, 3), more: Math.max(0, all.length - 3), shared: all.length > 1 };
}

/** Colour strength of a cell with visits; null for an empty cell. */
export function heatOpacity(count: number, peak: number): number | null {
  if (count <= 0 || peak <= 0) return null;
  return 0.12 + (count / peak) * 0.88;
}

// ---------------------------------------------------------------- lists

export type ListChip = { kind: 'of'; length: number; total: number } | { kind: 'showing'; length: number } | { kind: 'count'; length: number };

/** The list card's heading chip. */
export function listChip(length: number, total: number | null | undefined, hasLink: boolean): ListChip {
  if (total != null && total > length) return { kind: 'of', length, total };
  if (hasLink && total == null) return { kind: 'showing', length };
  return { kind: 'count', length };
}

export type EndChip = { kind: 'expired'; days: number } | { kind: 'today' } | { kind: 'left'; days: number };

/** Days until a subscription's end as the expiring list shows it. */
export function endChip(daysUntilEnd: number): EndChip {
  if (daysUntilEnd < 0) return { kind: 'expired', days: -daysUntilEnd };
  if (daysUntilEnd === 0) return { kind: 'today' };
  return { kind: 'left', days: daysUntilEnd };
}

/** Sessions left of a loaded member; 0 when the member isn't loaded. */
export function sessionsLeftOf(m: Pick<Member, 'sessionsTotal' | 'sessionsUsed'> | undefined): number {
  if (!m) return 0;
  return (m.sessionsTotal ?? 0) - (m.sessionsUsed ?? 0);
}

/** The members a list's WhatsApp button reaches: loaded in the shared data, with a phone fit for messaging. */
export function waRecipients(ids: readonly string[], byId: ReadonlyMap<string, Member>): Member[] {
  const out: Member[] = [];
  const seen = new Set<string>();
  for (const id of ids) {
    const m = byId.get(id);
    if (m && !seen.has(id) && isValidPhone(m.phoneNumber)) {
      seen.add(id);
      out.push(m);
    }
  }
  return out;
}

/** Ids found in the shared data, in the order given; unknown ids are left out. */
export function loadedMembers(ids: readonly string[], byId: ReadonlyMap<string, Member>): Member[] {
  const out: Member[] = [];
  for (const id of ids) {
    const m = byId.get(id);
    if (m) out.push(m);
  }
  return out;
}

/** Up to three entries ending on the data's own date, in list order. */
export function endingOn<T extends { endDate: string }>(list: readonly T[], date: string): T[] {
  return list.filter((m) => m.endDate === date).slice(0, 3);
}

/** "DD/MM" of a "YYYY-MM-DD" chart label. */
export function axisDay(label: string): string {
  const [, m, d] = label.split('-');
  return m && d ? `${d}/${m}` : label;
}

/** Width in percent of a best-seller bar against the first row. */
export function productBar(count: number, firstCount: number): number {
  return (count / (firstCount === 0 ? 1 : firstCount)) * 100;
}

// ---------------------------------------------------------------- setup checklist

export interface SetupFacts {
  branded: boolean;
  packages: number;
  users: number;
  members: number;
  ownerPhone: string | undefined;
  kioskTried: boolean;
}

export const SETUP_STEPS = [
  { key: 'identity', title: 'هوية الجيم', text: 'الاسم واللوجو والألوان', to: '/settings' },
  { key: 'packages', title: 'الباقات والأسعار', text: 'شهر، 3 شهور، أو باقة حصص', to: '/packages' },
  { key: 'staff', title: 'الموظفين والصلاحيات', text: 'حساب لكل موظف استقبال ومدرب', to: '/users' },
  { key: 'members', title: 'الأعضاء', text: 'سجّل أول عضو أو استورد شيت Excel', to: '/members' },
  { key: 'owner', title: 'رقم المالك', text: 'عشان يوصله تقرير آخر اليوم على واتساب', to: '/settings' },
  { key: 'kiosk', title: 'شاشة الكشك', text: 'جرّبها على شاشة عند الباب', to: '/kiosk' },
] as const;

export function setupDone(f: SetupFacts): Record<(typeof SETUP_STEPS)[number]['key'], boolean> {
  return {
    identity: f.branded,
    packages: f.packages > 0,
    staff: f.users > 1,
    members: f.members > 0,
    owner: (f.ownerPhone ?? '').trim() !== '',
    kiosk: f.kioskTried,
  };
}
