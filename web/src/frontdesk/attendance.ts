// Figures of one day's visits, computed on the device from the loaded list.
import type { Member } from '../lib/contract';
import { memberQuery } from '../lib/fold';
import { isMemberActive } from '../lib/members';

export interface VisitLike {
  memberId: string;
  timestamp: number;
  method: string;
}

export interface DayFigures {
  count: number;
  distinct: number;
  perHour: number[];
  peakHour: number | null;
  manual: number;
  card: number;
}

export function dayFigures(visits: readonly VisitLike[]): DayFigures {
  const perHour = new Array<number>(24).fill(0);
  let manual = 0;
  for (const v of visits) {
    perHour[new Date(v.timestamp).getHours()] += 1;
    if (v.method === 'manual') manual += 1;
  }
  let peakHour: number | null = null;
  perHour.forEach((n, h) => {
    if (n > 0 && (peakHour === null || n > perHour[peakHour])) peakHour = h;
  });
  return {
    count: visits.length,
    distinct: new Set(visits.map((v) => v.memberId)).size,
    perHour,
    peakHour,
    manual,
    card: visits.length - manual,
  };
}

/** Hour 0–23 on the 12-hour clock without a mark (0 and 12 show 12). */
export const barHourLabel = (h: number) => String(h % 12 || 12);

/** Bar height in px: scaled to the busiest hour of all 24, at least 3. */
export function barHeight(count: number, perHour: readonly number[]): number {
  const top = Math.max(1, ...perHour);
  return Math.max(3, (count / top) * 72);
}

export const MANUAL_LIST_CAP = 400;

/**
 * Members offered for a manual check-in: active ones whose name, phone or card
 * code contains the query (folded: letter forms and case aside), the first 400 hits. The search runs before the cap so
 * that every member can be found, however long the list.
 */
export function manualCandidates(members: readonly Member[], query: string, now: Date = new Date()): Member[] {
  const q = memberQuery(members, query, { joined: true });
  const out: Member[] = [];
  for (let i = 0; i < members.length && out.length < MANUAL_LIST_CAP; i++) {
    if (isMemberActive(members[i], now) && (!q || q.test(i))) out.push(members[i]);
  }
  return out;
}

/** The local midnight of "YYYY-MM-DD" and the last millisecond of that day. */
export function dayRange(date: string): { start: number; end: number } {
  const [y, m, d] = date.split('-').map(Number);
  const start = new Date(y, m - 1, d).getTime();
  return { start, end: start + 86_399_999 };
}
