// Every built screen fits the window without sideways scroll at a phone width, the
// window's minimum and a laptop, in Arabic (dark) and English (light), with a long
// member name in the data.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, day, signIn } from './frame_util.mjs';

const ROUTES = ['/checkin', '/attendance', '/qr', '/messages', '/members', '/packages', '/offers', '/cashbox', '/expenses', '/pos',
  '/sales', '/inventory', '/day-pass', '/lockers', '/classes', '/challenges', '/workouts', '/trainers', '/booking', '/leads', '/users', '/reports', '/'];
const WIDTHS = [390, 1100, 1366];

for (const [lang, light] of [['ar', false], ['en', true]]) {
  test(`every screen fits at ${WIDTHS.join(', ')} px in ${lang}${light ? ', light' : ''}`, { timeout: 170000 }, async () => {
    await withApp(async ({ gym, page }) => {
      await chooseLanguage(gym, lang);
      const s = await createAdmin(gym);
      await invoke(gym, 'add_member', {
        token: s.token,
        member: { id: 'm1', fullName: 'Abdelrahman Mohamed Abdelaziz El-Sayed Mostafa Ibrahim', gender: 'male', phoneNumber: '01012345678',
          subscriptionPrice: 500, subscriptionStartDate: day(-10), subscriptionEndDate: day(20) },
        paymentMethod: 'cash',
      });
      await page.setViewportSize({ width: 1366, height: 800 });
      await signIn(page, gym.url, ADMIN);
      if (light) await page.getByRole('button', { name: /light mode/i }).click();
      const faults = [];
      for (const w of WIDTHS) {
        await page.setViewportSize({ width: w, height: 800 });
        for (const r of ROUTES) {
          await page.evaluate((p) => {
            window.history.pushState({}, '', p);
            window.dispatchEvent(new PopStateEvent('popstate'));
          }, r);
          await page.locator('main h1').first().waitFor();
          await page.waitForTimeout(250);
          const m = await page.evaluate(() => {
            const d = document.documentElement;
            const main = document.querySelector('main');
            return { doc: d.scrollWidth - d.clientWidth, main: main ? main.scrollWidth - main.clientWidth : 0 };
          });
          if (m.doc > 1 || m.main > 1) faults.push(`${r} @${w}: page ${m.doc}px, main ${m.main}px`);
        }
      }
      assert.deepEqual(faults, []);
    });
  });
}
