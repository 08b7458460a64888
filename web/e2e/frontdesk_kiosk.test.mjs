// The self check-in kiosk against the real core: a card code checks in, the
// card hides after 5.5 s, the leaderboard updates, leaving needs the password.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, addMember, openAs, prepare, shot } from './frontdesk_helpers.mjs';

for (const lang of ['en', 'ar']) {
  test(`kiosk (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      const { token } = await prepare(gym, lang);
      await addMember(gym, token, { name: 'Laila Fathy', phone: '01044440007', qrCode: 'MEM-000007' });
      await addMember(gym, token, { name: 'Expired Person', phone: '01044440008', qrCode: 'MEM-000008', end: -1 });

      await openAs(page, gym, token, '/kiosk');
      await page.getByText(/^(Be the first one on the board 💪|كن أول واحد على اللوحة 💪)$/).waitFor();
      assert.equal(await page.evaluate(() => localStorage.getItem('kiosk_tried')), '1');
      await shot(page, `kiosk-idle-${lang}`);

      // The hidden input has the focus: typing the card number and Enter checks in.
      await page.keyboard.type('7');
      await page.keyboard.press('Enter');
      const card = page.getByTestId('kiosk-result');
      await card.waitFor();
      assert.match(await card.innerText(), /Laila Fathy/);
      await page.getByTestId('leaderboard').getByText('Laila Fathy').waitFor();
      await shot(page, `kiosk-success-${lang}`);
      const shownAt = Date.now();
      await card.waitFor({ state: 'detached', timeout: 8000 });
      const hidden = Date.now() - shownAt;
      assert.ok(hidden > 4000 && hidden < 7500, `card hid after ${hidden} ms`);
      await page.getByText(/Checked in from this screen today:|دخل من الشاشة دي النهارده:/).waitFor();

      // Expired: refused, no visit.
      await page.keyboard.type('mem-000008');
      await page.keyboard.press('Enter');
      await card.waitFor();
      assert.match(await card.innerText(), /Subscription expired — renew at reception|الاشتراك منتهي — جدّد من الاستقبال/);
      await shot(page, `kiosk-refused-${lang}`);
      const logs = await invoke(gym, 'get_attendance_logs', { token, memberId: null });
      assert.equal(logs.length, 1);

      // Leaving: a wrong password keeps the kiosk; the right one goes to /checkin.
      await page.getByRole('button', { name: /^(Exit|خروج)$/ }).click();
      const pw = page.getByPlaceholder(/^(Your account password|كلمة مرور حسابك)$/);
      await pw.fill('wrong-password');
      await pw.press('Enter');
      await page.getByRole('alert').filter({ hasText: /Incorrect password|كلمة المرور غير صحيحة/ }).waitFor();
      assert.ok(page.url().endsWith('/kiosk'));
      await pw.fill(ADMIN.password);
      await pw.press('Enter');
      await page.waitForURL(/\/checkin$/);
    });
  });
}
