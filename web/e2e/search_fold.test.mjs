// Arabic names found however they are typed, against the real core: "اسراء" finds every
// "إسراء" and "احمد" every "أحمد" on the members screen, in the till's member picker
// (which works from the keyboard alone) and in the day passes' search, which the core
// folds; what is shown stays as stored.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { addMember } from './members_helpers.mjs';

const product = { id: 'PRD-1', name: 'Water', category: 'Drinks', price: 10, costPrice: 5, stockQuantity: 9, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1 };

async function seed(gym, lang) {
  const { token } = await prepareGym(gym, lang);
  const names = ['إسراء محمود', 'إسراء علي', 'إسراء', 'أحمد سامي', 'اسراء', 'سارة', 'أحمد'];
  for (const [i, fullName] of names.entries()) {
    await addMember(gym, token, { id: `m${i}`, fullName, phoneNumber: `0105555000${i}` });
  }
  await invoke(gym, 'add_product', { token, product });
  const visitDate = new Date().toLocaleDateString('en-CA');
  for (const fullName of ['إسراء فتحي', 'أحمد فؤاد', 'سارة']) {
    await invoke(gym, 'add_day_pass', { token, pass: { fullName, phone: null, price: 40, visitDate } });
  }
  return token;
}

for (const lang of ['ar', 'en']) {
  test(`${lang}: the members screen and the till find إسراء by اسراء`, async () => {
    await withApp(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      await page.setViewportSize({ width: 1366, height: 900 });

      await openAs(page, gym, token, '/members');
      const table = page.getByTestId('members-table');
      const names = async () => (await table.locator('tbody tr[data-member] button span.font-semibold').allInnerTexts()).map((s) => s.trim()).sort();
      const rowsAre = (n) => page.waitForFunction((n) => document.querySelectorAll('[data-testid=members-table] tbody tr[data-member]').length === n, n);
      await table.getByText('سارة').waitFor();
      await page.locator('input[name=memberSearch]').fill('اسراء');
      await rowsAre(4);
      assert.deepEqual(await names(), ['إسراء', 'إسراء علي', 'إسراء محمود', 'اسراء'].sort());
      await page.locator('input[name=memberSearch]').fill('احمد');
      await rowsAre(2);
      assert.deepEqual(await names(), ['أحمد', 'أحمد سامي'].sort());
      // Typed with the hamza, the same two; Arabic-Indic digits find a phone.
      await page.locator('input[name=memberSearch]').fill('أحمد');
      await rowsAre(2);
      await page.locator('input[name=memberSearch]').fill('٠١٠٥٥٥٥٠٠٠٥');
      await rowsAre(1);
      assert.deepEqual(await names(), ['سارة']);

      // The day passes' search goes to the core, which folds the stored names.
      await openAs(page, gym, token, '/day-pass');
      const passes = page.getByTestId('daypasses');
      const passNames = async () => (await passes.locator('tr[data-pass] td:first-child bdi.font-medium').allInnerTexts()).map((s) => s.trim());
      await passes.locator('tr[data-pass]').nth(2).waitFor();
      for (const [typed, found] of [['اسراء', 'إسراء فتحي'], ['احمد', 'أحمد فؤاد']]) {
        await page.locator('input[name=daypassSearch]').fill(typed);
        // The search waits for typing to pause: the rows change once its answer is in.
        await page.waitForFunction((found) => {
          const rows = document.querySelectorAll('[data-testid=daypasses] tr[data-pass]');
          return rows.length === 1 && rows[0].textContent.includes(found);
        }, found);
        assert.deepEqual(await passNames(), [found]);
      }

      // The till, from the keyboard alone: Tab to the picker, arrow down opens it, type,
      // arrow to the second hit, Enter chooses; the points field takes the focus.
      await openAs(page, gym, token, '/pos');
      await page.getByTestId('products').getByRole('button', { name: /Water/ }).click();
      const trigger = page.locator('button[name=member]');
      await trigger.focus();
      await page.keyboard.press('ArrowDown');
      const list = page.getByTestId('member-picker-list');
      await list.waitFor();
      await page.keyboard.type('اسراء');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=member-picker-list] [cmdk-item]').length === 4);
      const shown = await list.locator('[cmdk-item]').allInnerTexts();
      assert.equal(shown.filter((s) => s.includes('إسراء')).length, 3, shown.join(' | '));
      // "احمد" finds both "أحمد"; then back to "اسراء".
      for (let i = 0; i < 5; i++) await page.keyboard.press('Backspace');
      await page.keyboard.type('احمد');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=member-picker-list] [cmdk-item]').length === 2);
      const ahmads = (await list.locator('[cmdk-item]').allInnerTexts()).map((s) => s.split('\n')[0].trim()).sort();
      assert.deepEqual(ahmads, ['أحمد', 'أحمد سامي'].sort());
      for (let i = 0; i < 4; i++) await page.keyboard.press('Backspace');
      await page.keyboard.type('اسراء');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=member-picker-list] [cmdk-item]').length === 4);
      await page.keyboard.press('ArrowDown');
      const second = (await list.locator('[cmdk-item][data-selected=true]').innerText()).split('\n')[0].trim();
      await page.keyboard.press('Enter');
      await list.waitFor({ state: 'detached' });
      await page.getByText('⭐ 0').waitFor();
      await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'points');
      await page.getByRole('button', { name: lang === 'en' ? 'Complete sale' : 'إتمام البيع' }).click();
      await page.getByTestId('receipt').waitFor();
      const [order] = await invoke(gym, 'get_orders', { token, from: 0, to: Date.now() + 60_000 });
      const chosen = (await invoke(gym, 'get_members', { token })).find((m) => m.id === order.memberId);
      assert.equal(chosen.fullName, second, 'the member chosen with Enter is the one sold to');
      await page.keyboard.press('Escape');
      await page.getByTestId('receipt').waitFor({ state: 'detached' });

      // Removing the member (the button before the points field) gives the focus back to the
      // picker; Escape closes its list.
      await page.getByTestId('products').getByRole('button', { name: /Water/ }).click();
      await trigger.focus();
      await page.keyboard.press('Enter');
      await list.waitFor();
      await page.keyboard.type('سارة');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'points');
      await page.keyboard.press('Shift+Tab');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'member');
      await page.keyboard.press('ArrowDown');
      await list.waitFor();
      await page.keyboard.press('Escape');
      await list.waitFor({ state: 'detached' });
    });
  });
}
