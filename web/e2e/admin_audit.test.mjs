// The activity log against the real core: the administration actions appear
// with their labels, the search narrows them, destructive ones are red.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, openAs, prepareGym, shot } from './admin_helpers.mjs';

test('administration actions are listed with labels, searchable, destructive ones in red', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym);
    const token = admin.token;
    const user = { email: 'temp@gym.test', fullName: 'Temp Person', phone: null, password: 'temp-pass', roleIds: [], isSuperAdmin: false, active: true, genderScope: null };
    const userId = await invoke(gym, 'add_user', { token, user });
    await invoke(gym, 'update_user', { token, userId, user: { ...user, password: null, fullName: 'Temp Renamed' } });
    await invoke(gym, 'delete_user', { token, userId });
    const roleId = await invoke(gym, 'add_role', { token, name: 'Cashier' });
    await invoke(gym, 'update_role_permissions', { token, roleId, keys: ['pos:view'] });
    await invoke(gym, 'delete_role', { token, roleId });
    await invoke(gym, 'save_settings', { token, values: { gym_name: 'Iron House' } });
    await invoke(gym, 'save_branding', { token, values: { brand_primary: '#22c55e' } });
    await invoke(gym, 'backup_now', { token });
    await assert.rejects(invoke(gym, 'login', { req: { email: ADMIN.email, password: 'wrong-password' } }));
    await invoke(gym, 'login', { req: { email: ADMIN.email, password: ADMIN.password } });

    await openAs(page, gym, token, '/audit');
    const table = page.getByTestId('audit-table');
    await table.waitFor();
    const chip = (action) => table.locator(`tr[data-action="${action}"] td:nth-child(3) span`).first();
    const expected = {
      create_user: ['Add user', 'chip-muted'],
      update_user: ['Edit user', 'chip-muted'],
      delete_user: ['Delete user', 'chip-danger'],
      create_role: ['Create role', 'chip-muted'],
      update_role_permissions: ['Edit role permissions', 'chip-muted'],
      delete_role: ['Delete role', 'chip-danger'],
      update_settings: ['Edit settings', 'chip-muted'],
      update_branding: ['update_branding', 'chip-muted'],
      backup: ['Backup', 'chip-muted'],
      login_failed: ['Failed login attempt', 'chip-danger'],
      login: ['Check in', 'chip-muted'],
    };
    for (const [action, [label, cls]] of Object.entries(expected)) {
      assert.equal(await chip(action).textContent(), label, action);
      assert.equal(await chip(action).getAttribute('class'), cls, action);
    }
    await table.locator('tr[data-action=update_role_permissions]').getByText('1 permission').waitFor();
    await table.locator('tr[data-action=create_user]').getByText('Owner Admin').waitFor();
    await shot(page, 'en_audit_rows');

    const search = page.locator('input[name=auditSearch]');
    const actions = async () => table.locator('tbody tr').evaluateAll((rows) => rows.map((r) => r.getAttribute('data-action')));
    await search.fill('Delete');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=audit-table] tbody tr').length === 2);
    assert.deepEqual((await actions()).sort(), ['delete_role', 'delete_user']);
    await search.fill('temp@gym.test');
    await page.waitForFunction(() => document.querySelectorAll('[data-testid=audit-table] tbody tr').length === 2);
    assert.deepEqual((await actions()).sort(), ['create_user', 'update_user']);
    await search.fill('delete');
    await page.getByText('No actions').waitFor();
    await search.fill('   ');
    const total = (await invoke(gym, 'get_audit_logs', { token, limit: 1000 })).length;
    await page.waitForFunction((n) => document.querySelectorAll('[data-testid=audit-table] tbody tr').length === n, total);

    // In Arabic the labels follow the language of the reloaded interface.
    await invoke(gym, 'set_language', { lang: 'ar' });
    await page.reload();
    await page.getByRole('heading', { name: 'سجل النشاط' }).waitFor();
    assert.equal(await chip('login').textContent(), 'تسجيل دخول');
    assert.equal(await chip('delete_user').textContent(), 'حذف مستخدم');
  });
});
