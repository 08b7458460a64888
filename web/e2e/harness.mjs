// Shared pieces of the browser tests: a fresh `gym --serve 0` per test on its own data
// directory, and Debian's Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { request } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const GYM = process.env.GYM_BIN;

/** Runs `gym --serve PORT` on a given home (so the same gym can be started again);
 *  resolves once it listens. `stop()` ends it and leaves the home in place. By default
 *  the program is GYM_BIN, started in the home with its data under it; `bin`, `cwd` and
 *  `env` start another copy (an unpacked package) the way a user's desktop would. */
export async function serveGym(home, port = 0, { bin = GYM, cwd = home, env } = {}) {
  if (!bin) throw new Error('GYM_BIN is not set (path of the gym program)');
  env ??= {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
  };
  const proc = spawn(bin, ['--serve', String(port)], { cwd, env, stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => (stderr += d));
  let out = '';
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('gym did not start: ' + stderr)), 20000);
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`gym exited with ${code}: ${stderr}`));
    });
  });
  return {
    url,
    home,
    firstLine: out.split('\n')[0],
    port: Number(new URL(url).port),
    pid: proc.pid,
    async stop() {
      if (proc.exitCode !== null) return;
      const exited = new Promise((r) => proc.once('exit', r));
      proc.kill('SIGTERM');
      await exited;
    },
  };
}

/** Starts the loopback host on a free port with an empty home; resolves once it listens. */
export async function startGym() {
  const home = mkdtempSync(join(tmpdir(), 'gym-e2e-'));
  const gym = await serveGym(home, 0);
  return {
    ...gym,
    async stop() {
      await gym.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

export async function launchBrowser() {
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', args });
}

/** One test: a fresh gym and a fresh browser page, both closed afterwards; `context` holds
 *  the page's options (a time zone, say). */
export async function withApp(fn, context = {}) {
  const gym = await startGym();
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage(context);
    await fn({ gym, page, browser });
  } finally {
    await browser.close();
    await gym.stop();
  }
}

/** A fixed-offset time zone in which it is now about midday, so that what a test does now
 *  falls inside a screen's daytime hours whenever the test runs. */
export function middayZone(at = new Date()) {
  const k = 12 - at.getUTCHours();
  return k >= 0 ? `Etc/GMT-${k}` : `Etc/GMT+${-k}`;
}

/** A command through the loopback host, as the interface's bridge sends it. */
export async function invoke(gym, name, args = {}) {
  const send = () =>
    fetch(`${gym.url}/invoke/${name}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
      body: JSON.stringify(args),
    });
  let res;
  try {
    res = await send();
  } catch {
    // A kept-alive socket the host closed while this process was blocked (a synchronous
    // child process) fails before anything is sent: one fresh connection settles it.
    res = await send();
  }
  const value = JSON.parse(await res.text());
  if (res.status !== 200) throw new Error(value);
  return value;
}

/** A raw HTTP request (node's client lets a test set any Host header). */
export function rawRequest(gym, { method = 'GET', path = '/', headers = {}, body } = {}) {
  const { hostname, port } = new URL(gym.url);
  return new Promise((resolve, reject) => {
    const req = request({ hostname, port, method, path, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on('error', reject);
    if (body !== undefined) req.write(body);
    req.end();
  });
}

/** The document element's direction and language once the entry script has applied them. */
export async function documentLanguage(page) {
  await page.waitForFunction(() => document.getElementById('root')?.childElementCount > 0);
  return page.evaluate(() => ({ dir: document.documentElement.dir, lang: document.documentElement.lang }));
}
