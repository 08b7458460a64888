// Shared steps of the administration browser tests: a gym with a chosen
// language and a first administrator, and pages opened with a session.
import { invoke } from './harness.mjs';

export const ADMIN = { fullName: 'Owner Admin', email: 'owner@gym.test', password: 'owner-pass-1' };

/** Chooses the language and creates the first administrator; returns the session. */
export async function prepareGym(gym, lang = 'en') {
  await invoke(gym, 'set_language', { lang });
  return invoke(gym, 'create_first_admin', { req: ADMIN });
}

export async function login(gym, email, password) {
  return invoke(gym, 'login', { req: { email, password } });
}

/** Opens `path` signed in with `token` (stored where the interface keeps it). */
export async function openAs(page, gym, token, path) {
  await page.goto(gym.url + '/login');
  await page.evaluate((tk) => localStorage.setItem('auth_token', tk), token);
  await page.goto(gym.url + path);
  await page.locator('h1').first().waitFor();
}

/** Waits for the toast whose title contains `text`. */
export async function toastWith(page, text) {
  const t = page.locator('[data-sonner-toast]').filter({ hasText: text }).first();
  await t.waitFor({ timeout: 10000 });
  return t;
}

export async function shot(page, name) {
  const dir = process.env.ADMIN_SHOTS;
  if (dir) await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
}

/** Chooses a member in a member picker (`trigger`, its button): opens it, types
 *  `query` into its search and picks the entry showing `fullName`. */
export async function pickMember(page, trigger, query, fullName) {
  await trigger.click();
  const list = page.getByTestId('member-picker-list');
  await list.getByRole('combobox').fill(query);
  await list.getByRole('option').filter({ hasText: fullName }).first().click();
  await list.waitFor({ state: 'detached' });
}
