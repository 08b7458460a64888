// The codes and cards screen against the real core: a batch of 50, 20 more
// into it, the printing workbook with its images in E/F from row 2, and the
// SVG archive with both folders.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';
import JSZip from 'jszip';
import { withApp } from './harness.mjs';
import { libreOfficeConvert, openAs, prepare, shot } from './frontdesk_helpers.mjs';

async function download(page, click) {
  const [dl] = await Promise.all([page.waitForEvent('download'), click()]);
  return { name: dl.suggestedFilename(), bytes: readFileSync(await dl.path()) };
}

for (const lang of ['en', 'ar']) {
  test(`codes and cards (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      const { token } = await prepare(gym, lang);
      await openAs(page, gym, token, '/qr');
      await page.locator('h1').first().waitFor();

      const name = page.getByPlaceholder(/^(e\.g\. November cards|مثلاً: كروت نوفمبر)$/);
      await name.fill('Door cards');
      await page.getByRole('button', { name: /^(Create|اعمل) 50 (codes|كود)$/ }).click();
      const rows = page.getByTestId('codes-table').locator('tbody tr');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="codes-table"] tbody tr').length === 50);

      await page.getByRole('button', { name: /^20$/ }).click();
      await page.getByRole('button', { name: /^(Create|اعمل) 20 (codes|كود)$/ }).click();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="codes-table"] tbody tr').length === 20);
      await page.getByTestId('batches').getByText('70').waitFor();
      assert.equal(await rows.count(), 20);
      await shot(page, `codes-${lang}`);

      // Count outside 1..2000 is refused on screen.
      await page.getByLabel(/^(Count|العدد)$/).fill('2500');
      await page.getByRole('button', { name: /^(Create|اعمل) 2500 (codes|كود)$/ }).click();
      await page.locator('[data-sonner-toast]').filter({ hasText: /Choose a number between 1 and 2000|اختر عدد بين 1 و 2000/ }).waitFor();

      // Workbook: a header row, then 20 rows with a QR in E and a barcode in F from row 2.
      const xlsx = await download(page, () => page.getByRole('button', { name: /^(Excel for printing|Excel للطباعة)$/ }).click());
      assert.equal(xlsx.name, 'qr-package-Door cards.xlsx');
      const book = await JSZip.loadAsync(xlsx.bytes);
      const drawing = await book.file('xl/drawings/drawing1.xml').async('string');
      const anchors = [...drawing.matchAll(/<xdr:from><xdr:col>(\d+)<\/xdr:col>.*?<xdr:row>(\d+)<\/xdr:row>/g)].map((m) => [Number(m[1]), Number(m[2])]);
      assert.equal(anchors.length, 40);
      assert.deepEqual(anchors.slice(0, 2), [[4, 1], [5, 1]]);
      assert.ok(anchors.every(([c, r]) => (c === 4 || c === 5) && r >= 1 && r <= 20));
      const sheet = await book.file('xl/worksheets/sheet1.xml').async('string');
      assert.match(sheet, /QR Codes Batch|<sheetData>/);
      assert.equal(Object.keys(book.files).filter((f) => /^xl\/media\/.+\.png$/.test(f)).length, 40);
      // LibreOffice opens it: header and 20 rows, the codes in column B.
      const saved = join(mkdtempSync(join(tmpdir(), 'gym-codes-')), 'batch.xlsx');
      writeFileSync(saved, xlsx.bytes);
      const asCsv = libreOfficeConvert(saved, 'csv');
      if (asCsv) {
        const lines = readFileSync(asCsv, 'utf8').trim().split('\n');
        assert.equal(lines.length, 21);
        assert.match(lines[0], /^#,Sequence Code,Batch ID,Date \(UTC\),QR,Barcode/);
        assert.match(lines[1], /^1,MEM-\d{6},Door cards,/);
      }

      // Archive: both folders, 20 SVGs each.
      const zipped = await download(page, () => page.getByRole('button', { name: /^(SVG images|صور SVG)$/ }).click());
      assert.equal(zipped.name, 'svg-package-Door cards.zip');
      const zip = await JSZip.loadAsync(zipped.bytes);
      const files = Object.keys(zip.files);
      assert.ok(files.includes('qr_codes/') && files.includes('barcodes/'));
      assert.equal(files.filter((f) => /^qr_codes\/.+\.svg$/.test(f)).length, 20);
      assert.equal(files.filter((f) => /^barcodes\/.+\.svg$/.test(f)).length, 20);
      assert.match(await zip.file(files.find((f) => f.startsWith('barcodes/') && f.endsWith('.svg'))).async('string'), /<svg/);

      // Deleting the open batch after the confirmation empties the name field and the table.
      await page.getByRole('button', { name: /^(Delete batch Door cards|حذف دفعة Door cards)$/ }).click();
      await page.getByRole('dialog').getByRole('button', { name: /^(Delete|حذف)$/ }).click();
      await page.getByText(/^(Choose a batch or create a new one|اختار دفعة أو اعمل دفعة جديدة)$/).waitFor();
      assert.equal(await name.inputValue(), '');
      await page.getByText(/^(No batches yet|لسه مفيش دفعات)$/).waitFor();
    });
  });
}
