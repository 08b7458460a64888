// The package as a gym's computer gets it: unpacked with dpkg-deb, started as the menu
// starts it (a fresh home, no gym.db in the working folder), and a backup put back by
// hand, and that undone, exactly as the README's Install section says.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { invoke, launchBrowser, serveGym } from '../../web/e2e/harness.mjs';

const DEB = process.env.GYM_DEB;
const DATA_DIR = ['.local', 'share', 'com.stelvarhub.app'];
const ADMIN = { fullName: 'Pack Admin', email: 'pack@gym.test', password: 'pack-pass-1' };

let root;
let gymBin;
before(() => {
  assert.ok(DEB && existsSync(DEB), `GYM_DEB (${DEB}) is not a built package`);
  root = mkdtempSync(join(tmpdir(), 'gym-deb-'));
  execFileSync('dpkg-deb', ['-x', DEB, root]);
  gymBin = join(root, 'usr', 'bin', 'gym');
});
after(() => rmSync(root, { recursive: true, force: true }));

/** A home and an empty working folder of its own, as a new user of the computer has. */
function freshUser() {
  const base = mkdtempSync(join(tmpdir(), 'gym-user-'));
  const home = join(base, 'home');
  const cwd = join(base, 'cwd');
  mkdirSync(home);
  mkdirSync(cwd);
  return { base, home, cwd, dataDir: join(home, ...DATA_DIR) };
}

/** `usr/bin/gym --serve 0` as the desktop starts it: only HOME says who the user is. */
function serve(user) {
  const env = { ...process.env, HOME: user.home };
  for (const k of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'DISPLAY', 'WAYLAND_DISPLAY']) delete env[k];
  return serveGym(user.home, 0, { bin: gymBin, cwd: user.cwd, env });
}

test('the unpacked program starts from an empty folder with a fresh home: address first, the language picker, gym.db in the data directory', async () => {
  const user = freshUser();
  const gym = await serve(user);
  const browser = await launchBrowser();
  try {
    assert.match(gym.firstLine, /^listening on http:\/\/127\.0\.0\.1:\d+$/);
    const page = await browser.newPage();
    await page.goto(gym.url + '/');
    await page.getByRole('heading', { name: 'Choose your language' }).waitFor();
    await page.getByRole('radiogroup', { name: 'Language' }).getByText('العربية').waitFor();
    assert.ok(existsSync(join(user.dataDir, 'gym.db')), 'gym.db in ~/.local/share/com.stelvarhub.app');
    assert.deepEqual(readdirSync(user.cwd), [], 'nothing written to the working folder');
  } finally {
    await browser.close();
    await gym.stop();
    rmSync(user.base, { recursive: true, force: true });
  }
});

test('a backup made by backup_now and put back by hand opens with every member of that moment and accepts a sign-in; the data set aside first undoes it', async () => {
  const user = freshUser();
  const file = (name) => join(user.dataDir, name);
  const memberNames = async (gym) => {
    const s = await invoke(gym, 'login', { req: { email: ADMIN.email, password: ADMIN.password } });
    return (await invoke(gym, 'get_members', { token: s.token })).map((m) => m.fullName).sort();
  };
  try {
    let gym = await serve(user);
    const session = await invoke(gym, 'create_first_admin', { req: ADMIN });
    const member = (id, fullName) => ({
      id,
      fullName,
      gender: 'male',
      phoneNumber: '0100000' + id.slice(-4),
      subscriptionPrice: 300,
      subscriptionStartDate: '2026-01-01',
      subscriptionEndDate: '2026-12-31',
      paidAmount: 300,
    });
    const kept = [member('1700000000001', 'Kept One'), member('1700000000002', 'كريم المحفوظ')];
    for (const m of kept) await invoke(gym, 'add_member', { token: session.token, member: m, paymentMethod: 'cash' });
    const backup = await invoke(gym, 'backup_now', { token: session.token });
    assert.match(backup, /\/backups\/gym-\d{4}-\d{2}-\d{2}-manual\.db$/);
    assert.ok(backup.startsWith(user.dataDir + '/'), `backup beside gym.db: ${backup}`);
    // Written after the backup: the restore must take it away again, and undoing it bring
    // it back.
    await invoke(gym, 'add_member', { token: session.token, member: member('1700000000003', 'After Backup'), paymentMethod: 'cash' });
    // Ended as by a power cut, so the latest changes may still be in gym.db-wal: the set-aside
    // copy must keep them.
    process.kill(gym.pid, 'SIGKILL');
    await gym.stop();
    assert.ok(existsSync(file('gym.db-wal')), 'a gym.db-wal stays after a power cut');

    // The README's steps: the current gym.db and gym.db-wal set aside, the backup copied
    // over gym.db, any write-ahead log, shared memory or journal beside it removed, the
    // program started again.
    const keep = file('before-restore-test');
    mkdirSync(keep);
    for (const name of ['gym.db', 'gym.db-wal']) if (existsSync(file(name))) copyFileSync(file(name), join(keep, name));
    const removeSideFiles = () => {
      for (const side of ['gym.db-wal', 'gym.db-shm', 'gym.db-journal']) rmSync(file(side), { force: true });
    };
    copyFileSync(backup, file('gym.db'));
    removeSideFiles();
    gym = await serve(user);
    try {
      await assert.rejects(invoke(gym, 'check_session', { token: session.token }), /SESSION_INVALID/,
        'a backup holds no sessions');
      assert.deepEqual(await memberNames(gym), kept.map((m) => m.fullName).sort());
    } finally {
      await gym.stop();
    }

    // Undone: the files set aside put back the same way.
    removeSideFiles();
    copyFileSync(join(keep, 'gym.db'), file('gym.db'));
    if (existsSync(join(keep, 'gym.db-wal'))) copyFileSync(join(keep, 'gym.db-wal'), file('gym.db-wal'));
    gym = await serve(user);
    try {
      assert.deepEqual(await memberNames(gym), [...kept.map((m) => m.fullName), 'After Backup'].sort());
    } finally {
      await gym.stop();
    }
  } finally {
    rmSync(user.base, { recursive: true, force: true });
  }
});
