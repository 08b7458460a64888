// The layout in both languages, the alert badge on a seeded gym, and the
// brand and display preferences applied without a reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, day, expectTitle, seedMembers, shot, signIn, useLocalDist } from './frame_util.mjs';

const birthdayToday = () => `1990-${day(0).slice(5)}`;

function seedAlertFixture(gym) {
  seedMembers(gym, [
    { id: 'm1', name: 'Omar Today', end: day(0) },
    { id: 'm2', name: 'Nour Today', end: day(0), remaining: 150 },
    { id: 'm3', name: 'Youssef Soon', end: day(2) },
    { id: 'm4', name: 'Hana Expired', end: day(-3) },
    { id: 'm5', name: 'Old Expired', end: day(-9) },
    { id: 'm6', name: 'Mariam Birthday', end: day(40), birth: birthdayToday() },
    { id: 'm7', name: 'Tarek Debt', end: day(40), remaining: 300 },
  ]);
}

test('the alert badge counts today, soon, expired and birthdays; the panel lists every group', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    await createAdmin(gym);
    seedAlertFixture(gym);
    await page.setViewportSize({ width: 1440, height: 900 });
    await signIn(page, gym.url, ADMIN);
    const badge = page.getByTestId('alerts-badge');
    await badge.waitFor();
    // 2 ending today + 1 soon + 1 expired + 1 birthday; debts and absences are not counted.
    assert.equal(await badge.textContent(), '5');
    await page.getByRole('button', { name: 'Alerts — 5' }).click();
    const panel = page.getByRole('dialog', { name: 'Smart alerts' });
    await panel.waitFor();
    assert.deepEqual(await panel.locator('[data-alert-group]').evaluateAll((els) => els.map((e) => e.dataset.alertGroup)), [
      'today', 'soon', 'expired', 'debts', 'risk', 'birthday',
    ]);
    await panel.getByText('2 days left').waitFor();
    await panel.getByText('Expired 3 days ago').waitFor();
    assert.match(await panel.locator('[data-alert-group="debts"]').textContent(), /Tarek Debt.*Due 300 EGP.*Nour Today.*Due 150 EGP/);
    await shot(page, 'en-alerts');
    await panel.getByRole('button', { name: 'Hana Expired' }).click();
    // The members page opens her profile and then drops the parameter from the address (at
    // once when its code is already here, so the address with it may never be seen).
    await page.getByTestId('member-profile').getByText('Hana Expired').first().waitFor();
    await page.waitForURL((u) => u.pathname === '/members' && !u.searchParams.has('member'));
  });
});

for (const lang of ['en', 'ar']) {
  test(`the layout in ${lang}: sidebar expanded and collapsed, mirrored in Arabic`, async () => {
    await withApp(async ({ gym, page }) => {
      await useLocalDist(page);
      await chooseLanguage(gym, lang);
      await createAdmin(gym);
      seedAlertFixture(gym);
      await page.setViewportSize({ width: 1440, height: 900 });
      await page.goto(gym.url + '/login');
      await page.locator('form').waitFor();
      await shot(page, `${lang}-signin`);
      await signIn(page, gym.url, ADMIN);
      await page.getByTestId('alerts-badge').waitFor();
      assert.equal(await page.evaluate(() => document.documentElement.dir), lang === 'ar' ? 'rtl' : 'ltr');
      const box = await page.locator('aside.app-sidebar').boundingBox();
      // The sidebar sits at the start edge: the right in Arabic, the left in English.
      if (lang === 'ar') assert.ok(box.x + box.width >= 1440 - 1, JSON.stringify(box));
      else assert.equal(box.x, 0);
      assert.equal(Math.round(box.width), 256);
      await shot(page, `${lang}-expanded`);

      const collapse = lang === 'ar' ? 'تصغير القائمة' : 'Collapse menu';
      await page.getByRole('button', { name: collapse }).click();
      await page.waitForFunction(() => document.querySelector('aside.app-sidebar')?.getBoundingClientRect().width === 72);
      assert.equal(await page.evaluate(() => localStorage.getItem('sidebar_collapsed')), '1');
      await page.reload();
      await page.locator('aside.app-sidebar[data-collapsed="1"]').waitFor();
      await page.getByTestId('alerts-badge').waitFor();
      await shot(page, `${lang}-collapsed`);

      await page.getByTestId('account-button').click();
      await shot(page, `${lang}-account-menu`);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Control+k');
      await shot(page, `${lang}-palette`);
      await page.keyboard.press('Escape');

      await page.setViewportSize({ width: 800, height: 900 });
      await page.getByRole('button', { name: lang === 'ar' ? 'فتح القائمة' : 'Open menu' }).click();
      await shot(page, `${lang}-mobile-sheet`);
    });
  });
}

test('the cached brand colours the page before get_branding answers; theme and display preferences apply without a reload', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    await createAdmin(gym);
    await signIn(page, gym.url, ADMIN);

    let release;
    const held = new Promise((r) => (release = r));
    await page.route('**/invoke/get_branding', async (route) => {
      await held;
      await route.continue();
    });
    await page.evaluate(() => localStorage.setItem('branding_cache', JSON.stringify({ primary: '#3b82f6', appName: 'Blue Gym' })));
    await page.reload();
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--primary') === '217 91% 60%');
    await page.locator('header.app-topbar').waitFor();
    await expectTitle(page, 'Dashboard • Blue Gym');
    assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--primary')), '217 91% 60%');
    release();
    // The core's brand (the defaults) replaces the cache once it answers.
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--primary') === '42 91% 57%');
    await page.unroute('**/invoke/get_branding');

    await page.evaluate(() => (window.__sameDocument = true));
    assert.ok(await page.evaluate(() => document.documentElement.classList.contains('dark')));
    await page.getByRole('button', { name: 'Switch to light mode' }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains('light'));
    await page.getByRole('button', { name: 'Switch to dark mode' }).waitFor();
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('ui_prefs'))), { mode: 'light' });
    await shot(page, 'en-light');

    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: 'Display preferences' }).click();
    const prefs = page.getByRole('dialog', { name: 'Display preferences' });
    await prefs.getByRole('button', { name: 'Extra large' }).click();
    await page.waitForFunction(() => document.documentElement.style.fontSize === '19.2px');
    await prefs.getByRole('switch').click();
    await page.waitForFunction(() => document.documentElement.classList.contains('reduce-motion'));
    await shot(page, 'en-light-prefs');
    await prefs.getByRole('button', { name: 'Same as the global setting (Dark)' }).click();
    await page.waitForFunction(() => document.documentElement.classList.contains('dark'));
    assert.equal(await page.evaluate(() => window.__sameDocument), true);
  });
});
