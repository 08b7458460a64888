// The WhatsApp composer: templates and chips, the generator, save as template, the
// manual queue by link, a failed opener, the Cloud run against a fake API, and the
// hand-over answer that the composer and the digital card act on.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, shot, toastWith } from './admin_helpers.mjs';
import { signIn, userWithRole, useLocalDist } from './frame_util.mjs';
import { startFakeCloud } from './fake_cloud.mjs';
import { addMember, recordOpener, setSettings, useFakeCloud } from './messaging_helpers.mjs';

async function openCampaign(page, key) {
  await page.getByRole('button', { name: /^(Quick campaigns|حملات سريعة)$/ }).click();
  await page.locator(`[data-campaign=${key}] button`).click();
  const dialog = page.getByTestId('composer');
  await dialog.waitFor();
  return dialog;
}

test('link mode: chips, generator, save as template and the manual queue', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    const tk = admin.token;
    await setSettings(gym, tk, { whatsapp_mode: 'wame' });
    await addMember(gym, tk, { name: 'Adel Amin', phone: '01011111111' });
    await addMember(gym, tk, { name: 'Basma Badr', phone: '01022222222' });
    await addMember(gym, tk, { name: 'Short Phone', phone: '123456' });
    const links = await recordOpener(page);
    await openAs(page, gym, tk, '/messages');
    const dialog = await openCampaign(page, 'all');

    // Campaigns hand over only members with a valid phone.
    await dialog.getByRole('heading', { name: 'Bulk WhatsApp message — 2 members' }).waitFor();
    assert.equal(await dialog.getByTestId('valid-count').textContent(), '2 valid numbers');
    assert.equal(await dialog.getByText('invalid numbers').count(), 0);
    const start = dialog.getByTestId('composer-start');
    assert.equal((await start.textContent()).replace(/\s+/g, ' ').trim(), 'Start sending to 2 members');
    // The "all" campaign hands over the motivation category: its first template is loaded.
    const text = dialog.getByTestId('composer-text');
    await page.waitForFunction(() => document.querySelector('[data-testid=composer-text]')?.value.length > 0);
    assert.equal(await dialog.locator('[data-category=motivation][aria-pressed=true]').count(), 1);

    // A search hides the category; choosing a chip clears it.
    const search = dialog.getByPlaceholder('Search templates...');
    await search.fill('no such words anywhere');
    await dialog.getByText('No templates').waitFor();
    await dialog.locator('[data-category=renewal]').click();
    assert.equal(await search.inputValue(), '');
    assert.ok((await dialog.getByTestId('template-list').locator('button').count()) > 0);

    await text.fill('Hi {first_name} from {gym_name}');
    await dialog.locator('[data-placeholder=days_left]').click();
    assert.equal(await text.inputValue(), 'Hi {first_name} from {gym_name}{days_left}');
    await dialog.getByText('42 characters').waitFor();
    // The core lists the newest member first.
    const [first, second] = [['Basma Badr', '01022222222'], ['Adel Amin', '01011111111']];
    assert.equal(await dialog.getByTestId('preview-name').textContent(), first[0]);
    assert.equal(await dialog.getByTestId('preview-text').textContent(), `Hi ${first[0].split(' ')[0]} from Gym Quorvel30`);
    await dialog.getByRole('button', { name: 'Next' }).click();
    assert.equal(await dialog.getByTestId('preview-pos').textContent(), '2/2');
    assert.equal(await dialog.getByTestId('preview-name').textContent(), second[0]);

    // Save as template: the name proposed is the chosen template's title.
    const motivation = (await invoke(gym, 'get_templates', { token: tk })).find((x) => x.category === 'motivation');
    await dialog.getByRole('button', { name: 'Save as template' }).click();
    const name = page.getByRole('dialog', { name: 'New template name' }).getByRole('textbox');
    assert.equal(await name.inputValue(), motivation.title);
    await name.fill('My welcome');
    await page.getByRole('dialog', { name: 'New template name' }).getByRole('button', { name: 'Save' }).click();
    await toastWith(page, 'Template saved');
    const saved = (await invoke(gym, 'get_templates', { token: tk })).find((x) => x.title === 'My welcome');
    assert.deepEqual([saved.category, saved.body, saved.isSystem], ['custom', 'Hi {first_name} from {gym_name}{days_left}', false]);

    // The generator tab replaces the text.
    await dialog.getByRole('button', { name: 'Plan generator' }).click();
    await dialog.locator('select[name=goal]').selectOption('muscle_gain');
    await dialog.locator('input[name=weight]').fill('80');
    await dialog.getByRole('button', { name: 'Generate program' }).click();
    const generated = await text.inputValue();
    assert.match(generated, /Daily calories: about \*2860 kcal\*/);
    assert.match(generated, /Protein: about \*160 g\* a day/);
    assert.match(await dialog.getByTestId('preview-text').textContent(), /^Hi Adel 👋/);
    await shot(page, 'en_composer');

    // The manual queue: open the first chat, skip the last: one chat counted.
    await start.click();
    const queue = dialog.getByTestId('queue');
    await queue.getByTestId('queue-current').getByText(first[0]).waitFor();
    await shot(page, 'en_composer_queue');
    await queue.getByTestId('queue-open').click();
    await queue.getByTestId('queue-current').getByText(second[0]).waitFor();
    assert.equal(links.length, 1);
    assert.match(links[0], /^https:\/\/wa\.me\/201022222222\?text=Hi%20Basma%20%F0%9F%91%8B/);
    await queue.getByTestId('queue-skip').click();
    const done = await toastWith(page, 'Sending finished 🎉');
    assert.match(await done.textContent(), /1 chat opened/);
    await queue.getByTestId('queue-finished').getByText('1 chat opened').waitFor();
    assert.equal(await queue.getByTestId('queue-progress').textContent(), '2 of 2 done');
    await shot(page, 'en_composer_finished');
    const logs = await invoke(gym, 'get_message_logs', { token: tk, limit: 10 });
    assert.deepEqual(
      logs.map((l) => [l.memberName, l.phone, l.templateTitle]),
      [[first[0], first[1], 'Custom program']],
    );
    await queue.getByRole('button', { name: 'Close' }).click();
    await dialog.waitFor({ state: 'detached' });
  });
});

test('one member: a failed opener opens a new window; no save without messages:edit', async () => {
  await withApp(async ({ gym, page, browser }) => {
    const admin = await prepareGym(gym, 'en');
    const tk = admin.token;
    await setSettings(gym, tk, { whatsapp_mode: 'web' });
    const id = await addMember(gym, tk, { name: 'Solo Member', phone: '01011111111' });
    await invoke(gym, 'set_member_block', { token: tk, memberId: id, blocked: true, reason: 'late' });
    const links = await recordOpener(page, { fail: true });
    await openAs(page, gym, tk, '/messages');
    const dialog = await openCampaign(page, 'blocked');
    await dialog.getByRole('heading', { name: 'WhatsApp message to Solo Member' }).waitFor();
    await page.waitForFunction(() => document.querySelector('[data-testid=composer-text]')?.value.length > 0);
    await page.context().route(/^https:\/\/web\.whatsapp\.com\//, (r) => r.fulfill({ status: 200, contentType: 'text/html', body: 'chat' }));
    const popup = page.context().waitForEvent('page');
    await dialog.getByTestId('composer-open').click();
    const win = await popup;
    await win.waitForLoadState();
    assert.match(win.url(), /^https:\/\/web\.whatsapp\.com\/send\?phone=201011111111&text=/);
    assert.equal(links.length, 1);
    await toastWith(page, 'WhatsApp opened');
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await invoke(gym, 'get_message_logs', { token: tk, limit: 5 })).length, 1);
    await win.close();

    const staff = await userWithRole(gym, tk, ['messages:view', 'messages:create', 'members:view']);
    const other = await browser.newPage();
    await signIn(other, gym.url, staff);
    await other.goto(gym.url + '/messages');
    await other.locator('h1').first().waitFor();
    const d2 = await openCampaign(other, 'blocked');
    await d2.getByTestId('composer-text').waitFor();
    assert.equal(await d2.getByRole('button', { name: 'Save as template' }).count(), 0);
    await other.close();
  });
});

test('Cloud mode: the run shows its progress and a summary (Arabic)', async () => {
  const cloud = await startFakeCloud({ fates: { '201022222222': 'refuse' } });
  try {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, 'ar');
      const tk = admin.token;
      await invoke(gym, 'save_wa_config', { token: tk, config: { phoneNumberId: 'PN1', token: 'good-token', templateName: '', templateLang: '' } });
      await setSettings(gym, tk, { wa_api_mode: 'cloud' });
      await addMember(gym, tk, { name: 'عادل أمين', phone: '01011111111' });
      await addMember(gym, tk, { name: 'بسمة بدر', phone: '01022222222' });
      await addMember(gym, tk, { name: 'كريم', phone: '01033333333' });
      await useFakeCloud(page, cloud);
      await openAs(page, gym, tk, '/messages');
      const dialog = await openCampaign(page, 'all');
      await page.waitForFunction(() => document.querySelector('[data-testid=composer-text]')?.value.length > 0);
      assert.equal(await dialog.getByTestId('composer-start').count(), 0, 'no link buttons in Cloud mode');
      const run = dialog.getByTestId('composer-cloud');
      assert.equal(await run.textContent(), 'ابعت تلقائي لـ 3');
      await shot(page, 'ar_composer');
      await run.click();
      await dialog.getByRole('button', { name: /^بيبعت… [12]\/3$/ }).waitFor();
      const summary = await toastWith(page, 'اتبعت تلقائي لـ 2 عضو ✅');
      assert.match(await summary.textContent(), /1 فشلوا — Recipient not allowed/);
      assert.equal(cloud.posts().length, 3);
      assert.equal((await invoke(gym, 'get_message_logs', { token: tk, limit: 10 })).length, 2);
      // A second run takes only the member that failed.
      await run.click();
      await toastWith(page, 'اتبعت تلقائي لـ 0 عضو ✅');
      assert.deepEqual(cloud.posts().slice(3).map((p) => p.body.to), ['201022222222']);
    });
  } finally {
    await cloud.close();
  }
});

// Where the link ends up: the system's opener, a new browser window, nowhere (the browser
// refused the window), or nowhere in the desktop window, which opens no new windows. Only
// a link handed over marks the member sent, writes a log row and says "WhatsApp opened".
const HAND_OVER = [
  { name: 'the opener takes it', desktop: false, openerFails: false, windowRefused: false, handed: true, popup: false },
  { name: 'a new window takes it', desktop: false, openerFails: true, windowRefused: false, handed: true, popup: true },
  { name: 'the browser refuses the window', desktop: false, openerFails: true, windowRefused: true, handed: false, popup: false },
  { name: 'the desktop window has no opener', desktop: true, openerFails: true, windowRefused: true, handed: false, popup: false },
];

async function until(cond, ms = 10000) {
  const end = Date.now() + ms;
  while (!cond()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 50));
  }
}

/** The desktop window's bridge for the page: commands through its message handler (here
 *  relayed to the loopback host) and no new windows, as the window's policy answers. */
function desktopHost() {
  window.webkit = {
    messageHandlers: {
      core: {
        async postMessage({ cmd, args }) {
          const res = await fetch('/invoke/' + cmd, { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' }, body: JSON.stringify(args) });
          const text = await res.text();
          if (!res.ok) throw new Error(JSON.parse(text));
          return text === '' ? null : JSON.parse(text);
        },
      },
    },
  };
}

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: the composer and the digital card act on whether the link was handed over`, { timeout: 180000 }, async () => {
    await withApp(async ({ gym, browser }) => {
      const admin = await prepareGym(gym, lang);
      const tk = admin.token;
      await setSettings(gym, tk, { whatsapp_mode: 'wame', gym_name: 'Iron House' });
      const id = await addMember(gym, tk, { name: 'Adel Amin', phone: '01011111111' });
      await invoke(gym, 'set_member_block', { token: tk, memberId: id, blocked: true, reason: 'late' });
      const cardText = L(
        'Hi Adel 👋\nThis is your membership card at *Iron House* — save it on your phone and use it at the kiosk 📲',
        'أهلاً يا Adel 👋\nده كارت عضويتك في *Iron House* — احفظه على موبايلك وادخل بيه من الكشك 📲',
      );
      for (const c of HAND_OVER) {
        const context = await browser.newContext({ viewport: { width: 1366, height: 900 } });
        await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: gym.url });
        await context.route(/^https:\/\/wa\.me\//, (r) => r.fulfill({ status: 200, contentType: 'text/html', body: 'chat' }));
        const page = await context.newPage();
        try {
          await useLocalDist(page);
          if (c.desktop) await page.addInitScript(desktopHost);
          if (c.windowRefused) await page.addInitScript(() => (window.open = () => null));
          const links = await recordOpener(page, { fail: c.openerFails });
          const popups = [];
          context.on('page', (p) => popups.push(p));
          const logged = async () => (await invoke(gym, 'get_message_logs', { token: tk, limit: 50 })).length;
          const logsBefore = await logged();
          const refused = L("Couldn't open WhatsApp", 'تعذر فتح واتساب');

          // The composer's one chat.
          await openAs(page, gym, tk, '/messages');
          await page.getByRole('button', { name: L('Quick campaigns', 'حملات سريعة') }).click();
          await page.locator('[data-campaign=blocked] button').click();
          const dialog = page.getByTestId('composer');
          await page.waitForFunction(() => document.querySelector('[data-testid=composer-text]')?.value.length > 0);
          await dialog.getByTestId('composer-open').click();
          if (c.handed) {
            await toastWith(page, L('WhatsApp opened', 'تم فتح واتساب'));
            await dialog.waitFor({ state: 'detached' });
          } else {
            await toastWith(page, refused);
            assert.equal(await dialog.isVisible(), true, `${c.name}: the composer stays open`);
            await page.keyboard.press('Escape');
          }
          assert.equal(await logged(), logsBefore + (c.handed ? 1 : 0), `${c.name}: log rows`);
          assert.equal(links.length, 1);

          // The digital card: the image to the clipboard, then the member's chat with the card text.
          await openAs(page, gym, tk, `/members?member=${id}`);
          const profile = page.getByTestId('member-profile');
          await profile.getByRole('button', { name: L('More', 'المزيد'), exact: true }).click();
          await page.getByRole('menuitem', { name: L('Digital card', 'الكارت الرقمي') }).click();
          const card = page.getByTestId('member-card');
          await card.locator('img').waitFor();
          await card.getByRole('button', { name: L('Open chat', 'افتح الشات') }).click();
          await toastWith(page, L('Card copied ✅', 'الكارت اتنسخ ✅'));
          assert.deepEqual(await page.evaluate(async () => (await navigator.clipboard.read()).flatMap((i) => i.types)), ['image/png']);
          await until(() => links.length === 2);
          const link = new URL(links[1]);
          assert.equal(`${link.origin}${link.pathname}`, 'https://wa.me/201011111111');
          assert.equal(link.searchParams.get('text'), cardText);
          if (!c.handed) await toastWith(page, refused);
          if (c.popup) {
            // Both chats opened in new windows, neither with a way back to this page.
            await until(() => popups.length === 2);
            for (const p of popups) {
              await p.waitForLoadState();
              assert.match(p.url(), /^https:\/\/wa\.me\/201011111111\?text=/);
              assert.equal(await p.evaluate(() => window.opener), null);
            }
          } else assert.equal(popups.length, 0, `${c.name}: no new window`);
          await shot(page, `${lang}_handover_${c.name.replace(/\W+/g, '_')}`);
        } finally {
          await context.close();
        }
      }
    });
  });
}
