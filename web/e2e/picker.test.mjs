// First start: the language picker, and what choosing Arabic does.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { documentLanguage, invoke, withApp } from './harness.mjs';

test('a fresh database opens the picker in English, left to right', async () => {
  await withApp(async ({ gym, page }) => {
    await page.goto(gym.url + '/');
    await page.getByRole('heading', { name: 'Choose your language' }).waitFor();

    assert.deepEqual(await documentLanguage(page), { dir: 'ltr', lang: 'en' });
    assert.equal(await page.getByRole('radio', { name: /English/ }).getAttribute('aria-checked'), 'true');
    assert.equal(await page.getByRole('radio', { name: /العربية/ }).getAttribute('aria-checked'), 'false');
    await page.getByRole('button', { name: 'Continue' }).waitFor();
    await page.getByText('You can change this later in Settings.').waitFor();
    assert.equal(await invoke(gym, 'language_chosen'), false);
  });
});

test('choosing العربية stores the language and reloads right to left', async () => {
  await withApp(async ({ gym, page }) => {
    await page.goto(gym.url + '/');
    await page.getByRole('radio', { name: /العربية/ }).click();
    await page.getByRole('button', { name: 'متابعة' }).waitFor();
    await Promise.all([page.waitForEvent('load'), page.getByRole('button', { name: 'متابعة' }).click()]);

    assert.deepEqual(await documentLanguage(page), { dir: 'rtl', lang: 'ar' });
    assert.equal(await page.getByRole('heading', { name: 'Choose your language' }).count(), 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_lang')), 'ar');
    assert.equal(await invoke(gym, 'language_chosen'), true);
    assert.equal(await invoke(gym, 'get_language'), 'ar');
  });
});
