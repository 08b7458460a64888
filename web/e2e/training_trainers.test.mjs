// /trainers and /booking against the real core: a trainer saved with only a
// name, an edit that keeps id and creation time, the pay panel, a booking
// refused by the core and one made without a trainer.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';

async function shot(page, name) {
  const dir = process.env.TRAINING_SHOTS;
  await page.waitForTimeout(350);
  if (dir) await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
}

const member = (id, fullName) => ({
  id,
  fullName,
  gender: 'male',
  phoneNumber: '01012345678',
  subscriptionPrice: 300,
  subscriptionStartDate: '2026-01-01',
  subscriptionEndDate: '2027-12-31',
});

for (const lang of ['en', 'ar']) {
  test(`trainers, pay panel and bookings (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      const en = lang === 'en';
      const L = (a, e) => (en ? e : a);
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'add_member', { token: admin.token, member: member('m1', 'Omar Hassan'), paymentMethod: 'cash' });
      await openAs(page, gym, admin.token, '/trainers');
      await page.getByText(L('لا يوجد مدربين', 'No trainers')).waitFor();

      await page.getByRole('button', { name: L('مدرب جديد', 'New trainer') }).click();
      await page.getByTestId('trainer-form').locator('input[name=fullName]').fill('Coach <b>Ali</b>');
      await page.getByTestId('trainer-form').getByRole('button', { name: L('حفظ', 'Save'), exact: true }).click();
      await toastWith(page, L('تم الحفظ', 'Saved'));
      let [tr] = await invoke(gym, 'get_trainers', { token: admin.token });
      assert.deepEqual([tr.fullName, tr.specialty, tr.phone, tr.bio, tr.active], ['Coach <b>Ali</b>', '', '', '', 1]);
      assert.match(tr.id, /^TRN-\d+$/);

      await page.getByTestId('trainer-card').getByRole('button', { name: L('تعديل', 'Edit') }).click();
      await page.getByTestId('trainer-form').locator('input[name=specialty]').fill('CrossFit');
      await page.getByTestId('trainer-form').getByRole('button', { name: L('حفظ', 'Save'), exact: true }).click();
      await page.getByTestId('trainer-card').getByText('CrossFit').waitFor();
      const [edited] = await invoke(gym, 'get_trainers', { token: admin.token });
      assert.deepEqual([edited.id, edited.createdAt, edited.specialty], [tr.id, tr.createdAt, 'CrossFit']);

      // Pay: 3000 salary, 10 % commission; one 900 session → due 3000 + 90.
      await invoke(gym, 'set_trainer_pay', { token: admin.token, trainerId: tr.id, commissionPct: 10, ptRate: 0, salary: 3000 });
      await page.reload();
      const row = page.getByTestId('payout-row');
      await row.waitFor();
      await row.getByRole('button', { name: L('حصة خاصة', 'Private session') }).click();
      const dlg = page.getByTestId('session-dialog');
      await dlg.locator('input[name=amount]').fill('900');
      assert.match(await dlg.getByTestId('commission-preview').innerText(), /10% = 90/);
      await shot(page, `${lang}_session_dialog`);
      await dlg.getByRole('button', { name: L('تسجيل', 'Record'), exact: true }).click();
      await toastWith(page, L('اتسجلت الحصة', 'Session recorded'));
      await page.getByTestId('payout-total').getByText(/3,?090/).waitFor();
      await shot(page, `${lang}_trainers`);

      // Booking: end before start is refused by the core, then one without a trainer.
      await openAs(page, gym, admin.token, '/booking');
      await page.getByText(L('لا توجد حجوزات مجدولة', 'No scheduled bookings')).waitFor();
      await page.getByRole('button', { name: L('حجز جديد', 'New booking') }).click();
      const form = page.getByTestId('booking-form');
      await form.locator('select[name=member]').selectOption('m1');
      await form.locator('select[name=trainer]').selectOption('__none__');
      await form.locator('input[name=start]').fill('2027-01-10T18:00');
      await form.locator('input[name=end]').fill('2027-01-10T17:00');
      await form.getByRole('button', { name: L('تأكيد حجز الموعد', 'Confirm booking') }).click();
      await toastWith(page, L('خطأ في الحجز', 'Booking error'));
      assert.equal((await invoke(gym, 'get_bookings', { token: admin.token })).length, 0);
      await form.locator('input[name=end]').fill('2027-01-10T19:00');
      await form.getByRole('button', { name: L('تأكيد حجز الموعد', 'Confirm booking') }).click();
      await toastWith(page, L('تم الحجز', 'Booked'));
      const card = page.getByTestId('booking-card');
      await card.getByText(L('بدون مدرب', 'No trainer')).waitFor();
      const [b] = await invoke(gym, 'get_bookings', { token: admin.token });
      assert.equal(b.trainerId, null);
      await shot(page, `${lang}_booking`);
    });
  });
}
