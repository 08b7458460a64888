// Figures of the browser and loopback benchmarks for the table `make bench` prints:
// with GYM_BENCH_OUT set, each figure is appended as one JSON line to
// $GYM_BENCH_OUT/figures.jsonl ({"name", "median", "p99", "max", "n"} in milliseconds).
import { appendFileSync } from 'node:fs';
import { join } from 'node:path';

/** Nearest-rank percentile of a sorted list. */
export function pct(sorted, q) {
  if (!sorted.length) return NaN;
  const rank = Math.min(sorted.length, Math.max(1, Math.ceil(q * sorted.length)));
  return sorted[rank - 1];
}

/** Records one figure: a list of times (ms) or a single time. */
export function record(name, times) {
  const xs = (Array.isArray(times) ? [...times] : [times]).sort((a, b) => a - b);
  const fig = { name, median: xs[Math.floor(xs.length / 2)], p99: pct(xs, 0.99), max: xs[xs.length - 1], n: xs.length };
  const out = process.env.GYM_BENCH_OUT;
  if (out) appendFileSync(join(out, 'figures.jsonl'), JSON.stringify(fig) + '\n');
  return fig;
}
