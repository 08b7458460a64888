// The point of sale against the real core: scanner and single-result Enter,
// the stock clamp, the preview, the sale and its receipt (user text as text).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';
import { addMember } from './members_helpers.mjs';

const product = (id, name, price, stock, extra = {}) => ({
  id, name, category: 'Drinks', price, costPrice: 5, stockQuantity: stock, minStockAlert: 1, taxApplicable: 1, loyaltyPoints: 0, barcode: null, active: 1, ...extra,
});

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: scan, clamp, sell and print the receipt`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'save_settings', {
        token: admin.token,
        values: { gym_name: 'Iron <House>', receipt_footer: 'Thanks & <i>see you</i>', tax_percent: '14' },
      });
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 10, 2, { barcode: '6221' }) });
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-2', '<b>x</b>', 50, 5, { category: null }) });
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-3', 'Old bar', 5, 5) });
      await invoke(gym, 'update_product', { token: admin.token, product: product('PRD-3', 'Old bar', 5, 5, { active: 0 }) });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/pos');

      const grid = page.getByTestId('products');
      await grid.getByText('<b>x</b>').waitFor();
      assert.equal(await grid.getByText('Old bar').count(), 0, 'archived products are not sold');
      const search = page.locator('input[name=posSearch]');
      assert.equal(await search.evaluate((el) => el === document.activeElement), true);

      // Scanner: the exact barcode, twice; a third is refused (stock 2).
      for (let i = 0; i < 2; i++) {
        await search.fill('6221');
        await search.press('Enter');
      }
      assert.equal(await search.inputValue(), '');
      await search.fill('6221');
      await search.press('Enter');
      await toastWith(page, L('Quantity not available', 'الكمية غير متاحة'));
      const cart = page.getByTestId('cart');
      await cart.getByRole('button', { name: '+' }).first().click();
      assert.deepEqual(await cart.getByTestId('qty').allInnerTexts(), ['2']);

      // A search that leaves one product: Enter adds it.
      await search.fill('<b>');
      await search.press('Enter');
      await cart.getByText('<b>x</b>').waitFor();

      // Preview: 20 + 50 = 70, tax 14% of 70 = 9, discount 9 → 70.
      await page.locator('input[name=discount]').fill('9');
      await page.locator('input[name=walkIn]').fill('=1+1');
      const summary = page.getByTestId('summary');
      assert.match(await summary.innerText(), /70/);
      assert.match(await summary.innerText(), new RegExp(L('Tax 14%', 'ضريبة 14%')));
      await shot(page, `${lang}_pos_cart`);

      await page.getByRole('button', { name: L('Complete sale', 'إتمام البيع') }).click();
      const receipt = page.getByTestId('receipt');
      await receipt.waitFor();
      const text = await receipt.innerText();
      assert.match(text, /Iron <House>/);
      assert.match(text, /<b>x<\/b> × 1/);
      assert.match(text, /Thanks & <i>see you<\/i>/);
      assert.match(text, /70/);
      assert.equal(await receipt.locator('b, i').count(), 0, 'user text is never markup');
      await shot(page, `${lang}_pos_receipt`);

      await page.emulateMedia({ media: 'print' });
      assert.equal(await page.getByRole('button', { name: L('Print receipt', 'طباعة الإيصال') }).isVisible(), false);
      assert.equal(await receipt.isVisible(), true);
      await page.emulateMedia({ media: 'screen' });

      const orders = await invoke(gym, 'get_orders', { token: admin.token, from: 0, to: Date.now() + 60_000 });
      assert.equal(orders.length, 1);
      assert.equal(orders[0].customerName, '=1+1');
      assert.equal(orders[0].totalAmount, 70);
      const water = (await invoke(gym, 'get_products', { token: admin.token })).find((p) => p.id === 'PRD-1');
      assert.equal(water.stockQuantity, 0);
      // The products reloaded: Water is now out of stock.
      await page.keyboard.press('Escape');
      await grid.getByRole('button', { name: /Water/ }).and(page.locator('[disabled]')).waitFor();
    });
  });
}

// The picker searches the whole member list the frame holds, not a first slice.
test('en: a member far down a long list is found and sold to', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 10, 5) });
    const realId = 'm-late';
    await addMember(gym, admin.token, { id: realId, fullName: 'Zeinab Late', phoneNumber: '01099999999' });
    // 400 members ahead of the real one in the list the screen receives.
    await page.route('**/invoke/get_members', async (route) => {
      const res = await route.fetch();
      const list = await res.json();
      const mine = list.find((m) => m.id === realId);
      const filler = Array.from({ length: 400 }, (_, i) => ({ ...mine, id: `fill-${i}`, fullName: `Filler ${i}`, phoneNumber: `0105${String(i).padStart(7, '0')}` }));
      await route.fulfill({ response: res, json: [...filler, ...list] });
    });
    await page.setViewportSize({ width: 1366, height: 900 });
    await openAs(page, gym, admin.token, '/pos');
    await page.getByTestId('products').getByRole('button', { name: /Water/ }).click();
    const picker = page.getByRole('textbox', { name: /Choose a member/ });
    await picker.fill('Zeinab');
    await page.getByTestId('member-options').getByRole('button', { name: /Zeinab Late/ }).click();
    await page.getByText('Zeinab Late').waitFor();
    await page.getByRole('button', { name: 'Complete sale' }).click();
    await page.getByTestId('receipt').waitFor();
    const orders = await invoke(gym, 'get_orders', { token: admin.token, from: 0, to: Date.now() + 60_000 });
    assert.equal(orders.length, 1);
    assert.equal(orders[0].memberId, realId);
  });
});
