// Search finds a name however it was typed: staff write "اسراء" for "إسراء",
// "احمد" for "أحمد", digits on an Arabic keyboard, Latin names in any case.
// Both sides of a match go through the same fold; the core's gym_fold (SQL)
// applies the same rule, and tests/fixtures/arabic_fold_cases.json holds the
// cases both sides are tested against. What is shown stays as stored.
//   alef forms (أ إ آ ٱ) → ا, ة → ه, ى → ي, ؤ → و, ئ → ي;
//   tatweel, harakat (U+064B–U+0652), the combining maddah and hamzas
//   (U+0653–U+0655, which spell أ إ آ ؤ ئ in decomposed text) and the
//   superscript alef (U+0670) removed;
//   Arabic-Indic and Persian digits → 0–9; Latin letters (Basic Latin,
//   Latin-1, Latin Extended-A) to lower case.

/** The lower case of a Latin capital in U+0000–U+017F; any other code point unchanged. */
function latinLower(cp: number): number {
  if (cp >= 0x41 && cp <= 0x5a) return cp + 32;
  if (cp < 0xc0) return cp;
  if (cp <= 0xde) return cp === 0xd7 ? cp : cp + 32;
  if (cp < 0x100 || cp > 0x17f) return cp;
  if (cp === 0x130) return 0x69; // İ → i
  if (cp === 0x178) return 0xff; // Ÿ → ÿ
  if (cp === 0x131 || cp === 0x138 || cp === 0x149 || cp === 0x17f) return cp; // ı ĸ ŉ ſ
  // Ĺ–ň and Ź–ž put the capital on the odd code point, the rest of the block on the even.
  const oddCapital = (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17e);
  return oddCapital ? (cp % 2 ? cp + 1 : cp) : cp % 2 ? cp : cp + 1;
}

const REMOVED = -1;

/** What one UTF-16 code unit becomes: another, or REMOVED. */
function foldCode(cp: number): number {
  switch (cp) {
    case 0x622: // آ
    case 0x623: // أ
    case 0x625: // إ
    case 0x671: // ٱ
      return 0x627;
    case 0x629: // ة
      return 0x647;
    case 0x649: // ى
    case 0x626: // ئ
      return 0x64a;
    case 0x624: // ؤ
      return 0x648;
    case 0x640: // tatweel
    case 0x670: // superscript alef
      return REMOVED;
  }
  if (cp >= 0x64b && cp <= 0x655) return REMOVED;
  if (cp >= 0x660 && cp <= 0x669) return 0x30 + cp - 0x660;
  if (cp >= 0x6f0 && cp <= 0x6f9) return 0x30 + cp - 0x6f0;
  return latinLower(cp);
}

// Every code unit the fold can change is below U+0700: the rule as a table, so folding a
// large gym's names costs a lookup per character.
const TABLE_END = 0x700;
const TABLE = Int32Array.from({ length: TABLE_END }, (_, cp) => foldCode(cp));
const ASCII = /^[\x00-\x7f]*$/;

/** The text as search compares it. */
export function foldText(s: string): string {
  // Most phones, codes and Latin names: the engine's own lower-casing is the rule there.
  if (ASCII.test(s)) return s.toLowerCase();
  let out: string | null = null;
  let from = 0;
  for (let i = 0; i < s.length; i++) {
    const cp = s.charCodeAt(i);
    if (cp >= TABLE_END) continue;
    const to = TABLE[cp];
    if (to === cp) continue;
    out = (out ?? '') + s.slice(from, i) + (to === REMOVED ? '' : String.fromCharCode(to));
    from = i + 1;
  }
  return out === null ? s : out + s.slice(from);
}

/** A member as search sees it. */
export interface SearchableMember {
  fullName: string;
  phoneNumber?: string | null;
  qrCode?: string | null;
}

interface Keys {
  name: string[];
  phone: string[];
  code: string[];
}

// Each loaded list is folded once, on its first search: the provider replaces its list on
// a reload or a change, so a list's keys hold as long as the list does. Callers pass the
// provider's list (or one they keep), never one made anew for each keystroke.
const folded = new WeakMap<readonly SearchableMember[], Keys>();
// Lists folded in part, ahead of their first search.
const begun = new WeakMap<readonly SearchableMember[], Keys>();

/** Folds the list's members from where an earlier call stopped, up to `end`. */
function foldUpTo(list: readonly SearchableMember[], end: number): Keys {
  let k = folded.get(list);
  if (k) return k;
  k = begun.get(list) ?? { name: [], phone: [], code: [] };
  const stop = Math.min(end, list.length);
  for (let i = k.name.length; i < stop; i++) {
    const m = list[i];
    k.name.push(foldText(m.fullName ?? ''));
    k.phone.push(foldText(m.phoneNumber ?? ''));
    k.code.push(foldText(m.qrCode ?? ''));
  }
  if (k.name.length === list.length) {
    folded.set(list, k);
    begun.delete(list);
  } else begun.set(list, k);
  return k;
}

const keysOf = (list: readonly SearchableMember[]) => foldUpTo(list, list.length);

/**
 * Folds the next `count` members of a list ahead of its first search (at idle moments,
 * a slice at a time, so that neither a keystroke nor a click waits for a large gym's
 * whole list); true once the whole list is folded.
 */
export function prepareSearch(list: readonly SearchableMember[], count = Infinity): boolean {
  const done = folded.get(list) ?? begun.get(list);
  return foldUpTo(list, (done ? done.name.length : 0) + count).name.length === list.length;
}

export interface MemberQuery {
  /** The folded query, never empty. */
  text: string;
  /** True when the name or phone (and, unless `code` is false, the card code) of the
   *  list's member at `index` holds the query. */
  test: (index: number) => boolean;
}

/**
 * The test of one typed query over one list; null when nothing is left of the query once
 * trimmed and folded (every member matches an empty search). With `joined`, the name,
 * phone and code are also searched as one text separated by blanks, so a query may run
 * across them.
 */
export function memberQuery(
  list: readonly SearchableMember[],
  query: string,
  opts: { code?: boolean; joined?: boolean } = {},
): MemberQuery | null {
  const q = foldText(query.trim());
  if (!q) return null;
  const { name, phone, code } = keysOf(list);
  const withCode = opts.code !== false;
  const across = opts.joined === true && q.includes(' ');
  return {
    text: q,
    test: (i) =>
      name[i].includes(q) ||
      phone[i].includes(q) ||
      (withCode && code[i].includes(q)) ||
      (across && `${name[i]} ${phone[i]}${withCode ? ` ${code[i]}` : ''}`.includes(q)),
  };
}

/**
 * The first `limit` members, in list order, that the query finds; none while the folded
 * query is shorter than `min` characters. `skip` leaves members out before counting.
 */
export function findMembers<M extends SearchableMember>(
  list: readonly M[],
  query: string,
  { limit, min = 1, code = true, skip }: { limit: number; min?: number; code?: boolean; skip?: (m: M) => boolean },
): M[] {
  const q = memberQuery(list, query, { code });
  if (!q || q.text.length < min) return [];
  const out: M[] = [];
  for (let i = 0; i < list.length && out.length < limit; i++) {
    if (!skip?.(list[i]) && q.test(i)) out.push(list[i]);
  }
  return out;
}
