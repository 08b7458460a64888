// /messages: campaigns by audience, the template library and editor, the send
// log and the header's count of today's messages, in both languages.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';
import { addMember, dayStr } from './messaging_helpers.mjs';

test('campaigns, templates and the send log (English)', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    const tk = admin.token;
    const frozen = await addMember(gym, tk, { name: 'Frozen Five', phone: '01011111111', endIn: 5 });
    await invoke(gym, 'freeze_member', { token: tk, memberId: frozen, startDate: dayStr(0), days: 3, reason: null });
    const blocked = await addMember(gym, tk, { name: 'Blocked Four', phone: '01022222222', endIn: 4 });
    await invoke(gym, 'set_member_block', { token: tk, memberId: blocked, blocked: true, reason: 'x' });
    await addMember(gym, tk, { name: 'Bad Phone', phone: '12345', endIn: 3 });
    await invoke(gym, 'log_messages', {
      token: tk,
      entries: [
        { memberId: blocked, memberName: 'Blocked Four', phone: '01022222222', templateTitle: null, body: 'First custom line\nsecond line' },
        { memberId: frozen, memberName: 'Frozen Five', phone: '01011111111', templateTitle: 'Renewal', body: 'Renew please' },
      ],
    });

    await openAs(page, gym, tk, '/messages');
    await page.getByRole('heading', { name: 'WhatsApp messages' }).waitFor();
    await page.getByText('Smart member campaigns in one click — 2 messages sent today').waitFor();
    await page.getByRole('button', { name: /^Today's messages \(\d+\)$/ }).waitFor();
    await shot(page, 'en_messages_today');

    await page.getByRole('button', { name: 'Quick campaigns' }).click();
    const count = (key) => page.locator(`[data-campaign=${key}] [data-testid=campaign-count]`).textContent();
    assert.equal(await count('expiring'), '1', 'the frozen member is left out, the blocked one kept, the bad phone dropped');
    assert.equal(await count('frozen'), '1');
    assert.equal(await count('blocked'), '1');
    assert.equal(await count('all'), '2');
    assert.equal(await page.locator('[data-campaign=birthday] button').isDisabled(), true);
    await page.getByText('Workout & nutrition plan generator').waitFor();
    await shot(page, 'en_messages_campaigns');

    // Template library: a blank title is refused by the core, a good one is saved.
    const templatesTab = page.getByRole('button', { name: /^Templates \(\d+\)$/ });
    const before = Number((await templatesTab.textContent()).match(/\d+/)[0]);
    await templatesTab.click();
    await page.getByRole('button', { name: 'New template' }).click();
    const editor = page.getByTestId('template-editor');
    await editor.getByRole('heading', { name: 'New template' }).waitFor();
    assert.equal(await editor.locator('select[name=category]').inputValue(), 'custom');
    await editor.locator('input[name=title]').fill('   ');
    await editor.locator('textarea[name=body]').fill('Hello ');
    await editor.locator('[data-placeholder=first_name]').click();
    assert.equal(await editor.locator('textarea[name=body]').inputValue(), 'Hello {first_name}');
    await editor.getByRole('button', { name: 'Save' }).click();
    const refused = await toastWith(page, "Couldn't save");
    assert.match(await refused.textContent(), /Title and text are required/);
    await editor.locator('input[name=title]').fill('Eid greeting');
    await editor.locator('select[name=category]').selectOption('season');
    await editor.getByRole('button', { name: 'Save' }).click();
    await toastWith(page, 'Template saved');
    await editor.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: `Templates (${before + 1})` }).waitFor();
    await page.locator('[data-testid=library-chips] [data-category=season]').click();
    const card = page.locator('[data-template="Eid greeting"]');
    await card.getByText('Seasons & holidays • custom').waitFor();
    await shot(page, 'en_messages_templates');

    // Edit keeps the id; delete asks first.
    await card.getByRole('button', { name: 'Edit template' }).click();
    await editor.getByRole('heading', { name: 'Edit template' }).waitFor();
    await editor.locator('textarea[name=body]').fill('Eid Mubarak {first_name}');
    await shot(page, 'en_messages_editor');
    await editor.getByRole('button', { name: 'Save' }).click();
    await toastWith(page, 'Template saved');
    await card.getByText('Eid Mubarak {first_name}').waitFor();
    await card.getByRole('button', { name: 'Delete' }).click();
    const confirm = page.getByRole('alertdialog').or(page.getByRole('dialog'));
    await confirm.getByRole('heading', { name: 'Delete template "Eid greeting"?' }).waitFor();
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await card.waitFor({ state: 'detached' });
    assert.equal((await invoke(gym, 'get_templates', { token: tk })).some((x) => x.title === 'Eid greeting'), false);

    await page.getByRole('button', { name: 'Send log' }).click();
    const table = page.getByTestId('log-table');
    await table.waitFor();
    const rows = await table.locator('tbody tr').allTextContents();
    assert.equal(rows.length, 2);
    assert.ok(rows.some((r) => r.includes('Custom') && r.includes('Blocked Four') && r.includes('Owner Admin')));
    assert.ok(rows.some((r) => r.includes('Renewal') && r.includes('Frozen Five')));
    await shot(page, 'en_messages_log');
  });
});

test('the messages screen in Arabic, with an empty log', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'ar');
    const tk = admin.token;
    await addMember(gym, tk, { name: 'عادل أمين', phone: '01011111111', endIn: 2 });
    await addMember(gym, tk, { name: 'منى سمير', phone: '01022222222', endIn: -1 });
    await openAs(page, gym, tk, '/messages');
    await page.getByText('حملات ذكية للأعضاء بضغطة — اتبعت النهارده 0 رسالة').waitFor();
    await page.getByRole('button', { name: 'رسائل النهارده (2)' }).waitFor();
    await page.locator('[data-group=ending]').waitFor();
    await shot(page, 'ar_messages_today');
    await page.getByRole('button', { name: 'حملات سريعة' }).click();
    await page.locator('[data-campaign=expiring]').waitFor();
    await shot(page, 'ar_messages_campaigns');
    await page.getByRole('button', { name: /^القوالب \(\d+\)$/ }).click();
    await page.getByTestId('template-grid').waitFor();
    await shot(page, 'ar_messages_templates');
    await page.getByRole('button', { name: 'قالب جديد' }).click();
    await page.getByTestId('template-editor').getByRole('heading', { name: 'قالب جديد' }).waitFor();
    await page.waitForTimeout(300);
    await shot(page, 'ar_messages_editor');
    await page.keyboard.press('Escape');
    await page.getByTestId('template-editor').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'سجل الإرسال' }).click();
    await page.getByText('لم يتم إرسال رسائل بعد').waitFor();
    await shot(page, 'ar_messages_log');
  });
});
