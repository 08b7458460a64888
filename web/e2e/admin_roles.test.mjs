// The roles page against the real core: a role copied from Reception, the tick
// rules, saving, the change acting at the holder's next command, and the
// read-only Super Admin.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';

test('a role copied from Reception, edited by the tick rules, acts at its holder\'s next command', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym);
    await openAs(page, gym, admin.token, '/roles');
    await page.locator('[data-role="Admin"][aria-pressed=true]').waitFor();

    await page.getByRole('button', { name: 'New role' }).click();
    const dialog = page.getByRole('dialog');
    const create = dialog.getByRole('button', { name: 'Create' });
    assert.equal(await create.isDisabled(), true);
    assert.equal(await dialog.locator('select[name=copyFrom] option', { hasText: 'Super Admin' }).count(), 0);
    await dialog.locator('input[name=newRoleName]').fill('Front desk');
    await dialog.locator('select[name=copyFrom]').selectOption({ label: 'Reception (Reception)' });
    await create.click();
    await toastWith(page, 'Role created');
    const item = page.locator('[data-role="Front desk"]');
    await item.locator('xpath=self::*[@aria-pressed="true"]').waitFor();
    await item.getByText('54 permissions').waitFor();

    const roleId = (await invoke(gym, 'get_roles', { token: admin.token })).find((r) => r.name === 'Front desk').id;
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'desk@gym.test', fullName: 'Desk', phone: null, password: 'desk-pass', roleIds: [roleId], isSuperAdmin: false, active: true, genderScope: null },
    });
    const desk = await login(gym, 'desk@gym.test', 'desk-pass');
    const can = (resource, action) => invoke(gym, 'check_permission', { token: desk.token, resource, action });
    assert.equal(await can('members', 'create'), true);

    const key = (k) => page.locator(`[data-key="${k}"]`);
    const editor = page.getByTestId('role-editor');
    const save = editor.getByRole('button', { name: 'Save', exact: true });
    await page.waitForFunction(() => document.querySelector('[data-key="members:create"]')?.checked === true);
    assert.equal(await save.isDisabled(), true, 'nothing changed yet');

    // Unticking a view key removes the whole resource; an action brings the view back.
    await key('members:view').click();
    assert.equal(await key('members:view').getAttribute('data-state'), 'unchecked');
    assert.equal(await key('members:create').isChecked(), false);
    assert.equal(await key('members:edit').isChecked(), false);
    await key('members:edit').check();
    assert.equal(await key('members:view').getAttribute('data-state'), 'checked');
    assert.equal(await key('members:create').isChecked(), false);

    // The dashboard takes its widgets along; a widget brings the dashboard back.
    await key('dashboard:view').click();
    assert.equal(await key('widget:kpi_checkins').isChecked(), false);
    await key('widget:kpi_members').check();
    assert.equal(await key('dashboard:view').getAttribute('data-state'), 'checked');
    await shot(page, 'en_roles_edit');

    // A caller-held key set: the visible pages line follows the working set.
    await page.getByTestId('visible-pages').getByText('Dashboard').waitFor();
    await save.click();
    await toastWith(page, 'Role permissions saved ✅');
    await item.getByText(/\d+ permissions/).waitFor();

    assert.equal(await can('members', 'create'), false);
    assert.equal(await can('members', 'edit'), true);
    const keys = await invoke(gym, 'get_my_permissions', { token: desk.token });
    assert.ok(keys.includes('widget:kpi_members') && keys.includes('dashboard:view'));
    assert.ok(!keys.includes('widget:kpi_checkins'));

    // Super Admin is shown read-only, without a delete button.
    await page.locator('[data-role="Super Admin"]').click();
    await editor.getByText('🔒 The super admin role always has every permission').waitFor();
    assert.equal(await key('members:view').isDisabled(), true);
    assert.equal(await key('widget:kpi_members').isDisabled(), true);
    assert.equal(await save.isDisabled(), true);
    assert.equal(await editor.getByRole('button', { name: 'Delete' }).count(), 0);
    assert.equal(await editor.getByRole('button', { name: 'Clear all' }).count(), 0);

    // A custom role can be deleted; the list then chooses the first role again.
    await page.locator('[data-role="Front desk"]').click();
    await editor.getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('heading', { name: 'Delete the role "Front desk"?' }).waitFor();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await toastWith(page, 'Role deleted');
    await page.locator('[data-role="Admin"][aria-pressed=true]').waitFor();
    assert.equal(await can('members', 'edit'), false);
  });
});
