// The reports screen against the real core: only the open tab asks its
// command (again when the period changes), every tab's spreadsheet read back,
// no print or export without reports:export, and the notice when get_orders
// comes back full.
import assert from 'node:assert/strict';
import { mkdtemp } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import ExcelJS from 'exceljs';
import { invoke, withApp } from './harness.mjs';
import { login, openAs, prepareGym, shot } from './admin_helpers.mjs';
import { sql } from './frame_util.mjs';

const REPORT_COMMANDS = new Set([
  'get_cash_report', 'get_subscriptions_report', 'get_day_pass_report', 'get_attendance_analytics',
  'get_orders', 'get_inventory_report', 'get_stock_movements',
]);

const product = (id, name, price, stock) => ({
  id, name, category: 'Drinks', price, costPrice: 4, stockQuantity: stock, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1,
});
const sell = (gym, token, productId, quantity) =>
  invoke(gym, 'checkout', { token, req: { memberId: null, customerName: null, items: [{ productId, quantity }], discount: 0, loyaltyPointsToUse: 0, paymentMethod: 'cash', note: null } });

const pad = (n) => String(n).padStart(2, '0');
const day = (offset = 0) => {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
};

/** One of each: a member with a paid subscription and a visit, a day pass, a sale of a product named like a formula. */
async function seed(gym, token) {
  await invoke(gym, 'add_package', { token, package: { id: 'p1', name: 'Monthly', price: 500, durationDays: 30, notes: null, createdAt: 1, active: 1, sessions: 0, maxFreezeDays: 0 } });
  const member = {
    id: 'm1', fullName: 'Karim Adel', gender: 'male', phoneNumber: '01011112222', packageId: 'p1', subscriptionPrice: 500,
    subscriptionStartDate: day(0), subscriptionEndDate: day(30), paidAmount: 500, remainingAmount: 0, paymentStatus: 'paid', goal: 'strength',
  };
  await invoke(gym, 'add_member', { token, member, paymentMethod: 'cash' });
  await invoke(gym, 'log_checkin', { token, memberId: 'm1', method: 'manual' });
  await invoke(gym, 'add_day_pass', { token, pass: { fullName: 'Guest <b>One</b>', phone: '01099998888', gender: 'female', price: 40, visitDate: day(0) } });
  await invoke(gym, 'add_product', { token, product: product('PRD-1', '=1+1', 10, 50) });
  await sell(gym, token, 'PRD-1', 3);
}

async function readBook(page, button) {
  const dir = await mkdtemp(join(tmpdir(), 'reports-'));
  const [download] = await Promise.all([page.waitForEvent('download'), button.click()]);
  const file = join(dir, download.suggestedFilename());
  await download.saveAs(file);
  const book = new ExcelJS.Workbook();
  await book.xlsx.readFile(file);
  const sheet = book.worksheets[0];
  const rows = [];
  // A date cell reads back as the Date of its wall clock in UTC: compared as its day.
  sheet.eachRow((r) => rows.push(r.values.slice(1).map((v) => (v instanceof Date ? v.toISOString().slice(0, 10) : v))));
  return { name: download.suggestedFilename(), sheet, rows };
}

for (const lang of ['en', 'ar']) {
  const L = (e, a) => (lang === 'en' ? e : a);
  test(`${lang}: only the open tab asks the core; every tab's spreadsheet reads back`, { timeout: 120000 }, async () => {
    await withApp(async ({ gym, page }) => {
      const admin = await prepareGym(gym, lang);
      await seed(gym, admin.token);
      const asked = [];
      page.on('request', (r) => {
        const name = r.url().split('/invoke/')[1];
        if (name && REPORT_COMMANDS.has(name)) asked.push(name);
      });
      await page.setViewportSize({ width: 1366, height: 900 });
      await openAs(page, gym, admin.token, '/reports');
      const tabs = page.getByTestId('report-tabs');
      const open = async (label) => tabs.getByRole('button', { name: label, exact: true }).click();
      const excel = () => page.locator('main').getByRole('button', { name: 'Excel' });

      // Revenue: the month so far, one spreadsheet row per day.
      await page.getByTestId('tab-finance').getByText(L('Total revenue', 'إجمالي الإيراد')).waitFor();
      assert.deepEqual(asked, ['get_cash_report']);
      let book = await readBook(page, excel());
      assert.deepEqual(book.rows[0], L(['Date', 'Subscriptions', 'Store', 'Other', 'Refunds', 'Expenses', 'Net'], ['التاريخ', 'اشتراكات', 'متجر', 'أخرى', 'مرتجعات', 'مصروفات', 'الصافي']));
      assert.equal(book.rows.length, 1 + new Date().getDate());
      assert.deepEqual(book.rows.find((r) => r[0] === day(0)).slice(1, 4), [500, 30, 40]);
      assert.match(book.name, new RegExp(`^${L('revenue-', 'ايرادات-')}`));
      await shot(page, `${lang}_reports_finance`);

      await open(L('Subscriptions', 'الاشتراكات'));
      await page.getByTestId('subs-rows').getByText('Karim Adel').waitFor();
      book = await readBook(page, excel());
      assert.equal(book.rows[0].length, 15);
      assert.deepEqual([book.rows[1][1], book.rows[1][5], book.rows[1][11], book.rows[1][13]], ['Karim Adel', 'Monthly', 500, 0]);

      await open(L('Day passes', 'الحصص اليومية'));
      await page.getByTestId('daypass-rows').getByText('Guest <b>One</b>').waitFor();
      assert.equal(await page.locator('main b', { hasText: 'One' }).count(), 0, 'a name is shown as text, never as markup');
      book = await readBook(page, excel());
      assert.equal(book.rows[0].length, 11);
      assert.deepEqual([book.rows[1][0], book.rows[1][2], book.rows[1][4], book.rows[1][5], book.rows[1][8]], [day(0), 'Guest <b>One</b>', L('Female', 'أنثى'), 40, L('No', 'لا')]);
      assert.match(book.name, new RegExp(`^${L('day-passes-', 'حصص-يومية-')}`));

      await open(L('Attendance', 'الحضور'));
      await page.getByTestId('heat-grid').waitFor();
      assert.equal(await page.getByTestId('heat-grid').locator('thead th').count(), 19);
      book = await readBook(page, excel());
      assert.deepEqual(book.rows.map((r) => r.slice(0, 3)), [L(['Member', 'Mobile', 'Visits'], ['العضو', 'الموبايل', 'الزيارات']), ['Karim Adel', '01011112222', 1]]);

      await open(L('Sales', 'المبيعات'));
      await page.getByTestId('best-sellers').waitFor();
      assert.equal(await page.getByTestId('orders-cap').count(), 0);
      book = await readBook(page, excel());
      assert.deepEqual(book.rows, [L(['Product', 'Quantity', 'Sales', 'Profit'], ['المنتج', 'الكمية', 'المبيعات', 'الربح']), ['=1+1', 3, 30, 18]]);
      const cell = book.sheet.getCell('A2');
      assert.equal(cell.type, ExcelJS.ValueType.String, 'a product name is a text cell, never a formula');

      await open(L('Inventory', 'المخزن'));
      await page.getByTestId('stock-count').waitFor();
      book = await readBook(page, excel());
      assert.equal(book.rows[0].length, 12);
      assert.deepEqual([book.rows[1][0], book.rows[1][2], book.rows[1][7]], ['=1+1', 47, 3]);
      assert.equal(book.sheet.getCell('A2').type, ExcelJS.ValueType.String);

      await open(L('Members', 'الأعضاء'));
      await page.getByText(L('Retention rate', 'نسبة الاحتفاظ')).waitFor();
      book = await readBook(page, page.getByRole('button', { name: L('Export all members', 'تصدير كل الأعضاء') }));
      assert.deepEqual(book.rows[1].slice(0, 3), ['Karim Adel', '01011112222', 'Monthly']);
      assert.match(book.name, new RegExp(`^${L('members-report', 'تقرير-الأعضاء')}`));
      await shot(page, `${lang}_reports_members`);

      assert.deepEqual(asked, [
        'get_cash_report', 'get_subscriptions_report', 'get_day_pass_report', 'get_attendance_analytics', 'get_orders',
        'get_inventory_report', 'get_stock_movements',
      ], 'the members tab asks nothing');

      // A new period reloads only the open tab; the day passes ask for both days included.
      await open(L('Day passes', 'الحصص اليومية'));
      await page.waitForTimeout(300);
      asked.length = 0;
      const sent = page.waitForRequest((r) => r.url().endsWith('/invoke/get_day_pass_report'));
      await page.getByTestId('period-picker').click();
      await page.getByRole('button', { name: L('Today', 'اليوم'), exact: true }).click();
      const args = JSON.parse((await sent).postData());
      assert.deepEqual([args.from, args.to], [day(0), day(0)]);
      await page.waitForTimeout(400);
      assert.deepEqual(asked, ['get_day_pass_report']);
    });
  });
}

test('without reports:export there is no print, no Excel and no member export', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await seed(gym, admin.token);
    const roleId = await invoke(gym, 'add_role', { token: admin.token, name: 'Reader' });
    await invoke(gym, 'update_role_permissions', { token: admin.token, roleId, keys: ['reports:view', 'members:view'] });
    await invoke(gym, 'add_user', {
      token: admin.token,
      user: { email: 'reader@gym.test', fullName: 'Report Reader', phone: null, password: 'secret-12', roleIds: [roleId], isSuperAdmin: false, active: true, genderScope: 'all' },
    });
    const reader = await login(gym, 'reader@gym.test', 'secret-12');
    await openAs(page, gym, reader.token, '/reports');
    const tabs = page.getByTestId('report-tabs');
    for (const [label, ready] of [['Revenue', 'Total revenue'], ['Subscriptions', 'Karim Adel'], ['Day passes', 'Guest <b>One</b>'], ['Attendance', 'Total attendance'], ['Sales', 'Best-selling products'], ['Inventory', 'Product count'], ['Members', 'Retention rate']]) {
      await tabs.getByRole('button', { name: label, exact: true }).click();
      await page.locator('main').getByText(ready).first().waitFor();
      assert.equal(await page.locator('main').getByRole('button', { name: /Excel|Print|Export all members/ }).count(), 0, label);
    }
  });
});

/** `count` copies of one real order (and its lines), written straight into the file: the
 *  checkout command would take minutes for thousands. */
function copyOrder(gym, orderId, count) {
  const columns = (table) => sql(gym, `SELECT name FROM pragma_table_info('${table}')`).trim().split('\n');
  const seq = `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})`;
  const orderCols = columns('orders');
  const itemCols = columns('order_items').filter((c) => c !== 'id');
  const pick = (cols, prefix) => cols.map((c) => (c === 'id' || c === 'order_id' ? `'ORD-SEED-' || i` : `${prefix}.${c}`)).join(', ');
  sql(gym, `${seq} INSERT INTO orders (${orderCols.join(', ')}) SELECT ${pick(orderCols, 'o')} FROM n, orders o WHERE o.id = '${orderId}'`);
  sql(gym, `${seq} INSERT INTO order_items (${itemCols.join(', ')}) SELECT ${pick(itemCols, 'it')} FROM n, order_items it WHERE it.order_id = '${orderId}'`);
}

test('5,001 orders in the period bring the notice on the sales tab', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await invoke(gym, 'add_product', { token: admin.token, product: product('PRD-1', 'Water', 1, 10000) });
    const order = await sell(gym, admin.token, 'PRD-1', 1);
    copyOrder(gym, order.id, 5000);
    await openAs(page, gym, admin.token, '/reports');
    await page.getByTestId('report-tabs').getByRole('button', { name: 'Sales', exact: true }).click();
    const notice = page.getByTestId('orders-cap');
    await notice.waitFor({ timeout: 20000 });
    assert.match(await notice.innerText(), /newest 5,000 orders/);
    await page.getByTestId('sales-cards').getByText('5,000 invoices').waitFor();
  });
});
