// Benchmark (not a test): face check-in at scale in headless Chromium against the real
// program and the real models.
//   GYM_BIN=build/gym node e2e/operations_face_bench.mjs
// 1. The check-in scanner's load of 50,000 enrolled prints: from turning face check-in
//    on to the list parsed (get_face_descriptors, the reply's JSON, each print's text).
// 2. One recognition tick per backend (WebGL, and the CPU backend when the view has
//    no WebGL): the astronaut picture before the fake camera, enrolled among the
//    50,000; from the scanner ready to her name reported (a tick waits up to 700 ms
//    for its turn), the first tick (the models warm up) and the next ones.
// The per-frame match over 50,000 prints alone: npx vitest bench --run tests/features_face.bench.ts
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { invoke, startGym } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { sql } from './operations_helpers.mjs';

const N = 50_000;
const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CACHE = process.env.GYM_FACE_PICTURES ?? join(ROOT, '.cache', 'face-pictures');
const ASTRONAUT = join(CACHE, 'usr/lib/python3/dist-packages/skimage/data/astronaut.png');
if (!existsSync(ASTRONAUT)) execFileSync('bash', [join(ROOT, 'scripts', 'fetch-face-pictures'), CACHE], { stdio: 'inherit' });
const work = mkdtempSync(join(tmpdir(), 'gym-face-bench-'));

function y4m(file) {
  const W = 640, H = 480;
  const px = execFileSync('convert', [file, '-resize', '640x480', '-background', 'gray50', '-gravity', 'center', '-extent', '640x480', '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
  const Y = Buffer.alloc(W * H), U = Buffer.alloc(W * H / 4), V = Buffer.alloc(W * H / 4);
  const c = (v) => Math.max(0, Math.min(255, Math.round(v)));
  for (let i = 0; i < W * H; i++) Y[i] = c(16 + 0.257 * px[3 * i] + 0.504 * px[3 * i + 1] + 0.098 * px[3 * i + 2]);
  for (let y = 0; y < H; y += 2) for (let x = 0; x < W; x += 2) {
    const i = (y * W + x) * 3, j = (y / 2) * (W / 2) + x / 2;
    U[j] = c(128 - 0.148 * px[i] - 0.291 * px[i + 1] + 0.439 * px[i + 2]);
    V[j] = c(128 + 0.439 * px[i] - 0.368 * px[i + 1] - 0.071 * px[i + 2]);
  }
  const out = join(work, 'astronaut.y4m');
  writeFileSync(out, Buffer.concat([Buffer.from(`YUV4MPEG2 W${W} H${H} F10:1 Ip A1:1 C420jpeg\nFRAME\n`), Y, U, V]));
  return out;
}

async function run(label, extraArgs, video) {
  const gym = await startGym();
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-video-capture=${video}`, ...extraArgs];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const { token } = await prepareGym(gym, 'en');
    // The astronaut enrolled from her stored photo in the enrolment dialog (which also
    // loads and warms the models in this page), then 49,999 more members with random
    // prints written straight into the file, and the scanner mounted again.
    const photo = 'data:image/jpeg;base64,' + execFileSync('convert', [ASTRONAUT, '-quality', '88', 'jpg:-']).toString('base64');
    const member = { id: 'astro', fullName: 'Eileen Collins', gender: 'female', phoneNumber: '01099999999', subscriptionPrice: 0,
      subscriptionStartDate: new Date().toISOString().slice(0, 10), subscriptionEndDate: new Date(Date.now() + 30 * 864e5).toISOString().slice(0, 10), photo };
    await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await openAs(page, gym, token, '/members?member=astro');
    await page.getByTestId('member-profile').getByRole('button', { name: 'More' }).click();
    await page.getByRole('menuitem', { name: 'Register face for check-in' }).click();
    const dialog = page.getByTestId('face-enrol-dialog');
    await dialog.locator('[data-models=ready]').waitFor({ timeout: 120000 });
    await dialog.getByRole('button', { name: "From the member's photo" }).click();
    await dialog.waitFor({ state: 'detached', timeout: 120000 });
    sql(gym, `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${N - 1})
      INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, subscription_end_date, created_at, face_descriptor)
      SELECT 'f' || i, 'Face ' || i, 'male', printf('010%08d', i), 0, date('now'), date('now', '+30 day'), i,
        (SELECT json_group_array(round((abs(random()) % 200000 - 100000) / 1000000.0 + j * 0, 5)) FROM (WITH RECURSIVE k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 127) SELECT j FROM k))
      FROM n;`);

    await page.evaluate(() => {
      window.history.pushState({}, '', '/checkin');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    const t0 = Date.now();
    await page.getByRole('button', { name: 'Face check-in', exact: true }).click();
    const scanner = page.getByTestId('face-scanner');
    await scanner.locator(`xpath=self::*[@data-prints="${N}"]`).waitFor({ timeout: 120000 });
    const loaded = Date.now() - t0;
    await scanner.locator('xpath=self::*[@data-state="ready"]').waitFor({ timeout: 120000 });
    const t1 = Date.now();
    await scanner.getByText('Last one: Eileen Collins').waitFor({ timeout: 120000 });
    const first = Date.now() - t1;
    const split = await page.evaluate(async (tk) => {
      const a = performance.now();
      const res = await fetch('/invoke/get_face_descriptors', { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' }, body: JSON.stringify({ token: tk }) });
      const text = await res.text();
      const b = performance.now();
      const rows = JSON.parse(text);
      const c = performance.now();
      for (const r of rows) Float32Array.from(JSON.parse(r.descriptor));
      const d = performance.now();
      return { webgl: !!document.createElement('canvas').getContext('webgl'), mb: (text.length / 1e6).toFixed(1), fetch: Math.round(b - a), reply: Math.round(c - b), prints: Math.round(d - c) };
    }, token);
    console.log(`${label}: WebGL in the view ${split.webgl}; the reply ${split.mb} MB: command and transfer ${split.fetch} ms, reply parse ${split.reply} ms, print texts ${split.prints} ms`);
    console.log(`${label}: scanner's load of ${N} prints ${loaded} ms; ready → her name reported ${first} ms (warm models; includes the wait of up to 700 ms for the tick)`);
  } finally {
    await browser.close();
    await gym.stop();
  }
}

try {
  const video = y4m(ASTRONAUT);
  await run('WebGL (software renderer)', [], video);
  await run('CPU (no WebGL in the view)', ['--disable-webgl', '--disable-3d-apis'], video);
} finally {
  rmSync(work, { recursive: true, force: true });
}
