// Fit and finish of the frame and the administration pages: forms checked in
// the interface's language, Arabic-Indic digits in number fields, isolated
// bidirectional text, themed notices, the collapsed sidebar, dialog backdrops,
// headings and accessible names. Screenshots go to FRAME_SHOTS when it is set.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, day, seedMembers, shot, signIn, sql, useLocalDist, userWithRole } from './frame_util.mjs';

const go = (page, path) =>
  page.evaluate((p) => {
    window.history.pushState({}, '', p);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);

async function gymIn(gym, page, lang, width = 1366) {
  await useLocalDist(page);
  await chooseLanguage(gym, lang);
  const s = await createAdmin(gym);
  await page.setViewportSize({ width, height: 860 });
  return s;
}

test('Arabic forms speak Arabic: required, e-mail, length and name limit; the eye button keeps off the text', async () => {
  await withApp(async ({ gym, page }) => {
    const s = await gymIn(gym, page, 'ar');
    const long = 'عبد الرحمن محمد عبد العزيز السيد مصطفى إبراهيم خليل نصر الدين الشافعي الحسيني';
    await invoke(gym, 'add_user', { token: s.token, user: { email: 'long@gym.test', fullName: long, password: 'secret123', roleIds: [], isSuperAdmin: false, active: true, genderScope: 'all' } });
    await signIn(page, gym.url, ADMIN);
    await go(page, '/users');
    await page.getByRole('button', { name: 'مستخدم جديد' }).click();
    const form = page.getByTestId('user-form');
    await form.waitFor();
    assert.equal(await form.evaluate((f) => f.noValidate), true);
    const err = (name) => form.locator(`[data-error-for="${name}"]`);

    await form.getByRole('button', { name: 'إضافة' }).click();
    assert.equal(await err('fullName').textContent(), 'الخانة دي مطلوبة');
    assert.equal(await err('email').textContent(), 'الخانة دي مطلوبة');
    assert.equal(await err('password').textContent(), 'الخانة دي مطلوبة');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('name')), 'fullName');

    await form.locator('input[name=fullName]').fill('ا'.repeat(101));
    await form.locator('input[name=email]').fill('not-an-email');
    await form.locator('input[name=password]').fill('123');
    await form.getByRole('button', { name: 'إضافة' }).click();
    assert.equal(await err('fullName').textContent(), 'الاسم طويل: 100 حرف بالكتير');
    assert.equal(await err('email').textContent(), 'اكتب بريد إلكتروني صحيح زي name@example.com');
    assert.equal(await err('password').textContent(), 'لازم 6 حروف على الأقل');
    assert.equal(await form.locator('input[name=email]').getAttribute('aria-invalid'), 'true');
    await shot(page, 'finish-ar-validation');

    // The eye button sits on the side of the field's padding, away from the typed text.
    const eye = page.getByTestId('password-eye');
    assert.equal(await eye.getAttribute('aria-label'), 'إظهار كلمة المرور');
    const geo = await form.locator('input[name=password]').evaluate((input) => {
      const b = input.getBoundingClientRect();
      const e = input.parentElement.querySelector('[data-testid="password-eye"]').getBoundingClientRect();
      const cs = getComputedStyle(input);
      return { inRight: b.right, eyeLeft: e.left, eyeRight: e.right, padRight: parseFloat(cs.paddingRight), dir: cs.direction };
    });
    assert.equal(geo.dir, 'ltr');
    assert.ok(Math.abs(geo.eyeRight - geo.inRight) < 1.5, JSON.stringify(geo));
    assert.ok(geo.padRight >= geo.eyeRight - geo.eyeLeft, JSON.stringify(geo));

    // A valid form saves; the long name wraps in the edit dialog's title.
    await form.locator('input[name=fullName]').fill('Power Gym (Nasr City)');
    await form.locator('input[name=email]').fill('new@gym.test');
    await form.locator('input[name=password]').fill('secret123');
    await form.getByRole('button', { name: 'إضافة' }).click();
    await page.locator('tr[data-user="new@gym.test"]').waitFor();
    await page.locator('tr[data-user="long@gym.test"] button[title="تعديل"]').click();
    const title = page.getByRole('dialog').getByRole('heading').first();
    await title.waitFor();
    const fit = await title.evaluate((h) => ({ scroll: h.scrollWidth, client: h.clientWidth, lines: h.getBoundingClientRect().height / parseFloat(getComputedStyle(h).lineHeight) }));
    assert.ok(fit.scroll <= fit.client && fit.lines > 1.5, JSON.stringify(fit));
  });
});

test('Arabic-Indic digits store as Latin ones; mixed text is isolated in the sidebar, the WhatsApp steps and the Activity log', async () => {
  await withApp(async ({ gym, page }) => {
    const s = await gymIn(gym, page, 'ar');
    await invoke(gym, 'save_settings', { token: s.token, values: { gym_name: 'Power Gym (Nasr City)' } });
    await signIn(page, gym.url, ADMIN);
    await go(page, '/settings');
    const cap = page.locator('input[name=gym_capacity]');
    await cap.waitFor();
    assert.equal(await cap.getAttribute('type'), 'text');
    assert.equal(await cap.getAttribute('inputmode'), 'decimal');
    await cap.fill('');
    await cap.pressSequentially('٤٥');
    assert.equal(await cap.inputValue(), '45');
    // A negative number keeps its minus on the left.
    const tax = page.locator('input[name=tax_percent]');
    await tax.fill('-5');
    assert.equal(await tax.evaluate((i) => getComputedStyle(i).direction), 'ltr');
    await page.locator('[data-error-for="tax_percent"]').waitFor({ state: 'detached' });
    await tax.fill('١٤');
    await page.getByRole('button', { name: 'حفظ الإعدادات' }).click();
    await page.locator('[data-sonner-toast]').filter({ hasText: 'تم حفظ الإعدادات' }).waitFor();
    const saved = await invoke(gym, 'get_settings', { token: s.token });
    assert.equal(saved.gym_capacity, '45');
    assert.equal(saved.tax_percent, '14');
    // Only the edited keys went out: the audit row names no default password.
    const audit = await invoke(gym, 'get_audit_logs', { token: s.token, limit: 50 });
    const row = audit.find((r) => r.action === 'update_settings' && /gym_capacity/.test(r.details ?? ''));
    assert.ok(row && !/default_password/.test(row.details), JSON.stringify(row));

    // The gym name keeps its brackets in place: the element reads left to right inside the Arabic sidebar.
    const brand = page.getByTestId('sidebar-app-name');
    assert.equal(await brand.textContent(), 'Power Gym (Nasr City)');
    assert.equal(await brand.evaluate((e) => getComputedStyle(e).direction), 'ltr');
    await brand.screenshot({ path: process.env.FRAME_SHOTS ? `${process.env.FRAME_SHOTS}/finish-ar-brand.png` : undefined }).catch(() => undefined);

    // The WhatsApp steps: four numbered items, every Latin term in its own isolate.
    const steps = page.getByTestId('wa-steps');
    await steps.scrollIntoViewIfNeeded();
    assert.equal(await steps.locator('li').count(), 4);
    assert.deepEqual(await steps.locator('bdi').evaluateAll((b) => b.map((e) => e.textContent)), [
      'business.facebook.com', 'WhatsApp', 'WhatsApp', 'API Setup', 'Phone number ID', 'Access Token', 'Template', '{{1}}',
    ]);
    if (process.env.FRAME_SHOTS) await steps.screenshot({ path: `${process.env.FRAME_SHOTS}/finish-ar-wa-steps.png` });

    await go(page, '/audit');
    const table = page.getByTestId('audit-table');
    await table.waitFor();
    const cells = await table.locator('tbody tr').first().locator('td [dir="auto"]').count();
    assert.ok(cells >= 2, 'the staff name and the details are isolated');
    await shot(page, 'finish-ar-audit');
  });
});

test('notices follow the theme, and the destructive one is plainly red, in dark and light', async () => {
  await withApp(async ({ gym, page }) => {
    await gymIn(gym, page, 'ar');
    await signIn(page, gym.url, ADMIN);
    const colours = {};
    for (const mode of ['dark', 'light']) {
      if (mode === 'light') await page.getByRole('button', { name: 'التحويل للوضع الفاتح' }).click();
      await page.waitForFunction((m) => document.documentElement.classList.contains(m), mode);
      // Success: the settings saved.
      await go(page, '/settings');
      await page.getByRole('button', { name: 'حفظ الإعدادات' }).click();
      const ok = page.locator('[data-sonner-toast]').filter({ hasText: 'تم حفظ الإعدادات' });
      await ok.waitFor();
      await page.waitForTimeout(450);
      const okBg = await ok.evaluate((e) => getComputedStyle(e).backgroundColor);
      if (process.env.FRAME_SHOTS) await ok.screenshot({ path: `${process.env.FRAME_SHOTS}/finish-toast-${mode}-success.png` });
      // Failure: a second account with the administrator's e-mail.
      await go(page, '/users');
      await page.getByRole('button', { name: 'مستخدم جديد' }).click();
      const form = page.getByTestId('user-form');
      await form.locator('input[name=fullName]').fill('Copy');
      await form.locator('input[name=email]').fill(ADMIN.email);
      await form.locator('input[name=password]').fill('secret123');
      await form.getByRole('button', { name: 'إضافة' }).click();
      const bad = page.locator('[data-sonner-toast]').filter({ hasText: 'تعذر الحفظ' });
      await bad.waitFor();
      await page.waitForTimeout(450);
      const badBg = await bad.evaluate((e) => getComputedStyle(e).backgroundColor);
      if (process.env.FRAME_SHOTS) await bad.screenshot({ path: `${process.env.FRAME_SHOTS}/finish-toast-${mode}-destructive.png` });
      assert.equal(await page.locator('section[aria-label="الإشعارات"]').count(), 1);
      assert.equal(await bad.locator('[data-close-button]').getAttribute('aria-label'), 'إغلاق');
      await page.keyboard.press('Escape');
      colours[mode] = { ok: okBg, bad: badBg };
    }
    const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
    const [dr, dg, db] = rgb(colours.dark.ok);
    assert.ok(dr < 60 && dg < 60 && db < 60, `dark success notice is dark: ${colours.dark.ok}`);
    assert.deepEqual(rgb(colours.light.ok), [255, 255, 255]);
    for (const mode of ['dark', 'light']) {
      const [r, g, b] = rgb(colours[mode].bad);
      assert.ok(r > 180 && g < 90 && b < 90, `${mode} destructive notice is red: ${colours[mode].bad}`);
    }
  });
});

test('collapsed sidebar centres its icons; roles widget labels are whole; backdrops, headings and the empty state', async () => {
  await withApp(async ({ gym, page }) => {
    const s = await gymIn(gym, page, 'en');
    // Commands the page asks for that the core does not have.
    const missing = [];
    page.on('response', async (r) => {
      const m = /\/invoke\/([a-z_]+)/.exec(r.url());
      if (!m || r.status() === 200) return;
      const body = await r.text().catch(() => '');
      if (/not found/i.test(body)) missing.push(m[1]);
    });
    await signIn(page, gym.url, ADMIN);
    // Controls show once their commands are in the core (the staff clock is), and nobody
    // probes for commands that are not.
    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: 'Log out' }).waitFor();
    assert.equal(await page.getByRole('menuitem', { name: /Clock in for work/ }).count(), 1);
    await page.keyboard.press('Escape');
    // The kiosk screen is registered by the front desk, so its button shows.
    assert.equal(await page.getByRole('button', { name: 'Member check-in screen (kiosk)' }).count(), 1);
    await page.waitForTimeout(500);
    assert.deepEqual(missing, []);
    await page.getByRole('button', { name: 'Collapse menu' }).click();
    await page.waitForTimeout(350);
    const off = await page.evaluate(() => {
      const aside = document.querySelector('aside.app-sidebar').getBoundingClientRect();
      const mid = aside.left + aside.width / 2;
      return [...document.querySelectorAll('aside.app-sidebar nav a svg')].map((svg) => {
        const b = svg.getBoundingClientRect();
        return Math.round(Math.abs(b.left + b.width / 2 - mid) * 10) / 10;
      });
    });
    assert.ok(off.length > 5 && off.every((d) => d <= 1.5), `icon offsets from the column centre: ${off}`);
    await shot(page, 'finish-en-collapsed');

    // Every page's screen is built now; the placeholder of an unbuilt one is checked in Vitest.

    await go(page, '/roles');
    await page.locator('[data-role="Reception"]').click();
    const labels = page.locator('[data-widget-label]');
    await labels.first().waitFor();
    const cut = await labels.evaluateAll((ls) => ls.filter((l) => l.scrollWidth > l.clientWidth + 1).map((l) => l.textContent));
    assert.equal(await labels.count(), 23);
    assert.deepEqual(cut, []);

    // Dialog backdrop: black at 40 %, dark slate at 6 % in light mode.
    await page.getByRole('button', { name: 'New role' }).click();
    const overlay = () => page.evaluate(() => getComputedStyle(document.querySelector('[data-state="open"].fixed.inset-0')).backgroundColor);
    // Either notation of the colour: [r, g, b, alpha].
    const parts = (c) => {
      const n = c.match(/[\d.]+/g).map(Number);
      return c.startsWith('oklab') ? [0, 0, 0, n[3]].map((v, i) => (i < 3 ? Math.round(n[0] * 255) : v)) : n;
    };
    const near = (c, want) => {
      const got = parts(c);
      return got.length === 4 && got.every((v, i) => Math.abs(v - want[i]) <= (i === 3 ? 0.01 : 1));
    };
    const dark = await overlay();
    assert.ok(near(dark, [0, 0, 0, 0.4]), dark);
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'Switch to light mode' }).click();
    await page.getByRole('button', { name: 'New role' }).click();
    const light = await overlay();
    assert.ok(near(light, [15, 23, 42, 0.059]), light);
    await page.keyboard.press('Escape');

    // Printing: the page box inside the main area loses its padding too.
    await page.emulateMedia({ media: 'print' });
    const printed = await page.evaluate(() => {
      const box = getComputedStyle(document.querySelector('main > .app-page'));
      return [box.paddingTop, box.paddingLeft, getComputedStyle(document.querySelector('aside.app-sidebar')).display];
    });
    assert.deepEqual(printed, ['0px', '0px', 'none']);
    await page.emulateMedia({ media: 'screen' });

    await go(page, '/no-such-page');
    await page.getByRole('heading', { level: 1, name: "This page doesn't exist" }).waitFor();

    const staff = await userWithRole(gym, s.token, ['members:view']);
    await page.evaluate(() => localStorage.removeItem('auth_token'));
    await signIn(page, gym.url, staff);
    await go(page, '/settings');
    await page.getByRole('heading', { level: 1, name: "You don't have permission to view this page" }).waitFor();
  });
});

test('accessible names in Arabic: palette list, dialog close, notice region', async () => {
  await withApp(async ({ gym, page }) => {
    await gymIn(gym, page, 'ar');
    await signIn(page, gym.url, ADMIN);
    await page.keyboard.press('Control+k');
    const list = page.locator('[cmdk-list]');
    await list.waitFor();
    assert.equal(await list.getAttribute('aria-label'), 'النتائج');
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'فتح القائمة' }).count();
    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: 'تفضيلات العرض' }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'إغلاق' }).waitFor();
  });
});

// Across the screens, one table per language: a row names a screen and what
// must hold there.
const ARABIC_INDIC = /[\u0660-\u0669]/;
const EMOJI_CHECK = readFileSync(new URL('./emoji_check.js', import.meta.url), 'utf8');
const EVERYWHERE = [
  ['screen dates and times use Latin digits: kiosk header and clock, booking times', async ({ page, lang }) => {
    await go(page, '/booking');
    const card = page.getByTestId('booking-card').first();
    await card.waitFor();
    const times = await card.textContent();
    assert.match(times, lang === 'ar' ? /06:00 م – 07:00 م/ : /06:00 PM – 07:00 PM/);
    await go(page, '/kiosk');
    await page.locator('input[aria-label=scanner]').waitFor();
    const now = new Date();
    const date = lang === 'ar'
      ? `${['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'][now.getDay()]}، ${now.getDate()}`
      : now.toLocaleDateString('en-US', { weekday: 'long', month: 'long', day: 'numeric' });
    await page.getByText(date, { exact: false }).first().waitFor();
    assert.doesNotMatch(await page.locator('body').innerText(), ARABIC_INDIC);
  }],
  ['emoji in the interface font come from the colour emoji font', async ({ page }) => {
    await go(page, '/');
    await page.locator('main h1').first().waitFor();
    const { faults } = JSON.parse(await page.evaluate(`(async () => { ${EMOJI_CHECK} })()`));
    assert.deepEqual(faults, []);
  }],
  ['Ctrl+K finds a member by card code', async ({ page }) => {
    await go(page, '/');
    await page.keyboard.press('Control+k');
    await page.locator('[cmdk-input]').fill('mem-000777');
    await page.locator('[cmdk-item]').filter({ hasText: 'Coded Member' }).waitFor({ timeout: 5000 });
    await page.keyboard.press('Escape');
  }],
  ['the redeemed gift line reads "🎁 Gift from {buyer} — {code}"', async ({ page, lang, gift }) => {
    await go(page, '/members?new=1');
    const form = page.getByTestId('member-form');
    await form.locator('input[name=giftCode]').fill(gift.code);
    await form.getByRole('button', { name: lang === 'ar' ? 'تحقق' : 'Check', exact: true }).click();
    const line = form.getByText(lang === 'ar' ? '🎁 هدية من' : '🎁 Gift from', { exact: false });
    await line.waitFor();
    assert.equal((await line.textContent()).replace(/\s+/g, ' ').trim(),
      lang === 'ar' ? `🎁 هدية من Aunt Mona — ${gift.code} (مدفوعة)` : `🎁 Gift from Aunt Mona — ${gift.code} (paid)`);
    await page.keyboard.press('Escape');
  }],
  ['at 1100 px the week view keeps each day apart from its date', async ({ page }) => {
    await page.setViewportSize({ width: 1100, height: 860 });
    await go(page, '/classes');
    const titles = page.locator('[data-testid^="day-"] h2');
    await titles.first().waitFor();
    const gaps = await titles.evaluateAll((hs) => hs.map((h) => {
      const [a, b] = [...h.children].map((c) => c.getBoundingClientRect());
      const sameLine = Math.abs(a.top - b.top) < a.height / 2;
      return sameLine ? Math.max(b.left - a.right, a.left - b.right) : 99;
    }));
    assert.ok(gaps.every((g) => g >= 4), `gaps between day and date: ${gaps}`);
    await shot(page, `finish-week-1100`);
    await page.setViewportSize({ width: 1366, height: 860 });
  }],
  ['the staff attendance panel shows a clock-in at once', async ({ page, lang }) => {
    await go(page, '/users');
    const rows = page.getByTestId('staff-rows');
    await rows.waitFor();
    const here = rows.getByText(lang === 'ar' ? 'لسه موجود' : 'Still here');
    assert.equal(await here.count(), 0);
    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: lang === 'ar' ? 'تسجيل حضوري للشغل' : 'Clock in for work' }).click();
    await here.waitFor({ timeout: 5000 });
  }],
  ['counts read in the language\'s singular and plural forms', async ({ page, lang }) => {
    await go(page, '/packages');
    const card = (id) => page.locator(`[data-package="${id}"]`);
    await card('p1').waitFor();
    const line = async (id) => (await card(id).locator('p', { has: page.locator('svg') }).textContent()).replace(/\s+/g, ' ').trim();
    assert.deepEqual([await line('p1'), await line('p3')], lang === 'ar' ? ['1 عضو', '3 أعضاء'] : ['1 member', '3 members']);
    await go(page, '/roles');
    await page.locator('[data-role="Front desk"]').waitFor();
    assert.match(await page.locator('[data-role="Front desk"]').textContent(), lang === 'ar' ? /1 مستخدم •/ : /1 user •/);
  }],
];

for (const lang of ['ar', 'en']) {
  test(`across the screens in ${lang}: digits, emoji, palette code, gift line, week view, staff panel, counts`, { timeout: 170000 }, async () => {
    await withApp(async ({ gym, page }) => {
      const s = await gymIn(gym, page, lang);
      const token = s.token;
      for (const [id, name] of [['p1', 'Monthly'], ['p3', 'Quarterly']]) {
        await invoke(gym, 'add_package', { token, package: { id, name, price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
      }
      seedMembers(gym, [
        { id: 'c1', name: 'Coded Member', end: day(20) },
        { id: 'q1', name: 'Quarter One', end: day(20) },
        { id: 'q2', name: 'Quarter Two', end: day(20) },
        { id: 'q3', name: 'Quarter Three', end: day(20) },
      ]);
      sql(gym, "UPDATE members SET qr_code = 'MEM-000777', package_id = 'p1' WHERE id = 'c1'; UPDATE members SET package_id = 'p3' WHERE id LIKE 'q%';");
      const at = new Date();
      at.setHours(18, 0, 0, 0);
      await invoke(gym, 'add_booking', { token, booking: { id: 'BKG-1', memberId: 'c1', trainerId: null, bookingType: 'PT', startTime: at.getTime(), endTime: at.getTime() + 3_600_000, status: 'confirmed' } });
      const gift = await invoke(gym, 'create_gift', { token, gift: { packageId: 'p1', amount: 500, buyerName: 'Aunt Mona', recipientName: 'Nour' }, method: 'cash' });
      const roleId = await invoke(gym, 'add_role', { token, name: 'Front desk' });
      await invoke(gym, 'add_user', { token, user: { email: 'desk@gym.test', fullName: 'Desk One', password: 'secret123', roleIds: [roleId], isSuperAdmin: false, active: true, genderScope: 'all' } });
      await signIn(page, gym.url, ADMIN);
      const faults = [];
      for (const [name, check] of EVERYWHERE) {
        try {
          await check({ page, lang, gift });
        } catch (e) {
          faults.push(`${name}: ${e.message.split('\n')[0]}`);
          // A fresh page, so that what this row left open does not fail the next one.
          await page.goto(gym.url + '/');
          await page.locator('header.app-topbar').waitFor();
        }
      }
      assert.deepEqual(faults, [], faults.join('\n'));
    });
  });
}
