// Screenshots of the four administration pages with a few accounts, for a
// person to look at: GYM_BIN=build/gym node e2e/admin_screens.mjs ar|en [height]
// writes PNG files into $ADMIN_SHOTS (default /tmp/admin-shots).
import { withApp, invoke } from './harness.mjs';
import { prepareGym, openAs } from './admin_helpers.mjs';
import { mkdirSync } from 'node:fs';
const lang = process.argv[2] || 'en';
const dir = process.env.ADMIN_SHOTS || '/tmp/admin-shots';
mkdirSync(dir, { recursive: true });
await withApp(async ({ gym, page }) => {
  page.on('pageerror', (e) => console.log('pageerror:', e.message));
  await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, (r) => r.abort());
  const s = await prepareGym(gym, lang);
  const token = s.token;
  const roles = await invoke(gym, 'get_roles', { token });
  const id = (n) => roles.find((r) => r.name === n).id;
  const u = (email, fullName, roleIds, genderScope) => invoke(gym, 'add_user', { token, user: { email, fullName, phone: '01000000000', password: 'secret-12', roleIds, isSuperAdmin: false, active: true, genderScope } });
  await u('rana@gym.test', 'Rana Hassan', [id('Reception')], 'female');
  await u('omar@gym.test', 'Omar Adel', [id('Trainer')], 'male');
  await u('mgr@gym.test', 'Karim Nabil', [id('Admin')], 'all');
  await u('new@gym.test', 'Salma Fathy', [], 'female');
  await invoke(gym, 'add_role', { token, name: 'Cashier', copyFrom: id('Reception') });
  await invoke(gym, 'backup_now', { token });
  await invoke(gym, 'login', { req: { email: 'rana@gym.test', password: 'secret-12' } });
  await page.setViewportSize({ width: 1440, height: Number(process.argv[3] || 1800) });
  for (const p of ['/users', '/roles', '/settings', '/audit']) {
    await openAs(page, gym, token, p);
    await page.waitForTimeout(900);
    await page.screenshot({ path: `${dir}/${lang}${p.replace('/', '_')}.png` });
    if (p === '/settings' || p === '/roles') {
      for (const i of [1, 2, 3]) {
        await page.evaluate((k) => { const m = document.querySelector('main'); m.scrollTop = k * 1250; }, i);
        await page.waitForTimeout(200);
        await page.screenshot({ path: `${dir}/${lang}${p.replace('/', '_')}_${i}.png` });
      }
    }
  }
  await openAs(page, gym, token, '/users');
  await page.locator('tr[data-user="rana@gym.test"] button[title]').first().click();
  await page.waitForTimeout(500);
  await page.setViewportSize({ width: 1440, height: 1000 });
  await page.screenshot({ path: `${dir}/${lang}_users_dialog.png` });
});
