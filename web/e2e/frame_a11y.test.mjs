// axe-core's WCAG 2.0 and 2.1 A and AA rules over every route of the interface:
// the sign-in screen, every page of the resource table and the kiosk, in Arabic
// and English (the default dark theme), with something to show on every screen.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, day, seedMembers, signIn, useLocalDist } from './frame_util.mjs';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const ROUTES = ['/', '/members', '/progress', '/leads', '/challenges', '/lockers', '/checkin', '/day-pass', '/attendance', '/messages',
  '/pos', '/sales', '/inventory', '/trainers', '/workouts', '/classes', '/booking', '/packages', '/offers', '/qr', '/cashbox',
  '/expenses', '/reports', '/users', '/roles', '/audit', '/settings', '/kiosk'];

/** Something on every screen: members due today, soon, expired, in debt and at a birthday, a
 *  package, a product low on stock, a lead, a class, a locker, a trainer, a booking, a challenge,
 *  a visit and a message. */
async function seedGym(gym, token) {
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
  // Omar's groups of today's messages are done (they show dimmed); the log has a row.
  await invoke(gym, 'log_messages', { token, entries: [{ memberId: 'm2', memberName: 'Omar Birthday', phone: '01000001000', templateTitle: null, body: 'hi' }] });
}

/** Violations of the page as it is now, one line per rule and route. */
async function audit(page, where) {
  await page.addScriptTag({ path: AXE });
  const violations = await page.evaluate(async () => {
    const r = await window.axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] }, resultTypes: ['violations'] });
    return r.violations.map((v) => `${v.id} ×${v.nodes.length}: ${v.nodes.slice(0, 3).map((n) => `${n.target.join(' ')} (${n.any[0]?.message ?? n.failureSummary})`).join(' | ')}`);
  });
  return violations.map((v) => `${where} ${v}`);
}

for (const lang of ['ar', 'en']) {
  test(`no WCAG 2 A/AA violation on any route in ${lang}`, { timeout: 170000 }, async () => {
    await withApp(async ({ gym, page }) => {
      await useLocalDist(page);
      await chooseLanguage(gym, lang);
      const s = await createAdmin(gym);
      await seedGym(gym, s.token);
      await page.setViewportSize({ width: 1366, height: 860 });
      await page.emulateMedia({ reducedMotion: 'reduce' });

      const faults = [];
      await page.goto(gym.url + '/login');
      await page.getByLabel(/^(Email|البريد الإلكتروني)$/).waitFor();
      faults.push(...(await audit(page, '/login')));

      await signIn(page, gym.url, ADMIN);
      for (const r of ROUTES) {
        await page.evaluate((p) => {
          window.history.pushState({}, '', p);
          window.dispatchEvent(new PopStateEvent('popstate'));
        }, r);
        await page.locator(r === '/kiosk' ? 'input[aria-label=scanner]' : 'main h1').first().waitFor();
        await page.waitForTimeout(700);
        faults.push(...(await audit(page, r)));
      }
      assert.deepEqual(faults, [], faults.join('\n'));
    });
  });
}
