// The members screens against the real core in both languages: the WhatsApp buttons
// of the list and the profile, the referrer's thank-you after registering, the
// measurements tab with its chart and progress report, and the checks the member
// form, its dialogs, the list and the import make of their own input.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';
import { recordOpener } from './messaging_helpers.mjs';
import { addMember, day, openProfile, PKG, seed, sendFromComposer, shotsAt, textOf, waitFor, withGym } from './members_helpers.mjs';

for (const lang of ['en', 'ar']) {
  const L = (ar, en) => (lang === 'ar' ? ar : en);

  test(`${lang}: measurements — add one, it shows in the panel and chart; report and delete`, async () => {
    await withGym(async ({ gym, page }) => {
      const token = await seed(gym, lang);
      await invoke(gym, 'add_progress', { token, entry: { memberId: 'omar', weightKg: 90, bodyFatPct: 25, heightCm: 180, recordedAt: Date.now() - 30 * 86_400_000 } });
      const links = await recordOpener(page);
      const profile = await openProfile(page, gym, token, 'omar');
      // At 390 px the four tabs stay on one row, no label breaks, and the page does not scroll sideways.
      const initial = page.viewportSize();
      await page.setViewportSize({ width: 390, height: 844 });
      await page.waitForTimeout(200);
      const tabs = await profile.getByTestId('profile-tabs').evaluate((row) => {
        const buttons = [...row.querySelectorAll('button')];
        const line = parseFloat(getComputedStyle(buttons[0]).lineHeight);
        return {
          count: buttons.length,
          tops: new Set(buttons.map((b) => Math.round(b.getBoundingClientRect().top))).size,
          tallest: Math.max(...buttons.map((b) => b.getBoundingClientRect().height - parseFloat(getComputedStyle(b).paddingTop) - parseFloat(getComputedStyle(b).paddingBottom))),
          line,
          pageWide: document.scrollingElement.scrollWidth - window.innerWidth,
          rowRight: row.getBoundingClientRect().right - window.innerWidth,
          // The row shows its buttons whole (a scrolling box in a column may be squeezed).
          hidden: Math.max(...buttons.map((b) => b.getBoundingClientRect().bottom)) - row.getBoundingClientRect().bottom,
        };
      });
      assert.equal(tabs.count, 4);
      assert.equal(tabs.tops, 1, 'the tabs wrapped onto a second row');
      assert.ok(tabs.tallest < tabs.line * 1.5, `a tab label broke: ${tabs.tallest} > ${tabs.line}`);
      assert.ok(tabs.pageWide <= 0 && tabs.rowRight <= 1, `sideways overflow: ${JSON.stringify(tabs)}`);
      assert.ok(tabs.hidden <= 0.5, `the tab row cuts its buttons by ${tabs.hidden} px`);
      if (process.env.MEMBERS_SHOTS) {
        for (const theme of ['dark', 'light']) {
          await page.evaluate((th) => document.documentElement.classList.toggle('light', th === 'light'), theme);
          await profile.getByTestId('profile-tabs').evaluate((el) => el.scrollIntoView({ block: 'center' }));
          await page.waitForTimeout(200);
          await page.screenshot({ path: `${process.env.MEMBERS_SHOTS}/${lang}_profile_tabs_390_${theme}.png` });
        }
        await page.evaluate(() => document.documentElement.classList.remove('light'));
      }
      await page.setViewportSize(initial ?? { width: 1280, height: 900 });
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
      // 90 and 85.5: the weight axis runs from 83.5 to 92 exactly, in whole-number ticks
      // (read back from where the ticks sit against the axis line's two ends).
      const yTicks = chart.locator('.recharts-yAxis-tick-labels text');
      await yTicks.first().waitFor();
      const ticks = await yTicks.allTextContents();
      assert.ok(ticks.length >= 2, 'no weight ticks');
      for (const tk of ticks) assert.match(tk.trim(), /^\d+$/, `fractional weight tick ${tk}`);
      const axis = await chart.evaluate((c) => ({
        ends: ['y1', 'y2'].map((k) => Number(c.querySelector('.recharts-yAxis .recharts-cartesian-axis-line').getAttribute(k))),
        ticks: [...c.querySelectorAll('.recharts-yAxis-tick-labels text')].map((t) => [Number(t.textContent.trim()), Number(t.getAttribute('y'))]),
      }));
      const [[v0, y0], [v1, y1]] = [axis.ticks[0], axis.ticks.at(-1)];
      const valueAt = (y) => v0 + ((y - y0) * (v1 - v0)) / (y1 - y0);
      assert.deepEqual(axis.ends.map((y) => Math.round(valueAt(y) * 10) / 10).sort((a, b) => a - b), [83.5, 92], JSON.stringify(axis));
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
      await form.getByTestId('no-codes-hint').waitFor();
      await form.getByRole('button', { name: L('كامل', 'Full') }).click();
      await form.getByRole('button', { name: L('تسجيل العضو', 'Register member') }).click();
      // One notice at a time: the registration first, then the reward.
      await toastWith(page, L('تم تسجيل العضو بنجاح 🎉', 'Member registered successfully 🎉'));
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

}

// The form and the dialogs check what the core refuses before sending, in the
// interface's language; the list's chips and the import dialog follow the gym's
// own data. Each case runs on the same gym, in order, in both languages.
for (const lang of ['ar', 'en']) {
  const L = (ar, en) => (lang === 'ar' ? ar : en);
  test(`member form, dialogs, list and import check their own input (${lang})`, async () => {
    await withGym(async ({ gym, page }) => {
      const { token } = await prepareGym(gym, lang);
      await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30, 0, 14) });
      await invoke(gym, 'save_settings', { token, values: { at_risk_days: '0' } });
      await addMember(gym, token, {
        id: 'owes', fullName: 'Omar Owes', phoneNumber: '01066667777', packageId: 'p1', subscriptionStartDate: day(-60), subscriptionEndDate: day(10),
        paidAmount: 200, remainingAmount: 300, paymentStatus: 'partial',
      });
      await invoke(gym, 'log_checkin', { token, memberId: 'owes', method: 'manual' });
      await addMember(gym, token, { id: 'fresh', fullName: 'Fresh Start', phoneNumber: '01055554444', subscriptionStartDate: day(-2), subscriptionEndDate: day(28) });
      const count = async () => (await invoke(gym, 'get_members', { token })).length;
      const form = page.getByTestId('member-form');
      const openForm = async () => {
        await page.getByRole('button', { name: L('عضو جديد', 'New member'), exact: true }).click();
        await form.waitFor();
      };
      const register = () => form.getByRole('button', { name: L('تسجيل العضو', 'Register member') }).click();
      const row = (id) => page.locator(`[data-member=${id}]`);
      const rowMenu = async (id, item) => {
        await row(id).getByRole('button', { name: L('إجراءات', 'Actions'), exact: true }).click();
        await page.getByRole('menuitem', { name: item }).click();
      };
      const importButton = page.getByRole('button', { name: L('استيراد', 'Import'), exact: true });
      const cashSwitch = page.getByRole('switch', { name: L('سجّل المبالغ المدفوعة في خزنة النهارده', "Record the paid amounts in today's cashbox") });
      const csv = [
        'Name,Mobile,Start date,End date,Price,Paid',
        'Good Row,01012121212,2026-12-01,2026-12-31,400,400',
        'Minus Row,01013131313,2026-12-01,2026-12-31,-100,0',
        'Bad Date,01014141414,March 2026,2026-12-31,400,',
        'Backwards,01015151515,2026-12-31,2026-12-01,400,',
        'Blank Date,01016161616,,2026-12-31,400,',
      ].join('\n');
      const chooseFile = async () => {
        await importButton.click();
        await page.getByLabel(L('اختار ملف Excel أو CSV', 'Choose an Excel or CSV file')).setInputFiles({ name: 'members.csv', mimeType: 'text/csv', buffer: Buffer.from(csv) });
        await page.getByTestId('import-preview').waitFor();
      };
      const goWithin = (path) =>
        page.evaluate((p) => {
          window.history.pushState({}, '', p);
          window.dispatchEvent(new PopStateEvent('popstate'));
        }, path);

      await openAs(page, gym, token, '/members');
      const cases = [
        ['an empty phone is the form\'s own notice, not the browser\'s', async () => {
          await openForm();
          await form.locator('input[name=fullName]').fill('Karim Adel');
          await register();
          await toastWith(page, L('الاسم ورقم الهاتف مطلوبان', 'Name and phone number are required'));
          assert.equal(await form.evaluate((el) => el.querySelector('form').noValidate), true);
        }],
        ['with no free code the card starts off and says why', async () => {
          await form.getByTestId('no-codes-hint').getByText(L('مفيش أكواد فاضية', 'No free codes')).waitFor();
          assert.equal(await form.getByRole('switch').getAttribute('aria-checked'), 'false');
          await shotsAt(page, `${lang}_member_form_no_codes`, () => form, () => form.getByTestId('no-codes-hint'));
        }],
        ['negative amounts, then cleared dates, are refused before sending', async () => {
          await form.locator('input[name=phone]').fill('01011112222');
          await form.getByRole('button', { name: L('اشتراك مخصص', 'Custom subscription') }).click();
          for (const [fields, notice] of [
            [{ customPrice: '-100', paid: '-200' }, L('السعر والمدفوع مينفعش يكونوا بالسالب', "Price and paid amount can't be negative")],
            [{ customPrice: '300', paid: '300', startDate: '', endDate: '' }, L('اكتب تاريخ البداية وتاريخ الانتهاء', 'Enter the start and end dates')],
          ]) {
            for (const [name, value] of Object.entries(fields)) await form.locator(`input[name=${name}]`).fill(value);
            await register();
            await toastWith(page, notice);
            assert.equal(await count(), 2);
          }
        }],
        ['a first registration without codes saves without a card', async () => {
          await form.getByRole('button', { name: L('شهر', 'Month'), exact: true }).click();
          await register();
          await toastWith(page, L('تم تسجيل العضو بنجاح 🎉', 'Member registered successfully 🎉'));
          const karim = (await invoke(gym, 'get_members', { token })).find((m) => m.fullName === 'Karim Adel');
          assert.deepEqual([karim.subscriptionPrice, karim.qrCode, karim.subscriptionStartDate, karim.subscriptionEndDate], [300, null, day(0), day(30)]);
        }],
        ['with codes in stock the card starts on', async () => {
          await invoke(gym, 'generate_qr_codes', { token, count: 1, format: 'qr' });
          await openForm();
          await form.getByRole('switch', { checked: true }).waitFor();
          assert.equal(await form.getByTestId('no-codes-hint').count(), 0);
          await page.keyboard.press('Escape');
        }],
        ['a member who has not come since a recent start is new; at_risk_days 0 is read as 0', async () => {
          await row('fresh').getByText(L('عضو جديد', 'New member'), { exact: true }).waitFor();
          assert.equal(await row('fresh').getByText(L('منقطع', 'Dropped off')).count(), 0);
          // With 0 days every active member is absent, the one seen a moment ago too.
          const absent = page.getByRole('button', { name: new RegExp(`^${L('غائبين', 'Absent')} \\d+$`) });
          assert.equal((await absent.locator('span').textContent()).trim(), '3');
          await shotsAt(page, `${lang}_members_new_chip`, () => page.locator('main'));
        }],
        ['the amount collected and the freeze days carry their limits as hints: the balance, the days left', async () => {
          for (const [item, dialog, field, max] of [
            [L('تحصيل المتبقي', 'Collect the balance'), 'payment-dialog', 'amount', '300'],
            [L('تجميد الاشتراك', 'Freeze subscription'), 'freeze-dialog', 'freezeDays', '14'],
          ]) {
            await rowMenu('owes', item);
            const input = page.getByTestId(dialog).locator(`input[name=${field}]`);
            await page.waitForFunction(([d, f, m]) => document.querySelector(`[data-testid=${d}] input[name=${f}]`)?.getAttribute('max') === m, [dialog, field, max]);
            assert.deepEqual([await input.getAttribute('min'), await input.getAttribute('max')], ['1', max]);
            await page.keyboard.press('Escape');
          }
        }],
        ['the import preview marks bad amounts and dates, and its dates do not wrap at 390 px', async () => {
          await chooseFile();
          const preview = page.getByTestId('import-preview');
          const states = await preview.locator('tbody tr').evaluateAll((rs) => rs.map((r) => [r.dataset.status, r.cells[0].innerText.trim()]));
          assert.deepEqual(states, [
            ['ready', '✓'],
            ['invalid', L('مبلغ بالسالب', 'Negative amount')],
            ['invalid', L('تاريخ ناقص أو غلط', 'Missing or invalid date')],
            ['invalid', L('الانتهاء قبل البداية', 'Ends before it starts')],
            ['invalid', L('تاريخ ناقص أو غلط', 'Missing or invalid date')],
          ]);
          await page.getByTestId('import-chips').getByText(L('4 بيانات غلط (هيتخطى)', '4 with invalid data (will be skipped)')).waitFor();
          await page.setViewportSize({ width: 390, height: 900 });
          const lines = await preview.locator('tbody tr').first().locator('td').nth(3).evaluate((td) => {
            const r = document.createRange();
            r.selectNodeContents(td);
            return new Set([...r.getClientRects()].map((b) => Math.round(b.top))).size;
          });
          assert.equal(lines, 1);
          await page.setViewportSize({ width: 1366, height: 900 });
          await shotsAt(page, `${lang}_import_preview`, () => page.getByRole('dialog'), () => preview);
        }],
        ['the cashbox switch starts off, keeps its place while the screen is open, and is off again on a new visit', async () => {
          assert.equal(await cashSwitch.getAttribute('aria-checked'), 'false');
          await cashSwitch.click();
          await page.keyboard.press('Escape');
          await chooseFile();
          assert.equal(await cashSwitch.getAttribute('aria-checked'), 'true');
          await page.keyboard.press('Escape');
          await goWithin('/packages');
          await page.locator('[data-package=p1]').waitFor();
          await goWithin('/members');
          await chooseFile();
          assert.equal(await cashSwitch.getAttribute('aria-checked'), 'false');
          await page.keyboard.press('Escape');
        }],
      ];
      for (const [name, run] of cases) {
        try {
          await run();
        } catch (e) {
          e.message = `${name}: ${e.message}`;
          throw e;
        }
      }
    });
  });
}
