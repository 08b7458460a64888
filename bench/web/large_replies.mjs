// The two largest replies as headless Chromium gets them from `gym --serve` on a copy of
// the large gym (GYM_BENCH_DB, made by gym_bench): the 50,000-member list and the face
// prints of a gym that enrolled all 50,000 members, each timed from the request to the
// parsed list inside the page, with the browser's own Accept-Encoding.
//   GYM_BIN=build/gym GYM_BENCH_DB=build/bench-gym.db node bench/web/large_replies.mjs
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launchBrowser, serveGym } from '../../web/e2e/harness.mjs';
import { record } from './report.mjs';

const SOURCE = process.env.GYM_BENCH_DB;
if (!SOURCE) throw new Error('GYM_BENCH_DB is not set (the large gym made by gym_bench)');
const RUNS = 5;

const home = mkdtempSync(join(tmpdir(), 'gym-bench-replies-'));
const file = join(home, 'gym.db');   // a gym.db in the working folder is the one served
copyFileSync(SOURCE, file);
const sqlite = (q) => execFileSync('sqlite3', [file, q], { encoding: 'utf8' }).trim();
const token = randomBytes(32).toString('hex');   // hex: safe in the statement text
sqlite(
  `INSERT INTO sessions (token, user_id, expires_at, created_at) SELECT '${token}', id, ` +
    `${Date.now() + 86_400_000}, 0 FROM users WHERE email = 'bench@gym'; ` +
    // Every member enrolled by face (the generated gym has every fifth).
    `UPDATE members SET face_descriptor = (SELECT face_descriptor FROM members WHERE face_descriptor IS NOT NULL ` +
    `LIMIT 1) WHERE face_descriptor IS NULL`,
);

const gym = await serveGym(home, 0);
const browser = await launchBrowser();
try {
  const page = await browser.newPage();
  await page.goto(gym.url + '/robots.txt');   // any page of the interface's origin
  const timed = (name) =>
    page.evaluate(
      async ({ name, token }) => {
        const t0 = performance.now();
        const res = await fetch(`/invoke/${name}`, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
          body: JSON.stringify({ token }),
        });
        const list = await res.json();
        return { ms: performance.now() - t0, status: res.status, rows: list.length,
                 encoding: res.headers.get('Content-Encoding') };
      },
      { name, token },
    );
  for (const [command, figure] of [['get_members', 'web.members_list'], ['get_face_descriptors', 'web.face_prints']]) {
    const times = [];
    let last;
    for (let i = 0; i < RUNS; i++) {
      last = await timed(command);
      if (last.status !== 200 || last.rows !== 50_000) throw new Error(`${command}: ${JSON.stringify(last)}`);
      times.push(last.ms);
    }
    const fig = record(figure, times);
    console.log(`${command} in Chromium, request to parsed list: median ${fig.median.toFixed(0)} ms, ` +
                `max ${fig.max.toFixed(0)} ms (${RUNS} runs, ${last.rows} rows, encoding ${last.encoding ?? 'none'})`);
  }
} finally {
  await browser.close();
  await gym.stop();
  rmSync(home, { recursive: true, force: true });
}
