// Amounts beyond the bound the core keeps on money, typed as staff type them: the
// member form and the till say the bound's words in the interface's language, under
// the field and in a notice, and send nothing; the till's discount within the bound is
// still cut to the bill.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

const product = (id, name, price, stock) => ({
  id, name, category: 'Drinks', price, costPrice: 5, stockQuantity: stock, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1,
});

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  const LIMIT = L('The amount is above the allowed limit (1,000,000,000)', 'المبلغ أكبر من الحد المسموح (1,000,000,000)');

  test(`${lang}: the member form and the till refuse amounts beyond the bound in the interface's words`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      const token = admin.token;
      await invoke(gym, 'add_product', { token, product: product('PRD-1', 'Water', 10, 50) });
      await page.setViewportSize({ width: 1366, height: 900 });

      // The member form: a custom price past the 64-bit range, then one past any number,
      // then a paid amount past the bound; each refused before sending.
      await openAs(page, gym, token, '/members');
      await page.getByRole('button', { name: L('New member', 'عضو جديد'), exact: true }).click();
      const form = page.getByTestId('member-form');
      await form.locator('input[name=fullName]').fill('Big Spender');
      await form.locator('input[name=phone]').fill('01011112222');
      await form.getByRole('button', { name: L('Custom subscription', 'اشتراك مخصص') }).click();
      const sent = [];
      page.on('request', (r) => {
        const name = r.url().split('/invoke/')[1];
        if (name === 'add_member' || name === 'checkout') sent.push(name);
      });
      for (const [price, paid] of [['99999999999999999999', '0'], ['9'.repeat(400), '0'], ['300', '٢٠٠٠٠٠٠٠٠٠']]) {
        await form.locator('input[name=customPrice]').fill(price);
        await form.locator('input[name=paid]').fill(paid);
        const field = price === '300' ? 'paid' : 'customPrice';
        await form.locator(`[data-error-for=${field}]`).getByText(LIMIT).waitFor();
        assert.equal(await form.locator(`input[name=${field}]`).getAttribute('aria-invalid'), 'true');
        if (price === '99999999999999999999') await shot(page, `${lang}_money_member_form`);
        await form.getByRole('button', { name: L('Register member', 'تسجيل العضو') }).click();
        await toastWith(page, LIMIT);
      }
      // Within the bound the message goes and the member is registered.
      await form.locator('input[name=paid]').fill('300');
      assert.equal(await form.locator('[data-error-for]').count(), 0);
      assert.deepEqual(sent, []);
      await form.getByRole('button', { name: L('Register member', 'تسجيل العضو') }).click();
      await toastWith(page, L('Member registered successfully', 'تم تسجيل العضو بنجاح'));
      assert.deepEqual((await invoke(gym, 'get_members', { token })).map((m) => [m.fullName, m.subscriptionPrice, m.paidAmount]), [['Big Spender', 300, 300]]);

      // The till: a discount of two billion is refused, not cut to the bill and sold for 0.
      sent.length = 0;
      await openAs(page, gym, token, '/pos');
      await page.getByTestId('products').getByText('Water').click();
      const discount = page.locator('input[name=discount]');
      await discount.fill('2000000000');
      await page.locator('[data-error-for=discount]').getByText(LIMIT).waitFor();
      const summary = page.getByTestId('summary');
      assert.doesNotMatch(await summary.innerText(), /- /, 'no discount is shown for a refused figure');
      await shot(page, `${lang}_money_pos`);
      const sell = page.getByRole('button', { name: L('Complete sale', 'إتمام البيع') });
      await sell.click();
      await toastWith(page, LIMIT);
      assert.deepEqual(sent, []);
      assert.deepEqual(await invoke(gym, 'get_orders', { token, from: 0, to: Date.now() + 60_000 }), []);

      // Within the bound the clamp of the bill stays: 999 off a bill of 10 sells it for 0.
      await discount.fill('999');
      assert.equal(await page.locator('[data-error-for=discount]').count(), 0);
      await sell.click();
      await page.getByTestId('receipt').waitFor();
      const [order] = await invoke(gym, 'get_orders', { token, from: 0, to: Date.now() + 60_000 });
      assert.deepEqual([order.subtotal, order.discountAmount, order.totalAmount], [10, 10, 0]);
    });
  });
}
