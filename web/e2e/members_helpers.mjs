// Shared steps of the members browser tests that check the screens as hosts: a gym
// seeded through commands with three members (Omar referred Mona), the composer's one
// chat, printing caught, and screenshots at the three widths in both themes.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { invoke, startGym } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { setSettings } from './messaging_helpers.mjs';

const SHOTS = process.env.MEMBERS_SHOTS;
const WIDTHS = [390, 1100, 1366];

export async function withGym(fn) {
  const gym = await startGym();
  const args = ['--headless', '--disable-gpu', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await context.newPage();
    await fn({ gym, page });
  } finally {
    await browser.close();
    await gym.stop();
  }
}

export const pad = (n) => String(n).padStart(2, '0');
export const day = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
export const PKG = (id, name, price, durationDays, sessions = 0, maxFreezeDays = 0) => ({ id, name, price, durationDays, notes: null, createdAt: 1, active: 1, sessions, maxFreezeDays });

export async function addMember(gym, token, over) {
  const m = {
    gender: 'male',
    subscriptionPrice: 500,
    subscriptionStartDate: day(-10),
    subscriptionEndDate: day(20),
    paidAmount: 500,
    remainingAmount: 0,
    paymentStatus: 'paid',
    ...over,
  };
  return invoke(gym, 'add_member', { token, member: m, paymentMethod: 'cash', referredBy: over.referredBy ?? null });
}

/** A gym in `lang` with link-mode WhatsApp, a package and three members (Omar referred Mona). */
export async function seed(gym, lang) {
  const { token } = await prepareGym(gym, lang);
  await setSettings(gym, token, { whatsapp_mode: 'wame', contract_terms: 'The member {name} follows the gym rules.' });
  await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
  await addMember(gym, token, { id: 'omar', fullName: 'Omar Said', phoneNumber: '01066667777', packageId: 'p1', goal: 'weight_loss' });
  await addMember(gym, token, { id: 'mona', fullName: 'Mona Ali', phoneNumber: '01055554444', referredBy: 'omar', subscriptionEndDate: day(3) });
  await addMember(gym, token, { id: 'hany', fullName: 'Hany Farid', phoneNumber: '01044443333' });
  await invoke(gym, 'log_checkin', { token, memberId: 'omar', method: 'manual' });
  return token;
}

/** Replaces the print of the printing frame, so printing records its page instead of blocking. */
export async function catchPrints(page) {
  await page.evaluate(() => {
    window.__printed = [];
    new MutationObserver(() => {
      for (const f of document.querySelectorAll('iframe')) {
        if (f.contentWindow && !f.__stubbed) {
          f.__stubbed = true;
          f.contentWindow.print = () => window.__printed.push(f.contentDocument.title);
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

export async function openProfile(page, gym, token, id) {
  await openAs(page, gym, token, `/members?member=${id}`);
  const profile = page.getByTestId('member-profile');
  await profile.waitFor();
  return profile;
}

/** Opens the composer's one chat and returns the text handed to WhatsApp. */
export async function sendFromComposer(page, links) {
  const composer = page.getByTestId('composer');
  await composer.waitFor();
  const before = links.length;
  await composer.getByTestId('composer-open').click();
  await waitFor(() => links.length > before);
  // Opening the one chat closes the composer by itself.
  await composer.waitFor({ state: 'detached' });
  return links[links.length - 1];
}

export async function waitFor(cond, ms = 5000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** The gym's database file under its home. */
export function findDb(dir) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) {
      if (e.name === 'backups') continue;
      const found = findDb(p);
      if (found) return found;
    } else if (/\.(db|sqlite3?)$/.test(e.name)) return p;
  }
  return null;
}

export const textOf = (link) => new URL(link).searchParams.get('text');

/** With MEMBERS_SHOTS set: the open view at the three widths, dark and light. */
export async function shotsAt(page, name, target, scrollTo) {
  if (!SHOTS) return;
  const initial = page.viewportSize();
  const quiet = await page.addStyleTag({ content: '[data-sonner-toaster]{display:none!important}' });
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => document.documentElement.classList.toggle('light', th === 'light'), theme);
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      if (scrollTo) await scrollTo().evaluate((el) => el.scrollIntoView({ block: 'start' }));
      await page.waitForTimeout(250);
      const overflow = await target().evaluate((el) => {
        const wide = [...el.querySelectorAll('*')].filter((x) => x.getBoundingClientRect().right > window.innerWidth + 1 || x.getBoundingClientRect().left < -1);
        return wide.slice(0, 3).map((x) => x.outerHTML.slice(0, 120));
      });
      if (overflow.length) console.log(`overflow in ${name} at ${width} ${theme}:`, overflow);
      await page.screenshot({ path: join(SHOTS, `${name}_${width}_${theme}.png`) });
    }
  }
  await page.evaluate(() => document.documentElement.classList.remove('light'));
  await quiet.evaluate((el) => el.remove());
  await page.setViewportSize(initial);
}
