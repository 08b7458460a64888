// Every spreadsheet the interface exports, reopened by the spreadsheet program
// (LibreOffice, headless, converting to flat ODS): its date and time columns are date
// cells holding the full date, year included, shown in the interface language's
// format; its amounts and counts are numbers; its text (phones with their leading 0,
// a product named like a formula) stays text.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import { promisify } from 'node:util';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';

const SOFFICE = ['/usr/bin/soffice', '/usr/bin/libreoffice'].find((p) => existsSync(p));

const pad = (n) => String(n).padStart(2, '0');
const day = (offset = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};
const utcDay = () => new Date().toISOString().slice(0, 10);

const product = (id, name, price, stock) => ({
  id, name, category: 'Drinks', price, costPrice: 4, stockQuantity: stock, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1,
});

async function seed(gym, token) {
  await invoke(gym, 'add_package', { token, package: { id: 'p1', name: 'Monthly', price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
  const member = {
    id: 'm1', fullName: 'Karim Adel', gender: 'male', phoneNumber: '01011112222', packageId: 'p1', subscriptionPrice: 500,
    subscriptionStartDate: day(0), subscriptionEndDate: day(30), paidAmount: 400, remainingAmount: 100, paymentStatus: 'partial',
  };
  await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
  await invoke(gym, 'log_checkin', { token, memberId: 'm1', method: 'manual' });
  await invoke(gym, 'add_day_pass', { token, pass: { fullName: 'Guest One', phone: '01099998888', gender: 'female', price: 40, visitDate: day(0) } });
  await invoke(gym, 'add_product', { token, product: product('PRD-1', '=1+1', 10, 50) });
  await invoke(gym, 'checkout', {
    token,
    req: { memberId: null, customerName: null, items: [{ productId: 'PRD-1', quantity: 3 }], discount: 0, loyaltyPointsToUse: 0, paymentMethod: 'cash', note: null },
  });
  await invoke(gym, 'add_expense', { token, category: 'Rent', amount: 20, method: 'cash', note: null });
}

const XML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
const unescapeXml = (s) => s.replace(/&(amp|lt|gt|quot|apos);/g, (_, e) => XML_ENTITIES[e]);
const attr = (attrs, name) => new RegExp(`${name}="([^"]*)"`).exec(attrs)?.[1];

/** The first table of a flat ODS document: rows of { type, value, text }, empty rows left out. */
function readFods(xml) {
  const table = /<table:table [\s\S]*?<\/table:table>/.exec(xml)[0];
  const rows = [];
  for (const [, body] of table.matchAll(/<table:table-row[^>]*?(?:\/>|>([\s\S]*?)<\/table:table-row>)/g)) {
    const cells = [];
    for (const [, attrs, inner = ''] of (body ?? '').matchAll(/<table:table-cell([^>]*?)(?:\/>|>([\s\S]*?)<\/table:table-cell>)/g)) {
      const text = unescapeXml(
        [...inner.matchAll(/<text:p>([\s\S]*?)<\/text:p>/g)]
          .map((p) => p[1].replace(/<text:s(?: text:c="(\d+)")?\/>/g, (_, n) => ' '.repeat(Number(n ?? 1))).replace(/<[^>]+>/g, ''))
          .join('\n'),
      );
      const type = attr(attrs, 'office:value-type') ?? 'empty';
      const value = type === 'date' ? attr(attrs, 'office:date-value') : type === 'float' ? Number(attr(attrs, 'office:value')) : text;
      const repeat = Number(attr(attrs, 'table:number-columns-repeated') ?? 1);
      // Trailing empty cells come as one huge repeat.
      for (let i = 0; i < Math.min(repeat, 64); i++) cells.push({ type, value, text });
    }
    while (cells.length && cells[cells.length - 1].type === 'empty') cells.pop();
    if (cells.length) rows.push(cells);
  }
  return rows;
}

/** Converts every file to flat ODS in one run, with a profile of its own. */
async function reopen(files, dir) {
  const profile = mkdtempSync(join(tmpdir(), 'gym-sheets-lo-'));
  try {
    await promisify(execFile)(SOFFICE, ['--headless', `-env:UserInstallation=file://${profile}`, '--convert-to', 'fods', '--outdir', dir, ...files], {
      timeout: 240_000,
    });
  } finally {
    rmSync(profile, { recursive: true, force: true });
  }
  return files.map((f) => {
    const out = f.replace(/\.xlsx$/, '.fods');
    assert.ok(existsSync(out), `LibreOffice reopened ${f}`);
    return readFods(readFileSync(out, 'utf8'));
  });
}

const FORMAT = {
  ar: { date: /^\d\d\/\d\d\/\d{4}$/, datetime: /^\d\d\/\d\d\/\d{4} \d\d:\d\d$/ },
  en: { date: /^\d\d [A-Z][a-z]{2} \d{4}$/, datetime: /^\d\d [A-Z][a-z]{2} \d{4} \d{1,2}:\d\d [AP]M$/ },
};

for (const lang of ['ar', 'en']) {
  const L = (e, a) => (lang === 'en' ? e : a);

  test(`${lang}: every export reopens in the spreadsheet program with date cells and numbers`, { timeout: 420_000 }, async () => {
    assert.ok(SOFFICE, 'LibreOffice (scripts/install-deps installs it) reopens the exports');
    const dir = mkdtempSync(join(tmpdir(), `gym-sheets-${lang}-`));
    try {
      await withApp(async ({ gym, page }) => {
        const admin = await prepareGym(gym, lang);
        await seed(gym, admin.token);
        await page.setViewportSize({ width: 1366, height: 900 });
        const files = [];
        const save = async (name, button) => {
          const [download] = await Promise.all([page.waitForEvent('download'), button.click()]);
          const file = join(dir, `${name}.xlsx`);
          await download.saveAs(file);
          files.push(file);
        };
        const main = page.locator('main');
        const excel = () => main.getByRole('button', { name: 'Excel', exact: true });

        await openAs(page, gym, admin.token, '/reports');
        const tab = (label) => page.getByTestId('report-tabs').getByRole('button', { name: label, exact: true }).click();
        await page.getByTestId('tab-finance').getByText(L('Total revenue', 'إجمالي الإيراد')).waitFor();
        await save('revenue', excel());
        await tab(L('Subscriptions', 'الاشتراكات'));
        await page.getByTestId('subs-rows').getByText('Karim Adel').waitFor();
        await save('subscriptions', excel());
        await tab(L('Day passes', 'الحصص اليومية'));
        await page.getByTestId('daypass-rows').getByText('Guest One').waitFor();
        await save('daypasses', excel());
        await tab(L('Attendance', 'الحضور'));
        await page.getByTestId('heat-grid').waitFor();
        await save('regulars', excel());
        await tab(L('Sales', 'المبيعات'));
        await page.getByTestId('best-sellers').waitFor();
        await save('products', excel());
        await tab(L('Inventory', 'المخزن'));
        await page.getByTestId('stock-count').waitFor();
        await save('inventory', excel());
        await tab(L('Members', 'الأعضاء'));
        await save('member-report', main.getByRole('button', { name: L('Export all members', 'تصدير كل الأعضاء') }));

        await openAs(page, gym, admin.token, '/cashbox');
        await page.getByRole('button', { name: L('Period count', 'جرد فترة') }).click();
        await page.getByTestId('period-cards').waitFor();
        await save('count', excel());

        await openAs(page, gym, admin.token, '/sales');
        await main.getByText('=1+1').first().waitFor();
        await save('sales', excel());

        await openAs(page, gym, admin.token, '/attendance');
        await main.getByText('Karim Adel').first().waitFor();
        await save('attendance', excel());

        await openAs(page, gym, admin.token, '/members');
        await page.locator('[data-member=m1]').first().waitFor();
        await save('members', excel());
        await page.getByRole('button', { name: L('Import', 'استيراد'), exact: true }).click();
        await save('template', page.getByRole('button', { name: L('Download a ready template', 'تحميل نموذج جاهز') }));
        await page.keyboard.press('Escape');

        await openAs(page, gym, admin.token, '/qr');
        await page.getByPlaceholder(/^(e\.g\. November cards|مثلاً: كروت نوفمبر)$/).fill('Door cards');
        await page.getByLabel(/^(Count|العدد)$/).fill('2');
        await page.getByRole('button', { name: /^(Create|اعمل) 2 (codes|كود)$/ }).click();
        await page.waitForFunction(() => document.querySelectorAll('[data-testid="codes-table"] tbody tr').length === 2);
        await save('codes', page.getByRole('button', { name: /^(Excel for printing|Excel للطباعة)$/ }));

        const sheets = Object.fromEntries((await reopen(files, dir)).map((rows, i) => [files[i].split('/').pop().replace('.xlsx', ''), rows]));

        // Per export: its rows, the columns (0-based) that hold dates, instants and numbers,
        // and the date every dated row must carry.
        const today = day(0);
        const expect = {
          revenue: { rows: new Date().getDate(), date: [0], number: [1, 2, 3, 4, 5, 6] },
          subscriptions: { rows: 1, datetime: [0], date: [6, 7], number: [8, 9, 10, 11, 12, 13], text: [2] },
          daypasses: { rows: 1, date: [0], datetime: [1], number: [5, 7], text: [3] },
          regulars: { rows: 1, datetime: [3], number: [2], text: [1] },
          products: { rows: 1, number: [1, 2, 3], text: [0] },
          inventory: { rows: 1, number: [2, 3, 4, 5, 6, 7, 8, 9, 10, 11], text: [0] },
          'member-report': { rows: 1, number: [5, 6], text: [1] },
          count: { rows: 1, date: [0], number: [2, 3, 4, 5, 6, 7, 8, 9, 10, 11] },
          sales: { rows: 1, datetime: [1], number: [4, 5, 6], text: [3] },
          attendance: { rows: 1, datetime: [0], text: [2] },
          members: { rows: 1, date: [4, 5], number: [7, 8, 9, 10], text: [1] },
          template: { rows: 1, date: [3, 4, 9], number: [5, 6], text: [1] },
          codes: { rows: 2, datetime: [3], number: [0], text: [1], day: utcDay() },
        };
        assert.deepEqual(Object.keys(sheets).sort(), Object.keys(expect).sort());
        for (const [name, want] of Object.entries(expect)) {
          const [head, ...rows] = sheets[name];
          const where = `${name}.xlsx`;
          assert.ok(head.every((c) => c.type === 'string'), `${where}: a row of headers`);
          assert.equal(rows.length, want.rows, `${where}: rows`);
          for (const [kind, cols] of [['date', want.date ?? []], ['datetime', want.datetime ?? []]]) {
            for (const c of cols) {
              for (const row of rows) {
                const cell = row[c];
                const label = `${where} ${head[c].text} (${cell?.text})`;
                assert.equal(cell?.type, 'date', `${label}: a date cell`);
                assert.match(cell.value, kind === 'date' ? /^\d{4}-\d\d-\d\d$/ : /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d/, `${label}: the full date`);
                assert.match(cell.text, FORMAT[lang][kind], `${label}: shown in the ${lang} format`);
              }
            }
            // Each dated export carries today (the template its own sample dates).
            if (cols.length && name !== 'template' && name !== 'revenue' && name !== 'count')
              assert.ok(rows.every((r) => r[cols[0]].value.startsWith(want.day ?? today)), `${where}: dated today`);
          }
          for (const c of want.number ?? []) for (const row of rows) assert.equal(row[c]?.type, 'float', `${where} ${head[c].text}: a number`);
          for (const c of want.text ?? []) for (const row of rows) assert.equal(row[c]?.type, 'string', `${where} ${head[c].text}: text`);
        }
        // The calendar days of the period, in order, so a sheet sorts and filters by them.
        assert.deepEqual(sheets.revenue.slice(1).map((r) => r[0].value), Array.from({ length: new Date().getDate() }, (_, i) => day(i + 1 - new Date().getDate())));
        assert.equal(sheets.count[1][0].value, today);
        assert.deepEqual([sheets.members[1][1].value, sheets.members[1][4].value, sheets.members[1][9].value], ['01011112222', today, 100]);
        assert.deepEqual([sheets.products[1][0].value, sheets.products[1][2].value], ['=1+1', 30]);
        assert.deepEqual(sheets.template[1].filter((c) => c.type === 'date').map((c) => c.value), ['2026-11-01', '2026-12-01', '1995-05-20']);
      });
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });
}
