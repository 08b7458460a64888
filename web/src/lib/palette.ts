// Member matching of the command palette and the fuzzy in-order filter that
// orders every palette entry. Both run on each keystroke over the whole
// member list, so they avoid per-call allocation where it matters.
import type { Member } from './types';

/** First `limit` members, in list order, whose name, phone or card code contains the query. */
export function matchMembers(members: readonly Member[], query: string, limit = 8): Member[] {
  const q = query.trim().toLowerCase();
  if (q.length < 1) return [];
  const out: Member[] = [];
  for (const m of members) {
    if (
      (m.fullName ?? '').toLowerCase().includes(q) ||
      (m.phoneNumber ?? '').includes(q) ||
      (m.qrCode ?? '').toLowerCase().includes(q)
    ) {
      out.push(m);
      if (out.length >= limit) break;
    }
  }
  return out;
}

/** The search text the palette widget filters a member entry by; it holds
 *  every field `matchMembers` looks at, or the widget would drop a card-code hit. */
export function memberSearchValue(m: Member): string {
  return `member-${m.id}-${m.fullName}-${m.phoneNumber}-${m.qrCode ?? ''}`;
}

/**
 * Fuzzy in-order character match: 0 when some character of the query is not
 * found in order, else a score in (0, 1] that rewards contiguous runs and an
 * early start. Case is ignored.
 */
export function fuzzyScore(value: string, query: string): number {
  const q = query.trim().toLowerCase();
  if (!q) return 1;
  const v = value.toLowerCase();
  let pos = 0;
  let first = -1;
  let prev = -2;
  let runs = 0;
  for (const ch of q) {
    const i = v.indexOf(ch, pos);
    if (i < 0) return 0;
    if (first < 0) first = i;
    if (i !== prev + 1) runs++;
    prev = i;
    pos = i + ch.length;
  }
  // Fewer separate runs and an earlier start score higher; a substring hit scores highest.
  const contiguous = v.includes(q) ? 0.5 : 0;
  return Math.min(1, contiguous + 0.3 / runs + 0.2 / (1 + first / 10));
}
