// The cash box and expenses pages against the real core: a cashier records
// income and closes a short shift, a manager counts everyone, the period
// count exports and prints, and expenses are recorded and deleted.
import assert from 'node:assert/strict';
import { mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import * as XLSX from '@e965/xlsx';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

async function addCashier(gym, admin) {
  const roles = await invoke(gym, 'get_roles', { token: admin.token });
  const reception = roles.find((r) => r.name === 'Reception').id;
  await invoke(gym, 'add_user', {
    token: admin.token,
    user: { email: 'rana@gym.test', fullName: 'Rana Desk', phone: null, password: 'secret-12', roleIds: [reception], isSuperAdmin: false, active: true, genderScope: 'all' },
  });
  return login(gym, 'rana@gym.test', 'secret-12');
}

for (const lang of ['en', 'ar']) {
  const en = lang === 'en';
  const L = (e, a) => (en ? e : a);

  test(`${lang}: a cashier records income, closes short, and a manager sees it`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      const rana = await addCashier(gym, admin);
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, rana.token, '/cashbox');

      // A cashier: shift tab first, no staff filter in the period tab.
      await page.getByTestId('shift-tab').waitFor();
      await page.getByRole('button', { name: L('Income / visitor', 'إيراد / زائر') }).click();
      const form = page.getByTestId('income-form');
      await form.getByRole('button', { name: L('Personal training', 'تدريب خاص') }).click();
      await form.locator('input[name=amount]').fill('200');
      await form.locator('input[name=customer]').fill('Walk-in <b>Sam</b>');
      await form.getByRole('button', { name: L('Record', 'تسجيل'), exact: true }).click();
      await toastWith(page, L('Income recorded ✅', 'تم تسجيل الإيراد ✅'));

      const expected = page.getByTestId('expected-cash');
      await page.getByTestId('movements').getByText('Walk-in <b>Sam</b>').waitFor();
      assert.match(await expected.innerText(), /^200\s/);

      await page.locator('input[name=counted]').fill('150');
      const diff = page.getByTestId('difference');
      assert.match(await diff.innerText(), new RegExp(L('Cashbox short 50', 'عجز في الخزنة 50')));
      await shot(page, `${lang}_cashbox_shift`);
      await page.getByRole('button', { name: L('Close shift', 'تقفيل الوردية'), exact: true }).click();
      const t = await toastWith(page, L('Shift closed ✅', 'تم تقفيل الوردية ✅'));
      assert.match(await t.innerText(), new RegExp(L('Short by 50', 'عجز 50')));

      await page.getByRole('button', { name: L('Closing history', 'سجل التقفيلات') }).click();
      const closings = page.getByTestId('closings');
      await closings.getByText(L('Short 50', 'عجز 50')).waitFor();
      await shot(page, `${lang}_cashbox_closings`);

      await page.getByRole('button', { name: L('Period count', 'جرد فترة') }).click();
      await page.getByTestId('period-cards').waitFor();
      assert.equal(await page.getByTestId('staff-filter').count(), 0, 'no staff filter without cashbox:view_all');

      // The manager: the filter with everyone, and the cashier's closing.
      await openAs(page, gym, admin.token, '/cashbox');
      await page.getByRole('button', { name: L('Closing history', 'سجل التقفيلات') }).click();
      await page.getByTestId('closings').getByText('Rana Desk').waitFor();
      await page.getByRole('button', { name: L('Period count', 'جرد فترة') }).click();
      const filter = page.getByTestId('staff-filter');
      await filter.waitFor();
      const options = await filter.locator('option').allInnerTexts();
      assert.ok(options.includes('Rana Desk') && options.includes(L('All staff', 'كل الموظفين')));
      await page.getByTestId('period-cards').getByText(/200/).first().waitFor();
      await shot(page, `${lang}_cashbox_period`);
    });
  });
}

test('without cashbox:create only the period tab; the count exports one row per day and prints', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'save_settings', { token: admin.token, values: { gym_name: 'Iron <House>' } });
    await invoke(gym, 'add_income', { token: admin.token, kind: 'other', amount: 120, method: 'card', note: null, customerName: null });
    await invoke(gym, 'add_expense', { token: admin.token, category: 'Rent', amount: 20, method: 'cash', note: null });
    const viewer = await invoke(gym, 'add_role', { token: admin.token, name: 'Counter', description: null, copyFrom: null });
    await invoke(gym, 'update_role_permissions', { token: admin.token, roleId: viewer, keys: ['cashbox:view', 'cashbox:view_all', 'reports:export'] });
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'count@gym.test', fullName: 'Counter One', phone: null, password: 'secret-12', roleIds: [viewer], isSuperAdmin: false, active: true, genderScope: 'all' },
    });
    const counter = await login(gym, 'count@gym.test', 'secret-12');
    await openAs(page, gym, counter.token, '/cashbox');
    await page.getByTestId('period-tab').waitFor();
    assert.equal(await page.getByRole('button', { name: 'My current shift' }).count(), 0);
    assert.equal(await page.getByRole('button', { name: 'Closing history' }).count(), 0);

    // The eight cards, the grouped lists and the movements.
    const cards = page.getByTestId('period-cards');
    await cards.getByText('120 EGP').first().waitFor();
    assert.equal(await cards.locator(':scope > *').count(), 8);
    await page.getByText('By payment method').waitFor();
    await page.getByText('By staff member').waitFor();
    await page.getByTestId('movements').getByText('Expense: Rent').waitFor();
    await page.getByTestId('daily').waitFor();

    // Last 7 days, exported: seven rows with the Part's columns.
    await page.getByTestId('period-picker').click();
    await page.getByRole('button', { name: 'Last 7 days' }).click();
    await page.getByText('Daily count — Last 7 days').waitFor();
    const dir = await mkdtemp(join(tmpdir(), 'count-'));
    const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Excel' }).click()]);
    assert.equal(download.suggestedFilename(), 'count-Last 7 days-All staff.xlsx');
    const file = join(dir, 'c.xlsx');
    await download.saveAs(file);
    const book = XLSX.read(await readFile(file));
    assert.deepEqual(book.SheetNames, ['Daily count']);
    const rows = XLSX.utils.sheet_to_json(book.Sheets['Daily count'], { header: 1 });
    assert.deepEqual(rows[0], ['Date', 'Today', 'Attendance', 'Unique members', 'New subscriptions', 'Renewals', 'Subscription revenue', 'Store sales', 'Other income', 'Refunds', 'Expenses', 'Net']);
    assert.equal(rows.length, 1 + 7);
    assert.equal(rows[7][8], 120);
    assert.equal(rows[7][11], 100);

    // Print media: the print-only heading (gym name as text), no sidebar.
    await page.emulateMedia({ media: 'print' });
    const heading = page.getByTestId('print-heading');
    assert.equal(await heading.isVisible(), true);
    assert.match(await heading.innerText(), /Iron <House> — Cashbox count/);
    assert.equal(await page.locator('aside').first().isVisible(), false);
    await page.pdf({ path: join(dir, 'count.pdf') });
    await shot(page, 'en_cashbox_print');
    await page.emulateMedia({ media: 'screen' });
    assert.equal(await heading.isVisible(), false);
  });
});

test('expenses: categories from the setting, record, group and delete', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'save_settings', { token: admin.token, values: { expense_categories: ' Rent ,   , Water ' } });
    await openAs(page, gym, admin.token, '/expenses');
    await page.getByText('No expenses in this period').waitFor();

    const record = async (category, amount, typed) => {
      await page.getByRole('button', { name: 'New expense' }).click();
      const form = page.getByTestId('expense-form');
      const chips = await form.locator('button[aria-pressed]').allInnerTexts();
      assert.deepEqual(chips.slice(0, 2), ['Rent', 'Water']);
      if (typed) await form.locator('input[name=otherCategory]').fill(category);
      else await form.getByRole('button', { name: category, exact: true }).click();
      await form.locator('input[name=amount]').fill(String(amount));
      await form.getByRole('button', { name: 'Record expense' }).click();
      await toastWith(page, 'Expense recorded');
      await form.waitFor({ state: 'detached' });
    };
    await record('Water', 30);
    await record('Rent', 500);
    await record('Water', 45);
    await record('Paint', 10, true);

    // The list reloads after each save; wait for the last one.
    await page.getByTestId('expenses-total').getByText(/^585 EGP/).waitFor();
    const groups = await page.getByTestId('expense-groups').locator('li').allInnerTexts();
    assert.deepEqual(groups.map((g) => g.split('\n')[0]), ['Rent', 'Water', 'Paint']);
    await shot(page, 'en_expenses');

    const row = page.getByTestId('expenses').locator('tr', { hasText: 'Paint' });
    await row.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await row.waitFor({ state: 'detached' });
    const left = await invoke(gym, 'get_expenses', { token: admin.token, from: 0, to: Date.now() + 60_000 });
    assert.deepEqual(left.map((e) => e.category).sort(), ['Rent', 'Water', 'Water']);
  });
});
