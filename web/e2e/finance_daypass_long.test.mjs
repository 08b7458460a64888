// A busy day at the day-pass desk: past a hundred passes the table draws only the
// rows in view, yet its total, its row actions and its printout cover every pass.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { useLocalDist } from './frame_util.mjs';

const PASSES = 150;

test(`a day with ${PASSES} passes: windowed rows, every pass in the total and the printout`, async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    const admin = await prepareGym(gym, 'en');
    const today = await page.evaluate(() => new Date().toLocaleDateString('en-CA'));
    for (let i = 0; i < PASSES; i++) {
      await invoke(gym, 'add_day_pass', { token: admin.token, pass: { fullName: `Guest ${i}`, phone: null, price: 10 + i, visitDate: today } });
    }
    const sum = Array.from({ length: PASSES }, (_, i) => 10 + i).reduce((a, b) => a + b, 0);
    await page.setViewportSize({ width: 1366, height: 900 });
    await openAs(page, gym, admin.token, '/day-pass');
    const box = page.getByTestId('daypasses-scroll');
    await box.getByText(`Guest ${PASSES - 1}`, { exact: true }).waitFor();
    assert.ok((await box.locator('tr[data-pass]').count()) < 60);
    assert.equal(await box.getByText('Guest 0', { exact: true }).count(), 0);
    const total = box.locator('tfoot');
    assert.match(await total.innerText(), new RegExp(`Total \\(${PASSES} sessions\\)[\\s\\S]*${sum.toLocaleString('en-US')}`));

    // Scrolled to the oldest pass, its actions act on that pass.
    await box.evaluate((el) => (el.scrollTop = el.scrollHeight));
    const oldest = box.locator('tr[data-pass]').filter({ hasText: 'Guest 0' });
    await oldest.waitFor();
    assert.equal(await box.getByText(`Guest ${PASSES - 1}`, { exact: true }).count(), 0);
    await oldest.getByRole('button', { name: 'Another session' }).click();
    const again = page.getByTestId('again-form');
    assert.equal(await again.locator('input[name=price]').inputValue(), '10');
    await page.getByRole('dialog').getByText('Guest 0').waitFor();
    await page.keyboard.press('Escape');

    // Printed, the page holds every pass: the plain table replaces the window.
    await page.emulateMedia({ media: 'print' });
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid=daypasses] tr[data-pass]').length === n, PASSES);
    assert.equal(await page.getByTestId('daypasses-scroll').count(), 0);
    assert.match(await page.getByTestId('daypasses').locator('tfoot').innerText(), new RegExp(`Total \\(${PASSES} sessions\\)`));
    await page.emulateMedia({ media: 'screen' });
    await box.waitFor();
    assert.ok((await box.locator('tr[data-pass]').count()) < 60);
  });
});
