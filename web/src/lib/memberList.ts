// What the screens work out from the provider's member list, once per list: each
// member's segments (one look at the member, lib/members), the segments' counts and the
// list in each order of the members screen. A large gym's list takes tens of milliseconds
// to walk, so the provider prepares it at idle when a new list arrives (with its search
// texts, lib/fold), and opening a screen or typing finds it ready. A list changes only
// by being replaced, so what is kept holds as long as the list does.
import { prepareSearch } from './fold';
import { toDateStr } from './format';
import { SEGMENT_KEYS, segmentMask } from './members';
import type { Member } from './types';

export type SortKey = 'newest' | 'ending' | 'debt' | 'visits' | 'name';

const COMPARE: Record<SortKey, (lang: string) => (a: Member, b: Member) => number> = {
  newest: () => (a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0),
  ending: () => (a, b) => (a.subscriptionEndDate < b.subscriptionEndDate ? -1 : a.subscriptionEndDate > b.subscriptionEndDate ? 1 : 0),
  debt: () => (a, b) => b.remainingAmount - a.remainingAmount,
  visits: () => (a, b) => (b.visits30d ?? 0) - (a.visits30d ?? 0),
  name: (lang) => {
    const c = nameCollator(lang);
    return (a, b) => c.compare(a.fullName, b.fullName);
  },
};

/** Names in the interface's language's order. A collator compares many times faster than
 *  localeCompare, which makes one per call. */
export function nameCollator(lang: string): Intl.Collator {
  return new Intl.Collator(lang === 'en' ? 'en' : 'ar');
}

// Orders are kept per sort, and the name order per language too.
const orderKey = (sort: SortKey, lang: string) => (sort === 'name' ? `name|${lang}` : sort);

// Every segment but "all", one bit each.
const SEGMENT_BITS: readonly string[] = SEGMENT_KEYS.filter((k) => k !== 'all');

/** The bit of a segment in ListFacts.masks; 0 for "all" and unknown keys (everyone). */
export const segmentBit = (key: string) => {
  const b = SEGMENT_BITS.indexOf(key);
  return b < 0 ? 0 : 1 << b;
};

export interface ListFacts {
  /** What the segments were taken with: the day and the absence threshold. */
  stamp: string;
  /** Per member, bit b set when it is in SEGMENT_BITS[b]. */
  masks: Uint16Array;
  counts: Readonly<Record<string, number>>;
  /** Per sort (and language), the members' indexes in that order. */
  orders: Map<string, Int32Array>;
  /** Per sort (and language), the members themselves in that order: the unfiltered view. */
  sorted: Map<string, readonly Member[]>;
  /** The members screen's last query and its result: the screen opened again shows it at once. */
  last: { key: string; result: readonly Member[] } | null;
}

const facts = new WeakMap<readonly Member[], ListFacts>();

/** The list's segments and counts at `now` (worked out again on another day or threshold). */
export function listFacts(members: readonly Member[], atRisk: number, now: Date = new Date()): ListFacts {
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
  const f: ListFacts = { stamp, masks, counts, orders: new Map(), sorted: new Map(), last: null };
  facts.set(members, f);
  return f;
}

/** The members' indexes in the order of `sort`; a stable sort, so equal members keep the list's order. */
export function listOrder(members: readonly Member[], f: ListFacts, sort: SortKey, lang: string): Int32Array {
  const key = orderKey(sort, lang);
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

/** The whole list in the order of `sort`: what the members screen shows unfiltered, as it opens. */
export function sortedMembers(members: readonly Member[], f: ListFacts, sort: SortKey, lang: string): readonly Member[] {
  const key = orderKey(sort, lang);
  let list = f.sorted.get(key);
  if (!list) {
    list = Array.from(listOrder(members, f, sort, lang), (i) => members[i]);
    f.sorted.set(key, list);
  }
  return list;
}

/** The number of members in each segment ("all" included), over the whole list. */
export function segmentCounts(members: readonly Member[], atRisk: number, now: Date = new Date()): Readonly<Record<string, number>> {
  return listFacts(members, atRisk, now).counts;
}

// Members folded in one step of the preparation: a few milliseconds' work.
const FOLD_SLICE = 4000;

/**
 * The steps that work out, ahead of the screens, what they will ask of a newly loaded
 * list: the segments, the newest-first list, then the search texts a slice at a time.
 * Each step is short, so a click at an idle moment never waits for the whole list.
 */
export function memberListSteps(members: readonly Member[], atRisk: number): Array<() => boolean> {
  return [
    () => (listFacts(members, atRisk), true),
    () => (sortedMembers(members, listFacts(members, atRisk), 'newest', 'ar'), true),
    () => prepareSearch(members, FOLD_SLICE),
  ];
}
