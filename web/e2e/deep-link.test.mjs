// Router addresses load the entry document; assets travel Brotli-encoded or plain.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { brotliDecompressSync } from 'node:zlib';
import { documentLanguage, rawRequest, withApp } from './harness.mjs';

test('reloading at /members?new=1 serves the entry document and boots it', async () => {
  await withApp(async ({ gym, page }) => {
    const res = await page.goto(gym.url + '/members?new=1');
    assert.equal(res.status(), 200);
    assert.equal(res.headers()['content-type'], 'text/html');
    assert.match(await res.text(), /<div id="root"><\/div>/);
    assert.deepEqual(await documentLanguage(page), { dir: 'ltr', lang: 'en' });
    const reloaded = await page.reload();
    assert.equal(reloaded.status(), 200);
    assert.equal(new URL(page.url()).pathname + new URL(page.url()).search, '/members?new=1');
  });
});

test('assets go out as stored Brotli bytes only to clients that accept br', async () => {
  await withApp(async ({ gym }) => {
    const plain = await rawRequest(gym, { path: '/', headers: { 'Accept-Encoding': 'gzip' } });
    assert.equal(plain.status, 200);
    assert.equal(plain.headers['content-encoding'], undefined);
    const html = plain.body.toString('utf8');
    const script = /<script type="module" crossorigin src="([^"]+)"/.exec(html)?.[1];
    const style = /<link rel="stylesheet" crossorigin href="([^"]+)"/.exec(html)?.[1];
    assert.ok(script && style, 'entry document names its script and style sheet');

    const br = await rawRequest(gym, { path: '/', headers: { 'Accept-Encoding': 'gzip, deflate, br' } });
    assert.equal(br.headers['content-encoding'], 'br');
    assert.equal(brotliDecompressSync(br.body).toString('utf8'), html);

    const js = await rawRequest(gym, { path: script, headers: { 'Accept-Encoding': 'br' } });
    assert.equal(js.headers['content-type'], 'text/javascript');
    const css = await rawRequest(gym, { path: style });
    assert.equal(css.headers['content-type'], 'text/css');
    const font = await rawRequest(gym, { path: '/fonts/plex-arabic-500.woff2' });
    assert.equal(font.headers['content-type'], 'font/woff2');
    assert.equal(font.body.subarray(0, 4).toString('latin1'), 'wOF2');
  });
});
