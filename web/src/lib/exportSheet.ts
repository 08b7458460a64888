// Spreadsheet export: one right-to-left sheet, headers first, downloaded as
// .xlsx. Values go in as plain cells (text stays text, never a formula).
import { t } from '../i18n';

export interface ExportColumn<Row> {
  header: string;
  value: (row: Row) => unknown;
}

/** The records the sheet is built from: header → cell, missing cells as empty text. */
export function exportRecords<Row>(rows: readonly Row[], columns: readonly ExportColumn<Row>[]): Record<string, unknown>[] {
  return rows.map((row) => {
    const rec: Record<string, unknown> = {};
    for (const c of columns) {
      const v = c.value(row);
      rec[c.header] = v === undefined || v === null ? '' : v;
    }
    return rec;
  });
}

export function exportFileName(name: string): string {
  return name.endsWith('.xlsx') ? name : `${name}.xlsx`;
}

export function exportSheetName(name: string): string {
  return name.slice(0, 30);
}

export function columnWidths(columns: readonly { header: string }[]): Array<{ wch: number }> {
  return columns.map((c) => ({ wch: Math.max(12, c.header.length + 4) }));
}

export async function exportToExcel<Row>(
  rows: readonly Row[],
  columns: readonly ExportColumn<Row>[],
  fileName: string,
  sheetName: string = t('تقرير'),
): Promise<void> {
  const XLSX = await import('@e965/xlsx');
  const sheet = XLSX.utils.json_to_sheet(exportRecords(rows, columns), { header: columns.map((c) => c.header) });
  sheet['!cols'] = columnWidths(columns);
  const book = XLSX.utils.book_new();
  book.Workbook = { Views: [{ RTL: true }] };
  XLSX.utils.book_append_sheet(book, sheet, exportSheetName(sheetName));
  XLSX.writeFile(book, exportFileName(fileName));
}
