// The loopback host talks only to its own origin: a foreign Host header or a command
// request without the custom header is refused, so another page can neither read the
// interface nor drive a command.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { test } from 'node:test';
import { invoke, rawRequest, withApp } from './harness.mjs';

test('foreign Host headers and headerless command requests are refused', async () => {
  await withApp(async ({ gym }) => {
    const port = new URL(gym.url).port;
    for (const host of [`evil.example:${port}`, `localhost:${port}`, 'evil.example']) {
      const page = await rawRequest(gym, { path: '/', headers: { Host: host } });
      assert.equal(page.status, 403, host);
      assert.doesNotMatch(page.body.toString(), /root/);
      const cmd = await rawRequest(gym, {
        method: 'POST',
        path: '/invoke/set_language',
        headers: { Host: host, 'X-Gym-Invoke': '1', 'Content-Type': 'application/json' },
        body: '{"lang":"ar"}',
      });
      assert.equal(cmd.status, 403, host);
    }
    const bare = await rawRequest(gym, {
      method: 'POST',
      path: '/invoke/set_language',
      headers: { 'Content-Type': 'text/plain' },
      body: '{"lang":"ar"}',
    });
    assert.equal(bare.status, 403);
    assert.equal(await invoke(gym, 'language_chosen'), false);

    // With the header: failures answer 400 with the error text as a JSON string.
    await assert.rejects(invoke(gym, 'no_such_command'), { message: 'Command no_such_command not found' });
    await assert.rejects(invoke(gym, 'set_language', { lang: 'fr' }), { message: 'INVALID_LANGUAGE' });
  });
});

test('a page of another origin can neither read nor drive the host', async () => {
  await withApp(async ({ gym, page }) => {
    const other = createServer((req, res) => {
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(`<!doctype html><form id="f" method="POST" enctype="text/plain"
                 action="${gym.url}/invoke/set_language"><input name='{"lang":"ar","x":"' value='"}'></form>`);
    });
    await new Promise((r) => other.listen(0, '127.0.0.1', r));
    try {
      await page.goto(`http://127.0.0.1:${other.address().port}/`);
      const outcome = await page.evaluate(async (target) => {
        const tryIt = (p) => p.then(() => 'succeeded', (e) => 'refused: ' + e.name);
        return {
          read: await tryIt(fetch(target + '/').then((r) => r.text())),
          drive: await tryIt(
            fetch(target + '/invoke/set_language', {
              method: 'POST',
              headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
              body: JSON.stringify({ lang: 'ar' }),
            }),
          ),
        };
      }, gym.url);
      assert.deepEqual(outcome, { read: 'refused: TypeError', drive: 'refused: TypeError' });
      // A plain form post needs no preflight, but it carries no custom header.
      await Promise.all([page.waitForEvent('load'), page.evaluate(() => document.getElementById('f').submit())]);
      assert.equal(await invoke(gym, 'language_chosen'), false);
    } finally {
      other.close();
    }
  });
});
