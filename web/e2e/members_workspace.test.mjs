// The members workspace against the real core: packages and offers, the member
// form with a package, an offer, a card, a camera photo and a partial payment,
// the members list (tabs, search, pages, export), and renewal, collection and
// freeze from the row menu. Data is seeded through commands.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { chromium } from 'playwright-core';
import { invoke, startGym } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { addMember, day, pad, PKG } from './members_helpers.mjs';

const SHOTS = process.env.MEMBERS_SHOTS;
async function shot(page, name) {
  if (!SHOTS) return;
  await page.waitForTimeout(300);
  await page.screenshot({ path: join(SHOTS, name + '.png'), fullPage: true });
}

/** A gym and a browser whose camera is Chromium's fake one. */
async function withGym(fn) {
  const gym = await startGym();
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const context = await browser.newContext({ viewport: { width: 1366, height: 900 }, acceptDownloads: true, permissions: ['camera'] });
    const page = await context.newPage();
    await fn({ gym, page, browser });
  } finally {
    await browser.close();
    await gym.stop();
  }
}

test('packages and offers: cards, the package dialog, offer checks, deleting', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    await invoke(gym, 'add_package', { token, package: PKG('p2', 'Ten PT', 1000, 60, 12, 5) });
    await openAs(page, gym, token, '/packages');
    const pt = page.locator('[data-package=p2]');
    await pt.getByText('12 sessions').waitFor();
    await pt.getByText('EGP 83').or(pt.getByText('83')).first().waitFor();
    assert.match(await page.locator('[data-package=p1]').textContent(), /By duration.*Freeze up to30 days/);
    assert.match(await pt.textContent(), /Freeze up to5 days/);

    await page.getByRole('button', { name: 'New package' }).click();
    await page.locator('input[name=packageName]').fill('Quarter');
    const save = page.getByRole('button', { name: 'Save' });
    assert.equal(await save.isDisabled(), true);
    await page.locator('input[name=price]').fill('1200');
    await page.getByRole('button', { name: 'Session pack' }).click();
    assert.equal(await page.locator('input[name=sessions]').inputValue(), '10');
    await page.getByRole('button', { name: 'Duration package' }).click();
    await save.click();
    await toastWith(page, 'Package saved');
    const pkgs = await invoke(gym, 'get_packages', { token });
    const q = pkgs.find((p) => p.name === 'Quarter');
    assert.equal(q.sessions, 0);
    assert.match(q.id, /^PKG-\d+$/);
    await shot(page, 'en_packages');

    await page.getByRole('button', { name: 'Delete the Monthly package?' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Delete' }).click();
    await page.locator('[data-package=p1]').waitFor({ state: 'detached' });

    await page.goto(gym.url + '/offers');
    await page.getByText('No offers right now').waitFor();
    await page.locator('input[name=offerName]').fill('Summer');
    await page.locator('input[name=offerValue]').fill('120');
    await page.getByRole('button', { name: 'Create offer' }).click();
    await toastWith(page, 'The percentage must be between 0 and 100');
    await page.locator('select[name=offerType]').selectOption('fixed');
    await page.locator('input[name=offerValue]').fill('500');
    await page.getByRole('button', { name: 'Create offer' }).click();
    await toastWith(page, 'Offer created');
    const row = page.locator('[data-testid=offers-table] tbody tr').first();
    await row.getByText('Fixed amount').waitFor();
    assert.equal((await row.locator('td').nth(2).textContent()).trim(), '500');
    await shot(page, 'en_offers');
    await row.getByRole('button', { name: 'Delete' }).click();
    await toastWith(page, 'Offer deleted');
    assert.deepEqual(await invoke(gym, 'get_offers', { token }), []);

    await invoke(gym, 'set_language', { lang: 'ar' });
    await page.goto(gym.url + '/packages');
    await page.getByText('باقة جديدة').first().waitFor();
    await shot(page, 'ar_packages');
  });
});

test('member form: package, offer, card, camera photo, partial payment; duplicate phone warns and saves', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    await invoke(gym, 'add_offer', { token, offer: { id: 'o1', name: 'Ten off', offerType: 'percent', value: 10, active: true, createdAt: 1 } });
    await invoke(gym, 'save_settings', { token, values: { qr_card_fee: '50' } });
    await invoke(gym, 'generate_qr_codes', { token, count: 3, format: 'qr' });
    // The packages answer only once the form is open, as on a link followed right after
    // sign-in: the form then takes the first package when they arrive.
    let release;
    const held = new Promise((ok) => (release = ok));
    await page.route(/\/invoke\/get_packages$/, async (route) => {
      await held;
      await route.continue();
    });
    await openAs(page, gym, token, '/members?new=1');
    const form = page.getByTestId('member-form');
    await form.waitFor();
    assert.equal(new URL(page.url()).search, '');
    assert.equal(await form.getByRole('button', { name: /Monthly/ }).count(), 0);
    release();
    await form.getByRole('button', { name: /Monthly/, pressed: true }).waitFor();
    await page.unroute(/\/invoke\/get_packages$/);
    await form.locator('input[name=fullName]').fill('Karim Adel');
    await form.locator('input[name=phone]').fill('01011112222');
    await form.locator('select[name=offer]').selectOption('o1');
    await form.getByRole('button', { name: 'Camera' }).click();
    // Capture takes a frame only once the camera shows one (else it says to wait): on a
    // loaded machine the fake camera can take seconds to start.
    await form.locator('[data-testid=photo-capture] video').evaluate(
      (v) => v.videoWidth > 0 || new Promise((ok) => v.addEventListener('loadeddata', () => ok(true), { once: true })),
    );
    await form.getByRole('button', { name: 'Capture' }).click();
    await form.locator('[data-testid=photo-capture] img').waitFor();
    await form.locator('input[name=paid]').fill('300');
    assert.match(await form.getByTestId('bill-total').textContent(), /500/);
    assert.match(await form.getByTestId('bill-remaining').textContent(), /200/);
    const end = await form.locator('input[name=endDate]').inputValue();
    assert.equal(end, day(30));
    await shot(page, 'en_member_form');
    await form.getByRole('button', { name: 'Register member' }).click();
    const done = await toastWith(page, 'Member registered successfully');
    assert.match(await done.textContent(), /Membership code: \S+/);
    await form.waitFor({ state: 'detached' });

    const [karim] = await invoke(gym, 'get_members', { token });
    assert.equal(karim.fullName, 'Karim Adel');
    assert.deepEqual(
      [karim.subscriptionPrice, karim.discountAmount, karim.qrCardFee, karim.paidAmount, karim.remainingAmount, karim.paymentStatus, karim.subscriptionEndDate],
      [500, 50, 50, 300, 200, 'partial', day(30)],
    );
    assert.ok(karim.qrCode, 'the card code is bound');
    assert.match(karim.photo, /^\/member-photo\//);
    const row = page.locator(`[data-member="${karim.id}"]`);
    await row.getByText('Due EGP 200').or(row.getByText(/Due .*200/)).first().waitFor();

    // Profile: the ledger agrees with the form.
    await row.getByRole('button', { name: /Karim Adel/ }).click();
    const profile = page.getByTestId('member-profile');
    await profile.getByText('Owes').first().waitFor();
    await profile.getByRole('button', { name: 'Payments' }).click();
    await profile.getByTestId('profile-payments').locator('li').first().waitFor();
    assert.match(await profile.getByTestId('profile-payments').textContent(), /300/);
    await shot(page, 'en_member_profile');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'New member' }).click();
    await form.locator('input[name=fullName]').fill('Second Person');
    await form.locator('input[name=phone]').fill('010-1111-2222');
    await form.getByTestId('duplicate-phone').getByText('This number is registered to: Karim Adel').waitFor();
    await form.locator('input[name=paid]').fill('550');
    await form.getByRole('button', { name: 'Register member' }).click();
    await toastWith(page, 'Member registered successfully');
    // The first registration's toast may still be up: the form closing says this one landed.
    await form.waitFor({ state: 'detached' });
    assert.equal((await invoke(gym, 'get_members', { token })).length, 2);

    await invoke(gym, 'set_language', { lang: 'ar' });
    await page.goto(gym.url + '/members');
    await page.getByRole('button', { name: 'عضو جديد' }).click();
    await form.waitFor();
    await shot(page, 'ar_member_form');
    await page.keyboard.press('Escape');
    await page.locator(`[data-member="${karim.id}"]`).getByRole('button', { name: /Karim Adel/ }).click();
    await page.getByTestId('member-profile').waitFor();
    await shot(page, 'ar_member_profile');
  });
});

test('members screen: tab counts, ends-today link, phone search, pages 20/20/5, export', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    // 45 members: 5 end today, 10 more within the week, 10 expired, 5 owe money.
    for (let i = 0; i < 45; i++) {
      const end = i < 5 ? day(0) : i < 15 ? day(3) : i < 25 ? day(-20) : day(40);
      const owes = i >= 40;
      await addMember(gym, token, {
        id: `m${pad(i)}`,
        fullName: `Member ${pad(i)}`,
        phoneNumber: i % 3 === 0 ? `0101234${pad(i)}00` : `0122345${pad(i)}00`,
        ...(i >= 15 && i < 25 ? { subscriptionStartDate: day(-50) } : {}),   // a period that ended
        subscriptionEndDate: end,
        paidAmount: owes ? 200 : 500,
        remainingAmount: owes ? 300 : 0,
        paymentStatus: owes ? 'partial' : 'paid',
      });
    }
    await openAs(page, gym, token, '/members?audience=expiring&due=today');
    const table = page.getByTestId('members-table');
    await table.waitFor();
    // Only the rows in view are drawn: the table tells how many the page holds.
    const rows = async () => Number(await table.getAttribute('aria-rowcount')) - 1;
    assert.equal(await rows(), 5);
    assert.equal(await page.getByRole('button', { name: /Ending within 7 days/ }).getAttribute('aria-pressed'), 'true');
    const count = async (label) => (await page.getByRole('button', { name: new RegExp(`^${label.replace(/[()]/g, '\\$&')} \\d+$`) }).locator('span').textContent()).trim();
    assert.deepEqual(
      [await count('All'), await count('Active'), await count('Ending within 7 days'), await count('Expired'), await count('Have balances due')],
      ['45', '35', '15', '10', '5'],
    );
    await page.getByRole('button', { name: 'Clear the "ends today" filter' }).click();
    const rowsAre = (n) => page.waitForFunction((k) => document.querySelector('[data-testid=members-table]')?.getAttribute('aria-rowcount') === String(k + 1), n);
    await rowsAre(15);
    assert.equal(new URL(page.url()).searchParams.get('due'), null);

    await page.getByRole('button', { name: /^All \d+$/ }).click();
    const pager = page.getByTestId('pager');
    await rowsAre(20);
    await pager.getByRole('button', { name: 'Next' }).click();
    await pager.getByText('21–40').waitFor();
    assert.equal(await rows(), 20);
    await pager.getByRole('button', { name: 'Next' }).click();
    await rowsAre(5);
    assert.match(await pager.textContent(), /41–45/);
    await shot(page, 'en_members');

    await page.locator('input[name=memberSearch]').fill('01012');
    await rowsAre(15);
    await page.locator('input[name=memberSearch]').fill('');

    const download = page.waitForEvent('download');
    await page.getByRole('button', { name: 'Excel' }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^members-\d{4}-\d{2}-\d{2}\.xlsx$/);
    const dir = mkdtempSync(join(tmpdir(), 'members-xlsx-'));
    const path = join(dir, 'members.xlsx');
    await file.saveAs(path);
    if (existsSync('/usr/bin/soffice')) {
      execFileSync('/usr/bin/soffice', ['--headless', '--convert-to', 'csv', '--outdir', dir, path], { timeout: 120000, env: { ...process.env, HOME: dir } });
      const csv = readFileSync(join(dir, readdirSync(dir).find((f) => f.endsWith('.csv'))), 'utf8').trim().split('\n');
      assert.equal(csv[0].split(',').length, 12);
      assert.equal(csv[0], 'Name,Mobile,Gender,Package,From,To,Status,Price,Paid,Remaining,Visits (30 days),Code');
      assert.equal(csv.length, 46);
    }

    await invoke(gym, 'set_language', { lang: 'ar' });
    await page.goto(gym.url + '/members');
    await table.waitFor();
    await shot(page, 'ar_members');
  });
});

test('renew with carried debt, collect part of a balance, freeze 7 days and end it early', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30, 0, 14) });
    await addMember(gym, token, {
      id: 'r1',
      fullName: 'Renew Me',
      phoneNumber: '01099998888',
      packageId: 'p1',
      subscriptionEndDate: day(5),
      paidAmount: 300,
      remainingAmount: 200,
      paymentStatus: 'partial',
    });
    await openAs(page, gym, token, '/members');
    const row = page.locator('[data-member=r1]');
    await row.waitFor();

    await row.getByRole('button', { name: 'Renew', exact: true }).click();
    const renew = page.getByTestId('renew-dialog');
    assert.equal(await renew.locator('input[name=renewStart]').inputValue(), day(6));
    assert.equal(await renew.locator('input[name=renewEnd]').inputValue(), day(36));
    assert.match(await renew.getByTestId('renew-total').textContent(), /700/);
    await renew.getByRole('button', { name: 'Full' }).click();
    assert.equal(await renew.locator('input[name=renewPaid]').inputValue(), '700');
    await renew.locator('input[name=renewPaid]').fill('600');
    await renew.getByRole('button', { name: 'Confirm renewal' }).click();
    await toastWith(page, 'Subscription renewed');
    let [after] = await invoke(gym, 'get_members', { token });
    assert.deepEqual([after.subscriptionEndDate, after.remainingAmount], [day(36), 100]);

    await row.getByText(/Due .*100/).waitFor();
    await row.getByRole('button', { name: 'Actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Collect the balance' }).click();
    const pay = page.getByTestId('payment-dialog');
    await pay.locator('input[name=amount]').fill('250');
    await pay.getByRole('button', { name: 'Record in cashbox' }).click();
    // The core takes only the 100 owed; the notice names what it took.
    const paid = await toastWith(page, 'Payment recorded');
    assert.match(await paid.textContent(), /100\D*from Renew Me/);
    assert.doesNotMatch(await paid.textContent(), /250/);
    await row.getByText('Paid up').waitFor();

    await row.getByRole('button', { name: 'Actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Freeze subscription' }).click();
    const freeze = page.getByTestId('freeze-dialog');
    await freeze.getByTestId('freeze-quota').waitFor();
    assert.match(await freeze.getByTestId('freeze-preview').textContent(), /new subscription end date/);
    await shot(page, 'en_freeze_dialog');
    await freeze.getByRole('button', { name: 'Confirm freeze', exact: true }).click();
    await toastWith(page, 'Subscription frozen');
    [after] = await invoke(gym, 'get_members', { token });
    assert.equal(after.subscriptionEndDate, day(43));
    await row.getByText(/Frozen until/).waitFor();

    await row.getByRole('button', { name: 'Actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Freeze subscription' }).click();
    await freeze.getByTestId('current-freeze').waitFor();
    await freeze.getByRole('button', { name: 'End the freeze now (member is back)' }).click();
    await toastWith(page, 'Freeze ended');
    [after] = await invoke(gym, 'get_members', { token });
    assert.ok(after.subscriptionEndDate < day(43), `the unused days come off: ${after.subscriptionEndDate}`);
    assert.equal(after.id, 'r1');
  });
});

test('a gift code is checked and redeemed; a viewer sees no edit actions and a scoped user one gender', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    const gift = await invoke(gym, 'create_gift', { token, gift: { packageId: 'p1', amount: 500, buyerName: 'Aunt Mona', recipientName: 'Nour' }, method: 'cash' });
    await openAs(page, gym, token, '/members?new=1');
    const form = page.getByTestId('member-form');
    await form.locator('input[name=fullName]').fill('Nour Gift');
    await form.locator('input[name=phone]').fill('01055556666');
    await form.locator('input[name=giftCode]').fill(gift.code.toLowerCase());
    await form.getByRole('button', { name: 'Check', exact: true }).click();
    await toastWith(page, 'Valid gift card');
    await form.getByText('Aunt Mona').waitFor();
    // No codes were generated: the card starts off.
    await form.getByTestId('no-codes-hint').waitFor();
    assert.match(await form.getByTestId('bill-remaining').textContent(), /Paid in full/);
    await form.getByRole('button', { name: 'Register member' }).click();
    await toastWith(page, 'Member registered successfully');
    const [nour] = await invoke(gym, 'get_members', { token });
    assert.deepEqual([nour.paidAmount, nour.remainingAmount], [500, 0]);
    await assert.rejects(invoke(gym, 'check_gift', { token, code: gift.code }));
    await addMember(gym, token, { id: 'f1', fullName: 'Female One', gender: 'female', phoneNumber: '01077778888' });

    const roleId = await invoke(gym, 'add_role', { token, name: 'Viewer' });
    await invoke(gym, 'update_role_permissions', { token, roleId, keys: ['members:view'] });
    const viewer = { email: 'viewer@gym.test', fullName: 'View Only', phone: null, password: 'viewer-pass', roleIds: [roleId], isSuperAdmin: false, active: true, genderScope: 'female' };
    await invoke(gym, 'add_user', { token, user: viewer });
    const session = await invoke(gym, 'login', { req: { email: viewer.email, password: viewer.password } });
    await page.evaluate(() => localStorage.clear());
    await openAs(page, gym, session.token, '/members?new=1');
    const table = page.getByTestId('members-table');
    await table.waitFor();
    assert.deepEqual(await table.locator('tbody tr[data-member]').evaluateAll((rs) => rs.map((r) => r.getAttribute('data-member'))), ['f1']);
    assert.equal(await page.getByRole('button', { name: 'New member' }).count(), 0);
    assert.equal(await form.count(), 0);
    assert.equal(new URL(page.url()).searchParams.get('new'), '1');
    const row = page.locator('[data-member=f1]');
    assert.equal(await row.getByRole('button', { name: 'Renew', exact: true }).count(), 0);
    await row.getByRole('button', { name: 'Actions', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Full profile' }).waitFor();
    assert.equal(await page.getByRole('menuitem', { name: 'Edit details' }).count(), 0);
    assert.equal(await page.getByRole('menuitem', { name: 'Freeze subscription' }).count(), 0);
    assert.equal(await page.getByRole('menuitem', { name: 'Delete' }).count(), 0);
    // Reading measurements needs progress:view: the profile hides the tab.
    await page.getByRole('menuitem', { name: 'Full profile' }).click();
    const profile = page.getByTestId('member-profile');
    await profile.getByRole('button', { name: 'Subscriptions', exact: true }).waitFor();
    assert.equal(await profile.getByRole('button', { name: 'Measurements', exact: true }).count(), 0);
  });
});

test('digital card and monthly report render with the photo and the name escaped', async () => {
  await withGym(async ({ gym, page, browser }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    await invoke(gym, 'generate_qr_codes', { token, count: 1, format: 'qr' });
    const name = 'Sara <b>Bold</b> & Co';
    await addMember(gym, token, { id: 'c1', fullName: name, phoneNumber: '01033334444', packageId: 'p1', subscriptionStartDate: day(0), subscriptionEndDate: day(30) });
    await invoke(gym, 'generate_unique_qr_for_member', { token, memberId: 'c1' });
    await invoke(gym, 'log_checkin', { token, memberId: 'c1', method: 'manual' });
    await openAs(page, gym, token, '/members');
    const photo = await page.evaluate(() => {
      const c = document.createElement('canvas');
      c.width = c.height = 120;
      const x = c.getContext('2d');
      x.fillStyle = '#d946ef';
      x.fillRect(0, 0, 120, 120);
      return c.toDataURL('image/jpeg', 0.9);
    });
    const [stored] = await invoke(gym, 'get_members', { token });
    await invoke(gym, 'update_member', { token, member: { ...stored, photo }, paymentMethod: 'cash' });
    await page.goto(gym.url + '/members?member=c1');
    const profile = page.getByTestId('member-profile');
    await profile.waitFor();
    assert.equal(new URL(page.url()).searchParams.get('member'), null);
    await profile.getByRole('button', { name: 'More' }).click();
    await page.getByRole('menuitem', { name: 'Digital card' }).click();
    const card = page.getByTestId('member-card');
    await card.locator('img').waitFor();
    assert.equal(await card.getByText('This member has no code').count(), 0);
    await shot(page, 'en_member_card');
    const size = await card.locator('img').evaluate((img) => [img.naturalWidth, img.naturalHeight]);
    assert.deepEqual(size, [1012, 638]);
    // The photo square holds the member's photo (magenta), not the initials.
    const pixel = await card.locator('img').evaluate((img) => {
      const c = document.createElement('canvas');
      c.width = 1012;
      c.height = 638;
      const x = c.getContext('2d');
      x.drawImage(img, 0, 0);
      return Array.from(x.getImageData(872, 290, 1, 1).data.slice(0, 3));
    });
    assert.ok(pixel[0] > 180 && pixel[1] < 120 && pixel[2] > 180, `photo pixel ${pixel}`);
    await page.keyboard.press('Escape');

    await page.evaluate(() => {
      window.__printed = null;
      const orig = HTMLIFrameElement.prototype;
      const observer = new MutationObserver(() => {
        const f = document.querySelector('iframe[aria-hidden=true]');
        if (f && f.contentWindow) f.contentWindow.print = () => (window.__printed = f.contentDocument.documentElement.outerHTML);
      });
      observer.observe(document.body, { childList: true });
      return !!orig;
    });
    await profile.getByRole('button', { name: 'More' }).click();
    await page.getByRole('menuitem', { name: 'Monthly report (PDF)' }).click();
    const html = await page.waitForFunction(() => window.__printed).then((h) => h.jsonValue());
    assert.match(html, /Sara &lt;b&gt;Bold&lt;\/b&gt; &amp; Co/);
    assert.doesNotMatch(html, /<b>Bold<\/b>/);
    assert.match(html, /class="d on"/);
    const report = await page.context().newPage();
    await report.setContent(html);
    if (SHOTS) await report.screenshot({ path: join(SHOTS, 'en_monthly_report.png'), fullPage: true });
    await report.close();
    assert.ok(browser);
  });
});

test('a lead link opens the prefilled form, is removed from the address, and saving closes the lead', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    const lead = await invoke(gym, 'save_lead', { token, lead: { name: 'Lead Person', phone: '01044445555' } });
    const q = new URLSearchParams({ audience: 'expiring', new: '1', lead, name: 'Lead Person', phone: '01044445555', note: 'Asked about PT' });
    await openAs(page, gym, token, `/members?${q}`);
    const form = page.getByTestId('member-form');
    await form.waitFor();
    assert.equal(await form.locator('input[name=fullName]').inputValue(), 'Lead Person');
    assert.equal(await form.locator('input[name=phone]').inputValue(), '01044445555');
    assert.equal(await form.locator('textarea[name=notes]').inputValue(), 'Asked about PT');
    assert.equal(new URL(page.url()).search, '?audience=expiring');
    await form.getByTestId('no-codes-hint').waitFor();
    await form.getByRole('button', { name: 'Full' }).click();
    await form.getByRole('button', { name: 'Register member' }).click();
    await toastWith(page, 'Member registered successfully');
    const [won] = (await invoke(gym, 'get_leads', { token })).filter((l) => l.id === lead);
    assert.equal(won.status, 'won');
    const [m] = await invoke(gym, 'get_members', { token });
    assert.equal(won.memberId, m.id);
  });
});

test('a referral from the form rewards the referrer and says so', async () => {
  await withGym(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    await addMember(gym, token, { id: 'ref', fullName: 'Omar Referrer', phoneNumber: '01066667777', subscriptionEndDate: day(10) });
    await openAs(page, gym, token, '/members?new=1');
    const form = page.getByTestId('member-form');
    await form.locator('input[name=fullName]').fill('Friend Joins');
    await form.locator('input[name=phone]').fill('01088889999');
    await form.locator('input[name=referrer]').fill('o');
    assert.equal(await form.getByRole('button', { name: /Omar Referrer/ }).count(), 0);
    await form.locator('input[name=referrer]').fill('omar');
    await form.getByRole('button', { name: /Omar Referrer/ }).click();
    await form.getByText(/bonus days on their subscription automatically/).waitFor();
    await form.getByTestId('no-codes-hint').waitFor();
    await form.getByRole('button', { name: 'Full' }).click();
    await form.getByRole('button', { name: 'Register member' }).click();
    // One notice at a time: the registration first, the reward once it has gone.
    await toastWith(page, 'Member registered successfully 🎉');
    assert.equal(await page.locator('[data-sonner-toast]').filter({ hasText: 'earned 7 bonus days' }).count(), 0);
    const note = await toastWith(page, 'Omar Referrer earned 7 bonus days');
    assert.match(await note.textContent(), new RegExp(`Their subscription now runs until ${day(17)}`));
    const omar = (await invoke(gym, 'get_members', { token })).find((m) => m.id === 'ref');
    assert.equal(omar.subscriptionEndDate, day(17));
  });
});
