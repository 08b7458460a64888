// Front desk at scale through the loopback host: `gym --serve` on a copy of the large
// gym (GYM_BENCH_DB, made by gym_bench), called over HTTP as the interface calls it:
// a member-list reload (get_members) every 60 s and a scan every second (get_member_by_qr
// by the member's code, then log_checkin). Reports the check-in's p50/p99/worst, the
// scan round trip, and the check-ins that met a reload in flight.
//   GYM_BIN=build/gym GYM_BENCH_DB=build/bench-gym.db node bench/web/frontdesk_loopback.mjs
// FRONTDESK_SECONDS (default 240) sets the length; the pattern stays the interface's.
// FRONTDESK_READS=1 adds another client that reads without a pause all along: the member
// list, the dashboard, a year's cash report and the challenges, one after another (its
// figures are named loopback_reads.*, with the largest gym.db-wal seen meanwhile).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { Worker } from 'node:worker_threads';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { invoke, serveGym } from '../../web/e2e/harness.mjs';
import { pct, record } from './report.mjs';
import { heavyReads } from './heavy_reads.mjs';

const SOURCE = process.env.GYM_BENCH_DB;
if (!SOURCE) throw new Error('GYM_BENCH_DB is not set (the large gym made by gym_bench)');
const SECONDS = Number(process.env.FRONTDESK_SECONDS || 240);
const READS = process.env.FRONTDESK_READS === '1';
const NAME = READS ? 'loopback_reads' : 'loopback';
const RELOAD_MS = 60_000;
const SCAN_MS = 1_000;

const home = mkdtempSync(join(tmpdir(), 'gym-bench-loopback-'));
const file = join(home, 'gym.db');   // a gym.db in the working folder is the one served
// Through the engine, not a file copy: the source runs in the write-ahead log, and what
// its -wal holds is part of it.
execFileSync('sqlite3', ['-readonly', SOURCE, `VACUUM INTO '${file.replaceAll("'", "''")}'`]);
const sqlite = (q) => execFileSync('sqlite3', [file, q], { encoding: 'utf8' }).trim();

// A session for the generated administrator; the token is hex, so it is safe in the text.
const token = randomBytes(32).toString('hex');
sqlite(
  `INSERT INTO sessions (token, user_id, expires_at, created_at) SELECT '${token}', id, ` +
    `${Date.now() + 86_400_000}, 0 FROM users WHERE email = 'bench@gym'`,
);
// Members with a card, spread over the list, each scanned once (no cooldown duplicate).
const codes = sqlite(
  `SELECT qr_code FROM members WHERE qr_code IS NOT NULL AND blocked <> 1 AND sessions_total <= 0 ORDER BY (CAST(substr(id, 8) AS INTEGER) * 7919) % 50000 ` +
    `LIMIT ${Math.ceil(SECONDS * 1000 / SCAN_MS) + 10}`,
).split('\n');
const photos = sqlite(`SELECT COUNT(*) FROM members WHERE typeof(photo) <> 'null'`);

const gym = await serveGym(home, 0);
const ms = () => performance.now();

// The other client: a thread of its own (its replies of megabytes never stall the timers
// of the front desk), each read to the end but not parsed.
const READ_LOOP = `
const { parentPort, workerData } = require('node:worker_threads');
const { url, token, calls } = workerData;
const times = {};
let stop = false;
parentPort.on('message', () => (stop = true));
(async () => {
  while (!stop) {
    for (const [name, args] of calls) {
      const t0 = performance.now();
      const res = await fetch(url + '/invoke/' + name, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
        body: JSON.stringify({ token, ...args }),
      });
      await res.arrayBuffer();
      if (res.status !== 200) throw new Error(name + ' answered ' + res.status);
      (times[name] ||= []).push(performance.now() - t0);
      if (stop) break;
    }
  }
  parentPort.postMessage(times);
})();
`;
let reader = null, readTimes = null, walMax = 0, walTimer = null;
if (READS) {
  const calls = heavyReads();
  reader = new Worker(READ_LOOP, { eval: true, workerData: { url: gym.url, token, calls } });
  readTimes = new Promise((resolve, reject) => {
    reader.on('message', resolve);
    reader.on('error', reject);
  });
  const wal = join(home, 'gym.db-wal');
  walTimer = setInterval(() => {
    if (existsSync(wal)) walMax = Math.max(walMax, statSync(wal).size);
  }, 50);
}
try {
  const members = await invoke(gym, 'get_members', { token });   // the interface's first load
  const reloads = [];
  let inFlight = 0;
  let replyBytes = 0;
  const reload = async () => {
    inFlight += 1;
    const t0 = ms();
    try {
      // Read to the end but not parsed here: a 20 MB parse would stall this process's
      // own timers and show up as check-in time that the host never spent.
      const res = await fetch(`${gym.url}/invoke/get_members`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
        body: JSON.stringify({ token }),
      });
      const bytes = (await res.arrayBuffer()).byteLength;
      if (res.status !== 200) throw new Error(`get_members answered ${res.status}`);
      reloads.push(ms() - t0);
      replyBytes = bytes;
    } finally {
      inFlight -= 1;
    }
  };
  const checkins = [], scans = [], during = [], alone = [];
  const start = ms();
  const pending = [];
  let nextReload = start + RELOAD_MS / 2;   // the first reload falls inside a short run too
  for (let i = 0; ms() - start < SECONDS * 1000; i++) {
    const due = start + i * SCAN_MS;
    while (nextReload <= due) {
      setTimeout(() => pending.push(reload()), Math.max(0, nextReload - ms()));
      nextReload += RELOAD_MS;
    }
    const wait = due - ms();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    const t0 = ms();
    const busy = inFlight > 0;
    const member = await invoke(gym, 'get_member_by_qr', { token, code: codes[i % codes.length] });
    const t1 = ms();
    const busyNow = busy || inFlight > 0;
    await invoke(gym, 'log_checkin', { token, memberId: member.id, method: 'barcode' });
    const t2 = ms();
    checkins.push(t2 - t1);
    scans.push(t2 - t0);
    (busyNow || inFlight > 0 ? during : alone).push(t2 - t1);
  }
  await Promise.all(pending);
  const c = record(`${NAME}.checkin`, checkins);
  const s = record(`${NAME}.scan`, scans);
  const r = record(`${NAME}.reload`, reloads);
  if (during.length) record(`${NAME}.checkin_during_reload`, during);
  if (READS) {
    reader.postMessage('stop');
    const times = await readTimes;
    clearInterval(walTimer);
    const parts = Object.entries(times).map(([name, xs]) => {
      const f = record(`${NAME}.${name}`, xs);
      return `${name} ${f.median.toFixed(0)} ms (n=${f.n})`;
    });
    record(`${NAME}.wal_mb`, walMax / 1e6);
    console.log(`  the other client read all along, medians: ${parts.join(', ')}; largest gym.db-wal ${(walMax / 1e6).toFixed(1)} MB`);
  }
  console.log(
    `${NAME} front desk, ${SECONDS} s, ${members.length} members (${photos} with photos), ` +
      `a scan each second, get_members every 60 s (${reloads.length} reloads of ${(replyBytes / 1e6).toFixed(1)} MB, median ${r.median.toFixed(0)} ms):`,
  );
  console.log(
    `  log_checkin: p50 ${c.median.toFixed(2)} ms, p99 ${c.p99.toFixed(2)} ms, worst ${c.max.toFixed(1)} ms (n=${c.n}); ` +
      `p99 without the reload overlaps ${pct([...alone].sort((a, b) => a - b), 0.99).toFixed(2)} ms`,
  );
  console.log(`  scan (get_member_by_qr + log_checkin): p50 ${s.median.toFixed(2)} ms, p99 ${s.p99.toFixed(2)} ms`);
  console.log(
    `  check-ins that met a reload in flight: ${during.length}` +
      (during.length ? ` (${during.map((x) => x.toFixed(0) + ' ms').join(', ')})` : ''),
  );
} finally {
  if (walTimer) clearInterval(walTimer);
  if (reader) await reader.terminate();
  await gym.stop();
  rmSync(home, { recursive: true, force: true });
}
