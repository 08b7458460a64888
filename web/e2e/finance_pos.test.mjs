// The point of sale against the real core: scanner and single-result Enter,
// the stock clamp, the preview, the sale and its receipt (user text as text);
// the points balance across sales, and the page prints (receipt, cash count,
// reports) as Chromium puts them on paper.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { invoke, middayZone, withApp } from './harness.mjs';
import { openAs, pickMember, prepareGym, shot, toastWith } from './admin_helpers.mjs';
import { addMember } from './members_helpers.mjs';
import { useLocalDist } from './frame_util.mjs';

const product = (id, name, price, stock, extra = {}) => ({
  id, name, category: 'Drinks', price, costPrice: 5, stockQuantity: stock, minStockAlert: 1, taxApplicable: 1, loyaltyPoints: 0, barcode: null, active: 1, ...extra,
});

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: scan, clamp, sell and print the receipt`, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await invoke(gym, 'save_settings', {
        token: admin.token,
        values: { gym_name: 'Iron <House>', receipt_footer: 'Thanks & <i>see you</i>', tax_percent: '14' },
      });
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 10, 2, { barcode: '6221' }) });
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-2', '<b>x</b>', 50, 5, { category: null }) });
      await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-3', 'Old bar', 5, 5) });
      await invoke(gym, 'update_product', { token: admin.token, product: product('PRD-3', 'Old bar', 5, 5, { active: 0 }) });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/pos');

      const grid = page.getByTestId('products');
      await grid.getByText('<b>x</b>').waitFor();
      assert.equal(await grid.getByText('Old bar').count(), 0, 'archived products are not sold');
      const search = page.locator('input[name=posSearch]');
      assert.equal(await search.evaluate((el) => el === document.activeElement), true);

      // Scanner: the exact barcode, twice; a third is refused (stock 2).
      for (let i = 0; i < 2; i++) {
        await search.fill('6221');
        await search.press('Enter');
      }
      assert.equal(await search.inputValue(), '');
      await search.fill('6221');
      await search.press('Enter');
      await toastWith(page, L('Quantity not available', 'الكمية غير متاحة'));
      const cart = page.getByTestId('cart');
      await cart.getByRole('button', { name: '+' }).first().click();
      assert.deepEqual(await cart.getByTestId('qty').allInnerTexts(), ['2']);

      // A search that leaves one product: Enter adds it.
      await search.fill('<b>');
      await search.press('Enter');
      await cart.getByText('<b>x</b>').waitFor();

      // Preview: 20 + 50 = 70, tax 14% of 70 = 9, discount 9 → 70.
      await page.locator('input[name=discount]').fill('9');
      await page.locator('input[name=walkIn]').fill('=1+1');
      const summary = page.getByTestId('summary');
      assert.match(await summary.innerText(), /70/);
      assert.match(await summary.innerText(), new RegExp(L('Tax 14%', 'ضريبة 14%')));
      await shot(page, `${lang}_pos_cart`);

      await page.getByRole('button', { name: L('Complete sale', 'إتمام البيع') }).click();
      const receipt = page.getByTestId('receipt');
      await receipt.waitFor();
      const text = await receipt.innerText();
      assert.match(text, /Iron <House>/);
      assert.match(text, /<b>x<\/b> × 1/);
      assert.match(text, /Thanks & <i>see you<\/i>/);
      assert.match(text, /70/);
      assert.equal(await receipt.locator('b, i').count(), 0, 'user text is never markup');
      await shot(page, `${lang}_pos_receipt`);

      await page.emulateMedia({ media: 'print' });
      assert.equal(await page.getByRole('button', { name: L('Print receipt', 'طباعة الإيصال') }).isVisible(), false);
      assert.equal(await receipt.isVisible(), true);
      await page.emulateMedia({ media: 'screen' });

      const orders = await invoke(gym, 'get_orders', { token: admin.token, from: 0, to: Date.now() + 60_000 });
      assert.equal(orders.length, 1);
      assert.equal(orders[0].customerName, '=1+1');
      assert.equal(orders[0].totalAmount, 70);
      const water = (await invoke(gym, 'get_products', { token: admin.token })).find((p) => p.id === 'PRD-1');
      assert.equal(water.stockQuantity, 0);
      // The products reloaded: Water is now out of stock.
      await page.keyboard.press('Escape');
      await grid.getByRole('button', { name: /Water/ }).and(page.locator('[disabled]')).waitFor();
    });
  });
}

// The picker searches the whole member list the frame holds, not a first slice.
test('en: a member far down a long list is found and sold to', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 10, 5) });
    const realId = 'm-late';
    await addMember(gym, admin.token, { id: realId, fullName: 'Zeinab Late', phoneNumber: '01099999999' });
    // 400 members ahead of the real one in the list the screen receives.
    await page.route('**/invoke/get_members', async (route) => {
      const res = await route.fetch();
      const list = await res.json();
      const mine = list.find((m) => m.id === realId);
      const filler = Array.from({ length: 400 }, (_, i) => ({ ...mine, id: `fill-${i}`, fullName: `Filler ${i}`, phoneNumber: `0105${String(i).padStart(7, '0')}` }));
      await route.fulfill({ response: res, json: [...filler, ...list] });
    });
    await page.setViewportSize({ width: 1366, height: 900 });
    await openAs(page, gym, admin.token, '/pos');
    await page.getByTestId('products').getByRole('button', { name: /Water/ }).click();
    await pickMember(page, page.locator('button[name=member]'), 'Zeinab', 'Zeinab Late');
    await page.getByText('Zeinab Late').waitFor();
    await page.getByRole('button', { name: 'Complete sale' }).click();
    await page.getByTestId('receipt').waitFor();
    const orders = await invoke(gym, 'get_orders', { token: admin.token, from: 0, to: Date.now() + 60_000 });
    assert.equal(orders.length, 1);
    assert.equal(orders[0].memberId, realId);
  });
});

/** The page as Chromium prints it: its text (poppler's pdftotext, once by lines and once
 *  without blanks and bidi marks, since poppler splits Arabic words at random), its page
 *  count, whether any pixel holds the brand's amber, and the share of near-black pixels. */
async function printed(page) {
  const dir = mkdtempSync(join(tmpdir(), 'pos-print-'));
  try {
    const file = join(dir, 'page.pdf');
    writeFileSync(file, await page.pdf({ format: 'A4' }));
    const lines = execFileSync('pdftotext', ['-layout', file, '-']).toString().replace(/[\u200e\u200f\u202a-\u202e\u2066-\u2069]/g, '').split('\n');
    const text = lines.join('').replace(/\s/g, '');
    const pages = Number(/Pages:\s+(\d+)/.exec(execFileSync('pdfinfo', [file]).toString())[1]);
    execFileSync('pdftoppm', ['-r', '30', '-f', '1', '-l', '1', file, join(dir, 'p')]);
    const ppm = execFileSync('sh', ['-c', `cat "${dir}"/p*.ppm`]);
    // P6 header: magic, width, height, max value, then RGB bytes.
    const header = /^P6\s+\d+\s+\d+\s+\d+\s/.exec(ppm.toString('latin1'))[0].length;
    const near = (v, want) => Math.abs(v - want) <= 12;
    let amber = false;
    let dark = 0;
    for (let i = header; i + 2 < ppm.length; i += 3) {
      amber ||= near(ppm[i], 245) && near(ppm[i + 1], 184) && near(ppm[i + 2], 46);
      if (ppm[i] < 40 && ppm[i + 1] < 40 && ppm[i + 2] < 40) dark += 1;
    }
    return { lines, text, pages, amber, dark: dark / ((ppm.length - header) / 3) };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

/** Catches the next document the printer writes into its frame, instead of printing it. */
async function catchDocument(page) {
  await page.evaluate(() => {
    window.__doc = null;
    new MutationObserver(() => {
      for (const f of document.querySelectorAll('iframe')) {
        if (!f.contentWindow || f.__caught) continue;
        f.__caught = true;
        f.contentWindow.print = () => (window.__doc = f.contentDocument.documentElement.outerHTML);
      }
    }).observe(document.body, { childList: true, subtree: true });
  });
}

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: the points balance follows each sale; each page print holds only its print area`, { timeout: 120000 }, async () => {
    await withApp(async ({ gym, page, browser }) => {
      await useLocalDist(page);
      const admin = await prepareGym(gym, lang);
      const tk = admin.token;
      await invoke(gym, 'save_settings', { token: tk, values: { gym_name: 'Iron House', receipt_footer: 'Thanks for coming' } });
      await invoke(gym, 'add_product', { token: tk, product: product('PRD-1', 'Water', 100, 20, { taxApplicable: 0 }) });
      await invoke(gym, 'add_product', { token: tk, product: product('PRD-2', 'Unsold Bar', 7, 5, { taxApplicable: 0 }) });
      await addMember(gym, tk, { id: 'm-pts', fullName: 'Nour Points', phoneNumber: '01012121212' });
      await invoke(gym, 'log_checkin', { token: tk, memberId: 'm-pts', method: 'manual' });
      await invoke(gym, 'add_package', { token: tk, package: { id: 'p1', name: 'Monthly', price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
      // A pay statement whose amounts are long enough to wrap in a narrow column.
      await invoke(gym, 'add_trainer', { token: tk, trainer: { id: 'TRN-1', fullName: 'Coach Ali Hassan Mahmoud', specialty: null, phone: null, bio: null, active: 1, createdAt: 0 } });
      await invoke(gym, 'set_trainer_pay', { token: tk, trainerId: 'TRN-1', commissionPct: 20, ptRate: 50, salary: 123000 });
      for (let i = 0; i < 3; i++) await invoke(gym, 'record_pt_session', { token: tk, trainerId: 'TRN-1', memberId: null, amount: 25000, method: 'cash', note: null });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, tk, '/pos');

      // Earn 20 (200 at 10 per 100), spend them on the next sale (value 2), earn 9 on its 98.
      const water = page.getByTestId('products').getByRole('button', { name: /Water/ });
      const sale = async ({ qty, points, balance }) => {
        await pickMember(page, page.locator('button[name=member]'), 'Nour', 'Nour Points');
        await page.getByText(`⭐ ${balance}`).waitFor();
        for (let i = 0; i < qty; i++) await water.click();
        await page.getByText(L(`Use points (max ${balance})`, `استخدام نقاط (حد أقصى ${balance})`)).waitFor();
        if (points) await page.locator('input[name=points]').fill(String(points));
        await page.getByRole('button', { name: L('Complete sale', 'إتمام البيع') }).click();
        await page.getByTestId('receipt').waitFor();
        await page.keyboard.press('Escape');
        await page.getByTestId('receipt').waitFor({ state: 'detached' });
      };
      await sale({ qty: 2, points: 0, balance: 0 });
      await sale({ qty: 1, points: 20, balance: 20 });
      const [stored] = (await invoke(gym, 'get_members', { token: tk })).filter((m) => m.id === 'm-pts');
      assert.equal(stored.totalLoyaltyPoints, 9);
      await pickMember(page, page.locator('button[name=member]'), 'Nour', 'Nour Points');
      await page.getByText('⭐ 9').waitFor();
      await water.click();
      await page.getByText(L('Use points (max 9)', 'استخدام نقاط (حد أقصى 9)')).waitFor();
      await page.getByRole('button', { name: L('Clear', 'تفريغ') }).click();
      await page.getByRole('button', { name: L('Delete', 'حذف') }).click();

      // The page prints, then two printed documents. Arabic words are chosen among those
      // poppler reads back whole (no lam-alef ligature): each was found in the print of
      // the whole screen.
      const PRINTS = [
        {
          name: 'receipt',
          open: async () => {
            await water.click();
            await page.getByRole('button', { name: L('Complete sale', 'إتمام البيع') }).click();
            await page.getByTestId('receipt').waitFor();
          },
          shows: ['Iron House', 'Water × 1', 'Thanks for coming'],
          hides: ['Unsold Bar', 'Nour Points', L('Complete sale', 'إتمام البيع'), L('Invoice', 'الفاتورة'), L('Wallet', 'محفظة')],
        },
        {
          name: 'cash count',
          open: async () => {
            await openAs(page, gym, tk, '/cashbox');
            await page.getByRole('button', { name: L('Period count', 'جرد فترة') }).click();
            await page.getByTestId('period-cards').waitFor();
          },
          shows: ['Iron House', L('Cashbox count', 'جرد الخزنة')],
          hides: [L('Cashbox & count', 'الخزنة والجرد'), L('My current shift', 'ورديتي الحالية'), L('Period count', 'جرد فترة'), 'Excel'],
        },
        {
          name: 'reports',
          open: async () => {
            await openAs(page, gym, tk, '/reports');
            await page.getByRole('button', { name: L('Attendance', 'الحضور'), exact: true }).click();
            await page.getByTestId('heat-grid').waitFor();
          },
          shows: ['Iron House', L('report', 'تقرير'), L('Crowd map', 'خريطة الزحمة')],
          hides: [L('Sales', 'المبيعات'), L('Inventory', 'المخزن')],
          amber: true,
        },
        {
          name: 'payout statement',
          document: true,
          open: async () => {
            await openAs(page, gym, tk, '/trainers');
            await page.getByTestId('payout-row').waitFor();
            await catchDocument(page);
            await page.getByRole('button', { name: L('Payout statement', 'كشف القبض') }).click();
          },
          shows: ['Coach Ali'],
          hides: [],
          // Each amount on the same line as its currency.
          amounts: ['123,000', '75,000', '15,150', '138,150'],
        },
        {
          name: 'gift card',
          document: true,
          open: async () => {
            await openAs(page, gym, tk, '/packages');
            await catchDocument(page);
            await page.getByRole('button', { name: L('Gift subscriptions', 'اشتراكات الهدايا') }).click();
            await page.getByRole('button', { name: L('New gift card', 'كارت هدية جديد') }).click();
            const gift = page.getByTestId('gift-form');
            await gift.locator('select').first().selectOption('p1');
            await gift.getByRole('textbox', { name: L('Buyer name', 'اسم المشتري') }).fill('Aunt Mona');
            await gift.getByRole('textbox', { name: L('Recipient name', 'اسم صاحب الهدية') }).fill('Nour');
            await gift.getByRole('button', { name: L('Create and print the card', 'اعمل الكارت واطبعه') }).click();
          },
          shows: ['Iron House', 'Nour', 'GIFT-'],
          hides: [],
          // Its dark header is part of the card.
          dark: true,
        },
      ];
      for (const p of PRINTS) {
        await p.open();
        let paper = page;
        if (p.document) {
          const html = await page.waitForFunction(() => window.__doc).then((h) => h.jsonValue());
          paper = await browser.newPage();
          await paper.goto(gym.url + '/robots.txt');
          await paper.evaluate((h) => {
            document.open();
            document.write(h);
            document.close();
          }, html);
        }
        const out = await printed(paper);
        if (paper !== page) await paper.close();
        const has = (words) => out.text.includes(words.replace(/\s+/g, ''));
        for (const s of p.shows) assert.ok(has(s), `${p.name}: "${s}" missing from ${out.text}`);
        for (const h of p.hides) assert.ok(!has(h), `${p.name}: "${h}" printed in ${out.text}`);
        // Nothing of the frame: the sidebar's entries and the top bar.
        assert.ok(!has(L('Point of sale', 'نقطة البيع')), `${p.name}: the sidebar printed`);
        if (p.name === 'receipt') assert.equal(out.pages, 1);
        if (!p.document) assert.equal(out.amber, !!p.amber, `${p.name}: the heat map's colour on paper`);
        assert.equal(out.dark > 0.02, !!p.dark, `${p.name}: dark share ${out.dark}`);
        for (const a of p.amounts ?? []) {
          const line = out.lines.find((l) => l.includes(a));
          assert.ok(line?.includes(L('EGP', 'ج')), `${p.name}: ${a} apart from its currency in\n${out.lines.join('\n')}`);
        }
      }
    // The check-in lands in the crowd map's daytime columns (06-23) at any hour of the run.
    }, { timezoneId: middayZone() });
  });
}
