// Today's messages: the groups, the header button and F7, send-all in Cloud mode,
// and the automatic daily run, against the real core and a fake Cloud API.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';
import { startFakeCloud } from './fake_cloud.mjs';
import { signIn, userWithRole } from './frame_util.mjs';
import { addMember, countCommands, dayStr, localDist, setSettings, useFakeCloud } from './messaging_helpers.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("today's groups, send-all and the daily run", async () => {
  const cloud = await startFakeCloud();
  try {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, 'en');
      const tk = admin.token;
      await invoke(gym, 'save_wa_config', { token: tk, config: { phoneNumberId: 'PN1', token: 'good-token', templateName: '', templateLang: '' } });
      await setSettings(gym, tk, { wa_api_mode: 'cloud', auto_whatsapp_daily: '0' });
      await invoke(gym, 'save_template', {
        token: tk,
        template: { id: '', category: 'expired', title: 'Come back', body: 'We miss you {first_name}', isSystem: false, createdAt: 0 },
      });
      const a = await addMember(gym, tk, { name: 'Adel Ending', phone: '01011111111', endIn: 0 });
      await addMember(gym, tk, { name: 'Basma Ending', phone: '01022222222', endIn: 2 });
      const blocked = await addMember(gym, tk, { name: 'Blocked Ending', phone: '01033333333', endIn: 0 });
      await invoke(gym, 'set_member_block', { token: tk, memberId: blocked, blocked: true, reason: 'x' });
      await addMember(gym, tk, { name: 'Short Phone', phone: '123456', endIn: 1 });
      const e = await addMember(gym, tk, { name: 'Emad Expired', phone: '01055555555', endIn: -1 });
      // Messaged today elsewhere: counted as done, dimmed.
      await invoke(gym, 'log_messages', { token: tk, entries: [{ memberId: e, memberName: 'Emad Expired', phone: '01055555555', templateTitle: null, body: 'hi' }] });

      await localDist(page, gym);
      await useFakeCloud(page, cloud);
      const counts = countCommands(page);
      await openAs(page, gym, tk, '/');
      const button = page.getByRole('button', { name: "Today's messages — 2 pending" });
      await button.waitFor();
      await page.keyboard.press('F7');
      const dialog = page.getByRole('dialog', { name: "Today's messages" });
      await dialog.getByText('Review the prepared messages before sending.').waitFor();
      assert.equal(await dialog.getByTestId('today-progress').textContent(), 'Done 1 of 3 messages');
      const ending = dialog.locator('[data-group=ending]');
      assert.equal(await ending.getByTestId('group-count').textContent(), '2');
      assert.equal(await dialog.locator('[data-group=expired] [data-messaged="1"]').count(), 1);
      assert.equal(await dialog.locator('[data-group=expired] button', { hasText: 'Done' }).isDisabled(), true);
      assert.equal(await dialog.locator('[data-group]').count(), 2, 'blocked and 6-digit members are in no group');
      assert.equal(await dialog.getByText('Blocked Ending').count(), 0);
      await shot(page, 'en_today_dialog');

      // Send-all: each group takes the first built-in template of its category.
      const before = { ...counts };
      await dialog.getByTestId('today-send-all').click();
      await dialog.getByRole('button', { name: 'Sending automatically…' }).waitFor();
      await toastWith(page, 'Sent automatically to 2 members ✅');
      const posts = cloud.posts();
      assert.deepEqual(posts.map((p) => p.body.to).sort(), ['201011111111', '201022222222']);
      assert.ok(posts[1].at - posts[0].at >= 850, `gap ${posts[1].at - posts[0].at} ms`);
      assert.equal(posts[0].headers.authorization, 'Bearer good-token');
      const adelText = posts.find((p) => p.body.to === '201011111111').body.text.body;
      assert.match(adelText, /^Hi Adel 👋\n/);
      assert.match(adelText, /\(0 days left\)/);
      // Per member one Cloud request and one log_messages; besides them only the
      // template list, the Cloud settings and the refresh afterwards.
      const delta = Object.fromEntries(Object.entries(counts).map(([k, v]) => [k, v - (before[k] ?? 0)]).filter(([, v]) => v > 0));
      assert.equal(delta.log_messages, 2);
      assert.equal(delta.get_templates, 1);
      assert.deepEqual(Object.keys(delta).sort(), ['get_active_freezes', 'get_messaged_today', 'get_templates', 'get_wa_config', 'log_messages']);
      await page.getByTestId('today-progress').filter({ hasText: 'Done 3 of 3 messages' }).waitFor();
      const logs = await invoke(gym, 'get_message_logs', { token: tk, limit: 10 });
      assert.equal(logs.filter((l) => l.memberName !== 'Emad Expired').length, 2);
      assert.ok(logs.every((l) => l.memberName === 'Emad Expired' || (l.templateTitle && l.phone.startsWith('010'))));
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });

      // The daily run waits for the messaged set: hold its reply, message a member
      // "elsewhere" meanwhile, then let it through.
      cloud.requests.length = 0;
      const f = await addMember(gym, tk, { name: 'Fadi Elsewhere', phone: '01066666666', endIn: 1 });
      await addMember(gym, tk, { name: 'Gamal Pending', phone: '01077777777', endIn: 1 });
      await setSettings(gym, tk, { auto_whatsapp_daily: '1' });
      let release;
      const held = new Promise((r) => (release = r));
      await page.route(/\/invoke\/get_messaged_today$/, async (route) => {
        await held;
        await route.continue();
      });
      const key = `auto_wa_${dayStr(0)}`;
      await page.reload();
      await page.locator('h1').first().waitFor();
      await sleep(1500);
      assert.equal(cloud.posts().length, 0, 'nothing is sent before the messaged set arrived');
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), key), null);
      await invoke(gym, 'log_messages', { token: tk, entries: [{ memberId: f, memberName: 'Fadi Elsewhere', phone: '01066666666', templateTitle: null, body: 'x' }] });
      release();
      const done = await toastWith(page, 'Auto WhatsApp: 1 message sent today');
      assert.ok(done);
      assert.deepEqual(cloud.posts().map((p) => p.body.to), ['201077777777']);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), key), '1');
      await page.unroute(/\/invoke\/get_messaged_today$/);

      // Once a day: a reload with a new pending member sends nothing more.
      await addMember(gym, tk, { name: 'Hala Later', phone: '01088888888', endIn: 2 });
      await page.reload();
      await page.getByRole('button', { name: "Today's messages — 1 pending" }).waitFor();
      await sleep(1500);
      assert.equal(cloud.posts().length, 1);

      // Switched on later in the day (key cleared as on a new day's first run of the
      // settings): turning it on from the settings page runs it without a reload.
      await setSettings(gym, tk, { auto_whatsapp_daily: '0' });
      await page.evaluate((k) => localStorage.removeItem(k), key);
      await page.goto(gym.url + '/settings');
      await page.getByRole('heading', { name: 'Settings' }).waitFor();
      await page.getByRole('button', { name: "Today's messages — 1 pending" }).waitFor();
      await sleep(500);
      assert.equal(cloud.posts().length, 1);
      await page.locator('[data-field=auto_whatsapp_daily]').click();
      await page.getByRole('button', { name: 'Save settings' }).click();
      await toastWith(page, 'Auto WhatsApp: 1 message sent today');
      assert.deepEqual(cloud.posts().map((p) => p.body.to), ['201077777777', '201088888888']);
      void a;
    });
  } finally {
    await cloud.close();
  }
});

test("today's dialog in Arabic, link mode, and no button without messages:create", async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'ar');
    const tk = admin.token;
    await addMember(gym, tk, { name: 'عادل منتهي', phone: '01011111111', endIn: 0 });
    await addMember(gym, tk, { name: 'بسمة', phone: '01022222222', endIn: -2 });
    await localDist(page, gym);
    await openAs(page, gym, tk, '/');
    const button = page.getByRole('button', { name: 'رسائل النهارده — 2 مستنية' });
    await button.click();
    const dialog = page.getByRole('dialog', { name: 'رسائل النهارده' });
    await dialog.locator('[data-group=ending]').waitFor();
    assert.equal(await dialog.getByTestId('today-send-all').count(), 0, 'no send-all outside Cloud mode');
    await shot(page, 'ar_today_dialog');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    // Focus goes back to the header button once the dialog's close animation ends.
    await page
      .waitForFunction((label) => document.activeElement?.getAttribute('aria-label') === label, 'رسائل النهارده — 2 مستنية', { timeout: 3000 })
      .catch(() => {});
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'رسائل النهارده — 2 مستنية');

    // A role without messages:create sees neither the button nor the dialog on F7.
    const desk = await userWithRole(gym, tk, ['members:view', 'messages:view', 'dashboard:view'], { email: 'desk@gym.test' });
    await page.evaluate(() => localStorage.removeItem('auth_token'));
    await signIn(page, gym.url, desk);
    await sleep(500);
    await page.keyboard.press('F7');
    await sleep(500);
    assert.equal(await page.getByRole('dialog').count(), 0);
    assert.equal(await page.getByRole('button', { name: /رسائل النهارده/ }).count(), 0);
  });
});

test('the settings card saves, then tests the connection both ways', async () => {
  const cloud = await startFakeCloud();
  try {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, 'en');
      await useFakeCloud(page, cloud);
      await openAs(page, gym, admin.token, '/settings');
      await page.locator('[data-name=wa_api_mode] [data-value=cloud]').click();
      await page.locator('input[name=waPhoneNumberId]').fill('PN9');
      await page.locator('input[name=waToken]').fill('bad-token');
      const test = page.getByRole('button', { name: 'Save and test the connection' });
      await test.click();
      const failed = await toastWith(page, 'Saved, but the connection failed');
      assert.match(await failed.textContent(), /Invalid OAuth access token/);
      assert.equal((await invoke(gym, 'get_wa_config', { token: admin.token })).token, 'bad-token');
      await page.locator('input[name=waToken]').fill('good-token');
      await test.click();
      const ok = await toastWith(page, 'WhatsApp connected successfully ✅');
      assert.match(await ok.textContent(), /Iron House \+20 100 000 0000/);
      const gets = cloud.requests.filter((r) => r.method === 'GET');
      assert.deepEqual(gets.map((r) => [r.url, r.headers.authorization]), [
        ['/v21.0/PN9?fields=display_phone_number,verified_name', 'Bearer bad-token'],
        ['/v21.0/PN9?fields=display_phone_number,verified_name', 'Bearer good-token'],
      ]);
    });
  } finally {
    await cloud.close();
  }
});
