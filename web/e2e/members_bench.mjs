// Benchmark (not a test): the members screen with 50,000 members in headless
// Chromium against the real program.
//   GYM_BIN=build/gym node e2e/members_bench.mjs
// Each search keystroke and each tab switch is timed from the input to the
// next frame; the avatars of a page are timed until all have loaded or failed.
import { withApp } from './harness.mjs';
import { record } from '../../bench/web/report.mjs';
import { ADMIN, chooseLanguage, createAdmin, signIn, useLocalDist } from './frame_util.mjs';
import { eraseKeys, stats, timeInputToFrame, typeKeys } from './bench_util.mjs';

const N = 50_000;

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

await withApp(async ({ gym, page }) => {
  await useLocalDist(page);
  await chooseLanguage(gym, 'en');
  await createAdmin(gym);
  const body = JSON.stringify(members(N));
  await page.route('**/invoke/get_members', (route) => route.fulfill({ status: 200, contentType: 'application/json', body }));
  await signIn(page, gym.url, ADMIN);
  await page.goto(gym.url + '/members');
  await page.getByTestId('members-table').waitFor({ timeout: 60000 });
  await timeInputToFrame(page);
  const input = page.locator('input[name=memberSearch]');
  await typeKeys(input, 'ahmed 010', 80);
  await eraseKeys(input, 9, 80);
  const keys = await page.evaluate(() => window.__times.splice(0));
  record('members.search_key', keys);
  console.log(`members search keystroke to next frame, ${N} members: ${stats(keys)}`);
  for (const label of ['Active', 'Ending within 7 days', 'Expired', 'Have balances due', 'Absent', 'All']) {
    await page.getByRole('button', { name: new RegExp(`^${label} \\d+$`) }).click();
    await page.waitForTimeout(200);
  }
  const tabs = await page.evaluate(() => window.__times.splice(0));
  record('members.tab_switch', tabs);
  console.log(`members tab switch to next frame, ${N} members: ${stats(tabs)}`);
});
