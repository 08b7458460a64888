// Filtering, sorting and paging of the members screen, pure so the cases can be
// checked without a browser. The list's segments, counts and orders come worked out
// once per list (lib/memberList), so a keystroke walks the kept order once.
import type { Member } from '../lib/types';
import { memberQuery } from '../lib/fold';
import { listFacts, listOrder, segmentBit, sortedMembers, type SortKey } from '../lib/memberList';

export { type SortKey, segmentCounts } from '../lib/memberList';
export const PAGE_SIZE = 20;

export interface ListQuery {
  tab: string;
  due: boolean;
  today: string;
  pkg: string;
  gender: string;
  search: string;
  sort: SortKey;
  atRisk: number;
  lang: string;
  /** The moment the segments are taken at; now when absent. */
  now?: Date;
}

/** The members the screen shows for `q`, in its order. The list is kept for the next call: read it, never change it. */
export function filterMembers(members: readonly Member[], q: ListQuery): readonly Member[] {
  const f = listFacts(members, q.atRisk, q.now ?? new Date());
  const key = JSON.stringify([q.tab, q.due, q.today, q.pkg, q.gender, q.search, q.sort, q.lang]);
  if (f.last?.key === key) return f.last.result;
  const bit = segmentBit(q.tab);
  const search = memberQuery(members, q.search);
  if (bit === 0 && !q.due && q.pkg === 'all' && q.gender === 'all' && search === null) return sortedMembers(members, f, q.sort, q.lang);
  const out: Member[] = [];
  // Filtering the sorted list keeps the order a stable sort of the filtered list would give.
  for (const i of listOrder(members, f, q.sort, q.lang)) {
    const m = members[i];
    if (
      (bit === 0 || (f.masks[i] & bit) !== 0) &&
      (!q.due || m.subscriptionEndDate === q.today) &&
      (q.pkg === 'all' || (q.pkg === 'none' ? !m.packageId : m.packageId === q.pkg)) &&
      (q.gender === 'all' || m.gender === q.gender) &&
      (search === null || search.test(i))
    )
      out.push(m);
  }
  f.last = { key, result: out };
  return out;
}

export function pageOf<T>(list: readonly T[], page: number) {
  const pages = Math.max(1, Math.ceil(list.length / PAGE_SIZE));
  const p = Math.min(Math.max(1, page), pages);
  const from = (p - 1) * PAGE_SIZE;
  const rows = list.slice(from, from + PAGE_SIZE);
  return { rows, pages, first: list.length ? from + 1 : 0, last: from + rows.length };
}

/** A number WhatsApp can be sent to: at least 9 ASCII digits. */
export const validWaNumber = (phone: string) => phone.replace(/[^0-9]/g, '').length >= 9;
