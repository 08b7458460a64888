// Shared steps of the messaging browser tests: members on dates relative to
// today, the link opener recorded at the page's network layer, and the fake Cloud API.
import { invoke } from './harness.mjs';

const pad = (n) => String(n).padStart(2, '0');
export const dayStr = (n) => {
  const d = new Date();
  d.setDate(d.getDate() + n);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

let seq = 0;
/** Adds a member ending `endIn` days from today; returns its id. */
export async function addMember(gym, token, { name, phone, endIn = 30, extra = {} }) {
  const id = `e2e-${++seq}-${Date.now()}`;
  await invoke(gym, 'add_member', {
    token,
    member: {
      id,
      fullName: name,
      gender: 'male',
      phoneNumber: phone,
      subscriptionPrice: 300,
      paidAmount: 300,
      subscriptionStartDate: dayStr(endIn - 30),
      subscriptionEndDate: dayStr(endIn),
      ...extra,
    },
  });
  return id;
}

export async function setSettings(gym, token, values) {
  await invoke(gym, 'save_settings', { token, values });
}

/** Records every link handed to `open_external`; `fail` makes the command fail. */
export async function recordOpener(page, { fail = false } = {}) {
  const links = [];
  await page.route(/\/invoke\/open_external$/, async (route) => {
    links.push(JSON.parse(route.request().postData() || '{}').url);
    if (fail) await route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('refused') });
    else await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
  });
  return links;
}

/** Points the Cloud sender at the fake before the page loads. */
export async function useFakeCloud(page, cloud, extra = {}) {
  await page.addInitScript((bases) => {
    window.__GYM_WA_TEST__ = bases;
  }, { cloud: cloud.url, web: 'https://web.example', short: 'https://short.example', ...extra });
}

/** Counts the commands the page sends, by name. */
export function countCommands(page) {
  const counts = {};
  page.on('request', (r) => {
    const m = /\/invoke\/([a-z_]+)$/.exec(r.url());
    if (m) counts[m[1]] = (counts[m[1]] ?? 0) + 1;
  });
  return counts;
}

/** With FRAME_DIST set (a built web/dist), the gym's own pages come from there, so the
 *  interface can change without relinking the program; other origins pass untouched. */
export async function localDist(page, gym) {
  const dist = process.env.FRAME_DIST;
  if (!dist) return;
  const { readFileSync, existsSync } = await import('node:fs');
  const { join } = await import('node:path');
  const origin = new URL(gym.url).origin;
  const types = { js: 'text/javascript', css: 'text/css', html: 'text/html', png: 'image/png', woff2: 'font/woff2', svg: 'image/svg+xml', ico: 'image/x-icon', json: 'application/json' };
  await page.route(
    (url) => url.origin === origin && !url.pathname.startsWith('/invoke/'),
    (route) => {
      const path = new URL(route.request().url()).pathname;
      let file = join(dist, path);
      if (path === '/' || !existsSync(file)) file = join(dist, 'index.html');
      route.fulfill({ status: 200, contentType: types[file.split('.').pop()] ?? 'application/octet-stream', body: readFileSync(file) });
    },
  );
}
