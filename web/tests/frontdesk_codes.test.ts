import { describe, expect, it } from 'vitest';
import { batchNameFromFile, codeColumnValues, hasBarcode, hasQr, isExcelFile } from '../src/frontdesk/codesFiles';

describe('code import', () => {
  it.each([
    ['كروت مارس (2).xlsx', 'كروت مارس 2'],
    ['Print_shop-March.XLS', 'Print_shop-March'],
    ['cards.v2.xlsx', 'cardsv2'],
    ['دفعة#1!.xlsx', 'دفعة1'],
  ])('suggests a batch name for %s', (file, want) => expect(batchNameFromFile(file)).toBe(want));

  it('takes column B of every sheet after its first row, trimmed, once each, in first-seen order', () => {
    const sheets = [
      [['#', 'Code'], [1, ' A1 '], [2, ''], [3, 'B2'], [4, 'A1'], [5]],
      [['x', 'header'], [1, 'C3'], [2, 'B2'], [3, 42]],
    ];
    expect(codeColumnValues(sheets)).toEqual(['A1', 'B2', 'C3', '42']);
  });

  it.each([
    [{ name: 'a.xlsx', type: '' }, true],
    [{ name: 'a.XLS', type: '' }, true],
    [{ name: 'a.bin', type: 'application/vnd.ms-excel' }, true],
    [{ name: 'a.csv', type: 'text/csv' }, false],
  ])('%j is an Excel file: %s', (f, want) => expect(isExcelFile(f)).toBe(want));

  it('knows which images a code format carries', () => {
    expect(['both', 'qr', 'barcode'].map((f) => [hasQr(f), hasBarcode(f)])).toEqual([
      [true, true],
      [true, false],
      [false, true],
    ]);
  });
});
