// Face matching without the models: distances and the threshold, ties, the enrolment
// mean and its text, stored prints that do not parse, and the scanner's tick and
// hold rules on an injected clock.
import { describe, expect, it } from 'vitest';
import {
  HOLD_MS,
  HoldTimes,
  MATCH_THRESHOLD,
  averagePrint,
  bestMatch,
  distance,
  enrolledFaces,
  parsePrint,
  printText,
  scanOnce,
  tickSkip,
  type EnrolledFace,
} from '../src/features/face/logic';

/** A print that lies `d` away from the zero print (all of it on one component). */
const at = (d: number, axis = 0) => {
  const p = new Array(128).fill(0);
  p[axis] = d;
  return p;
};
const face = (memberId: string, print: number[]): EnrolledFace => ({ memberId, name: memberId.toUpperCase(), print });
const zero = at(0);

describe('best match', () => {
  it.each([
    ['one below the threshold', [face('a', at(0.3))], 'a'],
    ['exactly at the threshold is no match', [face('a', at(MATCH_THRESHOLD))], null],
    ['just below the threshold', [face('a', at(0.4799))], 'a'],
    ['the nearer of two', [face('a', at(0.4)), face('b', at(0.2, 5))], 'b'],
    ['a tie takes the first listed', [face('a', at(0.3)), face('b', at(0.3, 7))], 'a'],
    ['a tie, other order', [face('b', at(0.3, 7)), face('a', at(0.3))], 'b'],
    ['all too far', [face('a', at(0.9)), face('b', at(0.5, 3))], null],
    ['nobody enrolled', [], null],
  ])('%s', (_name, faces, expected) => {
    expect(bestMatch(zero, faces)?.face.memberId ?? null).toBe(expected);
  });

  it('measures the Euclidean distance over all components', () => {
    const a = at(0.3);
    a[1] = 0.4;
    expect(distance(a, zero)).toBeCloseTo(0.5, 12);
    expect(distance(Float32Array.from(a), zero)).toBeCloseTo(0.5, 6);
  });
});

describe('enrolment mean and its stored text', () => {
  it.each([
    ['0.1, 0.2, 0.3 → 0.2', [0.1, 0.2, 0.3], 0.2],
    ['a mean of 0.123456 → 0.12346', [0.123456], 0.12346],
    ['halves go upward', [0.000015], 0.00002],
    ['negative halves go upward too', [-0.000015], -0.00001],
    ['two shots', [0.5, -0.25], 0.125],
  ])('%s', (_name, values, expected) => {
    const shots = values.map((v) => new Array(128).fill(v));
    const mean = averagePrint(shots);
    expect(mean).toHaveLength(128);
    expect(mean[0]).toBe(expected);
    expect(mean[127]).toBe(expected);
  });

  it('writes shortest decimals without spaces, and reads them back', () => {
    const text = printText(averagePrint([at(0.1), at(0.2), at(0.3)]));
    expect(text.startsWith('[0.2,0,0,')).toBe(true);
    expect(text).not.toContain(' ');
    expect(parsePrint(text)?.[0]).toBeCloseTo(0.2, 6);
  });
});

describe('stored prints', () => {
  it.each([
    ['128 numbers', JSON.stringify(at(0.1)), true],
    ['whole numbers', JSON.stringify(new Array(128).fill(1)), true],
    ['127 numbers', JSON.stringify(new Array(127).fill(0)), false],
    ['129 numbers', JSON.stringify(new Array(129).fill(0)), false],
    ['an object', '{"a":1}', false],
    ['not JSON', 'not json', false],
    ['a text inside', JSON.stringify([...new Array(127).fill(0), 'x']), false],
  ])('%s', (_name, text, ok) => {
    expect(parsePrint(text) !== null).toBe(ok);
  });

  it('drops the rows that do not parse and keeps the rest in order', () => {
    const rows = [
      { memberId: 'a', name: 'A', descriptor: JSON.stringify(at(0.1)) },
      { memberId: 'b', name: 'B', descriptor: '[1,2' },
      { memberId: 'c', name: 'C', descriptor: JSON.stringify(at(0.2)) },
    ];
    expect(enrolledFaces(rows).map((f) => f.memberId)).toEqual(['a', 'c']);
  });
});

describe('scanner ticks', () => {
  it.each([
    ['previous tick still running', { running: true, paused: false, readyState: 4 }, 'busy'],
    ['paused by the host', { running: false, paused: true, readyState: 4 }, 'paused'],
    ['no current frame yet', { running: false, paused: false, readyState: 1 }, 'noframe'],
    ['current frame (2) is enough', { running: false, paused: false, readyState: 2 }, null],
    ['running wins over paused', { running: true, paused: true, readyState: 0 }, 'busy'],
  ] as const)('%s', (_name, s, expected) => {
    expect(tickSkip(s)).toBe(expected);
  });

  it('reports a member once, again only after the hold, others in between', async () => {
    let now = 1_000_000;
    const holds = new HoldTimes(() => now);
    const faces = [face('a', at(0.1)), face('b', at(0.1, 9))];
    let shown = at(0.1);
    const tick = () => scanOnce(async () => shown, faces, holds).then((f) => f?.memberId ?? null);

    expect(await tick()).toBe('a');
    now += 700;
    expect(await tick()).toBe(null);
    now += HOLD_MS - 701;
    expect(await tick()).toBe(null); // one millisecond before the hold ends
    shown = at(0.1, 9);
    expect(await tick()).toBe('b'); // another member during a's hold
    shown = at(0.1);
    now += 1;
    expect(await tick()).toBe('a'); // the hold has passed
    now += 100;
    expect(await tick()).toBe(null);
  });

  it('reports nothing for a frame without a face or without a match', async () => {
    const holds = new HoldTimes(() => 0);
    const faces = [face('a', at(0.1))];
    expect(await scanOnce(async () => null, faces, holds)).toBeNull();
    expect(await scanOnce(async () => at(0.9, 4), faces, holds)).toBeNull();
    // Neither started a hold: the member is still reported at once.
    expect((await scanOnce(async () => at(0.1), faces, holds))?.memberId).toBe('a');
  });
});
