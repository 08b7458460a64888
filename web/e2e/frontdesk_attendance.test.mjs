// The attendance log against the real core: today's visits and figures, the
// day stepper, delete after a confirm, and a manual check-in of a member far
// down a long member list, found by searching.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { addMember, day, openAs, prepare, shot } from './frontdesk_helpers.mjs';

for (const lang of ['en', 'ar']) {
  test(`attendance log (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      const { token } = await prepare(gym, lang);
      const rows = Array.from({ length: 450 }, (_, i) => ({
        fullName: `Bulk Member ${String(i + 1).padStart(3, '0')}`,
        phone: `0120${String(1000000 + i)}`,
        endDate: day(30),
      }));
      const res = await invoke(gym, 'import_members', { token, rows, recordPayments: false });
      assert.equal(res.imported, 450);
      const a = await addMember(gym, token, { name: 'Hana Said', phone: '01033330001' });
      const b = await addMember(gym, token, { name: 'Omar Nabil', phone: '01033330002' });
      await invoke(gym, 'log_checkin', { token, memberId: a.id, method: 'barcode' });
      await invoke(gym, 'log_checkin', { token, memberId: b.id, method: 'manual' });

      await openAs(page, gym, token, '/attendance');
      const table = page.locator('table tbody tr');
      await table.first().waitFor();
      assert.equal(await table.count(), 2);
      const figures = await page.locator('main').innerText();
      assert.match(figures, lang === 'en' ? /Check-ins\s*2/ : /مرات الحضور\s*2/);
      assert.match(figures, /1 \/ 1/);
      await shot(page, `attendance-${lang}`);

      // Stepper: yesterday is empty, next brings today back; next is disabled on today.
      const next = page.getByRole('button', { name: /^(Next day|اليوم التالي)$/ });
      assert.ok(await next.isDisabled());
      await page.getByRole('button', { name: /^(Previous day|اليوم السابق)$/ }).click();
      await page.getByText(/^(No attendance on this day|لا يوجد حضور في هذا اليوم)$/).waitFor();
      assert.equal(await page.getByLabel(/^(Today|اليوم)$/).inputValue(), day(-1));

      // Manual check-in from an earlier day: the 401st+ member by searching; the screen returns to today.
      await page.getByRole('button', { name: /^(Manual check-in|تسجيل حضور يدوي)$/ }).click();
      await page.getByPlaceholder(/^(Search for a member...|ابحث عن عضو...)$/).fill('Bulk Member 441');
      await page.getByRole('option', { name: /Bulk Member 441/ }).click();
      await page.locator('[data-sonner-toast]').filter({ hasText: /Check-in recorded ✅|تم تسجيل الحضور ✅/ }).waitFor();
      await page.waitForFunction(() => document.querySelectorAll('table tbody tr').length === 3);
      assert.equal(await page.getByLabel(/^(Today|اليوم)$/).inputValue(), day(0));

      // Delete after the confirmation.
      await table.filter({ hasText: 'Hana Said' }).getByRole('button', { name: /^(Delete|حذف)$/ }).click();
      await page.getByRole('dialog').getByRole('button', { name: /^(Delete|حذف)$/ }).click();
      await page.waitForFunction(() => document.querySelectorAll('table tbody tr').length === 2);
      assert.equal(await table.filter({ hasText: 'Hana Said' }).count(), 0);
    });
  });
}
