// A long period count: past a few hundred movements the table draws only the rows
// in view and still scrolls to the oldest one.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { useLocalDist } from './frame_util.mjs';

test('a period with 450 movements scrolls through a windowed table', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    const admin = await prepareGym(gym, 'en');
    for (let i = 0; i < 450; i++) {
      await invoke(gym, 'add_income', { token: admin.token, kind: 'other', amount: 10 + i, method: 'cash', note: `entry ${i}`, customerName: null });
    }
    await page.setViewportSize({ width: 1366, height: 900 });
    await openAs(page, gym, admin.token, '/cashbox');
    await page.getByRole('button', { name: 'Period count' }).click();
    const box = page.getByTestId('movements-scroll');
    await box.waitFor();
    // Newest first; only a window of rows is in the document.
    await box.getByText('entry 449', { exact: true }).waitFor();
    const drawn = await box.locator('tbody tr').count();
    assert.ok(drawn < 120, `rows drawn: ${drawn}`);
    assert.equal(await box.getByText('entry 0', { exact: true }).count(), 0);
    await box.evaluate((el) => (el.scrollTop = el.scrollHeight));
    await box.getByText('entry 0', { exact: true }).waitFor();
    assert.equal(await box.getByText('entry 449', { exact: true }).count(), 0);
    // The cards still count every movement.
    await page.getByTestId('period-cards').getByText('450 transactions').waitFor();

    // Printed, the period holds every movement: the plain table replaces the window.
    await page.emulateMedia({ media: 'print' });
    const table = page.getByTestId('period-tab').getByTestId('movements');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=movements] tbody tr').length === 450);
    assert.equal(await page.getByTestId('movements-scroll').count(), 0);
    for (const i of [0, 225, 449]) assert.equal(await table.getByText(`entry ${i}`, { exact: true }).isVisible(), true);
    await page.emulateMedia({ media: 'screen' });
    await box.waitFor();
    assert.ok((await box.locator('tbody tr').count()) < 120);
  });
});

// A large gym's stock and expenses: past a hundred rows only the rows in view are drawn,
// and a row scrolled to still acts on its own product or expense.
test('150 products and 150 expenses scroll through windowed tables', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    const admin = await prepareGym(gym, 'en');
    for (let i = 0; i < 150; i++) {
      const n = String(i).padStart(3, '0');
      await invoke(gym, 'add_product', { token: admin.token, product: { id: `P${n}`, name: `Item ${n}`, category: null, price: 50, costPrice: 20, stockQuantity: 10, minStockAlert: 2, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1 } });
      await invoke(gym, 'add_expense', { token: admin.token, category: 'Supplies', amount: 10 + i, method: 'cash', note: `bill ${n}` });
    }
    await page.setViewportSize({ width: 1366, height: 900 });

    await openAs(page, gym, admin.token, '/inventory');
    const stock = page.getByTestId('stock-scroll');
    await stock.locator('tr[data-product]').first().waitFor();
    assert.ok((await stock.locator('tr[data-product]').count()) < 60);
    await stock.evaluate((el) => (el.scrollTop = el.scrollHeight));
    const last = stock.locator('tr[data-product]').last();
    await page.waitForFunction(() => document.querySelector('[data-testid=stock] tr[data-product]:last-of-type')?.getAttribute('data-index') === '149');
    const name = await last.locator('bdi').first().innerText();
    await last.getByRole('button', { name: 'Quantity' }).click();
    await page.getByTestId('stock-form').waitFor();
    await page.getByRole('dialog').getByText(name).first().waitFor();
    await page.keyboard.press('Escape');
    // The filter finds a product the window has not drawn.
    await page.getByRole('textbox', { name: /Search by name/ }).fill('Item 000');
    await page.getByTestId('stock').locator('tr[data-product=P000]').waitFor();

    await page.goto(gym.url + '/expenses');
    const bills = page.getByTestId('expenses-scroll');
    await bills.getByText('bill 149', { exact: true }).waitFor();
    assert.ok((await bills.locator('tbody tr').count()) < 60);
    assert.equal(await bills.getByText('bill 000', { exact: true }).count(), 0);
    await bills.evaluate((el) => (el.scrollTop = el.scrollHeight));
    const oldest = bills.locator('tbody tr').filter({ hasText: 'bill 000' });
    await oldest.waitFor();
    await oldest.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog').or(page.getByRole('dialog')).getByRole('button', { name: 'Delete' }).click();
    await bills.getByText('bill 000', { exact: true }).waitFor({ state: 'detached' });
    const left = await invoke(gym, 'get_expenses', { token: admin.token, from: 0, to: Date.now() + 60_000 });
    assert.deepEqual([left.length, left.some((e) => e.note === 'bill 000')], [149, false]);
  });
});
