// The lockers screen against the real core: add, rent, renew, free, delete; the
// tile states by end date, the filter counts and the expected income.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { addMember, dayFromToday, shot, sql } from './operations_helpers.mjs';

for (const lang of ['en', 'ar']) {
  test(`lockers: add, rent by wallet, renew, states, free and delete (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      const admin = await prepareGym(gym, lang);
      const token = admin.token;
      const en = lang === 'en';
      const T = (e, a) => (en ? e : a);
      await addMember(gym, token, 'Karim Adel', '01011112222');
      await addMember(gym, token, 'Mona Samir', '01033334444');
      await addMember(gym, token, 'Omar Fathy', '01055556666');
      await openAs(page, gym, token, '/lockers');
      await page.getByText(T('No lockers yet', 'لسه مفيش خزائن')).waitFor();
      await shot(page, `${lang}_lockers_empty`);

      await page.getByRole('button', { name: T('Add lockers', 'إضافة خزائن') }).click();
      await shot(page, `${lang}_lockers_add_dialog`);
      await page.getByRole('dialog').getByRole('button', { name: T('Add', 'إضافة'), exact: true }).click();
      await toastWith(page, T('20 lockers added', 'اتضاف 20 خزنة'));
      await page.getByTestId('locker-20').waitFor();

      // Rent locker 1 to Karim for 2 months by wallet: 200 in the ledger as "locker".
      await page.getByTestId('locker-1').click();
      const dlg = page.getByRole('dialog');
      const rent = dlg.getByRole('button', { name: T('Rent the locker', 'أجّر الخزنة') });
      assert.equal(await rent.isDisabled(), true, 'no member chosen yet');
      await dlg.getByRole('textbox').fill('Kar');
      await dlg.getByRole('option', { name: /Karim Adel/ }).click();
      await dlg.getByRole('button', { name: T('2 months', '2 شهر') }).click();
      await dlg.getByRole('button', { name: T('Wallet', 'محفظة') }).click();
      await dlg.getByText(/200/).first().waitFor();
      await shot(page, `${lang}_lockers_rent_dialog`);
      await rent.click();
      await toastWith(page, T('Locker 1', 'خزنة 1'));
      await dlg.waitFor({ state: 'detached' });
      let lockers = await invoke(gym, 'get_lockers', { token });
      const l1 = lockers.find((l) => l.number === '1');
      assert.equal(l1.memberName, 'Karim Adel');
      const paid = sql(gym, "SELECT amount || ' ' || kind || ' ' || method FROM payments WHERE kind = 'locker'").trim();
      assert.equal(paid, '200 locker wallet');

      // Renew: one more month moves the end date on.
      await page.getByTestId('locker-1').click();
      await dlg.getByRole('button', { name: T('Renew', 'تجديد'), exact: true }).click();
      // The rent's toast may still show: the dialog closes once the renewal is stored.
      await dlg.waitFor({ state: 'detached' });
      lockers = await invoke(gym, 'get_lockers', { token });
      assert.ok(lockers.find((l) => l.number === '1').endDate > l1.endDate);

      // States by end date: today soon, yesterday late, in 4 days taken.
      const ids = Object.fromEntries(lockers.map((l) => [l.number, l.id]));
      const members = await invoke(gym, 'get_members', { token });
      const mona = members.find((m) => m.fullName === 'Mona Samir').id;
      const omar = members.find((m) => m.fullName === 'Omar Fathy').id;
      for (const [n, m] of [['2', mona], ['3', omar]]) {
        await invoke(gym, 'assign_locker', { token, id: ids[n], memberId: m, months: 1, amount: 100, method: 'cash' });
      }
      sql(gym, `UPDATE lockers SET end_date = '${dayFromToday(0)}' WHERE number = '2'`);
      sql(gym, `UPDATE lockers SET end_date = '${dayFromToday(-1)}' WHERE number = '3'`);
      sql(gym, `UPDATE lockers SET end_date = '${dayFromToday(4)}' WHERE number = '1'`);
      await page.reload();
      await page.getByTestId('locker-3').waitFor();
      assert.equal(await page.getByTestId('locker-1').getAttribute('data-state'), 'taken');
      assert.equal(await page.getByTestId('locker-2').getAttribute('data-state'), 'soon');
      assert.equal(await page.getByTestId('locker-3').getAttribute('data-state'), 'late');
      // The rented filter counts taken and soon, not late; the income counts all three.
      const rentedTab = page.getByRole('button', { name: new RegExp(`^${T('Rented', 'مأجرة')}\\s*2$`) });
      await rentedTab.waitFor();
      await page.getByText(T('Call them or free the locker', 'كلّمهم أو فضّي الخزنة')).waitFor();
      await page.getByText(/300/).first().waitFor();
      await shot(page, `${lang}_lockers_states`);
      await rentedTab.click();
      assert.equal(await page.locator('[data-testid^=locker-]').count(), 2);
      await page.getByRole('button', { name: new RegExp(`^${T('All', 'الكل')}`) }).click();

      // The late renter's dialog: overdue line and the reminder button.
      await page.getByTestId('locker-3').click();
      await dlg.getByText(T('Overdue since', 'متأخر من')).waitFor();
      await dlg.getByRole('button', { name: T('Remind them', 'فكّره') }).waitFor();
      await shot(page, `${lang}_lockers_late_dialog`);
      await dlg.getByRole('button', { name: T('Free the locker', 'فضّي الخزنة') }).click();
      await toastWith(page, T('Locker 3 is free now', 'خزنة 3 بقت فاضية'));
      await page.locator('[data-testid=locker-3][data-state=free]').waitFor();

      // Delete a free locker.
      await page.getByTestId('locker-20').click();
      await dlg.getByRole('button', { name: T('Delete', 'حذف'), exact: true }).click();
      await page.getByTestId('locker-20').waitFor({ state: 'detached' });
      assert.equal((await invoke(gym, 'get_lockers', { token })).length, 19);
    });
  });
}
