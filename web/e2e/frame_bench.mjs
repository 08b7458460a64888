// Benchmark (not a test): the palette and the alerts with 50,000 members in
// headless Chromium against the real program.
//   GYM_BIN=build/gym node e2e/frame_bench.mjs
// 1. The alert computation and the palette's member match, run in the page on
//    a 50,000-member list (the modules transpiled as they are).
// 2. The running interface: get_members answers 50,000 members; each palette
//    keystroke is timed from the key press to the next frame, and the render
//    tasks after a member reload are read from the long-task timeline.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import ts from 'typescript';
import { withApp } from './harness.mjs';
import { record } from '../../bench/web/report.mjs';
import { ADMIN, chooseLanguage, createAdmin, signIn, useLocalDist } from './frame_util.mjs';

const N = 50_000;
const src = join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'lib');
const transpile = (file) =>
  ts.transpileModule(readFileSync(join(src, file), 'utf8'), { compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 } }).outputText;

function members(n) {
  const first = ['Ahmed', 'Mohamed', 'Sara', 'Mona', 'Omar', 'Laila', 'Youssef', 'Hana', 'Karim', 'Nour'];
  const last = ['Ali', 'Hassan', 'Adel', 'Samir', 'Fathy', 'Saleh', 'Gamal', 'Nabil'];
  const today = new Date();
  const iso = (d) => d.toISOString().slice(0, 10);
  return Array.from({ length: n }, (_, i) => {
    const end = new Date(today);
    end.setDate(end.getDate() + ((i * 7) % 90) - 30);
    return {
      id: String(1700000000000 + i), fullName: `${first[i % 10]} ${last[(i >> 3) % 8]} ${i}`, gender: i % 2 ? 'female' : 'male',
      phoneNumber: `010${String(10000000 + i)}`, subscriptionPrice: 500, subscriptionStartDate: iso(today), subscriptionEndDate: iso(end),
      packageId: null, offerId: null, qrCode: i % 3 ? `MEM-${String(i).padStart(6, '0')}` : null, qrCardFee: 0, vipStatus: 0,
      totalLoyaltyPoints: 0, paidAmount: 0, remainingAmount: i % 11 ? 0 : 100 + (i % 500), paymentStatus: 'paid', photo: null,
      birthDate: i % 365 === 0 ? `1990-${iso(today).slice(5)}` : '1990-01-01', goal: null, notes: null, discountAmount: 0, createdAt: 0,
      sessionsTotal: 0, sessionsUsed: 0, blocked: 0, blockReason: null, frozenUntil: null,
      lastVisit: i % 4 ? Date.now() - (i % 30) * 86_400_000 : null, visits30d: 0, totalVisits: 0,
    };
  });
}

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (${s.length} runs)`;
};

await withApp(async ({ gym, page }) => {
  await useLocalDist(page);
  await chooseLanguage(gym, 'en');
  await createAdmin(gym);
  const list = members(N);
  const body = JSON.stringify(list);

  // 1. The pure computations in the page.
  await page.goto(gym.url + '/login');
  await page.addScriptTag({ type: 'module', content: `${transpile('alerts.ts')}\nwindow.__alerts = { computeAlerts };` });
  await page.addScriptTag({ type: 'module', content: `${transpile('palette.ts')}\nwindow.__palette = { matchMembers, fuzzyScore };` });
  await page.waitForFunction(() => window.__alerts && window.__palette);
  const pure = await page.evaluate((json) => {
    const ms = JSON.parse(json);
    const alerts = [];
    for (let i = 0; i < 15; i++) {
      const t0 = performance.now();
      window.__alerts.computeAlerts(ms, { canViewMembers: true, atRiskDays: '10', lowStock: [] });
      alerts.push(performance.now() - t0);
    }
    const keys = [];
    for (const q of ['a', 'ah', 'ahm', 'ahme', 'ahmed', 'ahmed h', 'zzzz', '0101', 'mem-0004', '49999']) {
      const t0 = performance.now();
      window.__palette.matchMembers(ms, q);
      keys.push(performance.now() - t0);
    }
    return { alerts, keys };
  }, body);
  record('frame.alerts', pure.alerts);
  console.log(`alert computation, ${N} members: ${stats(pure.alerts)}`);
  console.log(`palette member match per query, ${N} members: ${stats(pure.keys)}`);

  // 2. The running interface.
  await page.route('**/invoke/get_members', (route) => route.fulfill({ status: 200, contentType: 'application/json', body }));
  await signIn(page, gym.url, ADMIN);
  await page.getByTestId('alerts-badge').waitFor({ timeout: 60000 });
  await page.keyboard.press('Control+k');
  const input = page.getByPlaceholder('Type a member name, phone, code, or page name...');
  await input.waitFor();
  await page.evaluate(() => {
    window.__keys = [];
    window.__work = [];
    window.addEventListener(
      'keydown',
      () => {
        const t0 = performance.now();
        // A message runs after this task: after the input event and React's commit.
        const ch = new MessageChannel();
        ch.port1.onmessage = () => window.__work.push(performance.now() - t0);
        ch.port2.postMessage(0);
        requestAnimationFrame(() => window.__keys.push(performance.now() - t0));
      },
      true,
    );
  });
  for (let round = 0; round < 2; round++) {
    for (const ch of 'ahmed hassan 4') {
      await input.press(ch === ' ' ? 'Space' : ch);
      await page.waitForTimeout(60);
    }
    for (let i = 0; i < 14; i++) {
      await input.press('Backspace');
      await page.waitForTimeout(60);
    }
  }
  console.log(`palette keystroke work (event to commit), ${N} members: ${stats(await page.evaluate(() => window.__work))}`);
  const keyTimes = await page.evaluate(() => window.__keys);
  record('frame.palette_key', keyTimes);
  console.log(`palette keystroke to next frame, ${N} members: ${stats(keyTimes)} [${keyTimes.map((x) => x.toFixed(0)).join(" ")}]`);
  await page.keyboard.press('Escape');

  // A focus re-checks the session and reloads the members: read the long tasks that follow.
  await page.evaluate(() => {
    window.__long = [];
    new PerformanceObserver((l) => l.getEntries().forEach((e) => window.__long.push(e.duration))).observe({ type: 'longtask' });
    window.dispatchEvent(new Event('focus'));
  });
  await page.waitForTimeout(4000);
  const long = await page.evaluate(() => window.__long);
  console.log(`long tasks after a member reload (parse of ${(body.length / 1e6).toFixed(1)} MB, then render with the alerts): ${long.map((d) => d.toFixed(0) + ' ms').join(', ') || 'none over 50 ms'}`);
});
