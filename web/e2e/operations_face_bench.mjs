// Benchmark (not a test): face check-in in headless Chromium against the real program
// and the real models, on the software WebGL renderer of this machine.
//   GYM_BIN=build/gym node e2e/operations_face_bench.mjs        (FACE_RUNS, default 3)
// 1. Cold, FACE_RUNS times (a fresh gym and a fresh browser each time), in both
//    languages in turn: the enrolment dialog from its opening to "ready" (models and
//    camera), then its three captures, each from the click to the shot counted (the
//    third: to the print saved and the dialog closed); then, in another fresh browser,
//    the kiosk's "By face": from the click to the scanner ready, from ready (the member
//    faces the camera) to her card, and, with the scanner kept while the card shows,
//    from the end of her hold to her next card.
// 2. The check-in scanner's load of 50,000 enrolled prints, and a recognition among them.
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
import { record } from '../../bench/web/report.mjs';
import { stats } from './bench_util.mjs';

const N = 50_000;
const RUNS = Number(process.env.FACE_RUNS ?? 3);
const HOLD_MS = 15_000;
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

/** A fresh browser whose camera shows the astronaut; closed afterwards. */
async function withBrowser(video, extraArgs, fn) {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-video-capture=${video}`, ...extraArgs];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    return await fn(page);
  } finally {
    await browser.close();
  }
}

const today = (days = 0) => new Date(Date.now() + days * 864e5).toISOString().slice(0, 10);

async function addEileen(gym, token, photo = null) {
  const member = { id: 'astro', fullName: 'Eileen Collins', gender: 'female', phoneNumber: '01099999999', subscriptionPrice: 0,
    subscriptionStartDate: today(), subscriptionEndDate: today(30), photo };
  await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
}

/** Milliseconds until `locator` is there, from `t0` (Date.now()). */
async function until(locator, t0, timeout = 180000) {
  await locator.waitFor({ timeout });
  return Date.now() - t0;
}

/** One cold run: the enrolment dialog's three captures, then the kiosk in a fresh browser. */
async function coldRun(video, lang) {
  const T = (en, ar) => (lang === 'en' ? en : ar);
  const gym = await startGym();
  try {
    const { token } = await prepareGym(gym, lang);
    await addEileen(gym, token);
    const enrol = await withBrowser(video, [], async (page) => {
      await openAs(page, gym, token, '/members?member=astro');
      await page.getByTestId('member-profile').getByRole('button', { name: T('More', 'المزيد') }).click();
      const t0 = Date.now();
      await page.getByRole('menuitem', { name: T('Register face for check-in', 'تسجيل الوش للدخول') }).click();
      const dialog = page.getByTestId('face-enrol-dialog');
      const ready = await until(dialog.locator('[data-camera=ready][data-models=ready]'), t0);
      const capture = dialog.getByRole('button', { name: new RegExp(T('^Capture \\(', '^صوّر \\(')) });
      const shots = [];
      for (const n of [1, 2, 3]) {
        await capture.locator('xpath=self::*[not(@disabled)]').waitFor({ timeout: 60000 });
        const t = Date.now();
        await capture.click();
        if (n < 3) shots.push(await until(dialog.locator(`[data-testid=face-shots][data-count="${n}"]`), t));
        else {
          await dialog.waitFor({ state: 'detached', timeout: 180000 });
          shots.push(Date.now() - t);
        }
      }
      return { ready, shots };
    });
    const kiosk = await withBrowser(video, [], async (page) => {
      await page.goto(gym.url + '/login');
      await page.evaluate((tk) => {
        localStorage.setItem('auth_token', tk);
        localStorage.setItem('kiosk_face', '0');
      }, token);
      await page.goto(gym.url + '/kiosk');
      const byFace = page.getByRole('button', { name: T('By face', 'بالوش'), exact: true });
      await byFace.waitFor();
      // Her hold starts when the scanner reports her, which sends her check-in at once.
      const checkins = [];
      page.on('request', (r) => r.url().endsWith('/invoke/log_checkin') && checkins.push(Date.now()));
      const t0 = Date.now();
      await byFace.click();
      const scanner = page.getByTestId('face-scanner');
      const ready = await until(scanner.locator('xpath=self::*[@data-state="ready"]'), t0);
      const t1 = Date.now();
      const card = page.getByTestId('kiosk-result');
      const first = await until(card, t1);
      // Her hold ends 15 s after she was reported; the card went in between.
      await card.waitFor({ state: 'detached', timeout: 60000 });
      await card.waitFor({ timeout: 60000 });
      const again = Date.now() - (checkins[0] + HOLD_MS);
      return { ready, first, again };
    });
    return { enrol, kiosk };
  } finally {
    await gym.stop();
  }
}

/** The check-in scanner with 50,000 enrolled prints (the astronaut among them). */
async function atScale(video, label, extraArgs) {
  const gym = await startGym();
  try {
    const { token } = await prepareGym(gym, 'en');
    const photo = 'data:image/jpeg;base64,' + execFileSync('convert', [ASTRONAUT, '-quality', '88', 'jpg:-']).toString('base64');
    await addEileen(gym, token, photo);
    await withBrowser(video, extraArgs, async (page) => {
      // Enrolled from her stored photo in the dialog (which loads the models in this page),
      // then 49,999 more members with random prints written straight into the file.
      await openAs(page, gym, token, '/members?member=astro');
      await page.getByTestId('member-profile').getByRole('button', { name: 'More' }).click();
      await page.getByRole('menuitem', { name: 'Register face for check-in' }).click();
      const dialog = page.getByTestId('face-enrol-dialog');
      await dialog.locator('[data-models=ready]').waitFor({ timeout: 180000 });
      await dialog.getByRole('button', { name: "From the member's photo" }).click();
      await dialog.waitFor({ state: 'detached', timeout: 180000 });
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
      const loaded = await until(scanner.locator(`xpath=self::*[@data-prints="${N}"]`), t0);
      await scanner.locator('xpath=self::*[@data-state="ready"]').waitFor({ timeout: 180000 });
      const first = await until(scanner.getByText('Last one: Eileen Collins'), Date.now());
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
      console.log(`${label}: scanner's load of ${N} prints ${loaded} ms; ready → her name reported ${first} ms (includes the wait of up to 700 ms for the tick)`);
    });
  } finally {
    await gym.stop();
  }
}

try {
  const video = y4m(ASTRONAUT);
  const runs = [];
  for (let i = 0; i < RUNS * 2; i++) {
    const lang = i % 2 ? 'ar' : 'en';
    const r = await coldRun(video, lang);
    runs.push(r);
    console.log(`cold run ${i + 1} (${lang}): dialog ready ${r.enrol.ready} ms; captures ${r.enrol.shots.join(', ')} ms; ` +
      `kiosk: scanner ready ${r.kiosk.ready} ms, card ${r.kiosk.first} ms, next card ${r.kiosk.again} ms after her hold`);
  }
  const fig = (name, what, xs) => {
    record(`face.${name}`, xs);
    console.log(`${what}: ${stats(xs)}`);
  };
  fig('enrol_ready', 'enrolment dialog opened → ready (cold)', runs.map((r) => r.enrol.ready));
  fig('capture1', 'first capture after ready', runs.map((r) => r.enrol.shots[0]));
  fig('capture2', 'second capture', runs.map((r) => r.enrol.shots[1]));
  fig('capture3', 'third capture (and the save)', runs.map((r) => r.enrol.shots[2]));
  fig('kiosk_ready', 'kiosk "By face" → scanner ready (cold)', runs.map((r) => r.kiosk.ready));
  fig('kiosk_card', 'kiosk: member faces the camera (scanner ready) → her card', runs.map((r) => r.kiosk.first));
  fig('kiosk_card_again', 'kiosk: end of her hold → her next card', runs.map((r) => r.kiosk.again));

  if (process.env.FACE_SCALE !== '0') {
    await atScale(video, 'WebGL (software renderer)', []);
    await atScale(video, 'CPU (no WebGL in the view)', ['--disable-webgl', '--disable-3d-apis']);
  }
} finally {
  rmSync(work, { recursive: true, force: true });
}
