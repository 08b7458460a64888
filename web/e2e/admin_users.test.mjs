// The users page against the real core: add, edit, deactivate and delete a
// staff account, and the controls each kind of caller is offered.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

const roleId = async (gym, token, name) => (await invoke(gym, 'get_roles', { token })).find((r) => r.name === name).id;

test('a super admin adds, edits, deactivates and deletes a reception account', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym);
    await openAs(page, gym, admin.token, '/users');

    // Own row: chip, switch disabled, no delete button.
    const own = page.locator('tr[data-user="owner@gym.test"]');
    await own.getByText('You', { exact: true }).waitFor();
    assert.equal(await own.getByRole('switch').isDisabled(), true);
    assert.equal(await own.getByRole('button', { name: 'Delete' }).count(), 0);

    await page.getByRole('button', { name: 'New user' }).click();
    const form = page.getByTestId('user-form');
    await form.locator('input[name=fullName]').fill('Rana Desk');
    await form.locator('input[name=email]').fill('  Rana@Gym.test ');
    await form.locator('input[name=password]').fill('12345');
    await form.getByRole('button', { name: 'Women only' }).click();
    await form.getByText('Reception (Reception)').click();
    assert.equal(await form.getByText('Super admin (Super Admin)').count(), 1, 'a super admin is offered the Super Admin role');
    await form.getByRole('button', { name: 'Add', exact: true }).click();
    // A 5-character password never reaches the core.
    await page.waitForTimeout(300);
    assert.equal((await invoke(gym, 'get_users', { token: admin.token })).length, 1);
    await form.locator('input[name=password]').fill('123456');
    await form.getByRole('button', { name: 'Add', exact: true }).click();
    await toastWith(page, 'User added');

    const row = page.locator('tr[data-user="rana@gym.test"]');
    await row.getByText('Reception (Reception)').waitFor();
    await row.getByText('Sees Women only').waitFor();
    assert.match(await row.getByText('Sees Women only').getAttribute('class'), /chip-danger/);
    await shot(page, 'en_users_added');

    let stored = (await invoke(gym, 'get_users', { token: admin.token })).find((u) => u.email === 'rana@gym.test');
    assert.equal(stored.genderScope, 'female');
    assert.deepEqual(stored.roles, ['Reception']);

    // Edit: new name, empty password keeps the old one.
    await row.getByRole('button', { name: 'Edit' }).click();
    await page.getByRole('heading', { name: 'Edit Rana Desk' }).waitFor();
    await form.locator('input[name=fullName]').fill('Rana Front');
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    await toastWith(page, 'User updated');
    await page.locator('tr[data-user="rana@gym.test"]').getByText('Rana Front').waitFor();
    const rana = await login(gym, 'rana@gym.test', '123456');

    // Deactivate with the switch: her session ends at once.
    await page.locator('tr[data-user="rana@gym.test"]').getByRole('switch').click();
    await page.locator('tr[data-user="rana@gym.test"] [role=switch][data-state=unchecked]').waitFor();
    stored = (await invoke(gym, 'get_users', { token: admin.token })).find((u) => u.email === 'rana@gym.test');
    assert.equal(stored.active, false);
    await assert.rejects(invoke(gym, 'check_session', { token: rana.token }));

    // Delete through the confirmation.
    await page.locator('tr[data-user="rana@gym.test"]').getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('heading', { name: 'Delete Rana Front?' }).waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await toastWith(page, 'User deleted');
    await page.locator('tr[data-user="rana@gym.test"]').waitFor({ state: 'detached' });
    assert.equal((await invoke(gym, 'get_users', { token: admin.token })).length, 1);
  });
});

test('a manager and a scoped manager see only what they may do', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym);
    const adminRole = await roleId(gym, admin.token, 'Admin');
    const mk = (email, scope) =>
      invoke(gym, 'add_user', {
        token: admin.token,
        user: { email, fullName: email.split('@')[0], phone: null, password: 'secret-12', roleIds: [adminRole], isSuperAdmin: false, active: true, genderScope: scope },
      });
    await mk('mgr@gym.test', 'all');
    await mk('male@gym.test', 'male');

    const mgr = await login(gym, 'mgr@gym.test', 'secret-12');
    await openAs(page, gym, mgr.token, '/users');
    const superRow = page.locator('tr[data-user="owner@gym.test"]');
    await superRow.waitFor();
    assert.equal(await superRow.getByRole('button', { name: 'Edit' }).count(), 0, 'no edit on a super admin row');
    assert.equal(await superRow.getByRole('switch').isDisabled(), true);
    // Admin lacks users:delete by default, so no delete buttons at all.
    assert.equal(await page.getByRole('button', { name: 'Delete' }).count(), 0);
    const ownRow = page.locator('tr[data-user="mgr@gym.test"]');
    assert.equal(await ownRow.getByRole('switch').isDisabled(), true);
    assert.equal(await page.locator('tr[data-user="male@gym.test"]').getByRole('switch').isDisabled(), false);

    await page.getByRole('button', { name: 'New user' }).click();
    const form = page.getByTestId('user-form');
    assert.equal(await form.getByText('Super admin (all permissions)').count(), 0, 'no super admin switch');
    assert.equal(await form.getByText('Super admin (Super Admin)').count(), 0, 'no Super Admin role offered');
    assert.equal(await form.getByRole('button', { name: 'Men and women', pressed: true }).count(), 1);
    assert.equal(await form.getByRole('button', { name: 'Men only', exact: true }).count(), 1);

    const scoped = await login(gym, 'male@gym.test', 'secret-12');
    await openAs(page, gym, scoped.token, '/users');
    await page.getByRole('button', { name: 'New user' }).click();
    const buttons = page.getByTestId('user-form').locator('button[aria-pressed]');
    assert.equal(await buttons.count(), 1);
    assert.match(await buttons.first().textContent(), /Men only/);
    assert.equal(await buttons.first().getAttribute('aria-pressed'), 'true');
  });
});
