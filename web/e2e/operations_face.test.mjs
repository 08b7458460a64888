// Face check-in against the real core and the real models, with Chromium's fake
// camera fed from still pictures of Debian packages (scripts/fetch-face-pictures):
// enrolment in the member profile, the check-in scanner reporting a member once,
// pictures without a face or of another person matching nobody, the gender scope,
// the "empty" and "models" states, and screenshots in both languages and themes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { test, before, after } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { invoke, startGym } from './harness.mjs';
import { login, openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { randomUUID } from 'node:crypto';
import { dayFromToday } from './operations_helpers.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const CACHE = process.env.GYM_FACE_PICTURES ?? join(ROOT, '.cache', 'face-pictures');
// Named by their paths inside their packages.
const PIC = {
  astronaut: 'usr/lib/python3/dist-packages/skimage/data/astronaut.png',
  coffee: 'usr/lib/python3/dist-packages/skimage/data/coffee.png',
  rocket: 'usr/lib/python3/dist-packages/skimage/data/rocket.jpg',
  messi: 'usr/share/doc/opencv-doc/examples/data/messi5.jpg',
};
// Another person's face: the player's head in the opencv sample, enlarged.
const MESSI_FACE = ['-crop', '110x110+195+45', '+repage', '-resize', '330x330'];

const SHOTS = process.env.FACE_SHOTS ?? process.env.OPS_SHOTS;
const t00 = Date.now();
const lap = (what) => process.env.FACE_TIMES && console.log(`${what}: ${Date.now() - t00} ms`);
const work = mkdtempSync(join(tmpdir(), 'gym-face-'));
const pic = (name) => join(CACHE, PIC[name]);

before(() => {
  if (!Object.keys(PIC).every((k) => existsSync(pic(k)))) {
    execFileSync('bash', [join(ROOT, 'scripts', 'fetch-face-pictures'), CACHE], { stdio: 'inherit' });
  }
});
after(() => rmSync(work, { recursive: true, force: true }));

/** Raw RGB of a picture (ImageMagick), after `ops`, centred on a 640×480 grey frame. */
function rgb(file, ops = []) {
  return execFileSync('convert', [file, ...ops, '-resize', '640x480', '-background', 'gray50', '-gravity', 'center',
    '-extent', '640x480', '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 24 });
}

/** A one-frame .y4m (I420, BT.601) that Chromium's fake camera plays in a loop. */
function y4m(name, file, ops = []) {
  const W = 640, H = 480;
  const px = rgb(file, ops);
  const Y = Buffer.alloc(W * H), U = Buffer.alloc(W * H / 4), V = Buffer.alloc(W * H / 4);
  const clamp = (v) => Math.max(0, Math.min(255, Math.round(v)));
  for (let y = 0; y < H; y++) {
    for (let x = 0; x < W; x++) {
      const i = (y * W + x) * 3;
      Y[y * W + x] = clamp(16 + 0.257 * px[i] + 0.504 * px[i + 1] + 0.098 * px[i + 2]);
    }
  }
  for (let y = 0; y < H; y += 2) {
    for (let x = 0; x < W; x += 2) {
      let r = 0, g = 0, b = 0;
      for (const [dx, dy] of [[0, 0], [1, 0], [0, 1], [1, 1]]) {
        const i = ((y + dy) * W + x + dx) * 3;
        r += px[i]; g += px[i + 1]; b += px[i + 2];
      }
      r /= 4; g /= 4; b /= 4;
      const j = (y / 2) * (W / 2) + x / 2;
      U[j] = clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b);
      V[j] = clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b);
    }
  }
  const out = join(work, `${name}.y4m`);
  writeFileSync(out, Buffer.concat([Buffer.from(`YUV4MPEG2 W${W} H${H} F10:1 Ip A1:1 C420jpeg\nFRAME\n`), Y, U, V]));
  return out;
}

/** A picture as a JPEG data address (a member's stored photo), after `ops`. */
function photo(file, ops = []) {
  const jpg = execFileSync('convert', [file, ...ops, '-resize', '480x480>', '-quality', '88', 'jpg:-'], { maxBuffer: 1 << 24 });
  return 'data:image/jpeg;base64,' + jpg.toString('base64');
}

/** A fresh gym and a browser whose camera shows `video`; both closed afterwards. */
async function withCamera(video, fn) {
  const gym = await startGym();
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream',
    `--use-file-for-fake-video-capture=${video}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1280, height: 900 });
    await fn({ gym, page });
  } finally {
    await browser.close();
    await gym.stop();
  }
}

async function shot(page, name) {
  if (!SHOTS) return;
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${SHOTS}/${name}.png` });
}

/** Screenshots at the three widths; the page must not scroll sideways at any. */
async function shotWidths(page, name) {
  for (const w of [390, 1100, 1366]) {
    await page.setViewportSize({ width: w, height: 860 });
    await page.waitForTimeout(250);
    const over = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);
    assert.ok(over <= 0, `${name} scrolls sideways by ${over}px at ${w}px`);
    await shot(page, `${name}_${w}`);
  }
  await page.setViewportSize({ width: 1280, height: 900 });
}

/** A member through the core, with a gender and an optional stored photo. */
async function addPerson(gym, token, fullName, phoneNumber, gender = 'male', photo = null) {
  const member = { id: randomUUID(), fullName, gender, phoneNumber, subscriptionPrice: 0, subscriptionStartDate: dayFromToday(0), subscriptionEndDate: dayFromToday(30), photo };
  await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
  return member;
}

const stored = async (gym, token) => Object.fromEntries((await invoke(gym, 'get_face_descriptors', { token })).map((r) => [r.memberId, r]));
const dist = (a, b) => Math.sqrt(a.reduce((s, x, i) => s + (x - b[i]) ** 2, 0));

/** Moves inside the loaded interface, so the face library stays loaded and warm. */
async function nav(page, path) {
  await page.evaluate((p) => {
    window.history.pushState({}, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

async function openEnrolment(page, gym, token, memberId, T) {
  await nav(page, `/members?member=${memberId}`);
  const profile = page.getByTestId('member-profile');
  await profile.waitFor();
  await profile.getByRole('button', { name: T('More', 'المزيد') }).click();
  await page.getByRole('menuitem', { name: T('Register face for check-in', 'تسجيل الوش للدخول') }).click();
  const dialog = page.getByTestId('face-enrol-dialog');
  await dialog.waitFor();
  return dialog;
}

/** Counts the check-ins the page sends. */
function countCheckins(page) {
  const seen = { n: 0 };
  page.on('request', (r) => {
    if (r.url().includes('/invoke/log_checkin')) seen.n++;
  });
  return seen;
}

for (const lang of ['en', 'ar']) {
  test(`face: three camera shots enrol a member, the check-in scanner checks her in once (${lang})`, { timeout: 280000 }, async () => {
    await withCamera(y4m(`astronaut-${lang}`, pic('astronaut')), async ({ gym, page }) => {
      const T = (e, a) => (lang === 'en' ? e : a);
      const { token } = await prepareGym(gym, lang);
      const eileen = await addPerson(gym, token, 'Eileen Collins', '01011110001', 'female');

      // Nobody enrolled: the scanner says so and leaves the camera closed.
      await openAs(page, gym, token, '/checkin');
      await page.getByRole('button', { name: T('Face check-in', 'الدخول بالوش'), exact: true }).click();
      const scanner = page.getByTestId('face-scanner');
      await scanner.locator('xpath=self::*[@data-state="empty"]').waitFor();
      await scanner.getByText(T("No members registered by face yet — register one from the member's profile", 'لسه مفيش أعضاء مسجلين بالوش — سجّل من ملف العضو')).waitFor();
      assert.equal(await scanner.locator('video').count(), 0);

      const dialog = await openEnrolment(page, gym, token, eileen.id, T);
      await dialog.getByText(T('Face registration — Eileen Collins', 'تسجيل الوش — Eileen Collins')).waitFor();
      lap('dialog open');
      await dialog.locator('[data-camera=ready][data-models=ready]').waitFor({ timeout: 60000 });
      lap('dialog ready');
      await shotWidths(page, `${lang}_dark_face_enrol`);
      const capture = dialog.getByRole('button', { name: new RegExp(T('^Capture \\(', '^صوّر \\(')) });
      for (const n of [1, 2]) {
        await capture.click();
        await dialog.getByText(T(`Good — shot ${n} of 3. Turn your head slightly and capture again`, `تمام — لقطة ${n} من 3. لف راسك سنة بسيطة وصوّر تاني`)).waitFor({ timeout: 60000 });
        assert.equal(await dialog.getByTestId('face-shots').getAttribute('data-count'), String(n));
      }
      lap('two shots');
      await capture.click();
      await dialog.waitFor({ state: 'detached', timeout: 60000 });
      await toastWith(page, T("Member's face registered ✅", 'تم تسجيل وش العضو ✅'));

      const row = (await stored(gym, token))[eileen.id];
      assert.equal(row.name, 'Eileen Collins');
      const print = JSON.parse(row.descriptor);
      assert.equal(print.length, 128);
      assert.ok(print.every((x) => Number.isFinite(x) && Math.round(x * 1e5) / 1e5 === x), 'five decimals at most');
      assert.equal(row.descriptor, JSON.stringify(print), 'shortest form, no spaces');

      // The scanner, mounted again, finds her and the page records one visit.
      const checkins = countCheckins(page);
      await nav(page, '/checkin');
      await scanner.getByText(T('Look at the camera — 1 member with a registered face', 'بص للكاميرا — 1 عضو مسجل وشه')).waitFor({ timeout: 60000 });
      const t0 = Date.now();
      await scanner.getByText(T('Last one: Eileen Collins', 'آخر واحد: Eileen Collins')).waitFor({ timeout: 60000 });
      console.log('first match after', Date.now() - t0, 'ms');
      await toastWith(page, T('✅ Checked in by face: Eileen Collins', '✅ دخل بالوش: Eileen Collins'));
      // Several more ticks with her still in front of the camera: no second report.
      await page.waitForTimeout(4000);
      assert.equal(checkins.n, 1);
      const logs = await invoke(gym, 'get_attendance_logs', { token, memberId: eileen.id });
      assert.deepEqual(logs.map((l) => l.method), ['face']);
      await shotWidths(page, `${lang}_dark_face_scanner`);

      // The kiosk hosts the same scanner: she is recognised there too.
      await nav(page, '/kiosk');
      await page.getByRole('button', { name: T('By face', 'بالوش'), exact: true }).click();
      await page.getByTestId('face-scanner').waitFor();
      await shot(page, `${lang}_dark_kiosk_face`);
      const card = page.getByTestId('kiosk-result');
      await card.waitFor({ timeout: 60000 });
      assert.match(await card.innerText(), /Eileen Collins/);
      await nav(page, '/checkin');
      await scanner.waitFor();

      // Light theme: the scanner and the dialog again.
      await page.getByRole('button', { name: T(/light mode/i, 'التحويل للوضع الفاتح') }).click();
      await shotWidths(page, `${lang}_light_face_scanner`);
      const again = await openEnrolment(page, gym, token, eileen.id, T);
      await again.locator('[data-camera=ready][data-models=ready]').waitFor({ timeout: 60000 });
      await shotWidths(page, `${lang}_light_face_enrol`);

      // Delete removes the print.
      await again.getByRole('button', { name: T('Delete', 'مسح'), exact: true }).click();
      await toastWith(page, T('Face print deleted', 'اتمسحت بصمة الوش'));
      assert.deepEqual(await invoke(gym, 'get_face_descriptors', { token }), []);
    });
  });
}

test('face: real prints of stored photos; no face gives none, crops and light stay close, another person is far; the scanner matches neither', { timeout: 280000 }, async () => {
  await withCamera(y4m('messi', pic('messi'), MESSI_FACE), async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    const T = (e) => e;
    const photos = [
      ['coffee', photo(pic('coffee'))],
      ['rocket', photo(pic('rocket'))],
      ['astronaut', photo(pic('astronaut'))],
      ['crop', photo(pic('astronaut'), ['-crop', '300x300+90+0', '+repage'])],
      ['bright', photo(pic('astronaut'), ['-modulate', '135'])],
      ['dark', photo(pic('astronaut'), ['-modulate', '70'])],
      ['messi', photo(pic('messi'), MESSI_FACE)],
    ];
    const ids = {};
    for (const [key, p] of photos) {
      const m = await addPerson(gym, token, `Photo ${key}`, `0101222${String(Object.keys(ids).length).padStart(4, '0')}`, 'male', p);
      ids[key] = m.id;
    }
    await openAs(page, gym, token, '/members');
    for (const [key] of photos) {
      const dialog = await openEnrolment(page, gym, token, ids[key], T);
      const fromPhoto = dialog.getByRole('button', { name: "From the member's photo" });
      await dialog.locator('[data-models=ready]').waitFor({ timeout: 60000 });
      await fromPhoto.click();
      if (key === 'coffee' || key === 'rocket') {
        // Faceless pictures first: no print, the dialog stays open and nothing is stored.
        await dialog.getByText("The member's photo isn't clear enough — capture from the camera").waitFor({ timeout: 60000 });
        assert.equal((await stored(gym, token))[ids[key]], undefined);
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
      } else {
        await dialog.waitFor({ state: 'detached', timeout: 60000 });
        await toastWith(page, "Member's face registered ✅");
      }
    }
    const rows = await stored(gym, token);
    const P = Object.fromEntries(Object.entries(ids).filter(([k]) => rows[ids[k]]).map(([k, id]) => [k, JSON.parse(rows[id].descriptor)]));
    assert.deepEqual(Object.keys(P).sort(), ['astronaut', 'bright', 'crop', 'dark', 'messi']);
    for (const k of ['crop', 'bright', 'dark']) {
      const d = dist(P.astronaut, P[k]);
      assert.ok(d < 0.48, `${k}: ${d}`);
    }
    const far = dist(P.astronaut, P.messi);
    lap(`distances: ${['crop', 'bright', 'dark', 'messi'].map((k) => `${k} ${dist(P.astronaut, P[k]).toFixed(3)}`).join(', ')}`);
    assert.ok(far >= 0.48, `another person: ${far}`);

    // The camera shows the other person: only his own print matches. With his print
    // removed, nobody is reported.
    await invoke(gym, 'set_face_descriptor', { token, memberId: ids.messi, descriptor: null });
    const checkins = countCheckins(page);
    await nav(page, '/checkin');
    await page.getByRole('button', { name: 'Face check-in', exact: true }).click();
    const scanner = page.getByTestId('face-scanner');
    await scanner.getByText('Look at the camera — 4 members with a registered face').waitFor({ timeout: 60000 });
    await page.waitForTimeout(5000);
    assert.equal(checkins.n, 0, 'another face checked in an enrolled member');
  });
});

test('face: a picture without a face matches nobody; the gender scope; the models failing and retried', { timeout: 280000 }, async () => {
  await withCamera(y4m('coffee', pic('coffee')), async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'ar');
    const her = await addPerson(gym, token, 'Eileen Collins', '01011110001', 'female');
    const print = JSON.stringify(Array.from({ length: 128 }, (_, i) => Math.round(Math.sin(i) * 1e5) / 1e6));
    await invoke(gym, 'set_face_descriptor', { token, memberId: her.id, descriptor: print });

    // A reception user limited to men sees no enrolled face: "empty", camera closed.
    const reception = (await invoke(gym, 'get_roles', { token })).find((r) => r.name === 'Reception').id;
    await invoke(gym, 'add_user', { token, user: { email: 'men@gym.test', fullName: 'Men Desk', phone: null, password: 'men-pass-1', roleIds: [reception], isSuperAdmin: false, active: true, genderScope: 'male' } });
    const men = await login(gym, 'men@gym.test', 'men-pass-1');
    assert.deepEqual(await invoke(gym, 'get_face_descriptors', { token: men.token }), []);
    assert.equal((await invoke(gym, 'get_face_descriptors', { token })).length, 1);
    await openAs(page, gym, men.token, '/checkin');
    await page.getByRole('button', { name: 'الدخول بالوش', exact: true }).click();
    const scanner = page.getByTestId('face-scanner');
    await scanner.locator('xpath=self::*[@data-state="empty"]').waitFor();
    assert.equal(await scanner.locator('video').count(), 0);

    // The model files failing: "models" with the error and a retry that loads them.
    await page.evaluate((tk) => localStorage.setItem('auth_token', tk), token);
    await page.route('**/models/**', (r) => r.abort());
    await page.reload();
    await scanner.locator('xpath=self::*[@data-state="models"]').waitFor({ timeout: 60000 });
    await scanner.getByText('ملفات التعرف على الوش مش راضية تحمّل').waitFor();
    await shot(page, 'ar_dark_face_scanner_models');
    await page.unroute('**/models/**');
    const checkins = countCheckins(page);
    await scanner.getByRole('button', { name: 'جرّب تاني' }).click();
    await scanner.getByText('بص للكاميرا — 1 عضو مسجل وشه').waitFor({ timeout: 60000 });
    // The coffee cup in front of the camera: several ticks, nobody reported.
    await page.waitForTimeout(5000);
    assert.equal(checkins.n, 0);
  });
});

test('face: without a camera the dialog shows the camera message, a retry and the saved photo, which still enrols', { timeout: 280000 }, async () => {
  const gym = await startGym();
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1100, height: 860 });
    const { token } = await prepareGym(gym, 'ar');
    const her = await addPerson(gym, token, 'Eileen Collins', '01011110001', 'female', photo(pic('astronaut')));
    await openAs(page, gym, token, '/members');
    const dialog = await openEnrolment(page, gym, token, her.id, (e, a) => a);
    await dialog.locator('[data-camera=nocam]').waitFor({ timeout: 30000 });
    await dialog.getByText('أو استخدم صورة العضو المحفوظة').waitFor();
    assert.equal(await dialog.getByRole('button', { name: /^صوّر \(/ }).isDisabled(), true);
    await dialog.getByRole('button', { name: 'جرّب تاني' }).click();
    await dialog.locator('[data-camera=nocam]').waitFor({ timeout: 30000 });
    await dialog.locator('[data-models=ready]').waitFor({ timeout: 60000 });
    await shot(page, 'ar_dark_face_enrol_nocam');
    await dialog.getByRole('button', { name: 'من صورة العضو' }).click();
    await dialog.waitFor({ state: 'detached', timeout: 60000 });
    await toastWith(page, 'تم تسجيل وش العضو ✅');
    assert.equal(JSON.parse((await stored(gym, token))[her.id].descriptor).length, 128);
  } finally {
    await browser.close();
    await gym.stop();
  }
});
