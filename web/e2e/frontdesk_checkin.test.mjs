// The reception scan station against the real core: short numbers, the
// repeat guard, duplicates, expired and blocked members, the photo.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { addMember, openAs, PHOTO, prepare, shot } from './frontdesk_helpers.mjs';

async function scan(page, text) {
  const input = page.getByLabel(/^(Member code or mobile number|كود العضو أو رقم الموبايل)$/);
  await input.fill(text);
  await input.press('Enter');
}

const detail = (page) => page.getByTestId('scan-detail');
const chip = (page) => page.getByTestId('scan-result').locator('[data-kind]');

for (const lang of ['en', 'ar']) {
  test(`scan station (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      const { token } = await prepare(gym, lang);
      await addMember(gym, token, { name: 'Karim Adel', phone: '01011110042', qrCode: 'MEM-000042', photo: PHOTO });
      await addMember(gym, token, { name: 'Old Timer', phone: '01011110043', qrCode: 'MEM-000043', end: -1 });
      const blocked = await addMember(gym, token, { name: 'Blocked Guy', phone: '01011110044', qrCode: 'MEM-000044' });
      await invoke(gym, 'set_member_block', { token, memberId: blocked.id, blocked: true, reason: 'debt' });

      await openAs(page, gym, token, '/checkin');
      await page.locator('h1').first().waitFor();
      await shot(page, `checkin-idle-${lang}`);

      // "42" + Enter checks in MEM-000042, photo shown.
      await scan(page, '42');
      await chip(page).waitFor();
      assert.equal(await chip(page).getAttribute('data-kind'), 'recorded');
      assert.match(await page.getByTestId('scan-result').innerText(), /Karim Adel/);
      assert.ok(await page.getByTestId('scan-result').locator('button img').count(), 'the photo shows');
      await shot(page, `checkin-recorded-${lang}`);

      // Within 1.5 s the same card is ignored: the recorded result stays, nothing new.
      await scan(page, '42');
      await page.waitForTimeout(300);
      assert.equal(await chip(page).getAttribute('data-kind'), 'recorded');

      // After 2 s it is answered as a duplicate with the time of the first visit.
      await page.waitForTimeout(1800);
      await scan(page, 'mem-000042');
      await page.locator('[data-kind="duplicate"]').waitFor();
      assert.match(await detail(page).innerText(), lang === 'en' ? /Last check-in at \d\d:\d\d (AM|PM)/ : /آخر تسجيل للحضور الساعة/);

      // Expired: refused before log_checkin, with the renew link.
      await scan(page, '{"id":"MEM-000043"}');
      await page.locator('[data-kind="expired"]').waitFor();
      await page.getByRole('link', { name: /Open the member's profile to renew|فتح ملف العضو للتجديد/ }).waitFor();
      await shot(page, `checkin-expired-${lang}`);
      const logs = await invoke(gym, 'get_attendance_logs', { token, memberId: null });
      assert.equal(logs.length, 1, 'only the first scan wrote a visit');

      // Blocked: the reason then the sentence.
      await scan(page, 'https://card.example/m/MEM-000044');
      await page.locator('[data-kind="blocked"]').waitFor();
      assert.equal(await detail(page).innerText(), lang === 'en' ? 'debt — Check with management before letting them in.' : 'debt — راجع الإدارة قبل السماح بالدخول.');
      await shot(page, `checkin-blocked-${lang}`);

      // Unknown.
      await scan(page, '999');
      await page.locator('[data-kind="notFound"]').waitFor();
    });
  });
}
