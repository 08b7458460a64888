// Staff clock and the attendance panel on /users against the real core: clock
// in and out from the account menu, and a seeded week with lateness chips.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { dayFromToday, shot, sql } from './operations_helpers.mjs';

for (const lang of ['en', 'ar']) {
  test(`staff: clock in and out, the attendance panel over a seeded week (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      await page.setViewportSize({ width: 1280, height: 1000 });
      const admin = await prepareGym(gym, lang);
      const token = admin.token;
      const T = (e, a) => (lang === 'en' ? e : a);
      await openAs(page, gym, token, '/users');

      // Clock in from the account menu; the green dot survives a reload.
      await page.getByTestId('account-button').click();
      await page.getByRole('menuitem', { name: T('Clock in for work', 'تسجيل حضوري للشغل') }).click();
      await toastWith(page, T("You're clocked in", 'اتسجل حضورك'));
      await page.reload();
      await page.getByTestId('account-button').locator(`[title="${T('Clocked in', 'حاضر')}"]`).waitFor();
      const panel = page.getByTestId('staff-attendance');
      await panel.getByText(T('Still here', 'لسه موجود')).waitFor();
      await page.getByTestId('account-button').click();
      await page.getByRole('menuitem', { name: new RegExp(T('Clock out', 'تسجيل انصرافي')) }).click();
      await toastWith(page, T("You're clocked out", 'اتسجل انصرافك'));

      // A seeded week: shift 09:00, one day 20 minutes late (red), one 10 (amber).
      const me = (await invoke(gym, 'get_users', { token }))[0].id;
      sql(gym, 'DELETE FROM staff_attendance');
      const at = (n, h, m) => {
        const d = new Date();
        d.setDate(d.getDate() - n);
        d.setHours(h, m, 0, 0);
        return d.getTime();
      };
      const days = [
        [1, 9, 20, 17, 0],
        [2, 9, 10, 17, 10],
        [3, 8, 55, 16, 55],
      ];
      sql(gym, days.map(([n, h, m, oh, om], i) =>
        `INSERT INTO staff_attendance (id, user_id, date, check_in, check_out) VALUES ('s${i}', '${me}', '${dayFromToday(-n)}', ${at(n, h, m)}, ${at(n, oh, om)});`).join(''));
      await page.reload();
      const shift = panel.locator(`[data-user="${me}"] input[type=time]`);
      await shift.fill('09:00');
      await panel.locator('[data-late=red]').waitFor();
      assert.equal((await invoke(gym, 'get_user_shifts', { token }))[me], '09:00');
      assert.equal(await panel.locator('[data-late=red]').innerText(), T('Late 20 m', 'تأخير 20 د'));
      assert.equal(await panel.locator('[data-late=amber]').innerText(), T('Late 10 m', 'تأخير 10 د'));
      await panel.locator(`[data-user="${me}"]`).getByText(T('3 days • 23h 40m • late 2 times', '3 أيام • 23س 40د • اتأخر 2 مرة')).waitFor();
      await panel.scrollIntoViewIfNeeded();
      await shot(page, `${lang}_users_staff_attendance`);

    });
  });
}
