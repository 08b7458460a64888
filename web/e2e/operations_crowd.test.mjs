// The crowd meter fits its column at every width: the full card on the dashboard and the
// compact box of the kiosk, both languages, both themes, 320 px up; the bars, the hour
// marks and the hints stay inside the meter without a scroll of their own.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { useLocalDist } from './frame_util.mjs';
import { addMember, sql } from './operations_helpers.mjs';

const WIDTHS = [320, 390, 1100, 1366];
const SHOT_WIDTHS = new Set([390, 1100, 1366]);

/** Local instant `days` from today at `hour`:00. */
const at = (days, hour) => {
  const d = new Date();
  d.setDate(d.getDate() + days);
  d.setHours(hour, 0, 0, 0);
  return d.getTime();
};

/** Visits on the same weekday of the last weeks, at hours across the day. */
async function seedVisits(gym, token) {
  const hours = [7, 9, 10, 10, 12, 17, 18, 18, 18, 19, 21, 23];
  for (let i = 0; i < hours.length; i++) {
    const m = await addMember(gym, token, `Visitor ${i + 1}`, `0101000${String(1000 + i)}`);
    await invoke(gym, 'log_checkin', { token, memberId: m.id, method: 'manual' });
    sql(gym, `UPDATE attendance_logs SET timestamp = ${at(-7 * (1 + (i % 3)), hours[i])} WHERE member_id = '${m.id}'`);
  }
}

/** What of the meter lies outside it, or scrolls inside it. */
function overflowOf(meter) {
  const box = meter.getBoundingClientRect();
  const out = [];
  if (meter.scrollWidth > meter.clientWidth + 1) out.push(`meter scrolls: ${meter.scrollWidth} > ${meter.clientWidth}`);
  for (const el of meter.querySelectorAll('*')) {
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    if (r.left < box.left - 1 || r.right > box.right + 1) out.push(`${el.tagName.toLowerCase()}.${String(el.className?.baseVal ?? el.className).slice(0, 40)} ${Math.round(r.left)}…${Math.round(r.right)} outside ${Math.round(box.left)}…${Math.round(box.right)}`);
    if (el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflowX !== 'visible') out.push(`${el.tagName.toLowerCase()} scrolls`);
  }
  if (box.left < -1 || box.right > window.innerWidth + 1) out.push(`meter ${Math.round(box.left)}…${Math.round(box.right)} outside the window`);
  if (document.scrollingElement.scrollWidth > window.innerWidth + 1) out.push('page scrolls sideways');
  return out.slice(0, 5);
}

/** The narrowest the meter lays out: its panel in a box as narrow as its content allows. */
function narrowestOf(meter) {
  const panel = meter.closest('section') ?? meter;
  const box = document.createElement('div');
  box.style.width = 'min-content';
  const marker = document.createComment('meter');
  panel.replaceWith(marker);
  box.append(panel);
  document.body.append(box);
  const w = panel.getBoundingClientRect().width;
  marker.replaceWith(panel);
  box.remove();
  return w;
}

/** The scrolling box a host may put around the meter no longer hides what sticks out. */
const unclip = (meter) => {
  for (let el = meter.parentElement; el; el = el.parentElement) if (el.classList.contains('overflow-x-auto')) el.style.overflowX = 'visible';
};

async function walk(page, name) {
  const shots = process.env.OPS_SHOTS;
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => document.documentElement.classList.toggle('light', th === 'light'), theme);
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      await page.waitForTimeout(200);
      const meter = page.getByTestId('crowd-meter');
      assert.equal(await meter.locator('[data-hour]').count(), 17);
      await meter.evaluate(unclip);
      // Narrow enough for a 320 px phone less the page's margins.
      const narrowest = await meter.evaluate(narrowestOf);
      assert.ok(narrowest <= 288, `${name}: the meter needs ${narrowest} px`);
      const bad = await meter.evaluate(overflowOf);
      assert.deepEqual(bad, [], `${name} at ${width} px (${theme})`);
      if (shots && SHOT_WIDTHS.has(width)) {
        await meter.scrollIntoViewIfNeeded();
        await page.screenshot({ path: `${shots}/${name}_${width}_${theme}.png` });
      }
    }
  }
  await page.evaluate(() => document.documentElement.classList.remove('light'));
}

for (const lang of ['en', 'ar']) {
  test(`crowd meter fits from 320 px: dashboard and kiosk (${lang})`, { timeout: 120000 }, async () => {
    await withApp(async ({ gym, page }) => {
      await useLocalDist(page);
      const admin = await prepareGym(gym, lang);
      await seedVisits(gym, admin.token);
      await page.setViewportSize({ width: 1366, height: 900 });

      await openAs(page, gym, admin.token, '/');
      await page.getByTestId('crowd-meter').locator('[data-hour]').first().waitFor();
      await walk(page, `${lang}_crowd_dashboard`);

      // The kiosk has no page heading to wait for: its meter is enough.
      await page.goto(gym.url + '/kiosk');
      await page.getByTestId('crowd-meter').locator('[data-hour]').first().waitFor();
      await walk(page, `${lang}_crowd_kiosk`);
    });
  });
}
