// Benchmark (not a test): the scanner's per-frame match over 50,000 enrolled prints
// (target ≤ 10 ms), and reading 50,000 stored print texts the way the scanner loads them.
//   npx vitest bench --run tests/features_face.bench.ts
import { bench, describe } from 'vitest';
import { bestMatch, enrolledFaces, printText } from '../src/features/face/logic';

const N = 50_000;
let seed = 7;
const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648) * 0.2 - 0.1;
const rows = Array.from({ length: N }, (_, i) => ({
  memberId: `m${i}`,
  name: `Member ${i}`,
  descriptor: printText(Array.from({ length: 128 }, () => Math.round(rnd() * 1e5) / 1e5)),
}));
const faces = enrolledFaces(rows);
const live = Float32Array.from({ length: 128 }, () => rnd());
// Worst case for the scan: every print lies within the threshold and each is nearer than
// the one before, so no print is given up early.
const nearing = Array.from({ length: N }, (_, i) => ({
  memberId: `w${i}`,
  name: `Near ${i}`,
  print: Float32Array.from({ length: 128 }, () => 0.04 * (1 - i / N)),
}));
const zero = new Float32Array(128);

describe('face prints', () => {
  bench(`best match over ${N} prints`, () => {
    bestMatch(live, faces);
  });
  bench(`best match over ${N} prints, none given up early`, () => {
    bestMatch(zero, nearing);
  });
  bench(`load ${N} stored prints`, () => {
    enrolledFaces(rows);
  }, { iterations: 5 });
});
