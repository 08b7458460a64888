// Benchmark (not a test): Today's message groups and the composer on 50,000 members
// in headless Chromium against the real program.
//   GYM_BIN=build/gym node e2e/messaging_bench.mjs
// 1. The group computation run in the page on a 50,000-member list (the module
//    bundled as it is).
// 2. The running interface: get_members answers 50,000 members; the "all" campaign
//    opens the composer on all of them, timed from the click to the preview shown,
//    then the manual queue's virtualised list scrolled to its end.
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { build } from 'vite';
import { withApp } from './harness.mjs';
import { record } from '../../bench/web/report.mjs';
import { ADMIN, chooseLanguage, createAdmin, signIn } from './frame_util.mjs';

const N = 50_000;
const root = join(dirname(fileURLToPath(import.meta.url)), '..');

async function bundle(entry, name) {
  const out = await build({
    root,
    configFile: false,
    define: { 'process.env.NODE_ENV': '"production"' },
    logLevel: 'silent',
    build: { write: false, minify: false, lib: { entry: join(root, entry), formats: ['es'], fileName: name } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}

function members(n) {
  const today = new Date();
  const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  return Array.from({ length: n }, (_, i) => {
    const end = new Date(today);
    end.setDate(end.getDate() + ((i * 7) % 90) - 30);
    return {
      id: String(1700000000000 + i), fullName: `Member ${i}`, gender: 'male', phoneNumber: `010${String(10000000 + i)}`,
      subscriptionPrice: 500, subscriptionStartDate: iso(today), subscriptionEndDate: iso(end), packageId: null, offerId: null,
      qrCode: null, qrCardFee: 0, vipStatus: 0, totalLoyaltyPoints: 0, paidAmount: 0, remainingAmount: i % 11 ? 0 : 100,
      paymentStatus: 'paid', photo: null, birthDate: i % 365 === 0 ? `1990-${iso(today).slice(5)}` : '1990-01-01', goal: null,
      notes: null, discountAmount: 0, createdAt: Date.now() - (i % 60) * 86_400_000, sessionsTotal: i % 5 ? 0 : 12,
      sessionsUsed: i % 13, blocked: i % 97 ? 0 : 1, blockReason: null, frozenUntil: i % 50 ? null : iso(end),
      lastVisit: i % 4 ? Date.now() - (i % 30) * 86_400_000 : null, visits30d: 0, totalVisits: 0,
    };
  });
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (${s.length} runs)`;
};

await withApp(async ({ gym, page }) => {
  await chooseLanguage(gym, 'en');
  await createAdmin(gym);
  const list = members(N);
  const body = JSON.stringify(list);

  await page.goto(gym.url + '/login');
  page.on('pageerror', (e) => console.error('page error:', e.message));
  const code = await bundle('src/messaging/today.ts', 'today');
  await page.addScriptTag({ type: 'module', content: `${code}\nwindow.__today = { todayGroups };` });
  await page.waitForFunction(() => window.__today);
  const runs = await page.evaluate((json) => {
    const ms = JSON.parse(json);
    const freezes = ms.filter((m) => m.frozenUntil).map((m) => ({ memberId: m.id, endDate: m.frozenUntil }));
    const times = [];
    let sizes = '';
    for (let i = 0; i < 15; i++) {
      const t0 = performance.now();
      const g = window.__today.todayGroups(ms, { atRiskDays: 10, lowSessions: 2, freezes });
      times.push(performance.now() - t0);
      sizes = g.map((x) => `${x.key} ${x.members.length}`).join(', ');
    }
    return { times, sizes };
  }, body);
  record('messaging.today_groups', runs.times);
  console.log(`today's groups, ${N} members: ${stats(runs.times)} [${runs.sizes}]`);

  await page.route('**/invoke/get_members', (route) => route.fulfill({ status: 200, contentType: 'application/json', body }));
  await signIn(page, gym.url, ADMIN);
  await page.goto(gym.url + '/messages');
  await page.getByRole('button', { name: 'Quick campaigns' }).click();
  const opens = [];
  for (let i = 0; i < 3; i++) {
    await page.locator('[data-campaign=all] [data-testid=campaign-count]').filter({ hasText: /\d{4,}/ }).waitFor({ timeout: 60000 });
    const t0 = Date.now();
    await page.locator('[data-campaign=all] button').click();
    await page.waitForFunction(() => document.querySelector('[data-testid=preview-text]')?.textContent.length > 0 && document.querySelector('[data-testid=composer-start]'));
    opens.push(Date.now() - t0);
    if (i < 2) {
      await page.keyboard.press('Escape');
      await page.getByTestId('composer').waitFor({ state: 'detached' });
    }
  }
  record('messaging.composer_all', opens);
  console.log(`composer opened on the "all" campaign (${await page.locator('[data-campaign=all] [data-testid=campaign-count]').textContent()} members), click to preview: ${stats(opens)}`);

  await page.getByTestId('composer-start').click();
  const t0 = Date.now();
  await page.getByTestId('queue-list').evaluate((el) => (el.scrollTop = el.scrollHeight));
  await page.locator('[data-testid=queue-list] [data-member]').last().waitFor();
  const rows = await page.locator('[data-testid=queue-list] [data-member]').count();
  console.log(`manual queue list scrolled to the end: ${Date.now() - t0} ms, ${rows} rows in the page`);
});
