// Benchmark (not a test): the money screens with a large gym's replies in headless
// Chromium against the real program.
//   GYM_BIN=build/gym node e2e/finance_bench.mjs
// - "/": from the moment `get_dashboard` answers until every widget is on screen
//   (tiles, charts drawn, peak grid, lists, leaderboard, shop lists), 50,000 members loaded.
// - Cash box period count: a month of 20,000 movements, from the reply until the cards
//   and the movements table are on screen; then a year (240,000) and frames while scrolling it.
// - Point of sale with 500 products and 50,000 members: a search keystroke, an added
//   line and a member-picker keystroke, each from the input to the next frame.
import { withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, signIn, useLocalDist } from './frame_util.mjs';
import { eraseKeys, stats, timeInputToFrame, typeKeys } from './bench_util.mjs';

const MEMBERS = Number(process.env.BENCH_MEMBERS ?? 50_000);
const DAY = 86_400_000;
const iso = (d) => `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;

function members(n) {
  const first = ['Ahmed', 'Mohamed', 'Sara', 'Mona', 'Omar', 'Laila', 'Youssef', 'Hana', 'Karim', 'Nour'];
  const today = new Date();
  return Array.from({ length: n }, (_, i) => {
    const end = new Date(today);
    end.setDate(end.getDate() + ((i * 7) % 90) - 30);
    return {
      id: `m${i}`, fullName: `${first[i % 10]} Member ${i}`, gender: i % 2 ? 'female' : 'male', phoneNumber: `010${String(10000000 + i)}`,
      subscriptionPrice: 500, subscriptionStartDate: iso(today), subscriptionEndDate: iso(end), packageId: null, offerId: null,
      qrCode: null, qrCardFee: 0, vipStatus: 0, totalLoyaltyPoints: 0, paidAmount: 0, remainingAmount: i % 11 ? 0 : 200, paymentStatus: 'paid',
      photo: null, birthDate: null, goal: null, notes: null, discountAmount: 0, createdAt: 0, sessionsTotal: i % 50 ? 0 : 12, sessionsUsed: 11,
      blocked: 0, blockReason: null, frozenUntil: null, lastVisit: Date.now() - (i % 30) * DAY, visits30d: i % 15, totalVisits: i % 200,
    };
  });
}

const WIDGETS = ['kpi_members', 'kpi_checkins', 'kpi_new_members', 'kpi_expiring', 'kpi_revenue_today', 'kpi_revenue_month', 'kpi_pos_today', 'kpi_debts',
  'chart_revenue', 'chart_checkins', 'heatmap_peak', 'goal_progress', 'list_expiring', 'list_at_risk', 'list_debts', 'list_low_stock', 'list_birthdays',
  'list_recent_checkins', 'top_products', 'packages_split', 'leaderboard', 'churn_radar', 'crowd_meter'];

function dashboard() {
  const now = Date.now();
  const mini = (k, i) => ({ id: `m${k * 40 + i}`, name: `Member ${k * 40 + i}`, phone: `010${String(10000000 + k * 40 + i)}`, photo: null,
    endDate: iso(new Date(now + ((i % 8) - 1) * DAY)), remaining: 100 * i, lastVisit: now - i * 3_600_000, extra: null });
  const list = (k, n = 30) => Array.from({ length: n }, (_, i) => mini(k, i));
  const series = (n, big) => Array.from({ length: n }, (_, i) => ({ label: iso(new Date(now - (n - 1 - i) * DAY)), a: big ? 20_000 + i * 310 : 300 + i, b: big ? 2_000 + i * 40 : 20 + i }));
  return {
    widgets: WIDGETS, totalMembers: 50_000, activeMembers: 31_000, expiredMembers: 19_000, checkinsToday: 1_200, checkinsYesterday: 1_100, checkinsWeek: 8_000,
    insideNow: 140, newMembersToday: 12, newMembersMonth: 300, renewalsMonth: 900, expiring7: 640, expiringToday: 90, revenueToday: 60_000,
    revenueYesterday: 55_000, revenueMonth: 1_500_000, revenueLastMonth: 1_400_000, expensesMonth: 300_000, posToday: 5_000, posMonth: 120_000,
    debtsTotal: 900_000, debtors: 4_500, monthlyTarget: 2_000_000, revenueSeries: series(30, true), checkinsSeries: series(14, false),
    heatmap: Array.from({ length: 7 }, (_, d) => Array.from({ length: 24 }, (_, h) => (h < 6 ? 0 : 20 + ((d * 7 + h * 13) % 90)))),
    expiring: list(0), recentlyExpired: list(1), atRisk: list(2), debts: list(3), birthdays: list(4, 8), recentCheckins: list(5, 12),
    lowStock: Array.from({ length: 20 }, (_, i) => ({ key: `p${i}`, label: `Product ${i}`, amount: i % 4, count: 5 })),
    topProducts: Array.from({ length: 8 }, (_, i) => ({ key: `p${i}`, label: `Product ${i}`, amount: 9_000 - i * 500, count: 300 - i * 20 })),
    packagesSplit: Array.from({ length: 9 }, (_, i) => ({ key: `k${i}`, label: `Package ${i}`, amount: 100_000, count: 4_000 - i * 300 })),
    leaderboard: Array.from({ length: 10 }, (_, i) => ({ memberId: `m${i}`, name: `Member ${i}`, phone: '01000000000', photo: null, visits: 40 - i, days: 26 - i, lastVisit: now })),
    frozenNow: 120, lowSessions: list(6),
  };
}

function cashReport(from, to, n) {
  const kinds = ['subscription', 'renewal', 'pos', 'other', 'day_pass'];
  const methods = ['cash', 'card', 'wallet', 'instapay'];
  const span = Math.max(1, to - from);
  const payments = Array.from({ length: Math.round(n * 0.95) }, (_, i) => ({
    id: String(i + 1), memberId: `m${i % 5000}`, memberName: `Member ${i % 5000}`, kind: kinds[i % 5], amount: 50 + (i % 40) * 25,
    method: methods[i % 4], note: i % 7 ? null : 'Paid at the desk', refId: null, userId: 'u1', userName: 'Rana Desk', createdAt: from + Math.floor((i / n) * span),
  }));
  const expenses = Array.from({ length: n - payments.length }, (_, i) => ({
    id: `e${i}`, category: ['Rent', 'Water', 'Salaries'][i % 3], amount: 100 + i, method: 'cash', note: null, userId: 'u1', userName: 'Rana Desk', createdAt: from + Math.floor((i / (n - payments.length)) * span),
  }));
  const days = [];
  for (let t = from; t < to; t += DAY) {
    const d = new Date(t);
    days.push({ date: iso(d), checkins: 900, uniqueVisitors: 700, newMembers: 10, renewals: 30, subscriptionIncome: 40_000, posIncome: 4_000, otherIncome: 1_000, refunds: -200, expenses: 3_000, income: 44_800, net: 41_800 });
  }
  const sum = (k) => days.reduce((s, d) => s + d[k], 0);
  const totals = { checkins: sum('checkins'), uniqueVisitors: 30_000, newMembers: sum('newMembers'), renewals: sum('renewals'), subscriptionIncome: sum('subscriptionIncome'),
    posIncome: sum('posIncome'), otherIncome: sum('otherIncome'), refunds: sum('refunds'), expenses: sum('expenses'), income: sum('income'), net: sum('net'),
    cashIncome: sum('income') / 2, cashExpenses: sum('expenses'), expectedCash: sum('income') / 2 - sum('expenses'), transactions: payments.length };
  const bucket = (keys) => keys.map((k, i) => ({ key: k, label: k, amount: 10_000 * (i + 1), count: 100 * (i + 1) }));
  return { from, to, userId: null, days, totals, byMethod: bucket(methods), byKind: bucket(kinds), byUser: bucket(['u1', 'u2']), expensesByCategory: bucket(['Rent', 'Water', 'Salaries']), payments, expenses };
}

function products(n) {
  return Array.from({ length: n }, (_, i) => ({
    id: `PRD-${i}`, name: `${['Water', 'Protein bar', 'Shaker', 'Towel', 'Creatine'][i % 5]} ${i}`, category: ['Drinks', 'Snacks', 'Gear', 'Supplements'][i % 4],
    price: 10 + (i % 50) * 5, costPrice: 5, stockQuantity: 100 + i, minStockAlert: 5, taxApplicable: 0, loyaltyPoints: 0, barcode: `622000${String(i).padStart(6, '0')}`,
    active: 1, createdAt: 0, sold30d: i % 30,
  }));
}

// In the page: the instant a command's reply arrives, and the first frame after a condition holds.
const INIT = () => {
  window.__replied = {};
  const orig = window.fetch.bind(window);
  window.fetch = async (...args) => {
    const res = await orig(...args);
    const url = String(args[0]);
    const m = /\/invoke\/([a-z_]+)/.exec(url);
    if (m) window.__replied[m[1]] = performance.now();
    return res;
  };
  window.__paintedAfter = (name, cond) =>
    new Promise((resolve) => {
      const tick = () => {
        const t0 = window.__replied[name];
        if (t0 !== undefined && cond()) requestAnimationFrame(() => resolve(performance.now() - t0));
        else requestAnimationFrame(tick);
      };
      tick();
    });
};

const DASHBOARD_PAINTED = () => {
  const q = (s) => document.querySelector(s);
  return (
    document.querySelectorAll('[data-testid=dashboard-tiles] > *').length === 8 &&
    document.querySelectorAll('[data-testid=chart-revenue] .recharts-area').length === 2 &&
    !!q('[data-testid=chart-checkins] .recharts-bar-rectangle') &&
    !!q('[data-testid=chart-packages] .recharts-pie-sector') &&
    !!q('[data-testid=heat-grid]') && !!q('[data-testid=goal]') &&
    ['list-expiring', 'list-recently-expired', 'list-low-sessions', 'list-at-risk', 'list-debts', 'list-birthdays', 'list-recent-checkins', 'leaderboard', 'top-products', 'low-stock']
      .every((id) => q(`[data-testid=${id}]`))
  );
};

const DASHBOARD_TILES = () =>
  document.querySelectorAll('[data-testid=dashboard-tiles] > *').length === 8 && !!document.querySelector('[data-testid=list-expiring]');

await withApp(async ({ gym, page }) => {
  await useLocalDist(page);
  await chooseLanguage(gym, 'en');
  await createAdmin(gym);
  const membersBody = JSON.stringify(members(MEMBERS));
  const dashBody = JSON.stringify(dashboard());
  await page.route('**/invoke/get_members', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: membersBody }));
  await page.route('**/invoke/get_dashboard', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: dashBody }));
  await page.addInitScript(INIT);
  await page.setViewportSize({ width: 1366, height: 900 });
  await signIn(page, gym.url, ADMIN);

  // ---- the dashboard
  const dash = [];
  const first = [];
  for (let i = 0; i < 7; i++) {
    await page.goto(gym.url + '/');
    const [tiles, all] = await page.evaluate(
      `Promise.all([window.__paintedAfter('get_dashboard', ${DASHBOARD_TILES.toString()}), window.__paintedAfter('get_dashboard', ${DASHBOARD_PAINTED.toString()})])`,
    );
    first.push(tiles);
    dash.push(all);
  }
  console.log(`dashboard, page load with the ${MEMBERS} members arriving alongside, reply to every widget on screen (target <= 300 ms): ${stats(dash.slice(1))} (first, cold: ${dash[0].toFixed(1)} ms)`);
  console.log(`dashboard, page load, reply to the tiles and lists on screen: ${stats(first.slice(1))} (first, cold: ${first[0].toFixed(1)} ms)`);
  // Opening "/" from another page, once the shared data has loaded.
  const warm = [];
  for (let i = 0; i < 6; i++) {
    await page.goto(gym.url + '/cashbox');
    await page.locator('main h1').first().waitFor();
    await page.waitForFunction(() => window.__replied.get_members !== undefined);
    await page.waitForTimeout(1500);
    await page.evaluate(() => {
      window.history.pushState({}, '', '/');
      window.dispatchEvent(new PopStateEvent('popstate'));
    });
    warm.push(await page.evaluate(`window.__paintedAfter('get_dashboard', ${DASHBOARD_PAINTED.toString()})`));
  }
  console.log(`dashboard, opened from another page with the ${MEMBERS} members loaded, reply to every widget on screen (target <= 300 ms): ${stats(warm)}`);

  // ---- the cash box period count
  let big = null;
  await page.route('**/invoke/get_cash_report', async (route) => {
    const a = JSON.parse(route.request().postData() || '{}');
    if (big && a.userId === null) return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(cashReport(a.from, a.to, big)) });
    return route.fallback();
  });
  const periodRun = async (preset, n) => {
    await page.goto(gym.url + '/cashbox');
    await page.getByRole('button', { name: 'Period count' }).click();
    await page.getByTestId('period-cards').waitFor();
    big = n;
    await page.evaluate(() => delete window.__replied.get_cash_report);
    await page.getByTestId('period-picker').click();
    await page.getByRole('button', { name: preset }).click();
    // The windowed table only appears for the large reply: it marks the new data on screen.
    const ms = await page.evaluate(() =>
      window.__paintedAfter('get_cash_report', () => !!document.querySelector('[data-testid=movements-scroll] tbody tr') && !!document.querySelector('[data-testid=daily]')),
    );
    big = null;
    return ms;
  };
  const month = [];
  for (let i = 0; i < 3; i++) month.push(await periodRun('Last 30 days', 20_000));
  console.log(`cash box period, 20,000 movements, reply to usable (target <= 1000 ms): ${stats(month)}`);
  const year = await periodRun('This year', 240_000);
  console.log(`cash box period, a year of 240,000 movements, reply to usable: ${year.toFixed(1)} ms`);
  const drawn = await page.locator('[data-testid=movements] tbody tr').count();
  const scroll = await page.evaluate(async () => {
    const box = document.querySelector('[data-testid=movements-scroll]');
    box.scrollIntoView();
    const times = [];
    for (let i = 0; i < 40; i++) {
      const t0 = performance.now();
      box.scrollTop += i % 10 === 9 ? 400_000 : 1_800;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      times.push(performance.now() - t0);
    }
    return times;
  });
  console.log(`cash box year, scroll step to next frame (${drawn} table rows drawn of 240,000): ${stats(scroll)}`);

  // ---- point of sale
  const productsBody = JSON.stringify(products(500));
  await page.route('**/invoke/get_products', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: productsBody }));
  await page.goto(gym.url + '/pos');
  await page.getByTestId('products').waitFor();
  await timeInputToFrame(page);
  const search = page.locator('input[name=posSearch]');
  await typeKeys(search, 'water 1', 60);
  await eraseKeys(search, 7, 60);
  console.log(`pos search keystroke to next frame, 500 products (target <= 50 ms): ${stats(await page.evaluate(() => window.__times.splice(0)))}`);
  const tiles = page.getByTestId('products').locator('button:not([disabled])');
  for (let i = 0; i < 12; i++) {
    await tiles.nth(i * 7).click();
    await page.waitForTimeout(60);
  }
  console.log(`pos added line to next frame, 500 products (target <= 50 ms): ${stats(await page.evaluate(() => window.__times.splice(0)))}`);
  await page.locator('button[name=member]').click();
  const picker = page.getByTestId('member-picker-list').getByRole('combobox');
  await picker.waitFor();
  await page.waitForTimeout(100);
  await page.evaluate(() => window.__times.splice(0));
  await typeKeys(picker, 'Member 4', 60);
  await eraseKeys(picker, 8, 60);
  console.log(`pos member picker keystroke to next frame, ${MEMBERS} members (target <= 50 ms): ${stats(await page.evaluate(() => window.__times.splice(0)))}`);
  // The last member's phone digits: every keystroke walks the whole list.
  const last = String(10000000 + MEMBERS - 1).slice(-5);
  await typeKeys(picker, last, 60);
  await page.getByTestId('member-picker-list').getByText(`Member ${MEMBERS - 1}`).waitFor();
  await eraseKeys(picker, last.length, 60);
  console.log(`pos member picker keystroke to next frame, a query matched only near the end of ${MEMBERS} members (target <= 50 ms): ${stats(await page.evaluate(() => window.__times.splice(0)))}`);
});
