// The frame at every window width from a phone to a wide screen, in both
// directions: no sideways scroll, the account menu and the alerts bell inside
// the window, wide tables scrolling in their own box; screenshots at three
// widths for a person to look at (FRAME_SHOTS).
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, shot, signIn, useLocalDist } from './frame_util.mjs';

const WIDTHS = [360, 390, 768, 1024, 1093, 1100, 1280, 1366, 1920];
const SHOT_WIDTHS = new Set([390, 1093, 1366]);
const PAGES = ['/', '/users', '/roles', '/settings', '/audit'];
const LONG_NAME = 'Abdelrahman Mohamed Abdelaziz El-Sayed Mostafa Ibrahim Khalil Nasr Eldin';

/** Sideways overflow of the document and where the two top-bar controls sit. */
async function measure(page) {
  return page.evaluate(() => {
    const box = (el) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, width: r.width };
    };
    const bell = [...document.querySelectorAll('header.app-topbar button')].find((b) => /^(Alerts|التنبيهات)/.test(b.getAttribute('aria-label') ?? ''));
    return {
      inner: window.innerWidth,
      scroll: document.documentElement.scrollWidth,
      bodyScroll: document.body.scrollWidth,
      mainOverflow: (() => {
        const m = document.querySelector('main');
        return m ? m.scrollWidth - m.clientWidth : 0;
      })(),
      account: box(document.querySelector('[data-testid="account-button"]')),
      bell: box(bell),
      checkin: [...document.querySelectorAll('header.app-topbar button')].some(
        (b) => /^(Check in|تسجيل دخول)/.test(b.textContent.trim()) && b.getBoundingClientRect().width > 0,
      ),
    };
  });
}

const inside = (b, w) => b && b.width > 0 && b.left >= 0 && b.right <= w;

for (const lang of ['en', 'ar']) {
  test(`every width from 360 to 1920 fits in ${lang}`, { timeout: 170000 }, async () => {
    await withApp(async ({ gym, page }) => {
      await useLocalDist(page);
      await chooseLanguage(gym, lang);
      const s = await createAdmin(gym);
      // A staff member with a long name and a gym name that mixes scripts.
      await invoke(gym, 'add_user', {
        token: s.token,
        user: { email: 'long.name.staff@gym.test', fullName: LONG_NAME, password: 'secret123', roleIds: [], isSuperAdmin: false, active: true, genderScope: 'all' },
      });
      await invoke(gym, 'save_settings', { token: s.token, values: { gym_name: 'Power Gym (Nasr City)' } });
      await page.setViewportSize({ width: 1366, height: 800 });
      await signIn(page, gym.url, ADMIN);
      const faults = [];
      for (const path of PAGES) {
        await page.evaluate((p) => {
          window.history.pushState({}, '', p);
          window.dispatchEvent(new PopStateEvent('popstate'));
        }, path);
        await page.locator('main h1').first().waitFor();
        for (const w of WIDTHS) {
          await page.setViewportSize({ width: w, height: 800 });
          await page.waitForTimeout(120);
          const m = await measure(page);
          const where = `${lang} ${path} @${w}`;
          if (m.scroll > m.inner || m.bodyScroll > m.inner) faults.push(`${where}: page ${m.scroll}px wide`);
          if (m.mainOverflow > 0) faults.push(`${where}: main scrolls sideways by ${m.mainOverflow}px`);
          if (!inside(m.account, w)) faults.push(`${where}: account menu at ${JSON.stringify(m.account)}`);
          if (!inside(m.bell, w)) faults.push(`${where}: bell at ${JSON.stringify(m.bell)}`);
          // The check-in button joins the bar from 768 px.
          if (m.checkin !== w >= 768) faults.push(`${where}: check-in button ${m.checkin ? 'shown' : 'hidden'}`);
          if (SHOT_WIDTHS.has(w) && (path === '/' || path === '/users')) await shot(page, `fit-${lang}${path === '/' ? '-home' : path.replace('/', '-')}-${w}`);
        }
      }
      assert.deepEqual(faults, []);

      // The account menu opens and its sign-out item is inside the window on a phone.
      await page.setViewportSize({ width: 360, height: 740 });
      await page.getByTestId('account-button').click();
      const out = page.getByRole('menuitem', { name: lang === 'ar' ? 'تسجيل الخروج' : 'Log out' });
      await out.waitFor();
      const b = await out.boundingBox();
      assert.ok(b.x >= 0 && b.x + b.width <= 360, `sign-out item at ${JSON.stringify(b)}`);
      await page.keyboard.press('Escape');

      // The Users table scrolls inside its own box on a phone; the long name is cut with a tooltip.
      await page.evaluate(() => {
        window.history.pushState({}, '', '/users');
        window.dispatchEvent(new PopStateEvent('popstate'));
      });
      const table = page.getByTestId('users-table');
      await table.waitFor();
      const box = await table.evaluate((t) => {
        const p = t.parentElement;
        return { scroll: p.scrollWidth, client: p.clientWidth, overflow: getComputedStyle(p).overflowX };
      });
      assert.ok(box.scroll > box.client && box.overflow === 'auto', JSON.stringify(box));
      for (const w of [1093, 1366]) {
        await page.setViewportSize({ width: w, height: 800 });
        const name = page.locator('tr[data-user="long.name.staff@gym.test"] [data-testid="user-name"]');
        assert.equal(await name.getAttribute('title'), LONG_NAME);
        assert.ok(await name.evaluate((el) => el.scrollWidth > el.clientWidth), 'the long name is truncated');
        // The delete button of that row is inside the table's visible box.
        const del = page.locator('tr[data-user="long.name.staff@gym.test"] button[title]').last();
        const frame = await table.evaluate((t) => t.parentElement.getBoundingClientRect().toJSON());
        const d = await del.boundingBox();
        assert.ok(d.x >= frame.left && d.x + d.width <= frame.right, `@${w}: delete button at ${d.x} outside ${frame.left}..${frame.right}`);
      }
    });
  });
}
