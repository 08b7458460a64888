// Syncs per commit, counted by strace on a running `gym --serve` (GYM_BIN) with a fresh
// gym: FSYNC_COMMITS one-row commits (set_qr_card_fee: one setting, one transaction) sent
// one after another. Every fsync/fdatasync is put to the commit whose round trip it fell in, by
// thread and file. A thread that syncs gym.db itself while the program runs in the
// write-ahead log is the checkpointer: its passes are counted apart, with their syncs and
// how long each took (from its first sync to the end of its last). Then the same commits
// again without strace: their round trip, the ones that met a checkpoint included.
//   GYM_BIN=build/gym FSYNC_LABEL=fsync_after node bench/web/fsync_commits.mjs
import { spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { invoke, serveGym } from '../../web/e2e/harness.mjs';
import { record } from './report.mjs';

const LABEL = process.env.FSYNC_LABEL || 'fsync';
const COMMITS = Number(process.env.FSYNC_COMMITS || 2500);
const now = () => (performance.timeOrigin + performance.now()) / 1000;   // epoch seconds, as strace -ttt

const home = mkdtempSync(join(tmpdir(), 'gym-bench-fsync-'));
const gym = await serveGym(home, 0);
let token = '';
const commit = (i) => invoke(gym, 'set_qr_card_fee', { token, fee: 10 + (i % 2) });

async function commits(n) {
  const spans = [];
  for (let i = 0; i < n; i++) {
    const t0 = now();
    await commit(i);
    spans.push([t0, now()]);
  }
  return spans;
}

try {
  ({ token } = await invoke(gym, 'create_first_admin',
                           { req: { fullName: 'Bench', email: 'bench@gym', password: 'benchpass1' } }));
  await commits(5);   // start-up's own writes are over

  const log = join(home, 'strace.log');
  const strace = spawn('strace', ['-f', '-ttt', '-T', '-y', '-e', 'trace=fsync,fdatasync', '-o', log, '-p', String(gym.pid)],
                       { stdio: ['ignore', 'ignore', 'pipe'] });
  let attached = '';
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('strace did not attach: ' + attached)), 10000);
    strace.stderr.on('data', (d) => {
      attached += d;
      if (/attached/.test(attached)) { clearTimeout(timer); setTimeout(resolve, 300); }
    });
    strace.on('exit', (code) => reject(new Error(`strace exited with ${code}: ${attached}`)));
  });
  const spans = await commits(COMMITS);
  await new Promise((r) => setTimeout(r, 1000));   // a checkpoint woken by the last commits ends
  const exited = new Promise((r) => strace.once('exit', r));
  strace.kill('SIGINT');
  await exited;

  // 12345 1766830000.123456 fdatasync(7</tmp/.../gym.db-wal>) = 0 <0.002345>, or split in two
  // while another thread's call is printed: "... <unfinished ...>" and "<... fdatasync resumed>".
  const syncs = [];
  const open = {};
  for (const line of readFileSync(log, 'utf8').split('\n')) {
    const dur = /<([\d.]+)>$/.exec(line);
    const m = /^(\d+)\s+([\d.]+)\s+f(?:data)?sync\(\d+<([^>]*)>/.exec(line);
    if (m) {
      const s = { tid: m[1], t: Number(m[2]), file: m[3].split('/').pop(), dur: dur ? Number(dur[1]) : 0 };
      syncs.push(s);
      if (!dur) open[s.tid] = s;
      continue;
    }
    const r = /^(\d+)\s+[\d.]+\s+<\.\.\. f(?:data)?sync resumed>/.exec(line);
    if (r && open[r[1]] && dur) { open[r[1]].dur = Number(dur[1]); delete open[r[1]]; }
  }
  const wal = syncs.some((s) => s.file === 'gym.db-wal');
  const background = new Set(wal ? syncs.filter((s) => s.file === 'gym.db').map((s) => s.tid) : []);
  const perCommit = spans.map(() => 0);
  const files = {};
  let k = 0;
  for (const s of syncs.filter((x) => !background.has(x.tid))) {
    while (k < spans.length && spans[k][1] < s.t) k++;
    if (k < spans.length && s.t >= spans[k][0]) perCommit[k]++;
    files[s.file] = (files[s.file] || 0) + 1;
  }
  const byCount = {};
  for (const n of perCommit) byCount[n] = (byCount[n] || 0) + 1;
  const plain = record(`${LABEL}.plain_syncs`, perCommit);

  // The checkpointer's passes: its syncs in bursts more than 100 ms apart.
  const passes = [];
  for (const s of syncs.filter((x) => background.has(x.tid))) {
    const last = passes[passes.length - 1];
    if (last && s.t - last.end < 0.1) { last.syncs.push(s.file); last.end = s.t + s.dur; }
    else passes.push({ start: s.t, end: s.t + s.dur, syncs: [s.file] });
  }
  console.log(`${LABEL}: ${COMMITS} one-row commits through the loopback host, ${wal ? 'write-ahead log' : 'rollback journal'}`);
  console.log(`  syncs per commit on the committing thread: median ${plain.median}, max ${plain.max}; ` +
              `commits by their syncs ${JSON.stringify(byCount)}; by file ${JSON.stringify(files)}`);
  if (passes.length) {
    const p = record(`${LABEL}.checkpoint_syncs`, passes.map((x) => x.syncs.length));
    const ms = record(`${LABEL}.checkpoint_ms`, passes.map((x) => (x.end - x.start) * 1000));
    const kinds = {};
    for (const x of passes) kinds[x.syncs.join(' + ')] = (kinds[x.syncs.join(' + ')] || 0) + 1;
    console.log(`  checkpoints on their own thread: ${passes.length} passes, median ${p.median} syncs ` +
                `(${JSON.stringify(kinds)}), ${ms.median.toFixed(1)} ms each (worst ${ms.max.toFixed(1)} ms)`);
  } else {
    console.log('  no checkpoint pass (nothing synced gym.db apart from the commits)');
  }

  // The round trips, untraced.
  const times = (await commits(COMMITS)).map(([a, b]) => (b - a) * 1000);
  const r = record(`${LABEL}.commit_ms`, times);
  console.log(`  commit round trip untraced: p50 ${r.median.toFixed(2)} ms, p99 ${r.p99.toFixed(2)} ms, worst ${r.max.toFixed(1)} ms`);
} finally {
  await gym.stop();
  rmSync(home, { recursive: true, force: true });
}
