// The pages' code fetched at idle after the first page, and the one boundary the pages
// suspend in: once the sidebar says every page's code was requested, no first visit shows
// the page spinner or fetches a page's code, and the heavy libraries stayed out; a page
// whose code is still on its way keeps the shown page up and then opens.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, signIn, useLocalDist } from './frame_util.mjs';

const PAGE_CODE = /\/assets\/[A-Za-z]+Page-[\w-]+\.js$/;
const HEAVY = /\/assets\/(face-api|jszip|exceljs|xlsx)[\w.-]*\.js$|\/models\//;

/** Counts each `[data-testid=page-fallback]` that appears from now on. */
async function watchFallback(page) {
  await page.evaluate(() => {
    window.__fallbacks = 0;
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) {
          if (n instanceof Element && (n.matches('[data-testid=page-fallback]') || n.querySelector('[data-testid=page-fallback]'))) window.__fallbacks++;
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

/** Clicks the sidebar entry of `path` and waits for the new page's heading. */
async function openFromSidebar(page, path) {
  await page.evaluate(() => (window.__oldPage = document.querySelector('main .app-page')));
  await page.locator(`aside.app-sidebar nav a[href="${path}"]`).click();
  await page.waitForFunction(() => {
    const pg = document.querySelector('main .app-page');
    return pg && pg !== window.__oldPage && pg.querySelector('h1');
  });
}

test('after the idle fetch every first visit draws at once: no page spinner, no page code fetched, no heavy library', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    await createAdmin(gym);
    const scripts = [];
    page.on('request', (r) => scripts.push(r.url()));
    await page.setViewportSize({ width: 1440, height: 900 });
    await signIn(page, gym.url, ADMIN);
    const sidebar = page.locator('aside.app-sidebar');
    await sidebar.locator('xpath=self::*[@data-screens="requested" or @data-screens="loaded"]').waitFor();
    await watchFallback(page);
    const fetchedBefore = scripts.length;

    const paths = (await sidebar.locator('nav a').evaluateAll((as) => as.map((a) => a.getAttribute('href')))).filter((p) => p !== '/');
    assert.ok(paths.length >= 25, `the administrator sees every page (${paths.length})`);
    for (const p of [...paths, '/']) await openFromSidebar(page, p);

    assert.equal(await page.evaluate(() => window.__fallbacks), 0, 'a first visit showed the page spinner');
    const lateCode = scripts.slice(fetchedBefore).filter((u) => PAGE_CODE.test(new URL(u).pathname));
    assert.deepEqual(lateCode, [], 'page code fetched on a visit');
    const heavy = scripts.filter((u) => HEAVY.test(new URL(u).pathname));
    assert.deepEqual(heavy, [], 'a heavy library was fetched though no page asked for it');
  });
});

test('a page opened before its code arrived keeps the shown page until it can draw, then opens', async () => {
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, 'en');
    await createAdmin(gym);
    // Every page's code but the dashboard's is held (at most 5 s) until the test lets it go.
    let release;
    const held = new Promise((r) => (release = r));
    let leadsAsked;
    const leadsHeld = new Promise((r) => (leadsAsked = r));
    await page.route(
      (u) => PAGE_CODE.test(u.pathname) && !u.pathname.includes('/DashboardPage-'),
      async (route) => {
        if (new URL(route.request().url()).pathname.includes('/LeadsPage-')) leadsAsked();
        await Promise.race([held, new Promise((r) => setTimeout(r, 5000))]);
        await route.continue();
      },
    );
    await page.setViewportSize({ width: 1440, height: 900 });
    await signIn(page, gym.url, ADMIN);
    await page.getByTestId('dashboard-tiles').waitFor();
    await watchFallback(page);

    await page.locator('aside.app-sidebar nav a[href="/leads"]').click();
    await leadsHeld;
    // Still on the way: the dashboard stays, with no spinner in its place.
    assert.equal(await page.getByTestId('dashboard-tiles').isVisible(), true);
    assert.equal(await page.getByTestId('page-fallback').count(), 0);
    release();
    await page.getByRole('heading', { level: 1, name: 'Leads' }).waitFor();
    assert.equal(new URL(page.url()).pathname, '/leads');
    assert.equal(await page.evaluate(() => window.__fallbacks), 0);
  });
});
