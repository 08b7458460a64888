// Readers of the member import: the spreadsheet's cells into the core's import
// rows. Pure functions apart from the spreadsheet reader itself, so every rule
// (headers, dates, amounts, genders, row states) is tested case by case.
import * as XLSX from '@e965/xlsx';
import type { ImportRowInput } from '../lib/contract';
import { todayStr } from '../lib/format';
import { isCalendarDate } from '../lib/members';

export type Cell = string | number | boolean | Date | null | undefined;

export type FieldKey =
  | 'fullName'
  | 'phone'
  | 'gender'
  | 'startDate'
  | 'endDate'
  | 'price'
  | 'paid'
  | 'packageName'
  | 'qrCode'
  | 'birthDate'
  | 'notes';

export interface FieldSpec {
  key: FieldKey;
  label: string;
  required?: boolean;
  hints: readonly string[];
}

/** Labels are Arabic source texts, translated where shown. */
export const FIELDS: readonly FieldSpec[] = [
  { key: 'fullName', label: 'الاسم', required: true, hints: ['الاسم', 'اسم', 'name', 'full name', 'العضو'] },
  { key: 'phone', label: 'الموبايل', required: true, hints: ['موبايل', 'الموبايل', 'تليفون', 'هاتف', 'رقم', 'phone', 'mobile', 'tel'] },
  { key: 'gender', label: 'النوع', hints: ['النوع', 'الجنس', 'gender', 'sex'] },
  { key: 'startDate', label: 'تاريخ البداية', hints: ['البداية', 'من', 'start', 'بداية'] },
  { key: 'endDate', label: 'تاريخ الانتهاء', hints: ['الانتهاء', 'إلى', 'الى', 'نهاية', 'end', 'expire'] },
  { key: 'price', label: 'السعر', hints: ['السعر', 'سعر', 'price', 'قيمة', 'amount'] },
  { key: 'paid', label: 'المدفوع', hints: ['المدفوع', 'مدفوع', 'paid'] },
  { key: 'packageName', label: 'اسم الباقة', hints: ['الباقة', 'باقة', 'package', 'plan'] },
  { key: 'qrCode', label: 'كود الكارت', hints: ['الكود', 'كود', 'code', 'qr', 'barcode'] },
  { key: 'birthDate', label: 'تاريخ الميلاد', hints: ['الميلاد', 'ميلاد', 'birth'] },
  { key: 'notes', label: 'ملاحظات', hints: ['ملاحظات', 'notes', 'ملاحظة', 'note'] },
];

export type Mapping = Record<FieldKey, number | null>;

const words = (s: string) => ` ${s.toLowerCase().split(/[^\p{L}\p{N}]+/u).filter(Boolean).join(' ')} `;

/**
 * The column of each field: first a header holding one of its hints as whole
 * words, else the first header (from the left) containing a hint. The first pass
 * keeps "Gender" from taking the end date ("end"), so the template's own
 * headers are recognised column by column.
 */
export function detectColumns(headers: readonly string[]): Mapping {
  const lower = headers.map((h) => h.trim().toLowerCase());
  const spaced = headers.map((h) => words(h.trim()));
  const out = {} as Mapping;
  for (const f of FIELDS) {
    const hints = f.hints.map((h) => h.toLowerCase());
    let col = spaced.findIndex((h) => hints.some((x) => h.includes(words(x))));
    if (col < 0) col = lower.findIndex((h) => hints.some((x) => h.includes(x)));
    out[f.key] = col < 0 ? null : col;
  }
  return out;
}

const ARABIC_DIGITS = /[\u0660-\u0669]/g;
export const latinDigits = (s: string) => s.replace(ARABIC_DIGITS, (d) => String(d.charCodeAt(0) - 0x660));

const p2 = (n: number | string) => String(n).padStart(2, '0');

/** A cell as "YYYY-MM-DD", or null. Numbers are spreadsheet serial dates (1900 system). */
export function readDate(cell: Cell): string | null {
  if (cell === null || cell === undefined || cell === '') return null;
  if (typeof cell === 'number') {
    const d = XLSX.SSF.parse_date_code(cell) as { y: number; m: number; d: number } | null;
    if (!d || !Number.isFinite(d.y) || d.y <= 0) return null;
    return `${d.y}-${p2(d.m)}-${p2(d.d)}`;
  }
  if (cell instanceof Date) {
    if (Number.isNaN(cell.getTime())) return null;
    return `${cell.getFullYear()}-${p2(cell.getMonth() + 1)}-${p2(cell.getDate())}`;
  }
  const s = latinDigits(String(cell).trim());
  let m = /^(\d{4})[-/.](\d{1,2})[-/.](\d{1,2})/.exec(s);
  if (m) return `${m[1]}-${p2(m[2])}-${p2(m[3])}`;
  m = /^(\d{1,2})[-/.](\d{1,2})[-/.](\d{4})/.exec(s);
  if (m) return `${m[3]}-${p2(m[2])}-${p2(m[1])}`;
  return null;
}

/** A cell as a whole amount, or undefined (the key is then left out). */
export function readAmount(cell: Cell): number | undefined {
  const text = cell === null || cell === undefined ? '' : String(cell);
  if (text.trim() === '') return undefined;
  const rest = text.replace(/[^0-9.-]/g, '');
  const n = rest === '' ? 0 : Number(rest);
  if (!Number.isFinite(n)) return undefined;
  return Math.floor(n + 0.5);
}

const FEMALE = ['أنثى', 'انثى', 'female', 'بنت', 'ست'];
export function readGender(cell: Cell): 'male' | 'female' {
  const s = (cell === null || cell === undefined ? '' : String(cell)).trim().toLowerCase();
  return s === 'f' || FEMALE.some((w) => s.includes(w)) ? 'female' : 'male';
}

/** The last ten ASCII digits of a phone number: how duplicates are told apart. */
export function phoneKey(phone: string): string {
  return phone.replace(/[^0-9]/g, '').slice(-10);
}

export type RowStatus = 'ready' | 'duplicate' | 'incomplete' | 'invalid';
/** Why an `invalid` row is not sent. */
export type RowProblem = 'date' | 'order' | 'negative';
export interface PreviewRow {
  status: RowStatus;
  row: ImportRowInput;
  problem?: RowProblem;
}

/** A fault in the row's period or money. A date column the file has must give a real
 *  date on every row; a column it lacks leaves the date to the core (today, or the
 *  package's length after the start). */
function rowProblem(row: ImportRowInput, has: { start: boolean; end: boolean }, today: string): RowProblem | undefined {
  if ((has.start && !isCalendarDate(row.startDate)) || (has.end && !isCalendarDate(row.endDate))) return 'date';
  if (row.endDate && row.endDate < (row.startDate ?? today)) return 'order';
  if ((row.price ?? 0) < 0 || (row.paid ?? 0) < 0) return 'negative';
  return undefined;
}

const text = (c: Cell) => (c === null || c === undefined ? '' : c instanceof Date ? c.toISOString() : String(c)).trim();

/** Every data row converted with its status, in file order. */
export function convertRows(data: readonly (readonly Cell[])[], map: Mapping, knownPhones: Iterable<string>, today: string = todayStr()): PreviewRow[] {
  const known = new Set<string>();
  for (const p of knownPhones) {
    const k = phoneKey(p);
    if (k) known.add(k);
  }
  const seen = new Set<string>();
  const cell = (r: readonly Cell[], f: FieldKey): Cell => (map[f] === null ? undefined : r[map[f] as number]);
  const orNull = (c: Cell) => text(c) || null;
  return data.map((r) => {
    const row: ImportRowInput = {
      fullName: text(cell(r, 'fullName')),
      phone: text(cell(r, 'phone')),
      gender: readGender(cell(r, 'gender')),
      startDate: readDate(cell(r, 'startDate')),
      endDate: readDate(cell(r, 'endDate')),
      packageName: orNull(cell(r, 'packageName')),
      qrCode: orNull(cell(r, 'qrCode')),
      birthDate: readDate(cell(r, 'birthDate')),
      notes: orNull(cell(r, 'notes')),
    };
    const price = readAmount(cell(r, 'price'));
    const paid = readAmount(cell(r, 'paid'));
    if (price !== undefined) row.price = price;
    if (paid !== undefined) row.paid = paid;
    const key = phoneKey(row.phone);
    const problem = rowProblem(row, { start: map.startDate !== null, end: map.endDate !== null }, today);
    let status: RowStatus;
    if (!row.fullName || key.length < 8) status = 'incomplete';
    else if (known.has(key) || seen.has(key)) status = 'duplicate';
    else status = problem ? 'invalid' : 'ready';
    seen.add(key);
    return status === 'invalid' ? { status, row, problem } : { status, row };
  });
}

export class UnreadableFile extends Error {}

/** How a CSV's bytes were read. */
export type CsvEncoding = 'utf-8' | 'windows-1256';

/** A CSV's text: UTF-8 when the bytes are valid UTF-8 (a BOM dropped), else the Windows
 *  Arabic code page, which a spreadsheet program on an Arabic Windows PC writes as "CSV".
 *  Every byte means a letter there, so nothing is lost to a silent replacement character. */
export function decodeCsv(data: ArrayBuffer | Uint8Array): { text: string; encoding: CsvEncoding } {
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(data).replace(/^\ufeff/, ''), encoding: 'utf-8' };
  } catch {
    return { text: new TextDecoder('windows-1256').decode(data), encoding: 'windows-1256' };
  }
}

export interface SheetRead {
  rows: Cell[][];
  /** For a CSV, the encoding it was read in; null for a workbook. */
  encoding: CsvEncoding | null;
}

/** The first sheet as rows of cells: blank rows dropped, empty cells as "", dates as serial numbers.
 *  CSV is read as text (decodeCsv) with every value kept as written (phones keep their leading zero). */
export function readSheet(data: ArrayBuffer, fileName: string): SheetRead {
  let book: XLSX.WorkBook;
  let encoding: CsvEncoding | null = null;
  try {
    if (/\.csv$/i.test(fileName)) {
      const csv = decodeCsv(data);
      encoding = csv.encoding;
      book = XLSX.read(csv.text, { type: 'string', raw: true });
    } else {
      const bytes = new Uint8Array(data);
      // A workbook is a zip (PK) or an old compound file (D0 CF 11 E0); anything
      // else the reader would take as text and "succeed" on garbage.
      const zip = bytes[0] === 0x50 && bytes[1] === 0x4b;
      const cfb = bytes[0] === 0xd0 && bytes[1] === 0xcf && bytes[2] === 0x11 && bytes[3] === 0xe0;
      if (!zip && !cfb) throw new UnreadableFile('not a workbook');
      book = XLSX.read(bytes, { type: 'array', cellDates: false });
    }
  } catch (e) {
    throw e instanceof UnreadableFile ? e : new UnreadableFile(String(e));
  }
  const name = book.SheetNames[0];
  const sheet = name ? book.Sheets[name] : undefined;
  if (!sheet) return { rows: [], encoding };
  return { rows: XLSX.utils.sheet_to_json<Cell[]>(sheet, { header: 1, blankrows: false, defval: '', raw: true }), encoding };
}

/** The required fields no column was found for (their labels, source texts), in field order. */
export function missingFields(map: Mapping): string[] {
  return FIELDS.filter((f) => f.required && map[f.key] === null).map((f) => f.label);
}
