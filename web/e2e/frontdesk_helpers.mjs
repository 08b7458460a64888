// Shared steps of the front desk browser tests: members seeded through the
// core's commands, pages opened with a session, screenshots on request.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { invoke } from './harness.mjs';

export const ADMIN = { fullName: 'Desk Admin', email: 'desk@gym.test', password: 'desk-pass-1' };

export async function prepare(gym, lang = 'en') {
  await invoke(gym, 'set_language', { lang });
  return invoke(gym, 'create_first_admin', { req: ADMIN });
}

/** Local "YYYY-MM-DD" of today plus `days`. */
export function day(days) {
  const d = new Date();
  d.setDate(d.getDate() + days);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

// A 2×2 red PNG: enough to see that the photo reaches the page.
export const PHOTO = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8AARAwMDAwMAB3sA/3Y7Ki5AAAAAElFTkSuQmCC';

let seq = 0;
/** Registers a member; `end` is days from today. */
export async function addMember(gym, token, { name, phone, end = 30, qrCode = null, photo = null, id = null }) {
  seq += 1;
  const member = {
    id: id ?? `fd${Date.now()}${seq}`,
    fullName: name,
    gender: 'male',
    phoneNumber: phone,
    subscriptionPrice: 300,
    subscriptionStartDate: day(-20),
    subscriptionEndDate: day(end),
    paidAmount: 300,
    qrCode,
    photo,
  };
  await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
  return member;
}

export async function openAs(page, gym, token, path) {
  await page.goto(gym.url + '/login');
  await page.evaluate((tk) => localStorage.setItem('auth_token', tk), token);
  await page.goto(gym.url + path);
}

export async function shot(page, name) {
  const dir = process.env.FRONTDESK_SHOTS;
  if (!dir) return;
  await page.waitForTimeout(300);
  await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
}

/** Converts `file` with LibreOffice headless into `format` (e.g. "xlsx", "csv") next to it;
 *  the path of the result, or null where LibreOffice is not installed. */
export function libreOfficeConvert(file, format, infilter) {
  const soffice = ['/usr/bin/soffice', '/usr/bin/libreoffice'].find((p) => existsSync(p));
  if (!soffice) return null;
  const dir = dirname(file);
  const profile = mkdtempSync(join(tmpdir(), 'gym-lo-'));
  const args = ['--headless', `-env:UserInstallation=file://${profile}`];
  if (infilter) args.push(`--infilter=${infilter}`);
  args.push('--convert-to', format, '--outdir', dir, file);
  try {
    execFileSync(soffice, args, { stdio: 'pipe', timeout: 60000 });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
  const out = join(dir, basename(file).replace(/\.[^.]+$/, '') + '.' + format.split(':')[0]);
  if (!existsSync(out)) throw new Error('LibreOffice wrote no ' + out);
  return out;
}
