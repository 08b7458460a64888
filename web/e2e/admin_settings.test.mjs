// The settings page and its branding editor against the real core.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

/** Nothing leaves this machine: the WhatsApp Cloud API answers from here, anything else is refused. */
async function offline(page) {
  await page.route(/^https?:\/\/(?!127\.0\.0\.1[:/])/, async (route) => {
    if (route.request().url().startsWith('https://graph.facebook.com/v21.0/')) {
      await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ verified_name: 'Iron House', display_phone_number: '+20 100 000 0000' }) });
    } else {
      await route.abort();
    }
  });
}

test('gym details, WhatsApp Cloud, a backup and the language switch', async () => {
  await withApp(async ({ gym, page }) => {
    await offline(page);
    const admin = await prepareGym(gym);
    await openAs(page, gym, admin.token, '/settings');
    const cats = page.locator('textarea[name=expense_categories]');
    assert.match(await cats.inputValue(), /^Rent, Electricity & water, /);

    await page.locator('input[name=gym_name]').fill('Iron House');
    await cats.fill('إيجار، كهرباء ,  ,مرتبات ,');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await toastWith(page, 'Settings saved ✅');
    const saved = await invoke(gym, 'get_settings', { token: admin.token });
    assert.equal(saved.gym_name, 'Iron House');
    assert.equal(saved.expense_categories, 'إيجار,كهرباء,مرتبات');
    await page.waitForFunction(() => document.querySelector('textarea[name=expense_categories]')?.value === 'إيجار,كهرباء,مرتبات');

    // The daily sending switch follows the unsaved mode choice.
    const daily = page.locator('[data-field=auto_whatsapp_daily]');
    assert.equal(await daily.isDisabled(), true);
    await page.locator('[data-name=wa_api_mode] [data-value=cloud]').click();
    assert.equal(await daily.isDisabled(), false);

    const test = page.getByRole('button', { name: 'Save and test the connection' });
    assert.equal(await test.isDisabled(), true);
    await page.locator('input[name=waPhoneNumberId]').fill('1234567890');
    await page.locator('input[name=waToken]').fill('EAAG-secret');
    assert.equal(await test.isDisabled(), false);
    await page.locator('input[name=waTemplateLang]').fill('');
    await test.click();
    const ok = await toastWith(page, 'WhatsApp connected successfully ✅');
    assert.match(await ok.textContent(), /Iron House \+20 100 000 0000/);
    assert.deepEqual(await invoke(gym, 'get_wa_config', { token: admin.token }), {
      phoneNumberId: '1234567890',
      token: 'EAAG-secret',
      templateName: '',
      templateLang: 'ar',
    });

    await page.getByRole('button', { name: 'Back up now' }).click();
    const done = await toastWith(page, 'Backup created');
    const info = await invoke(gym, 'get_system_info', { token: admin.token });
    const path = (await done.textContent()).replace('Backup created', '').trim();
    assert.ok(path.startsWith(info.backupDir) && path.endsWith('-manual.db'), path);
    assert.ok(existsSync(path));
    await page.getByTestId('system-info').getByText(info.backupDir).waitFor();
    await page.getByTestId('system-info').getByText(info.dbPath).waitFor();
    await shot(page, 'en_settings_full');

    // Choosing the current language does nothing; the other one reloads in it.
    await page.locator('[data-lang=en]').click();
    await page.locator('[data-lang=ar]').click();
    await page.getByRole('heading', { name: 'الإعدادات' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
    assert.equal(await invoke(gym, 'get_language'), 'ar');
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_lang')), 'ar');
  });
});

test('a viewer without settings:edit sees the values and can change nothing', async () => {
  await withApp(async ({ gym, page }) => {
    await offline(page);
    const admin = await prepareGym(gym);
    const role = await invoke(gym, 'add_role', { token: admin.token, name: 'Viewer' });
    await invoke(gym, 'update_role_permissions', { token: admin.token, roleId: role, keys: ['settings:view'] });
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'view@gym.test', fullName: 'Viewer', phone: null, password: 'view-pass', roleIds: [role], isSuperAdmin: false, active: true, genderScope: null },
    });
    const viewer = await login(gym, 'view@gym.test', 'view-pass');
    await openAs(page, gym, viewer.token, '/settings');
    await page.locator('input[name=gym_name]').waitFor();
    assert.equal(await page.locator('input[name=gym_name]').isDisabled(), true);
    assert.equal(await page.locator('textarea[name=contract_terms]').isDisabled(), true);
    assert.equal(await page.locator('select[name=season_mode]').isDisabled(), true);
    assert.equal(await page.locator('[data-field=auto_backup]').isDisabled(), true);
    assert.equal(await page.locator('input[name=waToken]').isDisabled(), true);
    for (const name of ['Save settings', 'Back up now', 'Save appearance']) {
      assert.equal(await page.getByRole('button', { name }).count(), 0, name);
    }
    assert.equal(await page.getByTestId('branding-editor').count(), 0, 'the brand card is for super admins');
    assert.equal(await page.locator('[data-lang=ar]').isDisabled(), true);
    await page.locator('input[name=testPhone]').fill('01000000000');
    assert.equal(await page.getByRole('button', { name: 'Trial' }).isDisabled(), false);
  });
});

test('branding previews live, saves, ignores an unreadable text colour and squares a wide logo', async () => {
  await withApp(async ({ gym, page }) => {
    await offline(page);
    const admin = await prepareGym(gym);
    await openAs(page, gym, admin.token, '/settings');
    const editor = page.getByTestId('branding-editor');
    await editor.waitFor();
    const cssVar = (name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);
    const before = await cssVar('--primary');

    await editor.locator('[data-color="#3b82f6"]').click();
    await editor.locator('[data-font=cairo]').click();
    await page.getByText('Preview — not saved yet').waitFor();
    // The new colour and font preview before anything is saved.
    await page.waitForFunction(
      (b) => {
        const st = document.documentElement.style;
        return st.getPropertyValue('--primary') !== b && /Cairo Var/.test(st.getPropertyValue('--app-font'));
      },
      before,
    );
    const blue = await cssVar('--primary');
    assert.equal((await invoke(gym, 'get_branding')).brand_primary, undefined, 'nothing stored yet');

    await page.getByRole('button', { name: 'Save appearance' }).click();
    await toastWith(page, 'Appearance saved ✅');
    await page.getByText('Preview — not saved yet').waitFor({ state: 'detached' });
    let stored = await invoke(gym, 'get_branding');
    assert.equal(stored.brand_primary, '#3b82f6');
    assert.equal(stored.brand_font, 'cairo');
    assert.equal(stored.brand_radius, '0.875');
    assert.equal(await cssVar('--primary'), blue, 'the saved brand stays applied');

    // White text on the light background: warned about, and not applied.
    await editor.getByRole('button', { name: 'Light', exact: true }).click();
    await editor.locator('[data-color="#ffffff"]').click();
    await page.getByTestId('contrast-warning').waitFor();
    assert.match(await page.getByTestId('contrast-warning').textContent(), /isn't readable on the light background/);
    assert.equal(await cssVar('--foreground'), '');
    await editor.getByRole('button', { name: 'Dark', exact: true }).click();
    await page.getByTestId('contrast-warning').waitFor({ state: 'detached' });
    // Readable on dark, so applied.
    await page.waitForFunction(() => document.documentElement.style.getPropertyValue('--foreground') !== '');
    await editor.getByRole('button', { name: 'Light', exact: true }).click();

    // A 1000 × 500 picture becomes a centred 256 × 256 PNG.
    const png = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = 1000;
      c.height = 500;
      const g = c.getContext('2d');
      g.fillStyle = '#ff0000';
      g.fillRect(0, 0, 1000, 500);
      return c.toDataURL('image/png').split(',')[1];
    });
    await editor.locator('input[name=logoFile]').setInputFiles({ name: 'wide.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    await page.waitForFunction(() => document.querySelector('[data-testid=logo-tile]')?.getAttribute('src')?.startsWith('data:image/png'));
    const probe = await page.evaluate(async () => {
      const img = new Image();
      img.src = document.querySelector('[data-testid=logo-tile]').getAttribute('src');
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const alpha = (x, y) => g.getImageData(x, y, 1, 1).data[3];
      return { w: img.naturalWidth, h: img.naturalHeight, top: alpha(128, 10), edgeAbove: alpha(128, 62), middle: alpha(128, 128), edgeBelow: alpha(128, 193), bottom: alpha(128, 250) };
    });
    assert.deepEqual(probe, { w: 256, h: 256, top: 0, edgeAbove: 0, middle: 255, edgeBelow: 0, bottom: 0 });
    await shot(page, 'en_settings_branding');

    await page.getByRole('button', { name: 'Save appearance' }).click();
    await toastWith(page, 'Appearance saved ✅');
    // The first save's toast may still be up: the editor turning clean is what says this one landed.
    await page.getByText('Preview — not saved yet').waitFor({ state: 'detached' });
    stored = await invoke(gym, 'get_branding');
    assert.equal(stored.brand_text_color, '#ffffff', 'stored as chosen');
    assert.equal(stored.brand_mode, 'light');
    assert.ok(stored.brand_logo.startsWith('data:image/png;base64,'));
    assert.equal(await cssVar('--foreground'), '', 'still not applied after saving');

    // Default puts the original look back into the editor (a preview until saved).
    await page.getByRole('button', { name: 'Default', exact: true }).click();
    await page.getByText('Preview — not saved yet').waitFor();
    assert.equal(await editor.locator('[data-testid=logo-tile]').getAttribute('src'), '/logo.png');
  });
});
