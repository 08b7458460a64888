// axe-core's WCAG 2.0 and 2.1 A and AA rules over every route of the interface (the
// sign-in screen, every page of the resource table and the kiosk) on a gym with something
// to show on every screen and every count badge and alert lit. Each theme has its own
// test file (frame_a11y for dark, frame_a11y_light), each running both languages.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, day, seedMembers, signIn, useLocalDist } from './frame_util.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
export const ROUTES = ['/', '/members', '/progress', '/leads', '/challenges', '/lockers', '/checkin', '/day-pass', '/attendance', '/messages',
  '/pos', '/sales', '/inventory', '/trainers', '/workouts', '/classes', '/booking', '/packages', '/offers', '/qr', '/cashbox',
  '/expenses', '/reports', '/users', '/roles', '/audit', '/settings', '/kiosk'];

/** Something on every screen, and every alert group and count badge on: members due today,
 *  soon, expired, in debt and at a birthday, a package, a product low on stock, a lead to follow
 *  up today, a class, a locker, a trainer, a booking, a challenge, a visit, a payment, an
 *  expense and a sale, today's messages still to send and one sent. */
export async function seedGym(gym, token) {
  await invoke(gym, 'add_package', { token, package: { id: 'p1', name: 'Monthly', price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
  await invoke(gym, 'add_member', {
    token,
    member: { id: 'm1', fullName: 'Sara Adel', gender: 'female', phoneNumber: '01012345678', subscriptionPrice: 500,
      subscriptionStartDate: day(-10), subscriptionEndDate: day(20), packageId: 'p1' },
    paymentMethod: 'cash',
  });
  seedMembers(gym, [
    { id: 'm2', name: 'Omar Birthday', end: day(2), birth: `1990-${day(0).slice(5)}` },
    { id: 'm3', name: 'Hana Expired', end: day(-3), remaining: 200 },
    { id: 'm4', name: 'Karim Today', end: day(0) },
  ]);
  await invoke(gym, 'add_product', { token, product: { id: 'PRD-1', name: 'Water', category: null, price: 10, costPrice: 5, stockQuantity: 3, minStockAlert: 5, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1 } });
  await invoke(gym, 'save_lead', { token, lead: { name: 'Lead Lina', phone: '01111111111', nextFollowUp: day(0), status: 'new' } });
  await invoke(gym, 'add_trainer', { token, trainer: { id: 'TRN-1', fullName: 'Coach Adam', specialty: 'Strength', phone: '01000000009', active: 1 } });
  const at = new Date();
  at.setHours(18, 0, 0, 0);
  await invoke(gym, 'save_class', { token, class: { title: 'Spinning', trainerId: 'TRN-1', startTs: at.getTime(), durationMin: 60, capacity: 1, price: 0, repeatWeeks: 0 } });
  await invoke(gym, 'add_lockers', { token, from: 1, to: 3, size: 'small', priceMonth: 100 });
  await invoke(gym, 'add_booking', { token, booking: { id: 'BKG-1', memberId: 'm1', trainerId: 'TRN-1', bookingType: 'PT', startTime: at.getTime(), endTime: at.getTime() + 3_600_000, status: 'confirmed' } });
  await invoke(gym, 'save_challenge', { token, title: 'Ten visits', target: 10, startDate: day(-5), endDate: day(20), prize: 'T-shirt' });
  await invoke(gym, 'log_checkin', { token, memberId: 'm1', method: 'manual' });
  // Money in and out today, so the reports draw their bars and shares.
  await invoke(gym, 'collect_member_payment', { token, memberId: 'm3', amount: 50, method: 'cash', note: null });
  await invoke(gym, 'add_expense', { token, category: 'Rent', amount: 20, method: 'cash', note: null });
  await invoke(gym, 'checkout', { token, req: { memberId: null, customerName: null, items: [{ productId: 'PRD-1', quantity: 1 }], discount: 0, loyaltyPointsToUse: 0, paymentMethod: 'cash', note: null } });
  // Omar's groups of today's messages are done (they show dimmed); the log has a row.
  await invoke(gym, 'log_messages', { token, entries: [{ memberId: 'm2', memberName: 'Omar Birthday', phone: '01000001000', templateTitle: null, body: 'hi' }] });
}

/** Violations of the page as it is now, one line per node. A badge's digits are
 *  text however short (axe leaves a one-character text undecided unless told). */
export async function audit(page, where) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, {
      runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },
      resultTypes: ['violations'],
      checks: { 'color-contrast': { options: { ignoreLength: true } } },
    });
    return r.violations.flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} (${n.any[0]?.message ?? n.failureSummary})`));
  });
  return violations.map((v) => `${where} ${v}`);
}

/** Goes to a route inside the signed-in page (no reload, as a link does) and waits for it. */
export async function visit(page, route) {
  await page.evaluate((p) => {
    window.history.pushState({}, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, route);
  await page.locator(route === '/kiosk' ? 'input[aria-label=scanner]' : 'main h1').first().waitFor();
  await page.waitForTimeout(700);
}

/** The reports' tooltips: pointing at the first bar, then into the first donut's ring. */
async function chartTooltips(page) {
  const faults = [];
  const chart = (has) => page.locator('.recharts-wrapper', { has: page.locator(has) }).first();
  const marks = [
    ['bar', chart('.recharts-bar-rectangle'), '.recharts-bar-rectangle', (b) => [b.x + b.width / 2, b.y + b.height / 2]],
    ['share', chart('.recharts-pie-sector'), 'svg', (b) => [b.x + b.width / 2, b.y + b.height / 2 - 57]],
  ];
  for (const [what, box, target, at] of marks) {
    const mark = box.locator(target).first();
    await mark.scrollIntoViewIfNeeded();
    const [x, y] = at(await mark.boundingBox());
    await page.mouse.move(x, y);
    await box.locator('.recharts-default-tooltip').waitFor();
    // It fades in: axe skips what is still transparent.
    await box.locator('.recharts-tooltip-wrapper').evaluate((el) => Promise.all(el.getAnimations({ subtree: true }).map((a) => a.finished)));
    faults.push(...(await audit(page, `/reports ${what} tooltip`)));
    await page.mouse.move(0, 0);
  }
  return faults;
}

/** Every route of the interface (or `routes`) in one language and theme, optionally under
 *  an owner's brand colour: axe's violations, one line each. */
export async function auditEveryRoute(lang, mode, { brand = null, routes = ROUTES } = {}) {
  const faults = [];
  await withApp(async ({ gym, page }) => {
    await useLocalDist(page);
    await chooseLanguage(gym, lang);
    const s = await createAdmin(gym);
    await seedGym(gym, s.token);
    if (brand) await invoke(gym, 'save_branding', { token: s.token, values: { brand_primary: brand } });
    // The staff member's own choice of this computer, as the display preferences store it.
    await page.addInitScript((m) => localStorage.setItem('ui_prefs', JSON.stringify({ mode: m })), mode);
    await page.setViewportSize({ width: 1366, height: 860 });
    await page.emulateMedia({ reducedMotion: 'reduce' });

    await page.goto(gym.url + '/login');
    await page.getByLabel(/^(Email|البريد الإلكتروني)$/).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.classList.contains('light')), mode === 'light');
    // The brand arrives after the first draw (nothing is cached yet): wait for its colour.
    if (brand) await page.waitForFunction(() => !['', '42 91% 48%', '42 91% 57%'].includes(document.documentElement.style.getPropertyValue('--primary')));
    faults.push(...(await audit(page, '/login')));

    await signIn(page, gym.url, ADMIN);
    // Every count badge of the top bar is on, and what each opens is read too.
    for (const [badge, where] of [['alerts-badge', 'alerts'], ['messages-badge', "today's messages"]]) {
      await page.getByTestId(badge).locator('..').click();
      await page.getByRole('dialog').first().waitFor();
      await page.waitForTimeout(400);
      faults.push(...(await audit(page, where)));
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').first().waitFor({ state: 'detached' });
    }
    for (const r of routes) {
      await visit(page, r);
      faults.push(...(await audit(page, r)));
      if (r === '/reports') faults.push(...(await chartTooltips(page)));
    }
  });
  return faults;
}

/** The tests of one theme: every route in Arabic and in English; and, since the owner may
 *  pick any colour, the screens that carry the most of it under `brand`. */
export function auditTests(mode, brand) {
  const cases = [
    ['ar', {}],
    ['en', {}],
    ['en', { brand, routes: ['/', '/members', '/messages', '/kiosk'] }],
  ];
  for (const [lang, opts] of cases) {
    const what = opts.brand ? `the brand colour ${opts.brand}'s screens` : 'any route';
    test(`no WCAG 2 A/AA violation on ${what} in ${lang}, ${mode}`, { timeout: 170000 }, async () => {
      const faults = await auditEveryRoute(lang, mode, opts);
      assert.deepEqual(faults, [], faults.join('\n'));
    });
  }
}
