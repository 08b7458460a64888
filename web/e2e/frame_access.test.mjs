// Permissions in the frame: the sidebar, the dashboard fallback, Not-found,
// the F-key gates, the palette, and a session ended behind the interface's back.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, expectTitle, seedMembers, signIn, sql, useLocalDist, userWithRole, day } from './frame_util.mjs';

const path = (page) => new URL(page.url()).pathname;

test('a user holding only members:view sees the Members group alone, falls back from "/" and loses the session with its row', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    const admin = await createAdmin(gym);
    const staff = await userWithRole(gym, admin.token, ['members:view']);
    await signIn(page, gym.url, staff);

    await page.waitForURL((u) => u.pathname === '/members');
    assert.deepEqual(await page.locator('aside.app-sidebar [data-group]').evaluateAll((els) => els.map((e) => e.dataset.group)), ['members']);
    assert.deepEqual(await page.locator('aside.app-sidebar nav a').allTextContents(), ['Members']);
    await expectTitle(page, 'Members • Gym Quorvel');

    // Only the switch, the bell and the account button stay in the bar.
    for (const name of ['Check in', 'Member check-in screen (kiosk)', 'Quick action', "Today's messages"]) {
      assert.equal(await page.getByRole('button', { name, exact: true }).count(), 0, name);
    }
    await page.getByRole('button', { name: 'Switch to light mode' }).waitFor();
    await page.getByRole('button', { name: /^Alerts/ }).waitFor();

    // F-keys without their permission do nothing; the back button does not return to "/".
    await page.keyboard.press('F2');
    await page.keyboard.press('F3');
    await page.keyboard.press('F6');
    await page.waitForTimeout(200);
    assert.equal(path(page), '/members');

    await page.goto(gym.url + '/progress');
    await page.getByRole('heading', { name: "This page doesn't exist" }).waitFor();
    await expectTitle(page, 'Measurements & progress • Gym Quorvel');
    await page.goto(gym.url + '/settings');
    await page.getByRole('heading', { name: "You don't have permission to view this page" }).waitFor();
    await page.goto(gym.url + '/nowhere');
    await page.getByRole('heading', { name: "This page doesn't exist" }).waitFor();
    await expectTitle(page, 'Gym Quorvel');

    // The session row goes; the next command sends the user to sign-in.
    sql(gym, 'DELETE FROM sessions;');
    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: 'Change password' }).click();
    const dialog = page.getByRole('dialog', { name: 'Change password' });
    await dialog.getByLabel('Current password').fill(staff.password);
    await dialog.getByLabel('New password').fill('another1');
    await dialog.getByLabel('Confirm password').fill('another1');
    await dialog.getByRole('button', { name: 'Save' }).click();
    await page.getByRole('heading', { name: 'Welcome back' }).waitFor();
    assert.equal(path(page), '/login');
    assert.equal(await page.evaluate(() => localStorage.getItem('auth_token')), null);
    assert.equal(await page.getByLabel('Email').inputValue(), staff.email);
  });
});

test('the administrator gets every group, Ctrl+K toggles the palette that finds members, F2 and ? act', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    await createAdmin(gym);
    seedMembers(gym, [
      { id: 'a1', name: 'Karim Adel', end: day(20), phone: '01011112222' },
      { id: 'a2', name: 'Laila Hassan', end: day(-2), phone: '01033334444' },
    ]);
    await signIn(page, gym.url, ADMIN);
    assert.equal(path(page), '/');
    assert.deepEqual(await page.locator('aside.app-sidebar [data-group]').evaluateAll((els) => els.map((e) => e.dataset.group)), [
      'main', 'members', 'sales', 'training', 'plans', 'finance', 'admin',
    ]);
    assert.equal(await page.locator('aside.app-sidebar nav a').count(), 26);

    await page.keyboard.press('Control+k');
    const input = page.getByPlaceholder('Type a member name, phone, code, or page name...');
    await input.waitFor();
    await input.pressSequentially('laila');
    const hit = page.getByRole('option', { name: /Laila Hassan/ });
    await hit.waitFor();
    assert.match(await hit.textContent(), /Expired/);
    // "?" typed into the palette is a character, not the shortcut list.
    await input.press('?');
    assert.equal(await input.inputValue(), 'laila?');
    await page.keyboard.press('Control+k');
    await input.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+k');
    await input.fill('0101111');
    await page.getByRole('option', { name: /Karim Adel/ }).click();
    // The page opens the profile and then drops the parameter from the address (at once, the
    // members' code being here already); F2 comes once the profile is there, as a person's would.
    await page.getByTestId('member-profile').getByText('Karim Adel').first().waitFor();
    await page.waitForURL((u) => u.pathname === '/members' && !u.searchParams.has('member'));

    await page.keyboard.press('F2');
    await page.waitForURL((u) => u.pathname === '/checkin');
    await page.locator('main').click({ position: { x: 5, y: 5 } });
    await page.keyboard.press('Shift+Slash');
    await page.getByRole('dialog', { name: 'Keyboard shortcuts ⌨️' }).waitFor();
    await page.keyboard.press('Escape');

    await page.keyboard.press('Alt+n');
    await page.getByRole('menuitem', { name: /New member/ }).waitFor();
    await page.keyboard.press('Escape');
  });
});
