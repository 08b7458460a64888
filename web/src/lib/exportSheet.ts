// Spreadsheet export: one right-to-left sheet, headers first, downloaded as
// .xlsx. Text stays text (never a formula), amounts and counts stay numbers, and
// dates and instants are date cells: a day number with a date format in the
// interface's language and the full date, year included, so a spreadsheet program
// sorts and filters them as dates.
import { getLang, t, type Lang } from '../i18n';

/** 'date': the value is a calendar date "YYYY-MM-DD"; 'datetime': an instant in ms. */
export type DateKind = 'date' | 'datetime';

export interface ExportColumn<Row> {
  header: string;
  value: (row: Row) => unknown;
  /** Written as a date cell; a value that is no such date (empty, unreadable) stays text. */
  kind?: DateKind;
}

/** The number formats of date cells, per interface language. Arabic keeps day/month/year
 *  in digits and a 24-hour clock (a spreadsheet's "AM/PM" would show Latin letters in an
 *  Arabic sheet); English names the month and keeps the interface's 12-hour clock. */
export const DATE_FORMATS: Readonly<Record<Lang, Readonly<Record<DateKind, string>>>> = {
  ar: { date: 'dd/mm/yyyy', datetime: 'dd/mm/yyyy hh:mm' },
  en: { date: 'dd mmm yyyy', datetime: 'dd mmm yyyy h:mm AM/PM' },
};

const DAY_MS = 86_400_000;
// Day 25569 of the 1900 date system is 1970-01-01; days before 1900-03-01 are off by
// one there (its 29 February 1900), so earlier dates stay text.
const EPOCH_SERIAL = 25_569;
const FIRST_SERIAL = 61;
const CALENDAR_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The spreadsheet day number of a calendar date or of an instant's local date and
 *  clock (a sheet has no time zone: it shows the wall clock the interface shows), or
 *  null when the value is no such date. */
export function sheetSerial(value: unknown, kind: DateKind): number | null {
  let ms: number;
  if (kind === 'date') {
    const m = typeof value === 'string' ? CALENDAR_DATE.exec(value) : null;
    if (!m) return null;
    ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    const back = new Date(ms);
    if (back.getUTCMonth() !== Number(m[2]) - 1 || back.getUTCDate() !== Number(m[3])) return null;
  } else {
    if (typeof value !== 'number' || !Number.isFinite(value) || value <= 0) return null;
    ms = value - new Date(value).getTimezoneOffset() * 60_000;
  }
  const serial = ms / DAY_MS + EPOCH_SERIAL;
  return serial >= FIRST_SERIAL ? serial : null;
}

/** A cell as the sheet writer takes it: text, number, or a date with its format. */
export type SheetCell = { t: 's'; v: string } | { t: 'n'; v: number; z?: string } | { t: 'b'; v: boolean };

export function exportCell(value: unknown, kind: DateKind | undefined, lang: Lang = getLang()): SheetCell {
  if (kind) {
    const serial = sheetSerial(value, kind);
    if (serial !== null) return { t: 'n', v: serial, z: DATE_FORMATS[lang][kind] };
  }
  if (typeof value === 'number' && Number.isFinite(value)) return { t: 'n', v: value };
  if (typeof value === 'boolean') return { t: 'b', v: value };
  return { t: 's', v: value === undefined || value === null ? '' : String(value) };
}

/** The sheet's rows: the headers, then one row of cells per record. */
export function exportRows<Row>(rows: readonly Row[], columns: readonly ExportColumn<Row>[]): Array<Array<string | SheetCell>> {
  const lang = getLang();
  return [columns.map((c) => c.header), ...rows.map((row) => columns.map((c) => exportCell(c.value(row), c.kind, lang)))];
}

export function exportFileName(name: string): string {
  return name.endsWith('.xlsx') ? name : `${name}.xlsx`;
}

export function exportSheetName(name: string): string {
  return name.slice(0, 30);
}

export function columnWidths(columns: readonly { header: string; kind?: DateKind }[]): Array<{ wch: number }> {
  // A date and clock needs about 20 characters to show in full (else "###").
  return columns.map((c) => ({ wch: Math.max(c.kind === 'datetime' ? 20 : 12, c.header.length + 4) }));
}

export async function exportToExcel<Row>(
  rows: readonly Row[],
  columns: readonly ExportColumn<Row>[],
  fileName: string,
  sheetName: string = t('تقرير'),
): Promise<void> {
  const XLSX = await import('@e965/xlsx');
  const sheet = XLSX.utils.aoa_to_sheet(exportRows(rows, columns));
  sheet['!cols'] = columnWidths(columns);
  const book = XLSX.utils.book_new();
  book.Workbook = { Views: [{ RTL: true }] };
  XLSX.utils.book_append_sheet(book, sheet, exportSheetName(sheetName));
  XLSX.writeFile(book, exportFileName(fileName));
}
