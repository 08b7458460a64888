// The dialogs of other areas that the members screens mount, against the real core in
// both languages: each opens in its host, does its main action and closes (referral
// program and families on the members screen; achievements, program generator and
// contract signing on the profile; gift cards on the packages screen).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { test } from 'node:test';
import { invoke } from './harness.mjs';
import { openAs, toastWith } from './admin_helpers.mjs';
import { recordOpener } from './messaging_helpers.mjs';
import { catchPrints, findDb, openProfile, seed, sendFromComposer, shotsAt, waitFor, withGym } from './members_helpers.mjs';

for (const lang of ['en', 'ar']) {
  const L = (ar, en) => (lang === 'ar' ? ar : en);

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
      execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, `UPDATE members SET created_at = ${Date.now() - 400 * 86_400_000} WHERE id = 'omar'`]);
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
      // The package name and its amount sit in their own isolates inside the plain-text choice.
      assert.match(await form.locator('select option[value=p1]').textContent(), /^\u2068[^\u2068\u2069]+\u2069 - \u2068[^\u2068\u2069]+\u2069$/);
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
