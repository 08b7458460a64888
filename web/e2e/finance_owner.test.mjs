// The owner's report from the cash box: lines from the day's money, Send
// opens the owner's chat (URL opener stubbed) and marks the day as sent;
// without an owner number neither sending nor the reminder.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot } from './admin_helpers.mjs';

const todayKey = () => {
  const d = new Date();
  const p = (n) => String(n).padStart(2, '0');
  return `owner_report_${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}`;
};

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: the report is built, edited and sent to the owner`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'save_settings', { token: admin.token, values: { owner_phone: '01112223334', gym_name: 'Iron' } });
      await invoke(gym, 'add_income', { token: admin.token, kind: 'other', amount: 100, method: 'cash', note: null, customerName: null });
      await invoke(gym, 'add_income', { token: admin.token, kind: 'other', amount: 60, method: 'card', note: null, customerName: null });
      const opened = [];
      await page.route('**/invoke/open_external', async (route) => {
        opened.push(JSON.parse(route.request().postData()).url);
        await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
      });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/cashbox');
      await page.getByRole('button', { name: L("Today's report for the owner", 'تقرير اليوم للمالك') }).click();
      const area = page.locator('textarea[name=ownerReport]');
      await area.waitFor();
      const text = await area.inputValue();
      assert.ok(text.includes(L('   • Other income: 160 EGP', '   • إيرادات أخرى: 160 ج.م')), text);
      assert.ok(text.includes(L('💳 Cash: 100 EGP  •  Card: 60 EGP', '💳 كاش: 100 ج.م  •  فيزا: 60 ج.م')), text);
      assert.ok(!text.includes(L('Store:', 'المتجر:')));
      await shot(page, `${lang}_owner_report`);
      await area.fill(text + '\nextra');
      await page.getByRole('button', { name: L('Send to owner', 'ابعت للمالك') }).click();
      await page.locator('textarea[name=ownerReport]').waitFor({ state: 'detached' });
      assert.equal(opened.length, 1);
      assert.match(opened[0], /201112223334/);
      assert.ok(decodeURIComponent(opened[0]).endsWith('\nextra'));
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), todayKey()), '1');
    });
  });
}

test('without an owner number: no send, no reminder, the text still builds', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'save_settings', { token: admin.token, values: { owner_report_time: '00:00' } });
    await openAs(page, gym, admin.token, '/cashbox');
    await page.waitForTimeout(800);
    assert.equal(await page.locator('[data-sonner-toast]').filter({ hasText: 'Time for the end-of-day report' }).count(), 0);
    await page.getByRole('button', { name: "Today's report for the owner" }).click();
    await page.locator('textarea[name=ownerReport]').waitFor();
    await page.getByTestId('no-owner').getByText('add it in Settings').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Send to owner' }).isDisabled(), true);
    assert.equal(await page.getByRole('button', { name: 'Copy' }).isDisabled(), false);
  });
});
