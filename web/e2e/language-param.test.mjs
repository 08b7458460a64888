// The language resolution order at start-up: the address parameter, then the core,
// then the remembered language.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { documentLanguage, invoke, withApp } from './harness.mjs';

test('?lang=ar over a fresh database: Arabic document, core untouched', async () => {
  await withApp(async ({ gym, page }) => {
    await page.goto(gym.url + '/?lang=ar');
    assert.deepEqual(await documentLanguage(page), { dir: 'rtl', lang: 'ar' });
    // Not chosen yet: still the picker, and the parameter never reaches the core.
    await page.getByRole('heading', { name: 'Choose your language' }).waitFor();
    assert.equal(await invoke(gym, 'language_chosen'), false);
    assert.equal(await invoke(gym, 'get_language'), 'en');
  });
});

test('the parameter overrides the stored language; other values are ignored', async () => {
  await withApp(async ({ gym, page }) => {
    await invoke(gym, 'set_language', { lang: 'en' });
    await page.goto(gym.url + '/?lang=ar');
    assert.deepEqual(await documentLanguage(page), { dir: 'rtl', lang: 'ar' });
    assert.equal(await invoke(gym, 'get_language'), 'en');

    await invoke(gym, 'set_language', { lang: 'ar' });
    await page.goto(gym.url + '/?lang=en');
    assert.deepEqual(await documentLanguage(page), { dir: 'ltr', lang: 'en' });

    for (const param of ['fr', 'AR', '']) {
      await page.goto(`${gym.url}/?lang=${param}`);
      assert.deepEqual(await documentLanguage(page), { dir: 'rtl', lang: 'ar' }, `lang=${param}`);
    }
  });
});

test('a remembered language loses to the core and is rewritten', async () => {
  await withApp(async ({ gym, page }) => {
    await invoke(gym, 'set_language', { lang: 'en' });
    await page.goto(gym.url + '/');
    await page.evaluate(() => localStorage.setItem('qv_lang', 'ar'));
    await page.reload();
    assert.deepEqual(await documentLanguage(page), { dir: 'ltr', lang: 'en' });
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_lang')), 'en');
  });
});
