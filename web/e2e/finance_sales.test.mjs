// The sales page against the real core: cards, lines, a refund through the
// confirmation, the export read back, and the notice when get_orders is full.
import assert from 'node:assert/strict';
import { mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import * as XLSX from '@e965/xlsx';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

const product = (id, name, price, stock) => ({
  id, name, category: 'Drinks', price, costPrice: 4, stockQuantity: stock, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1,
});
const sell = (gym, token, productId, quantity, customerName) =>
  invoke(gym, 'checkout', { token, req: { memberId: null, customerName, items: [{ productId, quantity }], discount: 0, loyaltyPointsToUse: 0, paymentMethod: 'cash', note: null } });

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: sales cards, lines, refund and export`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 10, 50) });
      const a = await sell(gym, admin.token, 'PRD-1', 3, '=1+1');
      const b = await sell(gym, admin.token, 'PRD-1', 2, null);
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/sales');

      const cards = page.getByTestId('sales-cards');
      await cards.getByText(/^50 /).waitFor();
      assert.equal(await page.getByTestId('orders-cap').count(), 0);
      await page.locator(`tr[data-order="${b.id}"]`).click();
      await page.getByText(L('(profit 12)', '(ربح 12)')).waitFor();
      await shot(page, `${lang}_sales`);
      await page.getByRole('button', { name: L('Refund invoice', 'استرجاع الفاتورة') }).click();
      await page.locator('input[name=reason]').fill('broken seal');
      await page.getByRole('dialog').getByRole('button', { name: L('Refund', 'استرجاع'), exact: true }).click();
      await toastWith(page, L('Invoice refunded', 'تم استرجاع الفاتورة'));
      await cards.getByText(/^30 /).waitFor();
      assert.equal(await page.locator(`tr[data-order="${b.id}"] .line-through`).count(), 1);

      const dir = await mkdtemp(join(tmpdir(), 'sales-'));
      const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Excel' }).click()]);
      const file = join(dir, 's.xlsx');
      await download.saveAs(file);
      const book = XLSX.read(await readFile(file));
      const sheet = book.Sheets[book.SheetNames[0]];
      const rows = XLSX.utils.sheet_to_json(sheet, { header: 1 });
      assert.equal(rows.length, 3);
      const rowA = rows.findIndex((r) => r[0] === a.id);
      assert.equal(rows[rowA][2], '=1+1');
      const cell = sheet[XLSX.utils.encode_cell({ r: rowA, c: 2 })];
      assert.equal(cell.t, 's', 'a customer name is a text cell');
      assert.equal(cell.f, undefined, 'never a formula');
    });
  });
}

test('a full reply of 5,000 orders brings the notice', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 1, 10000) });
    const jobs = [];
    for (let i = 0; i < 5001; i++) {
      jobs.push(sell(gym, admin.token, 'PRD-1', 1, null));
      if (jobs.length === 50) await Promise.all(jobs.splice(0));
    }
    await Promise.all(jobs);
    await openAs(page, gym, admin.token, '/sales');
    const notice = page.getByTestId('orders-cap');
    await notice.waitFor({ timeout: 20000 });
    assert.match(await notice.innerText(), /newest 5,000 orders/);
  });
});
