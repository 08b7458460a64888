import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import * as XLSX from '@e965/xlsx';
import { describe, expect, it } from 'vitest';
import { convertRows, decodeCsv, detectColumns, missingFields, readAmount, readDate, readGender, readSheet, UnreadableFile, type Cell } from '../src/frontdesk/importRead';

describe('import date reader', () => {
  it.each<[Cell, string | null]>([
    ['12/03/2025', '2025-03-12'],
    ['2025.3.12', '2025-03-12'],
    ['2025-03-12', '2025-03-12'],
    ['١٢/٠٣/٢٠٢٥', '2025-03-12'],
    ['٢٠٢٥-٣-١٢', '2025-03-12'],
    ['1-2-2026 extra', '2026-02-01'],
    [' 2026/1/5 ', '2026-01-05'],
    ['March 2025', null],
    ['12/03/25', null],
    ['', null],
    [null, null],
    [45728, '2025-03-12'],
    [new Date(2025, 2, 12, 23, 30), '2025-03-12'],
  ])('%j → %j', (cell, want) => expect(readDate(cell)).toBe(want));
});

describe('import amount reader', () => {
  it.each<[Cell, number | undefined]>([
    ['1,200', 1200],
    [400, 400],
    ['350.5', 351],
    ['350.4', 350],
    ['-2.5', -2],
    ['abc', 0],
    ['1.2.3', undefined],
    ['', undefined],
    ['   ', undefined],
    [null, undefined],
    ['٥٠٠', 0],
    ['EGP 300', 300],
  ])('%j → %j', (cell, want) => expect(readAmount(cell)).toBe(want));
});

describe('import gender reader', () => {
  it.each<[Cell, string]>([
    ['أنثى', 'female'],
    ['انثى', 'female'],
    ['Female', 'female'],
    ['بنت', 'female'],
    ['ست', 'female'],
    ['F', 'female'],
    [' f ', 'female'],
    ['ذكر', 'male'],
    ['male', 'male'],
    ['fm', 'male'],
    ['', 'male'],
  ])('%j → %s', (cell, want) => expect(readGender(cell)).toBe(want));
});

describe('header recognition', () => {
  it('recognises the English template column by column', () => {
    const m = detectColumns(['Name', 'Mobile', 'Gender', 'Start date', 'End date', 'Price', 'Paid', 'Package', 'Code', 'Date of birth', 'Notes']);
    expect(m).toEqual({ fullName: 0, phone: 1, gender: 2, startDate: 3, endDate: 4, price: 5, paid: 6, packageName: 7, qrCode: 8, birthDate: 9, notes: 10 });
  });
  it('recognises the Arabic template column by column', () => {
    const m = detectColumns(['الاسم', 'الموبايل', 'النوع', 'تاريخ البداية', 'تاريخ الانتهاء', 'السعر', 'المدفوع', 'الباقة', 'الكود', 'تاريخ الميلاد', 'ملاحظات']);
    expect(m).toEqual({ fullName: 0, phone: 1, gender: 2, startDate: 3, endDate: 4, price: 5, paid: 6, packageName: 7, qrCode: 8, birthDate: 9, notes: 10 });
  });
  it.each<[string[], Partial<Record<string, number | null>>]>([
    [['Full Name', 'Tel'], { fullName: 0, phone: 1, gender: null }],
    [['اسم العضو', 'رقم التليفون'], { fullName: 0, phone: 1 }],
    [['Member', 'Phone number', 'Expires on'], { fullName: null, phone: 1, endDate: 2 }],
    [['client', 'mobile', 'expire date'], { fullName: null, endDate: 2 }],
    [['PHONE', 'NAME'], { fullName: 1, phone: 0 }],
  ])('%j', (headers, want) => expect(detectColumns(headers)).toMatchObject(want));
});

describe('row states', () => {
  const map = detectColumns(['Name', 'Mobile', 'Price', 'Paid']);
  it('marks incomplete, duplicate (of a member and of an earlier row) and ready rows', () => {
    const rows = convertRows(
      [
        ['', '01011112222', '', ''],
        ['Ali', '01011112222', '', ''],
        ['Sara', '+20 1099998888', '1,200', ''],
        ['Mona', '0109999888', '', ''],
        ['Short', '1234567', '', ''],
        ['Known', '00201055554444', '', ''],
      ],
      map,
      ['01055554444'],
    );
    expect(rows.map((r) => r.status)).toEqual(['incomplete', 'duplicate', 'ready', 'ready', 'incomplete', 'duplicate']);
    expect(rows[2].row).toMatchObject({ fullName: 'Sara', phone: '+20 1099998888', price: 1200, gender: 'male' });
    expect('paid' in rows[2].row).toBe(false);
    expect(rows[3].row.packageName).toBeNull();
  });
});

describe('rows whose period or money cannot be imported', () => {
  const TODAY = '2026-01-15';
  const full = detectColumns(['Name', 'Mobile', 'Start date', 'End date', 'Price', 'Paid']);
  // Each row: start, end, price and paid cells → status and problem.
  it.each<[string, Cell[], string, string | undefined]>([
    ['readable dates and amounts', ['2026-01-01', '2026-01-31', '400', '400'], 'ready', undefined],
    ['one-day period', ['2026-01-01', '2026-01-01', '', ''], 'ready', undefined],
    ['empty start cell', ['', '2026-01-31', '', ''], 'invalid', 'date'],
    ['empty end cell', ['2026-01-01', '', '', ''], 'invalid', 'date'],
    ['unreadable start', ['March 2025', '2026-01-31', '', ''], 'invalid', 'date'],
    ['impossible end', ['2026-01-01', '2026-02-30', '', ''], 'invalid', 'date'],
    ['end before start', ['2026-01-31', '2026-01-01', '', ''], 'invalid', 'order'],
    ['negative price', ['2026-01-01', '2026-01-31', '-100', ''], 'invalid', 'negative'],
    ['negative paid', ['2026-01-01', '2026-01-31', '400', '-200'], 'invalid', 'negative'],
  ])('%s', (_c, cells, status, problem) => {
    const [row] = convertRows([['Ali', '01011112222', ...cells]], full, [], TODAY);
    expect([row.status, row.problem]).toEqual([status, problem]);
  });

  it('leaves dates to the core when the file has no such column, but not an end before today', () => {
    const endOnly = detectColumns(['Name', 'Mobile', 'End date']);
    const rows = convertRows(
      [
        ['Ali', '01011112222', '2026-02-01'],
        ['Sara', '01099998888', '2026-01-14'],
      ],
      endOnly,
      [],
      TODAY,
    );
    expect(rows.map((r) => [r.status, r.problem])).toEqual([['ready', undefined], ['invalid', 'order']]);
    expect(convertRows([['Mona', '01055554444']], detectColumns(['Name', 'Mobile']), [], TODAY)[0]).toMatchObject({ status: 'ready', row: { startDate: null, endDate: null } });
  });

  it('names a duplicate number before a bad date', () => {
    const [row] = convertRows([['Ali', '01011112222', '', '', '', '']], full, ['01011112222'], TODAY);
    expect(row.status).toBe('duplicate');
  });
});

describe('spreadsheet reading', () => {
  const book = () => {
    const wb = XLSX.utils.book_new();
    XLSX.utils.book_append_sheet(wb, XLSX.utils.aoa_to_sheet([['Name', 'Mobile'], ['Ali', '01011112222'], [], ['Sara', '01099998888']]), 'S');
    return XLSX.write(wb, { type: 'array', bookType: 'xlsx' }) as ArrayBuffer;
  };
  it('reads the first sheet without blank rows', () => {
    expect(readSheet(book(), 'a.xlsx')).toEqual({ rows: [['Name', 'Mobile'], ['Ali', '01011112222'], ['Sara', '01099998888']], encoding: null });
  });
  it('reads a UTF-8 CSV as written, leading zeros and Arabic kept', () => {
    const csv = new TextEncoder().encode('الاسم,الموبايل\nعلي,01011112222\n').buffer;
    expect(readSheet(csv, 'a.csv')).toEqual({ rows: [['الاسم', 'الموبايل'], ['علي', '01011112222']], encoding: 'utf-8' });
  });
  it('reads a CSV in the Windows Arabic code page as such, every row ready', () => {
    const bytes = readFileSync(join(__dirname, 'fixtures/members-windows-1256.csv'));
    const { rows, encoding } = readSheet(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.length), 'members.csv');
    expect(encoding).toBe('windows-1256');
    expect(rows[0]).toEqual(['الاسم', 'الموبايل', 'النوع', 'تاريخ البداية', 'تاريخ الانتهاء', 'السعر', 'المدفوع']);
    expect(rows.map((r) => r[0])).toContain('إسراء عبد الله');
    const map = detectColumns(rows[0].map(String));
    expect(missingFields(map)).toEqual([]);
    const preview = convertRows(rows.slice(1), map, [], '2026-11-20');
    expect(preview.map((p) => p.status)).toEqual(Array(7).fill('ready'));
    expect(preview[1].row).toMatchObject({ fullName: 'إسراء عبد الله', phone: '01022223333', gender: 'female', startDate: '2026-12-01', endDate: '2026-12-31', price: 350, paid: 200 });
  });
  it.each([
    ['UTF-8', [0xd8, 0xb9, 0xd9, 0x84, 0xd9, 0x8a], 'علي', 'utf-8'],
    ['UTF-8 with its BOM', [0xef, 0xbb, 0xbf, 0x61], 'a', 'utf-8'],
    ['plain ASCII', [0x41, 0x6c, 0x69], 'Ali', 'utf-8'],
    ['the Windows Arabic code page', [0xda, 0xe1, 0xed], 'علي', 'windows-1256'],
    ['UTF-8 cut in the middle of a letter', [0x61, 0xd8], 'aط', 'windows-1256'],
  ])('decodes %s', (_name, bytes, text, encoding) => {
    expect(decodeCsv(new Uint8Array(bytes))).toEqual({ text, encoding });
  });
  it('names the required fields no column was found for', () => {
    expect(missingFields(detectColumns(['Mobile', 'Price']))).toEqual(['الاسم']);
    expect(missingFields(detectColumns(['ÇáÇÓã', 'ÇáãæÈÇíá']))).toEqual(['الاسم', 'الموبايل']);
  });
  it('refuses a truncated workbook and a file that is no workbook', () => {
    expect(() => readSheet(book().slice(0, 2048), 'a.xlsx')).toThrow(UnreadableFile);
    expect(() => readSheet(new TextEncoder().encode('hello').buffer, 'a.xlsx')).toThrow(UnreadableFile);
  });
});
