// The classes screen against the real core: a class repeated for 12 weeks, a
// full class sending bookings to the waiting list, and a cancellation that
// moves the first one waiting up.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { addMember, shot } from './operations_helpers.mjs';

for (const lang of ['en', 'ar']) {
  test(`classes: 12 weeks, waiting list and promotion (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      await page.setViewportSize({ width: 1400, height: 900 });
      const admin = await prepareGym(gym, lang);
      const token = admin.token;
      const T = (e, a) => (lang === 'en' ? e : a);
      await addMember(gym, token, 'Karim Adel', '01011112222');
      await addMember(gym, token, 'Mona Samir', '01033334444');
      await openAs(page, gym, token, '/classes');
      await page.getByText(T('No classes this week', 'مفيش حصص الأسبوع ده')).waitFor();

      await page.getByRole('button', { name: T('New class', 'حصة جديدة') }).click();
      const dlg = page.getByRole('dialog');
      const save = dlg.getByRole('button', { name: T('Save', 'حفظ'), exact: true });
      assert.equal(await save.isDisabled(), true, 'no title yet');
      await dlg.getByLabel(T('Class name', 'اسم الحصة')).fill('Zumba');
      await dlg.getByLabel(T('Places', 'عدد الأماكن')).fill('1');
      await dlg.getByLabel(T('Repeat weekly for', 'كررها كل أسبوع لمدة')).selectOption('11');
      await shot(page, `${lang}_classes_form`);
      await save.click();
      await toastWith(page, T('Class saved', 'اتحفظت الحصة'));
      const all = await invoke(gym, 'get_classes', { token, from: 0, to: Date.now() + 200 * 86_400_000 });
      assert.equal(all.length, 12);

      // Book Karim (booked), then Mona (waiting list, position 1).
      await page.getByRole('button', { name: /Zumba/ }).first().click();
      await dlg.getByRole('textbox').fill('Karim');
      await dlg.getByRole('option', { name: /Karim Adel/ }).click();
      await toastWith(page, T('Booked', 'اتحجز'));
      await dlg.getByPlaceholder(T('Class is full — bookings go to the waiting list', 'الحصة مليانة — الحجز هيدخل الانتظار')).waitFor();
      await dlg.getByRole('textbox').fill('Mona');
      await dlg.getByRole('option', { name: /Mona Samir/ }).click();
      await toastWith(page, T('on the waiting list at number 1', 'دخل الانتظار رقم 1'));
      await dlg.getByTestId('waitlist').getByText('Mona Samir').waitFor();
      // Neither the booked nor the waiting member is offered again.
      await dlg.getByRole('textbox').fill('01');
      await page.waitForTimeout(200);
      assert.equal(await dlg.getByRole('option').count(), 0);
      await dlg.getByRole('textbox').fill('');
      await shot(page, `${lang}_classes_dialog_full`);

      // Cancelling Karim moves Mona up and offers the WhatsApp message.
      await dlg.getByTestId('booked').getByRole('button', { name: T('Cancel booking', 'إلغاء الحجز') }).click();
      const note = await toastWith(page, T('Mona Samir moved from the waiting list to booked', 'Mona Samir اتنقل من الانتظار للحجز'));
      await note.getByRole('button', { name: T('Send WhatsApp', 'ابعت واتساب') }).waitFor();
      await dlg.getByTestId('booked').getByText('Mona Samir').waitFor();
      await dlg.getByRole('button', { name: T('Attend', 'حضور') }).or(dlg.getByRole('button', { name: T('In', 'حضور') })).first().click();
      await dlg.getByRole('button', { name: T('Attended', 'حضر') }).waitFor();
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: /Zumba/ }).first().waitFor();
      await shot(page, `${lang}_classes_week`);
    });
  });
}
