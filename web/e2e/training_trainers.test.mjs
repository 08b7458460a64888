// /trainers and /booking against the real core: a trainer saved with only a
// name, an edit that keeps id and creation time, the pay panel, a booking
// refused by the core and one made without a trainer.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, pickMember, prepareGym, toastWith } from './admin_helpers.mjs';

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
      await pickMember(page, form.locator('button[name=member]'), 'Omar', 'Omar Hassan');
      await form.locator('select[name=trainer]').selectOption('__none__');
      await form.locator('input[name=start]').fill('2027-01-10T18:00');
      await form.locator('input[name=end]').fill('2027-01-10T17:00');
      await form.getByRole('button', { name: L('تأكيد حجز الموعد', 'Confirm booking') }).click();
      const refused = await toastWith(page, L('خطأ في الحجز', 'Booking error'));
      assert.match(await refused.innerText(), new RegExp(L('وقت النهاية يجب أن يكون بعد وقت البداية', 'The end time must be after the start time')));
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

test('pay panel: the 3900 row, this and last month, the pay scheme only with trainers:edit, the statement escaped', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    const token = admin.token;
    await invoke(gym, 'add_trainer', { token, trainer: { id: 'TRN-1', fullName: 'Coach <b>Ali</b> & Co', specialty: null, phone: null, bio: null, active: 1, createdAt: 0 } });
    // Salary 3000, 50 per session, 20 %: ten sessions of 200 → 3000 + 500 + 400.
    await invoke(gym, 'set_trainer_pay', { token, trainerId: 'TRN-1', commissionPct: 20, ptRate: 50, salary: 3000 });
    for (let i = 0; i < 10; i++) await invoke(gym, 'record_pt_session', { token, trainerId: 'TRN-1', memberId: null, amount: 200, method: 'cash', note: null });

    const ranges = [];
    page.on('request', (r) => {
      if (r.url().includes('/invoke/get_trainer_payouts')) ranges.push(JSON.parse(r.postData()));
    });
    await openAs(page, gym, token, '/trainers');
    const row = page.getByTestId('payout-row');
    await row.getByText(/3,?900/).waitFor();
    assert.match(await row.innerText(), /10 \(.*2,?000.*\)/);
    await page.getByTestId('payout-total').getByText(/3,?900/).waitFor();
    assert.equal(await row.getByRole('button', { name: 'Pay scheme' }).count(), 1);

    // The months are local midnights: this month's first day to the next one's, then the month before.
    await page.getByRole('button', { name: 'Last month' }).click();
    await page.getByTestId('payout-total').getByText(/3,?000/).waitFor();
    const want = await page.evaluate(() => {
      const n = new Date();
      const at = (k) => new Date(n.getFullYear(), n.getMonth() + k, 1).getTime();
      return [
        [at(0), at(1)],
        [at(-1), at(0)],
      ];
    });
    assert.deepEqual(
      ranges.slice(-2).map((r) => [r.from, r.to]),
      want,
    );
    await page.getByRole('button', { name: 'This month' }).click();
    await page.getByTestId('payout-total').getByText(/3,?900/).waitFor();

    // The statement escapes the names.
    await page.evaluate(() => {
      window.__printed = null;
      new MutationObserver(() => {
        const f = document.querySelector('iframe[aria-hidden=true]');
        if (f && f.contentWindow) f.contentWindow.print = () => (window.__printed = f.contentDocument.documentElement.outerHTML);
      }).observe(document.body, { childList: true });
    });
    await page.getByRole('button', { name: 'Payout statement' }).click();
    const html = await page.waitForFunction(() => window.__printed).then((h) => h.jsonValue());
    assert.match(html, /Coach &lt;b&gt;Ali&lt;\/b&gt; &amp; Co/);
    assert.doesNotMatch(html, /<b>Ali<\/b>/);

    // Reception sees the panel and records sessions, but cannot change the pay scheme.
    const reception = (await invoke(gym, 'get_roles', { token })).find((r) => r.name === 'Reception');
    await invoke(gym, 'add_user', {
      token,
      user: { email: 'desk@gym.test', fullName: 'Desk', phone: null, password: 'desk-pass', roleIds: [reception.id], isSuperAdmin: false, active: true, genderScope: null },
    });
    const desk = await login(gym, 'desk@gym.test', 'desk-pass');
    await openAs(page, gym, desk.token, '/trainers');
    await row.getByText(/3,?900/).waitFor();
    await row.getByRole('button', { name: 'Private session' }).waitFor();
    assert.equal(await row.getByRole('button', { name: 'Pay scheme' }).count(), 0);
  });
});
