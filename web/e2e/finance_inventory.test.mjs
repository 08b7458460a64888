// The inventory page against the real core: a product made through its
// dialog, a restock, a count equal to the stock refused by the core, and
// delete (archived once sold, removed otherwise).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: add, restock, count, archive and delete`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/inventory');

      await page.getByRole('button', { name: L('New product', 'منتج جديد') }).click();
      const form = page.getByTestId('product-form');
      await form.locator('input[name=name]').fill('Whey 1kg');
      await form.locator('input[name=category]').fill('Supplements');
      await form.locator('input[name=barcode]').fill('6221000');
      await form.locator('input[name=costPrice]').fill('600');
      await form.locator('input[name=price]').fill('1000');
      await form.locator('input[name=stockQuantity]').fill('4');
      await form.getByText(/40%/).waitFor();
      await form.getByRole('button', { name: L('Save', 'حفظ') }).click();
      await toastWith(page, L('Product added', 'تم إضافة المنتج'));

      const stock = page.getByTestId('stock');
      const whey = stock.locator('tr', { hasText: 'Whey 1kg' });
      await whey.getByText('40%').waitFor();
      const id = await whey.getAttribute('data-product');

      // Restock 6 → 10.
      await whey.getByRole('button', { name: L('Quantity', 'كمية') }).click();
      const sf = page.getByTestId('stock-form');
      await sf.locator('input[name=qty]').fill('6');
      await sf.getByRole('button', { name: L('Confirm', 'تأكيد') }).click();
      const done = await toastWith(page, L('Inventory updated', 'تم تحديث المخزن'));
      assert.match(await done.innerText(), /10/);

      // A count equal to the stock: the core's refusal is shown.
      await whey.getByRole('button', { name: L('Quantity', 'كمية') }).click();
      await sf.getByRole('button', { name: L('Physical count (=)', 'جرد فعلي (=)') }).click();
      await sf.locator('input[name=qty]').fill('10');
      await sf.getByText(L('Difference: 0', 'الفرق: 0')).waitFor();
      await sf.getByRole('button', { name: L('Confirm', 'تأكيد') }).click();
      await toastWith(page, L("Couldn't update", 'تعذر التحديث'));
      await page.keyboard.press('Escape');

      // A product with a sale is archived; one without is removed.
      await invoke(gym, 'checkout', { token: admin.token, req: { memberId: null, customerName: null, items: [{ productId: id, quantity: 1 }], discount: 0, loyaltyPointsToUse: 0, paymentMethod: 'cash', note: null } });
      await invoke(gym, 'add_product', { token: admin.token, product: { id: 'PRD-2', name: 'Towel', category: null, price: 50, costPrice: 0, stockQuantity: 3, minStockAlert: 5, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1 } });
      await page.reload();
      await stock.locator('tr', { hasText: 'Towel' }).waitFor();
      await shot(page, `${lang}_inventory`);
      for (const name of ['Whey 1kg', 'Towel']) {
        await stock.locator('tr', { hasText: name }).getByRole('button', { name: L('Delete', 'حذف') }).click();
        await page.getByRole('dialog').getByRole('button', { name: L('Delete', 'حذف') }).click();
        await stock.locator('tr', { hasText: name }).waitFor({ state: 'detached' });
      }
      const left = await invoke(gym, 'get_products', { token: admin.token });
      assert.deepEqual(left.map((p) => [p.name, p.active]), [['Whey 1kg', 0]]);
      await page.getByRole('button', { name: new RegExp(L('Archived', 'مؤرشفة')) }).click();
      const archived = stock.locator('tr', { hasText: 'Whey 1kg' });
      await archived.waitFor();
      assert.equal(await archived.getByRole('button', { name: L('Delete', 'حذف') }).count(), 0);
      await page.getByRole('button', { name: L('Stock movements (60 days)', 'حركة المخزن (60 يوم)') }).click();
      await page.getByTestId('stock-moves').getByText(L('Restock', 'توريد'), { exact: true }).waitFor();
    });
  });
}
