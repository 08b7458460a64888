// Shared steps of the gym-operations browser tests: members made through the
// core, dates on the local calendar, screenshots in both languages.
import { execFileSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { invoke } from './harness.mjs';

export const ymd = (d) =>
  `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
export const dayFromToday = (n) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return ymd(d);
};

export async function addMember(gym, token, fullName, phoneNumber) {
  const member = {
    id: randomUUID(),
    fullName,
    gender: 'male',
    phoneNumber,
    subscriptionPrice: 0,
    subscriptionStartDate: dayFromToday(0),
    subscriptionEndDate: dayFromToday(30),
  };
  await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
  return member;
}

function findDb(dir) {
  for (const e of readdirSync(dir)) {
    const p = join(dir, e);
    if (e === 'gym.db') return p;
    if (statSync(p).isDirectory()) {
      const f = findDb(p);
      if (f) return f;
    }
  }
  return null;
}

/** Runs one bound-free fixture statement on the test gym's own file (the core has no
 *  command that backdates a locker). */
export function sql(gym, statement) {
  const db = findDb(gym.home);
  if (!db) throw new Error('no gym.db under ' + gym.home);
  return execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, statement], { encoding: 'utf8' });
}

export async function shot(page, name) {
  const dir = process.env.OPS_SHOTS;
  if (!dir) return;
  await page.waitForTimeout(400); // let a dialog finish opening
  await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
}
