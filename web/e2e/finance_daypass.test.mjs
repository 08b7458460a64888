// The day-pass desk against the real core: quick prices from the setting, a
// registration, a debounced search, a second visit, the invitation (URL
// opener stubbed), delete, a female-scoped user, and a guest turned member.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: register, search, second visit, invite and delete`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'save_settings', { token: admin.token, values: { day_pass_price: '40', gym_name: 'Iron' } });
      const opened = [];
      const searches = [];
      await page.route('**/invoke/open_external', async (route) => {
        opened.push(JSON.parse(route.request().postData()).url);
        await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
      });
      page.on('request', (r) => {
        if (r.url().endsWith('/invoke/get_day_passes')) searches.push(JSON.parse(r.postData()).q);
      });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/day-pass');
      await page.getByText(L('No sessions in this period', 'مفيش حصص في الفترة دي')).waitFor();

      await page.getByRole('button', { name: L('Record a new session', 'تسجيل حصة جديدة') }).click();
      const form = page.getByTestId('daypass-form');
      assert.deepEqual(await form.getByTestId('quick-prices').locator('button').allInnerTexts(), ['40', '30', '50', '75', '100']);
      assert.equal(await form.locator('input[name=price]').inputValue(), '40');
      await form.locator('input[name=fullName]').fill('Sara Ali');
      await form.locator('input[name=phone]').fill('01001234567');
      await shot(page, `${lang}_daypass_dialog`);
      await form.getByRole('button', { name: new RegExp(L('Record \\(', 'تسجيل \\(')) }).click();
      await toastWith(page, L('Session recorded', 'تم تسجيل الحصة'));
      const table = page.getByTestId('daypasses');
      await table.getByText('Sara Ali').waitFor();
      await page.getByTestId('daypass-cards').getByText(/^40 /).waitFor();

      // Typing fast: one request, 250 ms after the last key.
      await page.waitForTimeout(400);
      searches.length = 0;
      await page.locator('input[name=daypassSearch]').pressSequentially('Sara', { delay: 40 });
      await page.waitForTimeout(600);
      assert.deepEqual(searches, ['Sara']);

      await table.getByRole('button', { name: L('Another session', 'حصة تانية') }).click();
      const again = page.getByTestId('again-form');
      assert.equal(await again.locator('input[name=price]').inputValue(), '40');
      await again.getByRole('button', { name: L('Record the session', 'سجّل الحصة') }).click();
      await toastWith(page, L('New session recorded', 'تم تسجيل حصة جديدة'));
      await table.locator('tr[data-pass]').nth(1).waitFor();
      assert.match(await table.locator('tr[data-pass]').first().innerText(), /2×/);
      await shot(page, `${lang}_daypass`);

      await table.getByRole('button', { name: L('Invite to subscribe', 'دعوة للاشتراك') }).first().click();
      await page.waitForTimeout(300);
      assert.equal(opened.length, 1);
      assert.match(opened[0], /201001234567/);
      assert.ok(decodeURIComponent(opened[0]).includes(L('Hi Sara 👋', 'أهلاً Sara 👋')));

      await table.getByRole('button', { name: L('Delete', 'حذف') }).first().click();
      await page.getByRole('dialog').getByRole('button', { name: L('Delete', 'حذف') }).click();
      await toastWith(page, L('Deleted', 'تم الحذف'));
      await page.waitForFunction(() => document.querySelectorAll('[data-pass]').length === 1);
      const left = await invoke(gym, 'get_day_passes', { token: admin.token, from: '2000-01-01', to: '2100-01-01', q: null });
      assert.equal(left.length, 1);
    });
  });
}

test('a female-scoped user registers only women; a price of 0 prefills 50', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'save_settings', { token: admin.token, values: { day_pass_price: '0' } });
    const roles = await invoke(gym, 'get_roles', { token: admin.token });
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'hala@gym.test', fullName: 'Hala Desk', phone: null, password: 'secret-12', roleIds: [roles.find((r) => r.name === 'Admin').id], isSuperAdmin: false, active: true, genderScope: 'female' },
    });
    const hala = await login(gym, 'hala@gym.test', 'secret-12');
    await openAs(page, gym, hala.token, '/day-pass');
    await page.getByRole('button', { name: 'Record a new session' }).click();
    const form = page.getByTestId('daypass-form');
    assert.equal(await form.locator('input[name=price]').inputValue(), '50');
    assert.equal(await form.getByRole('button', { name: 'Male', exact: true }).count(), 0);
    assert.equal(await form.getByRole('button', { name: 'Female', exact: true }).getAttribute('aria-pressed'), 'true');
    await form.locator('input[name=fullName]').fill('Nour');
    await form.getByRole('button', { name: /Record \(/ }).click();
    await toastWith(page, 'Session recorded');
    const rows = await invoke(gym, 'get_day_passes', { token: admin.token, from: '2000-01-01', to: '2100-01-01', q: null });
    assert.deepEqual(rows.map((r) => [r.fullName, r.gender, r.price]), [['Nour', 'female', 50]]);
  });
});

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: a guest becomes a member through the member form and the pass links to the member`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'add_package', { token: admin.token, package: { id: 'p1', name: 'Monthly', price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
      const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'));
      const first = await invoke(gym, 'add_day_pass', { token: admin.token, pass: { fullName: 'Mona Guest', phone: '0100 555-1234', gender: 'female', price: 40, visitDate: today } });
      await invoke(gym, 'repeat_day_pass', { token: admin.token, id: first, visitDate: today });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/day-pass');
      const table = page.getByTestId('daypasses');
      await table.locator('tr[data-pass]').nth(1).waitFor();
      // Every action of a row, up to its delete button, inside the table's box on a laptop
      // and at the window's minimum, not past its edge.
      for (const width of [1100, 1366]) {
        await page.setViewportSize({ width, height: 900 });
        const fit = await table.evaluate((t) => {
          const box = t.parentElement.getBoundingClientRect();
          const del = t.querySelector('tr[data-pass] td:last-child button:last-of-type').getBoundingClientRect();
          return { over: t.scrollWidth - t.parentElement.clientWidth, inside: del.left >= box.left - 1 && del.right <= box.right + 1 };
        });
        assert.deepEqual(fit, { over: 0, inside: true }, `at ${width} px`);
      }
      // Narrow, the window leaves out who recorded a pass; paper keeps it.
      await page.setViewportSize({ width: 1100, height: 900 });
      const recordedBy = table.getByRole('columnheader', { name: L('Recorded by', 'سجّلها') });
      assert.equal(await recordedBy.isVisible(), false);
      await page.emulateMedia({ media: 'print' });
      assert.equal(await recordedBy.isVisible(), true);
      await page.emulateMedia({ media: 'screen' });
      await page.setViewportSize({ width: 1366, height: 900 });

      await shot(page, `${lang}_daypass_convert`);
      await table.getByRole('button', { name: L('Subscribe to a package', 'اشترك في باقة') }).first().click();
      const form = page.getByTestId('member-form');
      await form.waitFor();
      assert.equal(await form.locator('input[name=fullName]').inputValue(), 'Mona Guest');
      assert.equal(await form.locator('input[name=phone]').inputValue(), '01005551234');
      assert.equal(await form.locator('textarea[name=notes]').inputValue(), L('Came for day passes 2 times before subscribing', 'جه حصص يومية 2 مرة قبل الاشتراك'));
      assert.equal(await form.getByRole('button', { name: L('Female', 'أنثى'), exact: true }).getAttribute('aria-pressed'), 'true');
      // No card codes exist: the card starts off.
      await form.getByTestId('no-codes-hint').waitFor();
      await form.getByRole('button', { name: L('Full', 'كامل'), exact: true }).click();
      await form.getByRole('button', { name: L('Register member', 'تسجيل العضو'), exact: true }).click();
      await toastWith(page, L('Registered as a member 🎉', 'تم تسجيله عضو 🎉'));

      // Both passes of that phone now point at the new member, and the rows offer the profile.
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=daypasses] a[href^="/members?member="]').length === 2);
      assert.equal(await table.getByRole('button', { name: L('Subscribe to a package', 'اشترك في باقة') }).count(), 0);
      const [member] = await invoke(gym, 'get_members', { token: admin.token });
      assert.deepEqual([member.fullName, member.gender], ['Mona Guest', 'female']);
      const passes = await invoke(gym, 'get_day_passes', { token: admin.token, from: today, to: today, q: null });
      assert.deepEqual(passes.map((p) => p.memberId), [member.id, member.id]);
      await shot(page, `${lang}_daypass_converted`);
    });
  });
}

test('without members:create there is no conversion', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    const roleId = await invoke(gym, 'add_role', { token: admin.token, name: 'Door' });
    await invoke(gym, 'update_role_permissions', { token: admin.token, roleId, keys: ['daypass:view', 'daypass:create'] });
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'door@gym.test', fullName: 'Door Desk', phone: null, password: 'secret-12', roleIds: [roleId], isSuperAdmin: false, active: true, genderScope: 'all' },
    });
    const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'));
    await invoke(gym, 'add_day_pass', { token: admin.token, pass: { fullName: 'Omar', phone: null, price: 40, visitDate: today } });
    const door = await login(gym, 'door@gym.test', 'secret-12');
    await openAs(page, gym, door.token, '/day-pass');
    await page.getByTestId('daypasses').getByText('Omar').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Subscribe to a package' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Another session' }).count(), 1);
  });
});
