// The start page against the real core: every widget for the owner (trends,
// charts, the peak grid growing to 24 hours, list and churn-radar WhatsApp
// buttons opening the composer, a failed refresh keeping the data), a role
// with only the expiring lists, a role with no widget, and the month's forecast.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot } from './admin_helpers.mjs';
import { day, sql, useLocalDist } from './frame_util.mjs';

const HIDDEN = 'm-hidden';

async function addMember(gym, token, id, fullName, end, phone) {
  await invoke(gym, 'add_member', {
    token,
    member: { id, fullName, gender: 'male', phoneNumber: phone, subscriptionPrice: 300, subscriptionStartDate: day(-20), subscriptionEndDate: end },
    paymentMethod: 'cash',
  });
}

/** Local instant of `days` from today at `hour`:00. */
const at = (days, hour) => {
  const d = new Date();
  d.setDate(d.getDate() + days);
  d.setHours(hour, 0, 0, 0);
  return d.getTime();
};

/** A gym with members ending today and soon, one recently expired, one on low sessions,
 *  money today and yesterday, and two visits two days ago at 10:00. */
async function seed(gym, token) {
  await addMember(gym, token, 'm-today', 'Karim Today', day(0), '01011111111');
  await addMember(gym, token, 'm-soon', 'Laila Soon', day(3), '01022222222');
  await addMember(gym, token, HIDDEN, 'Omar Hidden', day(2), '01033333333');
  await addMember(gym, token, 'm-gone', 'Hana Gone', day(-2), '01044444444');
  await addMember(gym, token, 'm-pack', 'Sara Pack', day(20), '01055555555');
  await invoke(gym, 'add_income', { token, kind: 'other', amount: 400, method: 'cash', note: 'yesterday', customerName: null });
  sql(gym, `UPDATE payments SET created_at = ${at(-1, 12)} WHERE note = 'yesterday'`);
  for (const id of ['m-soon', 'm-pack']) await invoke(gym, 'log_checkin', { token, memberId: id, method: 'manual' });
  sql(gym, `UPDATE attendance_logs SET timestamp = ${at(-2, 10)}`);
  // After the visits, which would have used a session.
  sql(gym, "UPDATE members SET sessions_total = 10, sessions_used = 9 WHERE id = 'm-pack'");
  sql(gym, `UPDATE members SET birth_date = '1990-${day(0).slice(5)}' WHERE id = 'm-pack'`);
}

/** The shared member list leaves one member out, as if another screen had not loaded it. */
async function hideMember(page) {
  await page.route('**/invoke/get_members', async (route) => {
    const res = await route.fetch();
    const list = JSON.parse(await res.text()).filter((m) => m.id !== HIDDEN);
    await route.fulfill({ response: res, body: JSON.stringify(list) });
  });
}

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);

  test(`${lang}: every widget, the composer from the lists and the radar, a failed refresh`, { timeout: 120000 }, async () => {
    await withApp(async ({ gym, page }) => {
      await useLocalDist(page);
      const admin = await prepareGym(gym, lang);
      await seed(gym, admin.token);
      const d = await invoke(gym, 'get_dashboard', { token: admin.token, tzOffset: -new Date().getTimezoneOffset() });
      assert.equal(d.widgets.length, 23);
      const templates = await invoke(gym, 'get_templates', { token: admin.token });
      await hideMember(page);
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/');
      const tiles = page.getByTestId('dashboard-tiles');
      await tiles.waitFor();

      // Trends: revenue against yesterday's 400; no visits yesterday, so no trend there.
      const tile = (label) => tiles.locator(':scope > *').filter({ hasText: label }).first();
      const pct = Math.round(Math.abs((d.revenueToday - d.revenueYesterday) / d.revenueYesterday) * 100);
      assert.match(await tile(L("Today's revenue", 'إيراد اليوم')).innerText(), new RegExp(`${pct}%`));
      assert.doesNotMatch(await tile(L("Today's attendance", 'حضور اليوم')).innerText(), /%/);
      assert.equal(await tiles.locator(':scope > *').count(), 8);
      // Two to a row on a phone, no tile's words end in an ellipsis.
      await page.setViewportSize({ width: 360, height: 900 });
      const cut = await tiles.evaluate((t) =>
        [...t.querySelectorAll(':scope > * *')].filter((e) => !e.children.length && e.textContent.trim() && e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent),
      );
      assert.deepEqual(cut, []);
      await page.setViewportSize({ width: 1366, height: 900 });

      // Charts and the peak grid: visits at 10:00 only → 18 hours.
      await page.getByTestId('chart-revenue').locator('.recharts-area').nth(1).waitFor();
      await page.getByTestId('chart-checkins').locator('.recharts-bar-rectangle').first().waitFor();
      await page.getByTestId('chart-packages').locator('.recharts-pie-sector').first().waitFor();
      const grid = page.getByTestId('heat-grid');
      assert.equal(await grid.getAttribute('data-columns'), '18');
      assert.equal(await grid.getByTestId('heat-hour').count(), 18);
      await page.getByTestId('goal').or(page.getByRole('link', { name: L('Set a monthly target in Settings', 'حدد هدف شهري من الإعدادات') })).first().waitFor();
      await page.getByTestId('crowd-meter').waitFor();
      // The birthday chip is the Part's text alone: the count comes first.
      const birthdays = page.getByText(new RegExp(L('birthdays? on', 'عيد ميلاد يوم')));
      assert.match(await birthdays.innerText(), /^1 /);
      await shot(page, `${lang}_dashboard`);

      // Today's work: one member ends today.
      assert.equal(await page.getByTestId('today-count').innerText(), '1');
      await page.getByTestId('today-section').getByText('Karim Today').waitFor();

      // The expiring list holds three members; the one not loaded is left out of the button.
      const expiring = page.getByTestId('list-expiring');
      await expiring.getByText('Omar Hidden').waitFor();
      await expiring.getByRole('button', { name: L('WhatsApp (2)', 'واتساب (2)') }).click();
      const composer = page.getByTestId('composer');
      await composer.getByRole('heading', { name: L('Bulk WhatsApp message — 2 members', 'رسالة واتساب جماعية — 2 عضو') }).waitFor();
      await composer.locator('[data-category=renewal][aria-pressed=true]').waitFor();
      await page.keyboard.press('Escape');
      await composer.waitFor({ state: 'detached' });

      // Low sessions: the renewal template titled for sessions.
      const low = page.getByTestId('list-low-sessions');
      await low.getByText(L('1 left', 'باقي 1')).waitFor();
      await low.getByRole('button', { name: L('WhatsApp (1)', 'واتساب (1)') }).click();
      await composer.getByRole('heading', { name: L('WhatsApp message to Sara Pack', 'رسالة واتساب إلى Sara Pack') }).waitFor();
      const body = templates.find((x) => x.title === L('Your sessions are almost used up', 'حصصك قربت تخلص')).body;
      await page.waitForFunction((b) => document.querySelector('[data-testid=composer-text]')?.value === b, body);
      await page.keyboard.press('Escape');
      await composer.waitFor({ state: 'detached' });
      await page.getByTestId('list-recently-expired').getByText('Hana Gone').waitFor();

      // The churn radar hands its ids over; the composer gets the loaded ones.
      const radar = await invoke(gym, 'get_churn_radar', { token: admin.token, tzOffset: -new Date().getTimezoneOffset(), limit: 300 });
      const high = radar.filter((r) => r.level === 'high').map((r) => r.memberId).sort();
      // Both never came and end within days; the one not loaded is left out.
      assert.deepEqual(high, [HIDDEN, 'm-today']);
      await page.getByRole('button', { name: L('Win them back', 'رجّعهم'), exact: true }).click();
      await composer.getByRole('heading', { name: L('WhatsApp message to Karim Today', 'رسالة واتساب إلى Karim Today') }).waitFor();
      await composer.locator('[data-category=absence][aria-pressed=true]').waitFor();
      const miss = templates.find((x) => x.title === L('We miss you — come back with an offer', 'وحشتنا — رجّعناك بعرض')).body;
      await page.waitForFunction((b) => document.querySelector('[data-testid=composer-text]')?.value === b, miss);
      await page.keyboard.press('Escape');
      await composer.waitFor({ state: 'detached' });

      // A visit at 02:00 opens the whole day.
      await invoke(gym, 'log_checkin', { token: admin.token, memberId: 'm-today', method: 'manual' });
      sql(gym, `UPDATE attendance_logs SET timestamp = ${at(-2, 2)} WHERE member_id = 'm-today'`);
      await page.getByTestId('dashboard-refresh').click();
      await page.waitForFunction(() => document.querySelector('[data-testid=heat-grid]')?.dataset.columns === '24');
      assert.equal(await grid.getByTestId('heat-hour').count(), 24);

      // A failed refresh keeps the figures under the warning, and the button offers a retry.
      await page.route('**/invoke/get_dashboard', (route) => route.fulfill({ status: 500, contentType: 'application/json', body: JSON.stringify('disk I/O error') }));
      await page.getByTestId('dashboard-refresh').click();
      const warn = page.getByTestId('refresh-failed');
      await warn.waitFor();
      assert.match(await warn.innerText(), new RegExp(L("Couldn't refresh the dashboard\\.", 'تعذر تحديث لوحة التحكم\\.')));
      assert.match(await warn.innerText(), new RegExp(L('Showing data from', 'البيانات المعروضة من')));
      assert.equal(await tiles.locator(':scope > *').count(), 8);
      await page.getByTestId('dashboard-refresh').getByText(L('Retry', 'إعادة المحاولة')).waitFor();
      await shot(page, `${lang}_dashboard_failed`);
    });
  });

  test(`${lang}: only the expiring lists, or no widget at all`, async () => {
    await withApp(async ({ gym, page }) => {
      await useLocalDist(page);
      const admin = await prepareGym(gym, lang);
      await seed(gym, admin.token);
      const add = async (email, keys) => {
        const role = await invoke(gym, 'add_role', { token: admin.token, name: email, description: null, copyFrom: null });
        await invoke(gym, 'update_role_permissions', { token: admin.token, roleId: role, keys });
        await invoke(gym, 'add_user', {
          token: admin.token,
          user: { email, fullName: 'Rana Desk', phone: null, password: 'secret-12', roleIds: [role], isSuperAdmin: false, active: true, genderScope: 'all' },
        });
        return login(gym, email, 'secret-12');
      };
      const lists = await add('lists@gym.test', ['dashboard:view', 'widget:list_expiring', 'members:view', 'messages:create']);
      const none = await add('none@gym.test', ['dashboard:view', 'checkin:view', 'checkin:create']);

      await openAs(page, gym, lists.token, '/');
      await page.getByTestId('list-expiring').waitFor();
      await page.getByTestId('list-recently-expired').waitFor();
      await page.getByTestId('list-low-sessions').waitFor();
      assert.equal(await page.getByTestId('today-count').innerText(), '1');
      await page.getByRole('link', { name: L('View list', 'عرض القائمة'), exact: true }).waitFor();
      assert.equal(await page.getByTestId('dashboard-tiles').count(), 0);
      assert.equal(await page.getByTestId('heat-grid').count(), 0);
      assert.equal(await page.getByRole('link', { name: L('Check in a member', 'تسجيل حضور عضو') }).count(), 0);
      await shot(page, `${lang}_dashboard_lists_only`);

      await openAs(page, gym, none.token, '/');
      await page.getByText(L('No stats are enabled for your role', 'مفيش إحصائيات مفعّلة لدورك')).waitFor();
      await page.getByRole('link', { name: L('Check in a member', 'تسجيل حضور عضو') }).waitFor();
      assert.equal(await page.getByTestId('today-count').count(), 0);
      assert.equal(await page.getByTestId('dashboard-tiles').count(), 0);
      assert.match(await page.locator('main h1').innerText(), /Rana/);
    });
  });
}

test('the month forecast on the 10th of a 30-day month at 5,000 is 15,000', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'save_settings', { token: admin.token, values: { monthly_target: '20000' } });
    await invoke(gym, 'add_income', { token: admin.token, kind: 'other', amount: 5000, method: 'cash', note: null, customerName: null });
    // The page's calendar reads 10 November; the core's month holds the 5,000.
    await page.clock.setFixedTime(new Date(2026, 10, 10, 12, 0, 0));
    await openAs(page, gym, admin.token, '/');
    const forecast = page.getByTestId('goal-forecast');
    await forecast.waitFor();
    assert.equal(await forecast.innerText(), '15,000 EGP');
    assert.match(await forecast.getAttribute('class'), /amber/);
    assert.match(await page.getByTestId('goal').innerText(), /25%/);
    // A gym without visits: the peak panel says so instead of an empty grid.
    assert.equal(await page.getByTestId('heat-grid').count(), 0);
    await page.getByText('No visits recorded in this period.').waitFor();
  });
});
