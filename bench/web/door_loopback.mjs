// The door under load, through the loopback host: `gym --serve` (GYM_BIN) on a copy of the
// large gym (GYM_BENCH_DB, made by gym_bench). The door is a page in headless Chromium,
// so its requests carry a real browser's headers: every 0.5 s a scan, get_member_by_qr by
// a member's card code and then log_checkin. Around it, as asked:
//   --readers N    heavy readers, each looping get_members, get_dashboard, a year's
//                  get_cash_report and get_challenges without a pause (worker threads)
//   --photos       a client fetching member photos one after another
//   --backup       manual backups (backup_now), one after another, all along
//   --trickle N    N connections that send a request header one byte every 2 s (each
//                  one closed by the host is opened again at once)
//   --writers N    N clients writing without a pause (log_checkin of members in turn,
//                  with the check-in cooldown off so that each one writes)
//   --queued N     N member lists asked for at once, two seconds in, each parsed as it
//                  comes (on one thread: the replies wait in the host until read)
//   --seconds S    the length of the load (default 60); --after S the quiet that
//                  follows, after which the log's size is read again (default 10)
//   --label NAME   the figures' prefix (default door)
// Figures: NAME.scan and NAME.checkin (ms), NAME.scan_during (scans that overlapped a
// backup or the queued lists), NAME.photo (ms each) and NAME.photos_per_s, the heavy
// readers' own times by command (NAME.get_members, ...), NAME.backup, NAME.queued_all
// (the burst, first request to last reply), NAME.writes_per_s, NAME.trickle_closed and
// NAME.trickle_refused (counts), NAME.wal_mb (the largest gym.db-wal seen), NAME.wal_after_mb
// (its size --after seconds after the load stopped) and NAME.peak_mb (VmHWM of the host).
//   GYM_BIN=build/gym GYM_BENCH_DB=build/bench-gym.db node bench/web/door_loopback.mjs --readers 6 --photos
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { connect } from 'node:net';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { Worker } from 'node:worker_threads';
import { launchBrowser, serveGym } from '../../web/e2e/harness.mjs';
import { record } from './report.mjs';
import { heavyReads } from './heavy_reads.mjs';

const { values: opt } = parseArgs({
  options: {
    label: { type: 'string', default: 'door' },
    seconds: { type: 'string', default: '60' },
    after: { type: 'string', default: '10' },
    readers: { type: 'string', default: '0' },
    photos: { type: 'boolean', default: false },
    backup: { type: 'boolean', default: false },
    trickle: { type: 'string', default: '0' },
    writers: { type: 'string', default: '0' },
    queued: { type: 'string', default: '0' },
  },
});
const LABEL = opt.label;
const SECONDS = Number(opt.seconds), AFTER = Number(opt.after);
const READERS = Number(opt.readers), TRICKLE = Number(opt.trickle), WRITERS = Number(opt.writers);
const QUEUED = Number(opt.queued);
const SCAN_MS = 500;
const SCAN_TIMEOUT_MS = 30_000;   // a scan that waits longer is counted at what it waited
const SOURCE = process.env.GYM_BENCH_DB;
if (!SOURCE) throw new Error('GYM_BENCH_DB is not set (the large gym made by gym_bench)');

// ---- the copy it runs on ----
const home = mkdtempSync(join(tmpdir(), 'gym-bench-door-'));
const file = join(home, 'gym.db');   // a gym.db in the working folder is the one served
// A file closed cleanly is the whole database; one with its log beside it is copied
// through the engine (what the -wal holds is part of it).
if (existsSync(SOURCE + '-wal') && statSync(SOURCE + '-wal').size > 0)
  execFileSync('sqlite3', ['-readonly', SOURCE, `VACUUM INTO '${file.replaceAll("'", "''")}'`]);
else copyFileSync(SOURCE, file);
const sqlite = (q) => execFileSync('sqlite3', [file, q], { encoding: 'utf8', maxBuffer: 1 << 26 }).trim();
const token = randomBytes(32).toString('hex');   // hex: safe in the statement text
const members = Number(sqlite('SELECT COUNT(*) FROM members'));
sqlite(
  `INSERT INTO sessions (token, user_id, expires_at, created_at) SELECT '${token}', id, ` +
    `${Date.now() + 86_400_000}, 0 FROM users WHERE email = 'bench@gym'; ` +
    // No daily backup at start (it would run inside the measurement once it leaves start-up).
    `INSERT OR REPLACE INTO settings (key, value) VALUES ('auto_backup', '0')` +
    (WRITERS ? `; INSERT OR REPLACE INTO settings (key, value) VALUES ('checkin_cooldown_min', '0')` : ''),
);
// The door scans members with a card, spread over the list, each once (no cooldown duplicate).
const spread = `ORDER BY (CAST(substr(id, 8) AS INTEGER) * 7919) % ${members}`;
const codes = sqlite(
  `SELECT qr_code FROM members WHERE qr_code IS NOT NULL AND blocked <> 1 AND sessions_total <= 0 ${spread} ` +
    `LIMIT ${Math.ceil((SECONDS * 1000) / SCAN_MS) + 20}`,
).split('\n');
// The writers check in other members, in turn.
const writerIds = WRITERS
  ? sqlite(
      `SELECT id FROM members WHERE blocked <> 1 AND sessions_total <= 0 AND qr_code IS NOT NULL ${spread} ` +
        `LIMIT 20000 OFFSET ${codes.length}`,
    ).split('\n')
  : [];

// ---- the clients beside the door, each on a thread of its own ----
// Replies are read to the end but not parsed: a parse of megabytes would stall the
// thread's own timers.
const CLIENT = `
const { parentPort, workerData } = require('node:worker_threads');
const { url, token, kind, calls, photos, ids } = workerData;
const times = {};
let stop = false, done = 0;
parentPort.on('message', () => (stop = true));
const post = async (name, args) => {
  const res = await fetch(url + '/invoke/' + name, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
    body: JSON.stringify({ token, ...args }),
  });
  const body = await res.arrayBuffer();
  if (res.status !== 200 && !firstFailure)
    firstFailure = name + ' answered ' + res.status + ': ' + Buffer.from(body.slice(0, 200)).toString();
  return res.status;
};
let failed = 0, firstFailure = '';
const timed = async (name, fn) => {
  const t0 = performance.now();
  let status = 0;
  try {
    status = await fn();
  } catch (e) {
    firstFailure ||= name + ': ' + e;
  }
  if (status !== 200) {
    failed++;
    firstFailure ||= name + ' answered ' + status;
  }
  (times[name] ||= []).push(performance.now() - t0);
};
(async () => {
  const t0 = performance.now();
  for (let i = 0; !stop; i++) {
    // Calls that fail at once settle without I/O: let the stop message in now and then.
    if (i % 64 === 63) await new Promise((r) => setImmediate(r));
    if (kind === 'reader') {
      const [name, args] = calls[i % calls.length];
      await timed(name, () => post(name, args));
    } else if (kind === 'photos') {
      await timed('photo', async () => {
        const res = await fetch(url + photos[i % photos.length]);
        await res.arrayBuffer();
        return res.status;
      });
    } else {
      await timed('write', () => post('log_checkin', { memberId: ids[i % ids.length], method: 'manual' }));
    }
    done++;
  }
  parentPort.postMessage({ times, done, failed, firstFailure, seconds: (performance.now() - t0) / 1000 });
})().catch((e) => parentPort.postMessage({ error: String(e) }));
`;
const workers = [];
function client(workerData) {
  const w = new Worker(CLIENT, { eval: true, workerData });
  workers.push(w);
  const result = new Promise((resolve, reject) => {
    w.once('message', (m) => (m.error ? reject(new Error(m.error)) : resolve(m)));
    w.once('error', reject);
  });
  return { stop: () => w.postMessage('stop'), result };
}

// Connections that trickle a request header, one byte every 2 s, kept at N.
function trickler(port, n) {
  let closed = 0, refused = 0, stopping = false;
  const open = new Set();
  const start = () => {
    if (stopping) return;
    const s = connect(port, '127.0.0.1');
    let timer = null, answered = '';
    s.on('connect', () => {
      s.write(`GET / HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nX-Slow: `);
      timer = setInterval(() => s.write('a'), 2000);
    });
    s.on('data', (d) => (answered += d));
    s.on('error', () => {});
    s.on('close', () => {
      clearInterval(timer);
      open.delete(s);
      if (stopping) return;
      const wasRefused = answered.startsWith('HTTP/1.1 503');
      if (wasRefused) refused++;
      else closed++;
      setTimeout(start, wasRefused ? 100 : 0);
    });
    open.add(s);
  };
  for (let i = 0; i < n; i++) start();
  return {
    stop() {
      stopping = true;
      for (const s of open) s.destroy();
      return { closed, refused };
    },
  };
}

const peakMb = (pid) => {
  const m = /VmHWM:\s+(\d+) kB/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'));
  return m ? Number(m[1]) / 1024 : NaN;
};
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const gym = await serveGym(home, 0);
const browser = await launchBrowser();
const wal = join(home, 'gym.db-wal');
const walSize = () => (existsSync(wal) ? statSync(wal).size : 0);
let walMax = 0;
const walTimer = setInterval(() => (walMax = Math.max(walMax, walSize())), 50);
const loads = [];
const busy = [];   // [from, to] epoch ms of backups and of the queued burst
try {
  const page = await browser.newPage();
  await page.goto(gym.url + '/member-photo/none');   // any page of the host's origin

  const calls = heavyReads();
  const readers = [];
  for (let i = 0; i < READERS; i++)
    readers.push(client({ url: gym.url, token, kind: 'reader', calls: [...calls.slice(i % 4), ...calls.slice(0, i % 4)] }));
  let photoClient = null, photoCount = 0;
  if (opt.photos) {
    const res = await fetch(`${gym.url}/invoke/get_members`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
      body: JSON.stringify({ token }),
    });
    const photos = (await res.json()).map((m) => m.photo).filter((p) => typeof p === 'string' && p.startsWith('/member-photo/'));
    photoCount = photos.length;
    if (!photos.length) throw new Error(`${SOURCE} has no member photos: run gym_bench on it once, which puts them back`);
    photoClient = client({ url: gym.url, token, kind: 'photos', photos });
  }
  const writers = [];
  for (let i = 0; i < WRITERS; i++)
    writers.push(client({ url: gym.url, token, kind: 'writer', ids: writerIds.filter((_, k) => k % WRITERS === i) }));
  const trickle = TRICKLE ? trickler(gym.port, TRICKLE) : null;

  // Each reply parsed, as the interface does: a client that reads no faster than it
  // parses (one thread for all of them here) leaves the host holding what it has not sent.
  const post = async (name, args) => {
    const res = await fetch(`${gym.url}/invoke/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
      body: JSON.stringify({ token, ...args }),
    });
    const value = await res.json();
    if (res.status !== 200) throw new Error(`${name} answered ${res.status}: ${value}`);
  };
  let stopping = false;
  const backups = [];
  if (opt.backup)
    loads.push((async () => {
      await sleep(2000);
      while (!stopping) {
        const t0 = Date.now();
        await post('backup_now', {});
        backups.push(Date.now() - t0);
        busy.push([t0, Date.now()]);
      }
    })());
  let queuedAll = null, queuedFailed = 0, queuedFailure = '';
  if (QUEUED)
    loads.push((async () => {
      await sleep(2000);
      const t0 = Date.now();
      // A list whose client parses others for longer than the host's write timeout is cut off.
      await Promise.all(Array.from({ length: QUEUED }, () => post('get_members', {}).catch((e) => {
        queuedFailed++;
        queuedFailure ||= String(e.cause?.code ?? e.message ?? e);
      })));
      queuedAll = Date.now() - t0;
      busy.push([t0, Date.now()]);
    })());

  // The door, inside the page: the scans of the whole run, timed there.
  await sleep(1000);   // the heavy readers are in flight
  const door = await page.evaluate(
    async ({ token, codes, seconds, every, timeout }) => {
      const post = async (name, args) => {
        const res = await fetch('/invoke/' + name, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
          body: JSON.stringify({ token, ...args }),
          signal: AbortSignal.timeout(timeout),
        });
        const value = await res.json();
        if (!res.ok) throw new Error(`${name}: ${value}`);
        return value;
      };
      const scans = [], checkins = [], errors = [];
      const start = performance.now();
      for (let i = 0; performance.now() - start < seconds * 1000; i++) {
        const wait = start + i * every - performance.now();
        if (wait > 0) await new Promise((r) => setTimeout(r, wait));
        const at = Date.now(), t0 = performance.now();
        let t1 = t0;
        try {
          const member = await post('get_member_by_qr', { code: codes[i % codes.length] });
          t1 = performance.now();
          await post('log_checkin', { memberId: member.id, method: 'barcode' });
          const t2 = performance.now();
          scans.push({ at, ms: t2 - t0 });
          checkins.push(t2 - t1);
        } catch (e) {
          scans.push({ at, ms: performance.now() - t0 });
          errors.push(String(e?.message ?? e));
        }
      }
      return { scans, checkins, errors };
    },
    { token, codes, seconds: SECONDS, every: SCAN_MS, timeout: SCAN_TIMEOUT_MS },
  );

  // The load stops; its clients report.
  stopping = true;
  for (const c of [...readers, ...writers, ...(photoClient ? [photoClient] : [])]) c.stop();
  const readerTimes = await Promise.all(readers.map((r) => r.result));
  const writerResults = await Promise.all(writers.map((w) => w.result));
  const photoResult = photoClient ? await photoClient.result : null;
  const trickled = trickle ? trickle.stop() : null;
  await Promise.all(loads);
  await sleep(AFTER * 1000);
  const walAfter = walSize();
  clearInterval(walTimer);
  const peak = peakMb(gym.pid);

  // ---- the figures ----
  const out = [];
  const s = record(`${LABEL}.scan`, door.scans.map((x) => x.ms));
  const c = record(`${LABEL}.checkin`, door.checkins);
  out.push(`scan p50 ${s.median.toFixed(1)} ms, p99 ${s.p99.toFixed(1)} ms, max ${s.max.toFixed(0)} ms ` +
           `(n=${s.n}, ${door.scans.filter((x) => x.ms > 100).length} over 100 ms, ${door.errors.length} failed); ` +
           `check-in p50 ${c.median?.toFixed(1)} ms, p99 ${c.p99?.toFixed(1)} ms`);
  if (door.errors.length) out.push(`  first failure: ${door.errors[0]}`);
  if (busy.length) {
    const during = door.scans.filter((x) => busy.some(([a, b]) => x.at + x.ms >= a && x.at <= b)).map((x) => x.ms);
    if (during.length) {
      const d = record(`${LABEL}.scan_during`, during);
      out.push(`scans that met a backup or the queued lists: n=${d.n}, p50 ${d.median.toFixed(1)} ms, p99 ${d.p99.toFixed(1)} ms, max ${d.max.toFixed(0)} ms`);
    }
  }
  if (READERS) {
    const by = {};
    for (const t of readerTimes) for (const [name, xs] of Object.entries(t.times)) (by[name] ||= []).push(...xs);
    out.push('heavy readers, medians: ' + Object.entries(by).map(([name, xs]) => {
      const f = record(`${LABEL}.${name}`, xs);
      return `${name} ${f.median.toFixed(0)} ms (n=${f.n})`;
    }).join(', '));
  }
  if (photoResult) {
    const p = record(`${LABEL}.photo`, photoResult.times.photo || []);
    const rate = photoResult.done / photoResult.seconds;
    record(`${LABEL}.photos_per_s`, rate);
    out.push(`photos: ${rate.toFixed(0)} per second (${photoCount} addresses), p50 ${p.median.toFixed(2)} ms, p99 ${p.p99.toFixed(1)} ms`);
  }
  if (WRITERS) {
    const done = writerResults.reduce((n, w) => n + w.done, 0);
    const secs = Math.max(...writerResults.map((w) => w.seconds));
    record(`${LABEL}.writes_per_s`, done / secs);
    const w = record(`${LABEL}.write`, writerResults.flatMap((r) => r.times.write || []));
    out.push(`${WRITERS} writers: ${(done / secs).toFixed(0)} check-ins per second, p50 ${w.median.toFixed(1)} ms, p99 ${w.p99.toFixed(1)} ms`);
  }
  if (opt.backup) {
    const b = record(`${LABEL}.backup`, backups);
    out.push(`backups: ${b.n}, median ${(b.median / 1000).toFixed(1)} s`);
  }
  if (QUEUED) {
    record(`${LABEL}.queued_all`, queuedAll);
    record(`${LABEL}.queued_failed`, queuedFailed);
    out.push(`${QUEUED} member lists at once, each parsed: all answered in ${(queuedAll / 1000).toFixed(1)} s` +
             (queuedFailed ? `, ${queuedFailed} of them failed (${queuedFailure})` : ''));
  }
  if (trickled) {
    record(`${LABEL}.trickle_closed`, trickled.closed);
    record(`${LABEL}.trickle_refused`, trickled.refused);
    out.push(`${TRICKLE} trickling connections: ${trickled.closed} closed by the host, ${trickled.refused} refused with 503`);
  }
  const failing = [...readerTimes, ...writerResults, ...(photoResult ? [photoResult] : [])].filter((r) => r.failed);
  if (failing.length)
    out.push(`the other clients' failed calls: ${failing.reduce((n, r) => n + r.failed, 0)} (first: ${failing[0].firstFailure})`);
  record(`${LABEL}.wal_mb`, walMax / 1e6);
  record(`${LABEL}.wal_after_mb`, walAfter / 1e6);
  record(`${LABEL}.peak_mb`, peak);
  out.push(`gym.db-wal: largest ${(walMax / 1e6).toFixed(1)} MB, ${(walAfter / 1e6).toFixed(1)} MB ${AFTER} s after the load; ` +
           `peak resident memory ${peak.toFixed(0)} MB`);
  const what = [READERS && `${READERS} heavy reader${READERS > 1 ? "s" : ""}`, opt.photos && 'a photo client', opt.backup && 'backups',
                TRICKLE && `${TRICKLE} trickling connections`, WRITERS && `${WRITERS} writer${WRITERS > 1 ? "s" : ""}`,
                QUEUED && `${QUEUED} queued member lists`].filter(Boolean).join(', ') || 'nothing else';
  console.log(`${LABEL}: the door every 0.5 s for ${SECONDS} s on ${members} members beside ${what}:`);
  for (const line of out) console.log('  ' + line);
} finally {
  clearInterval(walTimer);
  await Promise.all(workers.map((w) => w.terminate()));
  await browser.close();
  await gym.stop();
  rmSync(home, { recursive: true, force: true });
}
