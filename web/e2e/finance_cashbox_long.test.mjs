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
