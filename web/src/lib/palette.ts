// Member matching of the command palette and the fuzzy in-order filter that
// orders every palette entry. Both run on each keystroke: the members' folded
// texts are made once per loaded member (lib/fold), not per keystroke.
import { findMembers, foldText } from './fold';
import type { Member } from './types';

/** First `limit` members, in list order, whose name, phone or card code holds the query, folded. */
export function matchMembers(members: readonly Member[], query: string, limit = 8): Member[] {
  return findMembers(members, query, { limit });
}

/** The search text the palette widget filters a member entry by; it holds
 *  every field `matchMembers` looks at, or the widget would drop a card-code hit. */
export function memberSearchValue(m: Member): string {
  return `member-${m.id}-${m.fullName}-${m.phoneNumber}-${m.qrCode ?? ''}`;
}

/**
 * Fuzzy in-order character match: 0 when some character of the query is not
 * found in order, else a score in (0, 1] that rewards contiguous runs and an
 * early start. Both sides are folded (lib/fold), so letter forms and case are ignored.
 */
export function fuzzyScore(value: string, query: string): number {
  const q = foldText(query.trim());
  if (!q) return 1;
  const v = foldText(value);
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
