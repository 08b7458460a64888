// Benchmark (not a test): sign-in and every page of the sidebar opened twice, on a copy
// of the large gym, in both languages, in headless Chromium against the real program.
//   GYM_BIN=build/gym GYM_BENCH_DB=build/bench-gym.db node e2e/screens_bench.mjs
//   (SCREENS_RUNS, default 3: each run a fresh browser context, so nothing is cached;
//   SCREENS_PATHS=/members,/pos opens only those pages)
// The large gym's only user has no usable password and an address the sign-in form
// refuses: the copy gets a real hash (made by the program itself on a throwaway gym), a
// valid address and the language of the run. GYM_BENCH_DB itself is only read.
// Each figure runs from the click to the frame after it is drawn, inside the page:
// - sign-in: to the sidebar and the top bar, beside the login command's own time; and to
//   the dashboard's figures;
// - each page, first and second open (after the pages' code was fetched at idle): to its
//   heading with its loading state or its data; its first rows: to the frame after the
//   page stopped changing once its commands answered, beside those commands' own time;
// - the dashboard on return (its data cached): to its figures.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { launchBrowser, serveGym } from './harness.mjs';
import { eraseKeys, stats, timeInputToFrame, typeKeys } from './bench_util.mjs';
import { record } from '../../bench/web/report.mjs';

const SRC = process.env.GYM_BENCH_DB;
const GYM = process.env.GYM_BIN;
const RUNS = Number(process.env.SCREENS_RUNS ?? 3);
const USER = { email: 'bench@gym.test', password: 'bench-pass-1' };
const RETURNS = 3;
const ONLY = process.env.SCREENS_PATHS ? new Set(process.env.SCREENS_PATHS.split(',')) : null;

if (!SRC || !existsSync(SRC)) {
  console.log(`screens_bench: no large gym at GYM_BENCH_DB (${SRC ?? 'unset'}); skipped`);
  process.exit(0);
}
const invokeTool = join(dirname(GYM), 'gym-invoke');

/** The large gym copied (never written) into a home of its own, with a user who can sign in. */
function copyGym() {
  const home = mkdtempSync(join(tmpdir(), 'gym-screens-'));
  const db = join(home, 'gym.db');
  execFileSync('sqlite3', ['-readonly', SRC, `VACUUM INTO '${db}'`]);
  const scratch = mkdtempSync(join(tmpdir(), 'gym-hash-'));
  try {
    execFileSync(invokeTool, [join(scratch, 'gym.db'), 'create_first_admin', JSON.stringify({ req: { fullName: 'Bench', email: 'x@gym.test', password: USER.password } })]);
    const hash = execFileSync('sqlite3', [join(scratch, 'gym.db'), 'SELECT password_hash FROM users'], { encoding: 'utf8' }).trim();
    if (!/^\$2[aby]\$\d\d\$[./A-Za-z0-9]{53}$/.test(hash)) throw new Error('unexpected hash from the throwaway gym');
    execFileSync('sqlite3', [db, `UPDATE users SET password_hash = '${hash}', email = '${USER.email}', active = 1
      WHERE id = (SELECT id FROM users ORDER BY is_super_admin DESC, created_at LIMIT 1)`]);
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  return home;
}

// In the page: commands still waiting for their reply, and the measures.
const INIT = () => {
  performance.setResourceTimingBufferSize(100000);
  let pending = 0;
  window.__pending = () => pending;
  const orig = window.fetch.bind(window);
  window.fetch = (...args) => {
    if (!String(args[0]).includes('/invoke/')) return orig(...args);
    pending++;
    const p = orig(...args);
    p.finally(() => pending--).catch(() => undefined);
    return p;
  };
  const frameAfter = (cb) => requestAnimationFrame(() => setTimeout(() => cb(performance.now()), 0));
  const commands = (from, to) => {
    const all = performance.getEntriesByType('resource');
    const es = all.filter((e) => e.name.includes('/invoke/') && e.startTime >= from && e.startTime <= to);
    return {
      // The layout's member list, asked for before the click and answered just before or
      // during it: its reading holds the main thread for seconds on the large gym.
      reload: all.some((e) => e.name.endsWith('/invoke/get_members') && e.startTime < from && e.responseEnd >= from - 3000 && e.responseEnd <= to),
      names: es.map((e) => e.name.split('/').pop()),
      span: es.length ? Math.max(...es.map((e) => e.responseEnd)) - Math.min(...es.map((e) => e.startTime)) : 0,
      each: Object.fromEntries(es.map((e) => [e.name.split('/').pop(), e.responseEnd - e.startTime])),
    };
  };
  // What a figure waits for: the layout's sidebar and top bar; the dashboard's figures;
  // a page of the layout (a new main area holding its heading); the dashboard anew.
  const newPage = () => {
    const pg = document.querySelector('main .app-page');
    return pg && pg !== window.__oldPage ? pg : null;
  };
  const TESTS = {
    layout: () => !!document.querySelector('aside.app-sidebar nav a') && !!document.querySelector('header.app-topbar'),
    figures: () => !!document.querySelector('[data-testid=dashboard-tiles]'),
    page: () => !!newPage()?.querySelector('h1'),
    dashboard: () => !!newPage()?.querySelector('[data-testid=dashboard-tiles]'),
  };
  /**
   * Starts watching for the next click: resolves with the times from it to the frame after
   * each of `marks` (figure → test name) first holds, and to the frame after the page's last
   * change once its commands have answered (quiet for `quietMs`).
   */
  window.__watch = (marks, quietMs = 500) => {
    let t0 = null;
    document.addEventListener('click', (e) => (t0 = e.timeStamp), { capture: true, once: true });
    const at = {};
    let last = null;
    return new Promise((resolve) => {
      let quiet;
      const finish = () => {
        mo.disconnect();
        const end = performance.now();
        resolve({ ...at, settled: (last ?? end) - t0, commands: commands(t0, end) });
      };
      const settle = () => {
        const allSeen = Object.keys(marks).every((k) => typeof at[k] === 'number');
        if (!allSeen || pending > 0) quiet = setTimeout(settle, 100);
        else finish();
      };
      const check = () => {
        if (t0 === null) return;
        for (const [k, test] of Object.entries(marks)) {
          if (at[k] === undefined && TESTS[test]()) {
            at[k] = null;
            frameAfter((t) => (at[k] = t - t0));
          }
        }
        frameAfter((t) => (last = t));
        clearTimeout(quiet);
        quiet = setTimeout(settle, quietMs);
      };
      const mo = new MutationObserver(check);
      mo.observe(document.body, { childList: true, subtree: true, characterData: true });
      document.addEventListener('click', () => setTimeout(check, 0), { capture: true, once: true });
      setTimeout(finish, 15000);
    });
  };
};

/** Clicks `target` and returns what `__watch` saw (`marks`: figure → test name). */
async function clickAndWatch(page, target, marks) {
  await page.evaluate((m) => {
    window.__watched = window.__watch(m);
  }, marks);
  await target.click();
  return page.evaluate(() => window.__watched);
}

async function open(page, path, marks) {
  await page.evaluate(() => (window.__oldPage = document.querySelector('main .app-page')));
  return clickAndWatch(page, page.locator(`aside.app-sidebar nav a[href="${path}"]`), marks);
}

async function oneRun(browser, url, lang) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
  try {
    await context.addInitScript(INIT);
    // The loopback host compresses a command's reply with Brotli at its slowest setting
    // whenever the client accepts it: for the 31 MB member list of the large gym that takes
    // over a minute, longer than its own 60 s reload. The list comes uncompressed here, as
    // the desktop window's bridge gets every reply, so that the pages are what is timed.
    await context.route('**/invoke/get_members', async (route) => {
      try {
        const response = await route.fetch({ headers: { ...route.request().headers(), 'accept-encoding': 'identity' } });
        await route.fulfill({ response });
      } catch {
        /* the run ended while the list was on its way */
      }
    });
    const page = await context.newPage();
    await page.goto(url + '/login');
    await page.getByLabel(lang === 'en' ? 'Email' : 'البريد الإلكتروني', { exact: true }).fill(USER.email);
    await page.getByLabel(lang === 'en' ? 'Password' : 'كلمة المرور', { exact: true }).fill(USER.password);
    const signIn = await clickAndWatch(page, page.getByRole('button', { name: lang === 'en' ? 'Log in' : 'دخول', exact: true }), { frame: 'layout', figures: 'figures' });
    if (typeof signIn.frame !== 'number' || typeof signIn.figures !== 'number') throw new Error('sign-in did not reach the dashboard: ' + JSON.stringify(signIn));
    const login = signIn.commands.each.login;

    // The pages' code arrives at idle after the dashboard's first draw; the user clicks later.
    await page.locator('aside.app-sidebar[data-screens=loaded]').waitFor({ timeout: 120000 });
    await page.waitForFunction(() => window.__pending() === 0, null, { timeout: 120000 });
    const paths = (await page.locator('aside.app-sidebar nav a').evaluateAll((as) => as.map((a) => a.getAttribute('href')))).filter(
      (p) => p !== '/' && (!ONLY || ONLY.has(p)),
    );

    const first = {};
    const second = {};
    for (const p of paths) first[p] = await open(page, p, { open: 'page' });
    for (const p of paths) second[p] = await open(page, p, { open: 'page' });
    // A search typed on the members screen, each key to the frame after it.
    let keys = [];
    if (paths.includes('/members')) {
      await open(page, '/members', { open: 'page' });
      await timeInputToFrame(page);
      const input = page.locator('input[name=memberSearch]');
      await typeKeys(input, 'number 12', 80);
      await eraseKeys(input, 9, 80);
      keys = await page.evaluate(() => window.__times.splice(0));
    }
    const back = [];
    for (let i = 0; i < RETURNS; i++) {
      back.push((await open(page, '/', { open: 'dashboard' })).open);
      await open(page, paths[i % paths.length], { open: 'page' });
    }
    return { signIn: signIn.frame, login, figures: signIn.figures, first, second, back, keys };
  } finally {
    await context.unrouteAll({ behavior: 'ignoreErrors' });
    await context.close();
  }
}

const median = (xs) => {
  const s = xs.filter((x) => typeof x === 'number').sort((a, b) => a - b);
  return s.length ? s[Math.floor(s.length / 2)] : NaN;
};
const ms = (x) => (Number.isFinite(x) ? x.toFixed(0).padStart(6) : '     -');

const home = copyGym();
const table = {};
try {
  for (const lang of ['en', 'ar']) {
    execFileSync(invokeTool, [join(home, 'gym.db'), 'set_language', JSON.stringify({ lang })]);
    const gym = await serveGym(home, 0);
    const browser = await launchBrowser();
    try {
      const runs = [];
      for (let i = 0; i < RUNS; i++) runs.push(await oneRun(browser, gym.url, lang));
      const paths = Object.keys(runs[0].first);
      const per = (pick) => Object.fromEntries(paths.map((p) => [p, median(runs.map((r) => pick(r, p)))]));
      const firstOpen = per((r, p) => r.first[p].open);
      const secondOpen = per((r, p) => r.second[p].open);
      const rowsOver = per((r, p) => r.first[p].settled - r.first[p].commands.span);
      const worst = (m) => Math.max(...Object.values(m).filter(Number.isFinite));
      // How many of the page's opens (first and second, all runs) met a member-list reload.
      const reloads = Object.fromEntries(paths.map((p) => [p, runs.filter((r) => r.first[p].commands.reload).length + runs.filter((r) => r.second[p].commands.reload).length]));
      table[lang] = { paths, firstOpen, secondOpen, rowsOver, reloads, commands: Object.fromEntries(paths.map((p) => [p, runs[0].first[p].commands.names])) };
      record(`screens.${lang}.first_worst`, worst(firstOpen));
      record(`screens.${lang}.second_worst`, worst(secondOpen));
      record(`screens.${lang}.rows_over_worst`, worst(rowsOver));
      record(`screens.${lang}.signin_beyond_login`, runs.map((r) => r.signIn - r.login));
      record(`screens.${lang}.login`, runs.map((r) => r.login));
      record(`screens.${lang}.dashboard_after_signin`, runs.map((r) => r.figures));
      const back = record(`screens.${lang}.dashboard_return`, runs.flatMap((r) => r.back));
      const keys = runs.flatMap((r) => r.keys);
      if (keys.length) {
        record(`screens.${lang}.members_search_key`, keys);
        console.log(`${lang}: members search keystroke to next frame: ${stats(keys)}`);
      }
      for (const p of paths) {
        record(`screens.${lang}.first${p}`, runs.map((r) => r.first[p].open));
        record(`screens.${lang}.second${p}`, runs.map((r) => r.second[p].open));
      }
      console.log(`${lang}: sign-in to sidebar and top bar ${ms(median(runs.map((r) => r.signIn)))} ms, of which login ${ms(median(runs.map((r) => r.login)))} ms; ` +
        `dashboard figures after sign-in ${ms(median(runs.map((r) => r.figures)))} ms; dashboard on return ${ms(back.median)} ms (max ${ms(back.max)}, ${back.n} returns)`);
    } finally {
      await browser.close();
      await gym.stop();
    }
  }
} finally {
  rmSync(home, { recursive: true, force: true });
}

console.log(`\nEvery page, median of ${RUNS} runs (ms): first open, second open, first rows beyond their commands' own time;`);
console.log(`reload: how many of its ${RUNS * 2} opens met the layout's member-list reload`);
console.log(`${'page'.padEnd(14)} ${'en 1st'.padStart(6)} ${'en 2nd'.padStart(6)} ${'en row'.padStart(6)} reload   ${'ar 1st'.padStart(6)} ${'ar 2nd'.padStart(6)} ${'ar row'.padStart(6)} reload   commands`);
for (const p of table.en.paths) {
  const e = table.en, a = table.ar;
  console.log(`${p.padEnd(14)} ${ms(e.firstOpen[p])} ${ms(e.secondOpen[p])} ${ms(e.rowsOver[p])} ${String(e.reloads[p]).padStart(6)}   ${ms(a.firstOpen[p])} ${ms(a.secondOpen[p])} ${ms(a.rowsOver[p])} ${String(a.reloads[p]).padStart(6)}   ${[...new Set(e.commands[p])].join(' ')}`);
}
