// The member import dialog on the members screen, against the real core: a
// workbook with Arabic names, Arabic-Indic digits, a duplicate phone and a
// missing name previews the right states and imports the ready rows; a number
// registered meanwhile comes back skipped with its reason; a truncated workbook
// and a file without a name column change nothing.
import assert from 'node:assert/strict';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import * as XLSX from '@e965/xlsx';
import { invoke, withApp } from './harness.mjs';
import { addMember, libreOfficeConvert, openAs, prepare, shot } from './frontdesk_helpers.mjs';

const dir = mkdtempSync(join(tmpdir(), 'gym-import-'));
function workbook(name, rows) {
  const wb = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet(rows), 'Sheet1');
  const path = join(dir, name);
  writeFileSync(path, XLSX.write(wb, { type: 'buffer', bookType: 'xlsx' }));
  return path;
}

const HEAD = ['الاسم', 'الموبايل', 'النوع', 'تاريخ البداية', 'تاريخ الانتهاء', 'السعر', 'المدفوع'];
const ROWS = [
  HEAD,
  ['أحمد علي', '01011112222', 'ذكر', '٠١/١٢/٢٠٢٦', '٣١/١٢/٢٠٢٦', '400', '400'],
  ['منى حسن', '01022223333', 'أنثى', '2026-12-01', '2027-01-01', '"1,200"', '600'],
  ['', '01033334444', 'ذكر', '', '', '', ''],
  ['Ali Again', '01033334444', 'male', '', '', '', ''],
  ['Known Member', '01055554444', 'male', '', '', '', ''],
  ['Late Comer', '01066667777', 'male', '2026-12-01', '2026-12-31', '', ''],
];
// The workbook is made by LibreOffice from a CSV (name and mobile read as text, the
// ISO dates become date cells); SheetJS stands in where LibreOffice is missing.
const csv = join(dir, 'members.csv');
writeFileSync(csv, ROWS.map((r) => r.join(',')).join('\n') + '\n');
const good =
  libreOfficeConvert(csv, 'xlsx', 'CSV:44,34,76,1,1/2/2/2') ??
  workbook('members.xlsx', ROWS.map((r) => r.map((c) => c.replace(/"/g, ''))));

test('member import dialog', async () => {
  await withApp(async ({ gym, page }) => {
    const { token } = await prepare(gym, 'ar');
    await addMember(gym, token, { name: 'Known Member', phone: '01055554444' });
    await openAs(page, gym, token, '/members');
    const openButton = page.getByRole('button', { name: /^(استيراد|Import)$/ });
    await openButton.waitFor();
    // Registered at another desk after this screen loaded its member list.
    await addMember(gym, token, { name: 'Desk Two', phone: '01066667777' });

    const chooseFile = async (path) => {
      await openButton.click();
      await page.getByLabel('اختار ملف Excel أو CSV').setInputFiles(path);
    };

    // A truncated workbook: an error notice, the file choice stays.
    const truncated = join(dir, 'broken.xlsx');
    const { readFileSync } = await import('node:fs');
    writeFileSync(truncated, readFileSync(good).subarray(0, 2048));
    await chooseFile(truncated);
    await page.locator('[data-sonner-toast]').filter({ hasText: 'فشل قراءة الملف' }).waitFor();
    assert.equal(await page.getByTestId('import-preview').count(), 0);
    await page.keyboard.press('Escape');

    // No name column: the name selector is outlined red, Import is disabled, and in
    // place of a table of empty rows the dialog says which column is missing and what
    // the first row holds.
    await chooseFile(workbook('noname.xlsx', [['Mobile', 'Price'], ['01099990000', '100']]));
    const nameSelect = page.getByLabel('الاسم *');
    assert.equal(await nameSelect.getAttribute('aria-invalid'), 'true');
    assert.ok(await page.getByRole('button', { name: /^استيراد \d+ عضو$/ }).isDisabled());
    const why = page.getByTestId('import-columns-missing');
    assert.match(await why.innerText(), /مش لاقيين في أول صف من الملف عمود: الاسم[\s\S]*العناوين اللي في الملف:\s*Mobile\s*Price/);
    assert.equal(await page.getByTestId('import-preview').count(), 0);
    await page.keyboard.press('Escape');

    // The real file: 3 ready, 2 duplicates, 1 missing name.
    await chooseFile(good);
    const chips = page.getByTestId('import-chips');
    await chips.getByText('3 جاهز').waitFor();
    await chips.getByText('2 مكرر (هيتخطى)').waitFor();
    await chips.getByText('1 ناقص اسم/رقم').waitFor();
    const states = await page.getByTestId('import-preview').locator('tbody tr').evaluateAll((rs) => rs.map((r) => r.dataset.status));
    assert.deepEqual(states, ['ready', 'ready', 'incomplete', 'duplicate', 'duplicate', 'ready']);
    assert.match(await page.getByTestId('import-preview').innerText(), /2026-12-01\s+2026-12-31/);
    await shot(page, 'import-preview-ar');

    await page.getByRole('button', { name: 'استيراد 3 أعضاء' }).click();
    const result = page.getByTestId('import-result');
    await result.waitFor();
    assert.match(await result.innerText(), /تم استيراد 2 عضو/);
    assert.match(await page.getByTestId('import-skipped').innerText(), /Late Comer\s+الرقم مسجل بالفعل/);
    await shot(page, 'import-result-ar');

    const members = await invoke(gym, 'get_members', { token });
    const ahmed = members.find((m) => m.fullName === 'أحمد علي');
    assert.equal(ahmed.subscriptionEndDate, '2026-12-31');
    assert.equal(members.find((m) => m.fullName === 'منى حسن').gender, 'female');
    assert.equal(members.length, 4);
  });
});

// What a spreadsheet program on an Arabic Windows PC saves as "CSV": the Windows Arabic
// code page, not UTF-8. Read as such, said so, and every row imported with its names.
test('a CSV in the Windows Arabic code page imports every row', async () => {
  await withApp(async ({ gym, page }) => {
    const { token } = await prepare(gym, 'ar');
    await openAs(page, gym, token, '/members');
    await page.getByRole('button', { name: /^(استيراد|Import)$/ }).click();
    await page.getByLabel('اختار ملف Excel أو CSV').setInputFiles(join(import.meta.dirname, '../tests/fixtures/members-windows-1256.csv'));
    await page.getByTestId('import-encoding').getByText('الملف مش UTF-8: اتقرا بترميز ويندوز العربي (Windows-1256)').waitFor();
    await page.getByTestId('import-chips').getByText('7 جاهز').waitFor();
    assert.match(await page.getByTestId('import-preview').innerText(), /إسراء عبد الله/);
    await shot(page, 'import-windows-1256-ar');
    await page.getByRole('button', { name: 'استيراد 7 أعضاء' }).click();
    await page.getByTestId('import-result').getByText('تم استيراد 7 أعضاء').waitFor();
    const names = (await invoke(gym, 'get_members', { token })).map((m) => m.fullName).sort();
    assert.deepEqual(names, ['أحمد مصطفى', 'إسراء عبد الله', 'سلمى رءوف', 'عمرو الشاذلي', 'مُنى السيّد', 'هبة مؤمن', 'يحيى زكريا'].sort());
  });
});
