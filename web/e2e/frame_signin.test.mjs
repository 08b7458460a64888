// Sign-in, first run, the forced password change and signing out.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, DEFAULT_PASSWORD, chooseLanguage, createAdmin, expectTitle, shot, signIn, sql, useLocalDist } from './frame_util.mjs';

/** Command names the page sends, in order. */
function recordCommands(page) {
  const sent = [];
  page.on('request', (r) => {
    const m = /\/invoke\/([a-z_]+)/.exec(r.url());
    if (m) sent.push(m[1]);
  });
  return sent;
}

test('first run creates the administrator and lands on "/"; sign-out prefills the e-mail; a wrong password shows the core text', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    const sent = recordCommands(page);
    await page.goto(gym.url + '/');
    await page.getByRole('heading', { name: 'Welcome! Create the manager account' }).waitFor();
    assert.equal(new URL(page.url()).pathname, '/login');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('autocomplete')), 'name');

    await page.getByLabel('Your name').fill(ADMIN.fullName);
    await page.getByLabel('Email').fill('  ' + ADMIN.email + ' ');
    await page.getByLabel('Password', { exact: true }).fill(ADMIN.password);
    await page.getByLabel('Confirm password').fill(ADMIN.password + 'x');
    await page.getByRole('button', { name: 'Create account and sign in' }).click();
    await page.getByRole('alert').filter({ hasText: "Passwords don't match" }).waitFor();
    assert.ok(!sent.includes('create_first_admin'), 'a mismatch sends nothing');

    await page.getByLabel('Confirm password').fill(ADMIN.password);
    await page.getByRole('button', { name: 'Create account and sign in' }).click();
    await page.locator('header.app-topbar').waitFor();
    assert.equal(new URL(page.url()).pathname, '/');
    await expectTitle(page, 'Dashboard • Gym Quorvel');
    assert.equal(await page.evaluate(() => localStorage.getItem('last_email')), ADMIN.email);

    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: 'Log out' }).click();
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    assert.equal(await page.getByLabel('Email').inputValue(), ADMIN.email);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('type')), 'password');

    await page.getByLabel('Password', { exact: true }).fill('wrong-password');
    await page.getByRole('button', { name: 'Log in', exact: true }).click();
    await page.getByRole('alert').filter({ hasText: 'Incorrect email or password' }).waitFor();
    await shot(page, 'en-signin-error');
    assert.equal(new URL(page.url()).pathname, '/login');
  });
});

test('the default password opens a forced dialog that survives a reload, cannot be dismissed and refuses the default locally', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    const admin = await createAdmin(gym);
    // The start-up seeds the configured default password; make sure this fixture has it.
    sql(gym, `INSERT OR IGNORE INTO settings (key, value) VALUES ('default_password', '${DEFAULT_PASSWORD}');`);
    const roles = await invoke(gym, 'get_roles', { token: admin.token });
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'new@gym.test', fullName: 'New Staff', password: DEFAULT_PASSWORD, roleIds: [roles[0].id] },
    });
    await signIn(page, gym.url, { email: 'new@gym.test', password: DEFAULT_PASSWORD });
    const dialog = page.getByRole('dialog', { name: 'Choose your own password' });
    await dialog.waitFor();
    await dialog.getByText(DEFAULT_PASSWORD).waitFor();
    assert.equal(await dialog.getByLabel('Current password').count(), 0);
    assert.equal(await dialog.getByRole('button', { name: /close/i }).count(), 0);

    await page.reload();
    await dialog.waitFor();
    await page.keyboard.press('Escape');
    await page.mouse.click(5, 5);
    await page.waitForTimeout(300);
    assert.ok(await dialog.isVisible(), 'Escape and an outside click leave it open');

    const sent = recordCommands(page);
    await dialog.getByLabel('New password').fill(DEFAULT_PASSWORD);
    await dialog.getByLabel('Confirm password').fill(DEFAULT_PASSWORD);
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.getByText("Couldn't change it").waitFor();
    await page.getByText(`Choose a password other than ${DEFAULT_PASSWORD}`).waitFor();
    await shot(page, "en-forced-password");
    assert.ok(!sent.includes('change_my_password'), 'the default password never reaches the core');

    await dialog.getByLabel('New password').fill('my-own-pass');
    await dialog.getByLabel('Confirm password').fill('my-own-pass');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.getByText('Password changed').waitFor();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_must_change_pw')), null);
    await page.reload();
    await page.locator('header.app-topbar').waitFor();
    assert.equal(await dialog.count(), 0);
  });
});
