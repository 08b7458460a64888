// Filtering, sorting and paging of the members screen, pure so the cases can be
// checked without a browser. A large gym's list is worked on once per list: each
// member's segments, the tabs' counts, the list in each order and the folded
// search texts (lib/fold) are kept with the list the provider holds, so opening
// the screen again or typing in its search only walks the list once.
import type { Member } from '../lib/types';
import { memberQuery } from '../lib/fold';
import { SEGMENT_KEYS, segmentMask } from '../lib/members';
import { toDateStr } from '../lib/format';

export type SortKey = 'newest' | 'ending' | 'debt' | 'visits' | 'name';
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

const COMPARE: Record<SortKey, (lang: string) => (a: Member, b: Member) => number> = {
  newest: () => (a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0),
  ending: () => (a, b) => (a.subscriptionEndDate < b.subscriptionEndDate ? -1 : a.subscriptionEndDate > b.subscriptionEndDate ? 1 : 0),
  debt: () => (a, b) => b.remainingAmount - a.remainingAmount,
  visits: () => (a, b) => (b.visits30d ?? 0) - (a.visits30d ?? 0),
  // A collator compares many times faster than localeCompare, which makes one per call.
  name: (lang) => {
    const c = new Intl.Collator(lang === 'en' ? 'en' : 'ar');
    return (a, b) => c.compare(a.fullName, b.fullName);
  },
};

// Every segment but "all", one bit each.
const SEGMENT_BITS = SEGMENT_KEYS.filter((k) => k !== 'all');

interface ListFacts {
  /** What the segments were taken with: the day and the absence threshold. */
  stamp: string;
  /** Per member, bit b set when it is in SEGMENT_BITS[b]. */
  masks: Uint16Array;
  counts: Readonly<Record<string, number>>;
  /** Per sort (and language), the members' indexes in that order. */
  orders: Map<string, Int32Array>;
}

const facts = new WeakMap<readonly Member[], ListFacts>();

function factsOf(members: readonly Member[], atRisk: number, now: Date): ListFacts {
  const stamp = `${toDateStr(now)}|${atRisk}`;
  const known = facts.get(members);
  if (known && known.stamp === stamp) return known;
  const maskOf = segmentMask(SEGMENT_BITS, { atRiskDays: atRisk, now });
  const masks = new Uint16Array(members.length);
  const n = new Array<number>(SEGMENT_BITS.length).fill(0);
  for (let i = 0; i < members.length; i++) {
    const bits = (masks[i] = maskOf(members[i]));
    for (let b = 0; b < SEGMENT_BITS.length; b++) if (bits & (1 << b)) n[b]++;
  }
  const counts: Record<string, number> = { all: members.length };
  SEGMENT_BITS.forEach((key, b) => (counts[key] = n[b]));
  const f: ListFacts = { stamp, masks, counts, orders: new Map() };
  facts.set(members, f);
  return f;
}

function orderOf(members: readonly Member[], f: ListFacts, sort: SortKey, lang: string): Int32Array {
  const key = sort === 'name' ? `name|${lang}` : sort;
  let order = f.orders.get(key);
  if (!order) {
    const compare = COMPARE[sort](lang);
    // Array.prototype.sort is stable: members that compare equal keep the list's order.
    const idx = Array.from(members.keys()).sort((i, j) => compare(members[i], members[j]));
    order = Int32Array.from(idx);
    f.orders.set(key, order);
  }
  return order;
}

/** The number of members in each segment ("all" included), over the whole list. */
export function segmentCounts(members: readonly Member[], atRisk: number, now: Date = new Date()): Readonly<Record<string, number>> {
  return factsOf(members, atRisk, now).counts;
}

export function filterMembers(members: readonly Member[], q: ListQuery): Member[] {
  const f = factsOf(members, q.atRisk, q.now ?? new Date());
  const b = SEGMENT_BITS.indexOf(q.tab as (typeof SEGMENT_BITS)[number]);
  const bit = b < 0 ? 0 : 1 << b; // "all", or an unknown key: everyone
  const search = memberQuery(members, q.search);
  const out: Member[] = [];
  // Filtering the sorted list keeps the order a stable sort of the filtered list would give.
  for (const i of orderOf(members, f, q.sort, q.lang)) {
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
