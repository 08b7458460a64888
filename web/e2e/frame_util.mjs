// Helpers of the frame's browser tests, on top of the shared harness: a gym
// with a chosen language and its administrator, sign-in through the screen,
// and direct edits of the database file for fixtures.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { invoke } from './harness.mjs';

export const ADMIN = { fullName: 'Mona Admin', email: 'mona@gym.test', password: 'secret123' };
export const DEFAULT_PASSWORD = 'velum847';

/** The language is stored first, so the picker does not show. */
export async function chooseLanguage(gym, lang = 'en') {
  await invoke(gym, 'set_language', { lang });
}

/** Creates the administrator through the core and returns its session. */
export async function createAdmin(gym) {
  return invoke(gym, 'create_first_admin', { req: ADMIN });
}

/** Runs SQL on the gym's database file (working directory first, else the data directory). */
export function sql(gym, statement) {
  const db = [join(gym.home, 'gym.db'), join(gym.home, 'data', 'com.stelvarhub.app', 'gym.db')].find((p) => existsSync(p));
  if (!db) throw new Error('no gym.db under ' + gym.home);
  // The program runs beside it and may hold the write lock for a moment (a checkpoint, the
  // daily backup's settings): wait for it as the program's own connections do.
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statement], { encoding: 'utf8' });
}

/** A role holding exactly `keys`, and a user with it; returns the user's e-mail. */
export async function userWithRole(gym, adminToken, keys, { email = 'staff@gym.test', password = 'staff123', fullName = 'Sara Staff' } = {}) {
  const roleId = await invoke(gym, 'add_role', { token: adminToken, name: 'Role ' + keys.join(' ') });
  await invoke(gym, 'update_role_permissions', { token: adminToken, roleId, keys });
  await invoke(gym, 'add_user', { token: adminToken, user: { email, fullName, password, roleIds: [roleId] } });
  return { email, password, fullName };
}

/** Signs in through the sign-in screen and waits for the layout. */
export async function signIn(page, url, { email, password }) {
  await page.goto(url + '/login');
  const mail = page.getByLabel(/^(Email|البريد الإلكتروني)$/);
  await mail.waitFor();
  await mail.fill(email);
  await page.getByLabel(/^(Password|كلمة المرور)$/).fill(password);
  await page.getByRole('button', { name: /^(Log in|دخول)$/ }).click();
  await page.locator('header.app-topbar').waitFor();
}

/** Local "YYYY-MM-DD" of today plus `days`. */
export function day(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** Inserts members straight into the table (id, name, end date, birth date, remaining). */
export function seedMembers(gym, rows) {
  const q = (v) => (v === null || v === undefined ? 'NULL' : `'${String(v).replace(/'/g, "''")}'`);
  const values = rows
    .map((r, i) => `(${q(r.id ?? `m${i}`)}, ${q(r.name)}, 'male', ${q(r.phone ?? `0100000${1000 + i}`)}, 0, ${q(day(-30))}, ${q(r.end)}, ${r.remaining ?? 0}, ${q(r.birth ?? null)}, ${Date.now()})`)
    .join(',');
  sql(gym, `INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, subscription_end_date, remaining_amount, birth_date, created_at) VALUES ${values};`);
}

/**
 * While working on the interface: with FRAME_DIST set to a built web/dist,
 * pages get their files from there instead of the program's embedded copy,
 * so a rebuild of the program is not needed after each interface change.
 */
export async function useLocalDist(page) {
  const dist = process.env.FRAME_DIST;
  if (!dist) return;
  const { readFileSync } = await import('node:fs');
  const types = { js: 'text/javascript', css: 'text/css', html: 'text/html', png: 'image/png', woff2: 'font/woff2', svg: 'image/svg+xml', ico: 'image/x-icon', json: 'application/json' };
  await page.route(
    (url) => !url.pathname.startsWith('/invoke/'),
    (route) => {
      const path = new URL(route.request().url()).pathname;
      let file = join(dist, path);
      if (path === '/' || !existsSync(file)) file = join(dist, 'index.html');
      const ext = file.split('.').pop();
      route.fulfill({ status: 200, contentType: types[ext] ?? 'application/octet-stream', body: readFileSync(file) });
    },
  );
}

/** With FRAME_SHOTS set to a folder, saves a screenshot there (after animations settle). */
export async function shot(page, name) {
  const dir = process.env.FRAME_SHOTS;
  if (!dir) return;
  mkdirSync(dir, { recursive: true });
  await page.waitForTimeout(800);
  await page.screenshot({ path: join(dir, name + '.png') });
}

/** The document's title once the page shows it: the title follows the new page's first
 *  draw, which may come a moment after the address changed. */
export async function expectTitle(page, title) {
  await page.waitForFunction((t) => document.title === t, title, { timeout: 10000 }).catch(() => {});
  assert.equal(await page.title(), title);
}
