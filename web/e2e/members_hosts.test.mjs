// The members screens as hosts, against the real core in both languages: the
// WhatsApp buttons of the list and the profile, the referrer's thank-you, the
// measurements tab with its chart and report, and the dialogs of other areas
// that the members, profile and packages screens mount (referral program,
// families, achievements, program generator, contract signing, gift cards).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { chromium } from 'playwright-core';
import { invoke, startGym } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { recordOpener, setSettings } from './messaging_helpers.mjs';

const SHOTS = process.env.MEMBERS_SHOTS;
const WIDTHS = [390, 1100, 1366];

async function withGym(fn) {
  const gym = await startGym();
  const args = ['--headless', '--disable-gpu', '--no-first-run'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
    const page = await context.newPage();
    await fn({ gym, page });
  } finally {
    await browser.close();
    await gym.stop();
  }
}

const pad = (n) => String(n).padStart(2, '0');
const day = (offset) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const PKG = (id, name, price, durationDays) => ({ id, name, price, durationDays, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 });

async function addMember(gym, token, over) {
  const m = {
    gender: 'male',
    subscriptionPrice: 500,
    subscriptionStartDate: day(-10),
    subscriptionEndDate: day(20),
    paidAmount: 500,
    remainingAmount: 0,
    paymentStatus: 'paid',
    ...over,
  };
  return invoke(gym, 'add_member', { token, member: m, paymentMethod: 'cash', referredBy: over.referredBy ?? null });
}

/** A gym in `lang` with link-mode WhatsApp, a package and three members (Omar referred Mona). */
async function seed(gym, lang) {
  const { token } = await prepareGym(gym, lang);
  await setSettings(gym, token, { whatsapp_mode: 'wame', contract_terms: 'The member {name} follows the gym rules.' });
  await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
  await addMember(gym, token, { id: 'omar', fullName: 'Omar Said', phoneNumber: '01066667777', packageId: 'p1', goal: 'weight_loss' });
  await addMember(gym, token, { id: 'mona', fullName: 'Mona Ali', phoneNumber: '01055554444', referredBy: 'omar', subscriptionEndDate: day(3) });
  await addMember(gym, token, { id: 'hany', fullName: 'Hany Farid', phoneNumber: '01044443333' });
  await invoke(gym, 'log_checkin', { token, memberId: 'omar', method: 'manual' });
  return token;
}

/** Replaces the print of the printing frame, so printing records its page instead of blocking. */
async function catchPrints(page) {
  await page.evaluate(() => {
    window.__printed = [];
    new MutationObserver(() => {
      for (const f of document.querySelectorAll('iframe')) {
        if (f.contentWindow && !f.__stubbed) {
          f.__stubbed = true;
          f.contentWindow.print = () => window.__printed.push(f.contentDocument.title);
        }
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

async function openProfile(page, gym, token, id) {
  await openAs(page, gym, token, `/members?member=${id}`);
  const profile = page.getByTestId('member-profile');
  await profile.waitFor();
  return profile;
}

/** Opens the composer's one chat and returns the text handed to WhatsApp. */
async function sendFromComposer(page, links) {
  const composer = page.getByTestId('composer');
  await composer.waitFor();
  const before = links.length;
  await composer.getByTestId('composer-open').click();
  await waitFor(() => links.length > before);
  // Opening the one chat closes the composer by itself.
  await composer.waitFor({ state: 'detached' });
  return links[links.length - 1];
}

async function waitFor(cond, ms = 5000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** The gym's database file under its home. */
function findDb(dir) {
  for (const e of readdirSync(dir, { withFileTypes: true })) {
    const p = join(dir, e.name);
    if (e.isDirectory()) {
      if (e.name === 'backups') continue;
      const found = findDb(p);
      if (found) return found;
    } else if (/\.(db|sqlite3?)$/.test(e.name)) return p;
  }
  return null;
}

const textOf = (link) => new URL(link).searchParams.get('text');

for (const lang of ['en', 'ar']) {
  const L = (ar, en) => (lang === 'ar' ? ar : en);

  test(`${lang}: measurements — add one, it shows in the panel and chart; report and delete`, async () => {
    await withGym(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      await invoke(gym, 'add_progress', { token, entry: { memberId: 'omar', weightKg: 90, bodyFatPct: 25, heightCm: 180, recordedAt: Date.now() - 30 * 86_400_000 } });
      const links = await recordOpener(page);
      const profile = await openProfile(page, gym, token, 'omar');
      await profile.getByRole('button', { name: L('القياسات', 'Measurements'), exact: true }).click();
      const panel = profile.getByTestId('progress-panel');
      // One measurement: the index, no tiles, no chart, no report.
      assert.match(await panel.getByTestId('progress-bmi').textContent(), new RegExp(`27\\.8\\s*${L('— وزن زائد', '— overweight')}`));
      assert.equal(await panel.getByTestId('progress-chart').count(), 0);
      assert.equal(await panel.getByTestId('progress-changes').count(), 0);
      assert.equal(await panel.getByRole('button', { name: L('ابعت تقرير التطور', 'Send progress report') }).count(), 0);

      await panel.getByRole('button', { name: L('قياس جديد', 'New measurement') }).click();
      const form = panel.getByTestId('progress-form');
      assert.equal(await form.locator('input[name=heightCm]').inputValue(), '180');
      await form.locator('input[name=weightKg]').fill('85.5');
      await form.locator('input[name=bodyFatPct]').fill('23');
      await form.locator('input[name=waistCm]').fill('٩٠');
      await form.locator('input[name=progressNote]').fill('after Ramadan');
      await form.getByRole('button', { name: L('حفظ القياس', 'Save measurement') }).click();
      await toastWith(page, L('تم حفظ القياس 📏', 'Measurement saved 📏'));
      await form.waitFor({ state: 'detached' });

      const rows = await invoke(gym, 'get_progress', { token, memberId: 'omar' });
      assert.equal(rows.length, 2);
      assert.deepEqual([rows[1].weightKg, rows[1].bodyFatPct, rows[1].waistCm, rows[1].heightCm, rows[1].note], [85.5, 23, 90, null, 'after Ramadan']);
      assert.equal(rows[1].userName, 'Owner Admin');

      // The chart draws both series; the tiles show the change; the newest line is first.
      const chart = panel.getByTestId('progress-chart');
      await chart.locator('path.recharts-line-curve, .recharts-line path').nth(1).waitFor();
      assert.equal(await chart.locator('.recharts-line').count(), 2);
      const tiles = await panel.getByTestId('progress-changes').locator('[data-tone]').evaluateAll((ts) => ts.map((x) => [x.dataset.tone, x.textContent]));
      assert.deepEqual(
        tiles.map(([tone, text]) => [tone, text.replace(/\s+/g, '')]),
        [
          ['good', `${L('الوزن', 'Weight')}-4.5${L('كجم', 'kg')}`],
          ['good', `${L('نسبة الدهون', 'Body fat')}-2%`],
        ].map(([tone, text]) => [tone, text.replace(/\s+/g, '')]),
      );
      const history = panel.getByTestId('progress-history').locator('li');
      assert.match(await history.first().textContent(), new RegExp(`${L('الوزن', 'Weight')} 85\\.5 • ${L('نسبة الدهون', 'Body fat')} 23 • ${L('الوسط', 'Waist')} 90 — after Ramadan`));
      assert.match(await panel.getByTestId('progress-bmi').textContent(), /26\.4/);
      await shotsAt(page, `${lang}_profile_measurements`, () => profile, () => panel);

      // The report goes through the composer to the member's chat.
      await panel.getByRole('button', { name: L('ابعت تقرير التطور', 'Send progress report') }).click();
      const sent = textOf(await sendFromComposer(page, links));
      assert.match(sent, new RegExp(`^${L('أهلاً يا Omar 💪', 'Hi Omar 💪')}\\n`));
      assert.match(sent, new RegExp(`${L('⬇️ الوزن: 90 ← \\*85.5\\* كجم', '⬇️ Weight: 90 → \\*85.5\\* kg')} \\(-4.5\\)`));
      assert.match(sent, L(/نتيجة تفرّح!/, /Great result!/));
      assert.doesNotMatch(sent, /\{gym_name\}|\{first_name\}/);

      await history.first().getByRole('button', { name: L('حذف', 'Delete') }).click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid=progress-history] li').length === 1);
      assert.equal((await invoke(gym, 'get_progress', { token, memberId: 'omar' })).length, 1);
    });
  });

  test(`${lang}: WhatsApp from the list row, the results bar and the profile; the referrer's thank-you`, async () => {
    await withGym(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      const links = await recordOpener(page);
      await openAs(page, gym, token, '/members');
      await page.locator('[data-member=hany]').getByRole('button', { name: L('رسالة واتساب', 'WhatsApp message') }).click();
      assert.match(await sendFromComposer(page, links), /^https:\/\/wa\.me\/201044443333\?text=/);

      // The ending-soon tab hands its results (Mona alone) to the composer.
      await page.getByRole('button', { name: new RegExp(`^${L('ينتهي خلال 7 أيام', 'Ending within 7 days')} \\d+$`) }).click();
      await page.getByRole('button', { name: new RegExp(L('واتساب للنتائج \\(', 'WhatsApp the results \\(')) }).click();
      assert.match(await sendFromComposer(page, links), /^https:\/\/wa\.me\/201055554444\?text=/);
      await page.getByRole('button', { name: new RegExp(`^${L('الكل', 'All')} \\d+$`) }).click();

      await page.locator('[data-member=omar]').getByRole('button', { name: /Omar Said/ }).click();
      const profile = page.getByTestId('member-profile');
      await profile.getByRole('button', { name: L('واتساب', 'WhatsApp'), exact: true }).click();
      assert.match(await sendFromComposer(page, links), /^https:\/\/wa\.me\/201066667777\?text=/);
      await page.keyboard.press('Escape');
      await profile.waitFor({ state: 'detached' });

      // Registering a referred member: the reward notice sends the thank-you by link.
      await page.getByRole('button', { name: L('عضو جديد', 'New member') }).click();
      const form = page.getByTestId('member-form');
      await form.locator('input[name=fullName]').fill('Karim Adel');
      await form.locator('input[name=phone]').fill('01088889999');
      await form.locator('input[name=referrer]').fill('omar');
      await form.getByRole('button', { name: /Omar Said/ }).click();
      await form.getByRole('switch').click();
      await form.getByRole('button', { name: L('كامل', 'Full') }).click();
      await form.getByRole('button', { name: L('تسجيل العضو', 'Register member') }).click();
      const note = await toastWith(page, L('🤝 Omar Said كسب 7 أيام هدية', '🤝 Omar Said earned 7 bonus days'));
      await note.getByRole('button', { name: L('ابعتله شكر', 'Send them a thank-you') }).click();
      await waitFor(() => links.length === 4);
      assert.match(links[3], /^https:\/\/wa\.me\/201066667777\?text=/);
      assert.equal(
        textOf(links[3]),
        L(
          `شكرًا يا Omar 🙏\nصاحبك Karim اشترك معانا، وضفنالك *7 أيام هدية* — اشتراكك بقى لحد *${day(34)}* 🎁`,
          `Thank you, Omar 🙏\nYour friend Karim signed up with us, and we added *7 bonus days* — Your subscription now runs until *${day(34)}* 🎁`,
        ),
      );
    });
  });

  test(`${lang}: the members screen hosts the referral program and the family groups`, async () => {
    await withGym(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      await openAs(page, gym, token, '/members');

      await page.getByRole('button', { name: L('هات صاحبك', 'Bring a friend'), exact: true }).click();
      const referral = page.getByTestId('referral-dialog');
      await referral.getByText('Omar Said').first().waitFor();
      await shotsAt(page, `${lang}_referral_dialog`, () => referral);
      // Inviting everyone closes the dialog and hands the active members to the composer.
      await referral.getByRole('button', { name: L('ابعت دعوة "هات صاحبك" للأعضاء النشطين', 'Send a "Bring a friend" invitation to active members') }).click();
      await referral.waitFor({ state: 'detached' });
      const composer = page.getByTestId('composer');
      await composer.getByTestId('composer-start').waitFor();
      assert.match(await composer.getByTestId('valid-count').textContent(), /3/);
      await page.keyboard.press('Escape');
      await composer.waitFor({ state: 'detached' });

      await page.getByRole('button', { name: L('العائلات', 'Families'), exact: true }).click();
      const families = page.getByRole('dialog', { name: L('الاشتراكات العائلية', 'Family subscriptions') });
      await families.getByRole('button', { name: L('مجموعة جديدة', 'New group') }).click();
      const editor = families.getByTestId('family-editor');
      await editor.getByPlaceholder(L('مثلاً: عيلة المصري', 'e.g. The Smith family')).fill('Said family');
      const search = editor.getByRole('textbox', { name: L('ضيف عضو بالاسم أو الموبايل', 'Add a member by name or mobile') });
      for (const who of ['Omar', 'Mona']) {
        await search.fill(who);
        await editor.getByRole('option', { name: new RegExp(who) }).click();
      }
      await shotsAt(page, `${lang}_family_dialog`, () => families);
      await editor.getByRole('button', { name: L('حفظ', 'Save'), exact: true }).click();
      await toastWith(page, L('اتحفظت العيلة ✅', 'Family saved ✅'));
      await families.locator('[data-family="Said family"]').waitFor();
      const [fam] = await invoke(gym, 'get_families', { token });
      assert.deepEqual([fam.name, fam.discountPct, fam.members.map((m) => m.id).sort()], ['Said family', 10, ['mona', 'omar']]);
      assert.deepEqual(await invoke(gym, 'get_member_family_discount', { token, memberId: 'mona' }), [10, 'Said family']);
      await page.keyboard.press('Escape');
      await families.waitFor({ state: 'detached' });
    });
  });

  test(`${lang}: the profile hosts achievements, the program generator and contract signing`, async () => {
    await withGym(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      // The only badge within reach of a fresh gym is the year one: Omar joined a year ago.
      // (The core stamps created_at itself, so the seed reaches the file directly.)
      const db = findDb(gym.home);
      execFileSync('sqlite3', [db, `UPDATE members SET created_at = ${Date.now() - 400 * 86_400_000} WHERE id = 'omar'`]);
      const links = await recordOpener(page);
      const profile = await openProfile(page, gym, token, 'omar');
      await catchPrints(page);

      const achievements = profile.getByTestId('achievements-panel');
      await achievements.waitFor();
      assert.match(await profile.getByTestId('referral-box').textContent(), /Mona Ali/);
      await achievements.getByRole('button', { name: L('هنّيه', 'Congratulate') }).click();
      const composer = page.getByTestId('composer');
      await composer.waitFor();
      assert.ok((await composer.getByTestId('composer-text').inputValue()).length > 0, 'the congratulation text is handed over');
      assert.match(await sendFromComposer(page, links), /^https:\/\/wa\.me\/201066667777\?text=/);

      await profile.getByRole('button', { name: L('المزيد', 'More'), exact: true }).click();
      await page.getByRole('menuitem', { name: L('برنامج تمرين وتغذية', 'Workout & nutrition plan') }).click();
      const generator = page.getByTestId('program-generator');
      await generator.getByTestId('generator-figures').waitFor();
      await shotsAt(page, `${lang}_program_generator`, () => generator);
      await generator.getByRole('button', { name: L('ابعته واتساب', 'Send on WhatsApp') }).click();
      await waitFor(() => links.length === 2);
      assert.match(links[1], /^https:\/\/wa\.me\/201066667777\?text=/);
      await generator.getByRole('button', { name: L('إغلاق', 'Close') }).first().click();
      await generator.waitFor({ state: 'detached' });
      await profile.waitFor();

      await profile.getByRole('button', { name: L('المزيد', 'More'), exact: true }).click();
      await page.getByRole('menuitem', { name: L('عقد الاشتراك والتوقيع', 'Subscription contract & signature') }).click();
      const contract = page.getByRole('dialog', { name: new RegExp(L('عقد الاشتراك —', 'Subscription contract —')) });
      assert.match(await contract.getByTestId('contract-terms').textContent(), /The member Omar Said follows the gym rules\./);
      const box = await contract.getByTestId('signature-pad').boundingBox();
      await page.mouse.move(box.x + 30, box.y + 40);
      await page.mouse.down();
      for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + 30 + i * 25, box.y + 40 + (i % 2) * 50);
      await page.mouse.up();
      await shotsAt(page, `${lang}_contract_dialog`, () => contract);
      await contract.getByRole('button', { name: L('حفظ العقد', 'Save contract') }).click();
      await toastWith(page, L('اتحفظ العقد الموقّع ✅', 'Signed contract saved ✅'));
      await contract.waitFor({ state: 'detached' });
      const stored = await invoke(gym, 'get_member_contract', { token, memberId: 'omar' });
      assert.match(stored.signature, /^data:image\/png;base64,/);
      assert.equal(stored.terms, 'The member Omar Said follows the gym rules.');
      await page.waitForFunction(() => window.__printed.length === 1);
      await profile.waitFor();
    });
  });

  test(`${lang}: the packages screen hosts the gift cards`, async () => {
    await withGym(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      await openAs(page, gym, token, '/packages');
      await catchPrints(page);
      await page.getByRole('button', { name: L('اشتراكات الهدايا', 'Gift subscriptions') }).click();
      const gifts = page.getByRole('dialog', { name: L('اشتراكات الهدايا', 'Gift subscriptions') });
      await gifts.getByRole('button', { name: L('كارت هدية جديد', 'New gift card') }).click();
      const form = gifts.getByTestId('gift-form');
      await form.locator('select').first().selectOption('p1');
      await form.getByRole('textbox', { name: L('اسم المشتري', 'Buyer name') }).fill('Aunt Mona');
      await form.getByRole('textbox', { name: L('اسم صاحب الهدية', 'Recipient name') }).fill('Nour');
      await shotsAt(page, `${lang}_gift_dialog`, () => gifts);
      await form.getByRole('button', { name: L('اعمل الكارت واطبعه', 'Create and print the card') }).click();
      const done = await toastWith(page, L('اتعمل كارت الهدية ✅', 'Gift card created ✅'));
      assert.match(await done.textContent(), /GIFT-\w{4}-\w{4}/);
      await gifts.getByTestId('gift-list').getByText('Nour').waitFor();
      const [gift] = await invoke(gym, 'get_gifts', { token });
      assert.deepEqual([gift.buyerName, gift.recipientName, gift.packageId, gift.amount], ['Aunt Mona', 'Nour', 'p1', 500]);
      await page.waitForFunction(() => window.__printed.length === 1);
      await gifts.getByRole('button', { name: L('إغلاق', 'Close') }).first().click();
      await gifts.waitFor({ state: 'detached' });
    });
  });
}

/** With MEMBERS_SHOTS set: the open view at the three widths, dark and light. */
async function shotsAt(page, name, target, scrollTo) {
  if (!SHOTS) return;
  const initial = page.viewportSize();
  const quiet = await page.addStyleTag({ content: '[data-sonner-toaster]{display:none!important}' });
  for (const theme of ['dark', 'light']) {
    await page.evaluate((th) => document.documentElement.classList.toggle('light', th === 'light'), theme);
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: 900 });
      if (scrollTo) await scrollTo().evaluate((el) => el.scrollIntoView({ block: 'start' }));
      await page.waitForTimeout(250);
      const overflow = await target().evaluate((el) => {
        const wide = [...el.querySelectorAll('*')].filter((x) => x.getBoundingClientRect().right > window.innerWidth + 1 || x.getBoundingClientRect().left < -1);
        return wide.slice(0, 3).map((x) => x.outerHTML.slice(0, 120));
      });
      if (overflow.length) console.log(`overflow in ${name} at ${width} ${theme}:`, overflow);
      await page.screenshot({ path: join(SHOTS, `${name}_${width}_${theme}.png`) });
    }
  }
  await page.evaluate(() => document.documentElement.classList.remove('light'));
  await quiet.evaluate((el) => el.remove());
  await page.setViewportSize(initial);
}
