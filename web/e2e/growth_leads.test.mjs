// /leads against the real core: due leads first, search in notes, undated
// last, the member-phone warning, "Signed up", the message dialog counting a
// contact while "No date" keeps the stored date, and /leads?new=1.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';

async function shot(page, name) {
  const dir = process.env.TRAINING_SHOTS;
  await page.waitForTimeout(350);
  if (dir) await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
}

const p2 = (n) => String(n).padStart(2, '0');
const day = (plus) => {
  const d = new Date();
  d.setDate(d.getDate() + plus);
  return `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;
};

const lead = (name, phone, extra = {}) => ({
  id: '',
  name,
  phone,
  status: 'new',
  contacts: 0,
  createdAt: 0,
  updatedAt: 0,
  ...extra,
});

for (const lang of ['en', 'ar']) {
  test(`leads follow-up list (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      const en = lang === 'en';
      const L = (a, e) => (en ? e : a);
      const admin = await prepareGym(gym, lang);
      const token = admin.token;
      await invoke(gym, 'add_member', {
        token,
        member: {
          id: 'm1',
          fullName: 'Mona Member',
          gender: 'female',
          phoneNumber: '01199998888',
          subscriptionPrice: 300,
          subscriptionStartDate: '2026-01-01',
          subscriptionEndDate: '2027-12-31',
        },
        paymentMethod: 'cash',
      });
      await invoke(gym, 'save_lead', { token, lead: lead('Due Today', '01111111111', { nextFollowUp: day(0), status: 'trial' }) });
      await invoke(gym, 'save_lead', { token, lead: lead('Overdue Omar', '01222222222', { nextFollowUp: day(-3) }) });
      await invoke(gym, 'save_lead', { token, lead: lead('No Date Nour', '0155 555', { note: 'call after 010 pm' }) });
      await invoke(gym, 'save_lead', { token, lead: lead('Twin Phone', '011 9999-8888', { nextFollowUp: day(5) }) });

      await openAs(page, gym, token, '/leads');
      // Two due → the due tab is chosen once the list loads.
      await page.locator('[data-testid=lead-row][data-lead="Overdue Omar"]').waitFor();
      assert.deepEqual(await page.locator('[data-testid=lead-row]').evaluateAll((r) => r.map((x) => x.dataset.lead)), ['Overdue Omar', 'Due Today']);
      assert.match(await page.locator('[data-lead="Overdue Omar"] [data-testid=lead-follow-up]').innerText(), en ? /Overdue — / : /متأخر — /);
      await shot(page, `${lang}_leads_due`);

      await page.getByRole('button', { name: new RegExp(L('الكل النشط', 'All active')) }).click();
      assert.deepEqual(await page.locator('[data-testid=lead-row]').evaluateAll((r) => r.map((x) => x.dataset.lead)), [
        'Overdue Omar',
        'Due Today',
        'Twin Phone',
        'No Date Nour',
      ]);
      await page.locator('[data-lead="Twin Phone"]').getByText('Mona Member').waitFor();
      await page.locator('[data-lead="No Date Nour"]').getByText(L('بدون ميعاد', 'No date'), { exact: true }).waitFor();
      await page.locator('input[name=lead-search]').fill('010');
      // The list follows the search box a frame later (a deferred value).
      await page.locator('[data-testid=lead-row][data-lead="Overdue Omar"]').waitFor({ state: 'detached' });
      assert.deepEqual(await page.locator('[data-testid=lead-row]').evaluateAll((r) => r.map((x) => x.dataset.lead)), ['No Date Nour']);
      await shot(page, `${lang}_leads_search`);

      // Message with "No date": a contact is counted, the stored date stays.
      await page.locator('input[name=lead-search]').fill('Overdue');
      await page.locator('[data-lead="Overdue Omar"]').getByRole('button', { name: L('رسالة', 'Message'), exact: true }).click();
      const dlg = page.getByTestId('lead-message');
      await dlg.locator('textarea[name=text]').fill('Hello Omar');
      await dlg.getByRole('button', { name: L('من غير ميعاد', 'No date'), exact: true }).last().click();
      await shot(page, `${lang}_lead_message`);
      await dlg.getByRole('button', { name: L('افتح واتساب وابعت', 'Open WhatsApp and send') }).click();
      await dlg.waitFor({ state: 'detached' });
      let omar = (await invoke(gym, 'get_leads', { token })).find((l) => l.name === 'Overdue Omar');
      for (let i = 0; i < 20 && omar.contacts === 0; i++) {
        await page.waitForTimeout(100);
        omar = (await invoke(gym, 'get_leads', { token })).find((l) => l.name === 'Overdue Omar');
      }
      assert.equal(omar.contacts, 1);
      assert.equal(omar.nextFollowUp, day(-3));

      // Signed up → the member form's address.
      // The members page opens the form from the address and drops its parameters at once
      // (its code is here already): the address is taken as the button pushes it.
      await page.evaluate(() => {
        const push = history.pushState.bind(history);
        window.__pushed = [];
        history.pushState = (state, unused, to) => (window.__pushed.push(String(to)), push(state, unused, to));
      });
      await page.locator('[data-lead="Overdue Omar"]').getByRole('button', { name: L('اشترك', 'Signed up'), exact: true }).click();
      const memberForm = page.getByTestId('member-form');
      await memberForm.waitFor();
      assert.equal(await memberForm.locator('input[name=fullName]').inputValue(), 'Overdue Omar');
      const pushed = await page.evaluate(() => window.__pushed.filter((u) => u.startsWith('/members?')));
      assert.equal(pushed.length, 1, JSON.stringify(pushed));
      const url = new URL(pushed[0], gym.url);
      assert.equal(url.searchParams.get('new'), '1');
      assert.equal(url.searchParams.get('lead'), omar.id);
      assert.equal(url.searchParams.get('name'), 'Overdue Omar');

      // /leads?new=1 opens the form on a new lead for tomorrow and drops `new`.
      await page.goto(gym.url + '/leads?new=1');
      const form = page.getByTestId('lead-form');
      await form.waitFor();
      assert.equal(await form.locator('input[name=nextFollowUp]').inputValue(), day(1));
      assert.equal(new URL(page.url()).searchParams.get('new'), null);
      await form.locator('input[name=name]').fill('Walk In');
      await form.locator('input[name=phone]').fill('011-9999-8888');
      await form.getByTestId('member-twin').getByText('Mona Member').waitFor();
      await shot(page, `${lang}_lead_form`);
      await form.getByRole('button', { name: L('حفظ', 'Save'), exact: true }).click();
      await toastWith(page, L('تم تسجيل العميل', 'Lead saved'));
      assert.equal((await invoke(gym, 'get_leads', { token })).length, 5);
    });
  });
}
