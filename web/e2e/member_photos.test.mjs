// Member photos as addresses in the browser: avatars in the palette and the alerts panel
// load them from the loopback host; after a restart the old address no longer opens and
// the reloaded list brings a new one; avatars load while a long command runs.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { invoke, launchBrowser, serveGym } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, day, signIn, sql } from './frame_util.mjs';

// A 1 x 1 PNG: a real picture, so "loaded" means decoded.
const PIXEL = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

const serve = serveGym;

async function withHome(fn) {
  const home = mkdtempSync(join(tmpdir(), 'gym-e2e-photo-'));
  const browser = await launchBrowser();
  const running = [];
  try {
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1440, height: 900 });
    await fn({ home, page, start: async (port) => { const g = await serve(home, port); running.push(g); return g; } });
  } finally {
    await browser.close();
    for (const g of running) await g.stop();
    rmSync(home, { recursive: true, force: true });
  }
}

function seedPhotoMembers(gym, n, prefix = 'p') {
  const rows = [];
  for (let i = 0; i < n; i++)
    rows.push(`('${prefix}${i}', 'Photo Member ${i}', 'male', '01009${String(i).padStart(6, '0')}', 0, '${day(-30)}', '${day(0)}', '${PIXEL}', ${Date.now() - i})`);
  sql(gym, `INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date, subscription_end_date, photo, created_at) VALUES ${rows.join(',')};`);
}

/** Addresses of the images in `scope` that have loaded and decoded. */
const loadedImages = (scope) =>
  scope.locator('img').evaluateAll((els) => els.filter((e) => e.complete && e.naturalWidth > 0).map((e) => e.getAttribute('src')));

async function openAlerts(page) {
  await page.getByTestId('alerts-badge').waitFor();
  await page.getByRole('button', { name: /^Alerts — \d+$/ }).click();
  const panel = page.getByRole('dialog', { name: 'Smart alerts' });
  await panel.waitFor();
  // Members ending today: each with its avatar.
  return panel.locator('[data-alert-group="today"]');
}

test('palette and alerts show the photo; after a restart the old address is gone and the new list shows it again', async () => {
  await withHome(async ({ page, start }) => {
    let gym = await start(0);
    await chooseLanguage(gym, 'en');
    await createAdmin(gym);
    seedPhotoMembers(gym, 1);
    await signIn(page, gym.url, ADMIN);

    const panel = await openAlerts(page);
    await panel.getByText('Photo Member 0').waitFor();
    await page.waitForFunction(() => [...document.querySelectorAll('[role=dialog] [data-alert-group="today"] img')].some((e) => e.complete && e.naturalWidth > 0));
    const [before] = await loadedImages(panel);
    assert.match(before, /^\/member-photo\/p0\?v=\d+&k=[0-9a-f]{32}$/);
    await page.keyboard.press('Escape');
    await panel.waitFor({ state: 'detached' });

    await page.keyboard.press('Control+k');
    const input = page.getByPlaceholder('Type a member name, phone, code, or page name...');
    await input.waitFor();
    await input.pressSequentially('photo member');
    const hit = page.getByRole('option', { name: /Photo Member 0/ });
    await hit.waitFor();
    await page.waitForFunction(() => [...document.querySelectorAll('[role=option] img')].some((e) => e.complete && e.naturalWidth > 0));
    assert.deepEqual(await loadedImages(hit), [before]);
    await page.keyboard.press('Escape');

    // The same program again, on the same port: a new run key.
    const port = gym.port;
    await gym.stop();
    gym = await start(port);
    assert.equal(gym.url, `http://127.0.0.1:${port}`);
    assert.equal(await page.evaluate(async (a) => (await fetch(a, { cache: 'no-store' })).status, before), 404);
    await page.reload();
    if (await page.getByLabel(/^(Email|البريد الإلكتروني)$/).isVisible().catch(() => false)) await signIn(page, gym.url, ADMIN);
    const again = await openAlerts(page);
    await again.getByText('Photo Member 0').waitFor();
    await page.waitForFunction(() => [...document.querySelectorAll('[role=dialog] [data-alert-group="today"] img')].some((e) => e.complete && e.naturalWidth > 0));
    const [after] = await loadedImages(again);
    assert.match(after, /^\/member-photo\/p0\?v=\d+&k=[0-9a-f]{32}$/);
    assert.notEqual(after, before);
  });
});

test('20 avatars load while a 10,000-row import runs', async () => {
  await withHome(async ({ page, start }) => {
    const gym = await start(0);
    await chooseLanguage(gym, 'en');
    const session = await createAdmin(gym);
    seedPhotoMembers(gym, 20);
    await signIn(page, gym.url, ADMIN);
    await page.getByTestId('alerts-badge').waitFor();

    const rows = Array.from({ length: 10000 }, (_, i) => ({
      fullName: `Imported ${i}`, phone: `0111${String(i).padStart(7, '0')}`, qrCode: `IMP-${i}`,
      startDate: day(-10), endDate: day(20), birthDate: '1990-05-01', price: 300, paid: 100, notes: 'x'.repeat(200),
    }));
    const token = session.token;
    // The avatars' requests are held in the browser until the import is on its way, so
    // that they reach the program while the import runs.
    let release;
    const importSent = new Promise((r) => (release = r));
    await page.route((u) => u.pathname.startsWith('/member-photo/'), async (route) => {
      await importSent;
      await route.continue();
    });
    await openAlerts(page);
    // The import is writing once the write-ahead log grows past its size before it: a
    // transaction that large spills pages into the log before its commit.
    const wal = [join(gym.home, 'gym.db-wal'), join(gym.home, 'data', 'com.stelvarhub.app', 'gym.db-wal')];
    const walSize = () => wal.reduce((n, f) => (existsSync(f) ? Math.max(n, statSync(f).size) : n), 0);
    const before = walSize();
    await page.evaluate(({ rows, token }) => {
      window.__import = { started: performance.now() };
      window.__import.done = fetch('/invoke/import_members', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
        body: JSON.stringify({ token, rows, recordPayments: true }),
      }).then(async (r) => { window.__import.ended = performance.now(); window.__import.status = r.status; window.__import.body = await r.text(); });
    }, { rows, token });
    const deadline = Date.now() + 20000;
    while (walSize() <= before && Date.now() < deadline) await new Promise((r) => setTimeout(r, 2));
    assert.ok(walSize() > before, 'the import never started writing');
    const released = await page.evaluate(() => performance.now());
    release();
    const panel = page.getByRole('dialog', { name: 'Smart alerts' }).locator('[data-alert-group="today"]');
    await page.waitForFunction(() => [...document.querySelectorAll('[role=dialog] [data-alert-group="today"] img')].filter((e) => e.complete && e.naturalWidth > 0).length >= 20, null, { timeout: 60000 });
    const avatarsAt = await page.evaluate(() => performance.now());
    const srcs = await loadedImages(panel);
    assert.equal(new Set(srcs).size, 20);
    const result = await page.evaluate(async () => { await window.__import.done; return window.__import; });
    console.log(`import sent at 0 ms, writing by ${Math.round(released - result.started)} ms, 20 avatars loaded at ${Math.round(avatarsAt - result.started)} ms, import answered at ${Math.round(result.ended - result.started)} ms`);
    assert.equal(result.status, 200, result.body);
    assert.equal(JSON.parse(result.body).imported, 10000);
    assert.ok(avatarsAt < result.ended, 'the avatars waited for the import');
  });
});
