// Face prints without the face library: distances, the best match, the enrolment
// mean and its stored text, and the scanner's tick and hold rules. Kept apart from
// the library so that they are checked without loading a model.
import type { FacePrintsVersion } from '../../lib/contract';

/** Below this Euclidean distance two prints are the same person. */
export const MATCH_THRESHOLD = 0.48;
export const PRINT_LENGTH = 128;
export const SCAN_PERIOD_MS = 700;
export const HOLD_MS = 15_000;
export const ENROL_SHOTS = 3;
/** A mounted scanner asks this often whether the enrolled prints changed (enrolments made
 *  elsewhere), and reads them all again only when they did. */
export const PRINTS_RELOAD_MS = 5 * 60_000;

/** The window event that tells mounted scanners a print was saved or removed here. */
export const PRINTS_CHANGED = 'face:prints-changed';

export function announcePrintsChanged(): void {
  window.dispatchEvent(new Event(PRINTS_CHANGED));
}

export type Print = ArrayLike<number>;

export interface EnrolledFace {
  memberId: string;
  name: string;
  print: Print;
}

/** Euclidean distance over the components of `a`. */
export function distance(a: Print, b: Print): number {
  let sum = 0;
  for (let i = 0; i < a.length; i++) {
    const d = a[i] - (b[i] ?? 0);
    sum += d * d;
  }
  return Math.sqrt(sum);
}

/** The nearest enrolled face (the first of equal ones), only when it lies strictly below the threshold.
 *  A linear scan on squared distances that gives up on a print as soon as it is no nearer
 *  than the best so far (or than the threshold): 50,000 prints per frame stay cheap. */
export function bestMatch(print: Print, faces: readonly EnrolledFace[]): { face: EnrolledFace; distance: number } | null {
  const n = print.length;
  let best = -1;
  let bound = MATCH_THRESHOLD * MATCH_THRESHOLD;
  for (let k = 0; k < faces.length; k++) {
    const b = faces[k].print;
    let sum = 0;
    let i = 0;
    for (; i < n; i++) {
      const d = print[i] - b[i];
      sum += d * d;
      if (sum >= bound) break;
    }
    if (i === n) {
      bound = sum;
      best = k;
    }
  }
  if (best < 0) return null;
  const d = distance(print, faces[best].print);
  return d < MATCH_THRESHOLD ? { face: faces[best], distance: d } : null;
}

/** round(x × 100000) / 100000, halves upward. */
export function round5(x: number): number {
  return Math.round(x * 100000) / 100000;
}

/** Component-wise mean of the shots, each component rounded to 5 places. */
export function averagePrint(shots: readonly Print[]): number[] {
  if (shots.length === 0) throw new Error('no shots');
  const n = shots[0].length;
  const out = new Array<number>(n);
  for (let i = 0; i < n; i++) {
    let s = 0;
    for (const shot of shots) s += shot[i];
    out[i] = round5(s / shots.length);
  }
  return out;
}

/** The stored text of a print: the standard JSON writer (shortest decimals, no spaces). */
export function printText(print: readonly number[]): string {
  return JSON.stringify(print);
}

/** A stored print text as numbers; null when it is not a JSON array of 128 finite numbers. */
export function parsePrint(text: string): Float32Array | null {
  let v: unknown;
  try {
    v = JSON.parse(text);
  } catch {
    return null;
  }
  if (!Array.isArray(v) || v.length !== PRINT_LENGTH) return null;
  if (!v.every((x) => typeof x === 'number' && Number.isFinite(x))) return null;
  return Float32Array.from(v as number[]);
}

/** The enrolled rows the core returned, less those whose print does not parse. */
export function enrolledFaces(rows: readonly { memberId: string; name: string; descriptor: string }[]): EnrolledFace[] {
  const out: EnrolledFace[] = [];
  for (const r of rows) {
    const print = parsePrint(r.descriptor);
    if (print) out.push({ memberId: r.memberId, name: r.name, print });
  }
  return out;
}

export type TickSkip = 'busy' | 'paused' | 'noframe' | null;

/** Why a scan tick does nothing: the previous one still runs, the host paused, or no frame yet. */
export function tickSkip(s: { running: boolean; paused: boolean; readyState: number }): TickSkip {
  if (s.running) return 'busy';
  if (s.paused) return 'paused';
  if (s.readyState < 2) return 'noframe';
  return null;
}

/** Per-member hold times of one scanner: a member is reported again only after its hold.
 *  Another scanner keeps holds of its own. */
export class HoldTimes {
  private readonly until = new Map<string, number>();
  constructor(
    private readonly now: () => number = Date.now,
    private readonly holdMs = HOLD_MS,
  ) {}

  /** True (and the hold starts) when `memberId` may be reported now. */
  take(memberId: string): boolean {
    const t = this.now();
    const u = this.until.get(memberId);
    if (u !== undefined && u > t) return false;
    this.until.set(memberId, t + this.holdMs);
    return true;
  }
}

/** True when the prints must be read again: none held yet, or the version (the count of
 *  prints the caller may read, and the counter every change of a print moves) differs. */
export function printsChanged(held: FacePrintsVersion | null, now: FacePrintsVersion): boolean {
  return held === null || held.count !== now.count || held.counter !== now.counter;
}

/** One recognition tick: the print of the frame, its match, the hold. Returns the reported face. */
export async function scanOnce(
  printOfFrame: () => Promise<Print | null>,
  faces: readonly EnrolledFace[],
  holds: HoldTimes,
): Promise<EnrolledFace | null> {
  const p = await printOfFrame();
  if (!p) return null;
  const m = bestMatch(p, faces);
  if (!m || !holds.take(m.face.memberId)) return null;
  return m.face;
}
