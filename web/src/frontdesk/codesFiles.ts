// The files of the codes screen: QR and Code 128 images, the batch workbook
// with the images in their cells, the archive of SVG files, and reading codes
// out of a spreadsheet for an import.
import JsBarcode from 'jsbarcode';
import QRCode from 'qrcode';
import { getLang } from '../i18n';
import type { QrCodeRow } from '../lib/contract';
import { DATE_FORMATS } from '../lib/exportSheet';

export type CodeKind = 'qr' | 'barcode';
export const hasQr = (format: string) => format === 'qr' || format === 'both';
export const hasBarcode = (format: string) => format === 'barcode' || format === 'both';

export function qrSvg(code: string): Promise<string> {
  return QRCode.toString(code, { type: 'svg', margin: 2, errorCorrectionLevel: 'H' });
}

export function qrPng(code: string, width = 1000): Promise<string> {
  return QRCode.toDataURL(code, { width, margin: 2, errorCorrectionLevel: 'H' });
}

export function barcodeSvg(code: string, opts: JsBarcode.Options = { width: 5, height: 75, displayValue: true, textAlign: 'center' }): string {
  const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
  JsBarcode(svg, code, { format: 'CODE128', background: '#ffffff', ...opts });
  svg.setAttribute('xmlns', 'http://www.w3.org/2000/svg');
  return new XMLSerializer().serializeToString(svg);
}

export function barcodePng(code: string): string {
  const canvas = document.createElement('canvas');
  JsBarcode(canvas, code, {
    format: 'CODE128',
    width: 10,
    height: 300,
    displayValue: true,
    textAlign: 'center',
    fontSize: 80,
    marginTop: 20,
    marginBottom: 20,
    background: '#ffffff',
  });
  return canvas.toDataURL('image/png');
}

export function saveBlob(blob: Blob, name: string): void {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

export const XLSX_TYPE = 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

/** The printing workbook: one row per code from row 2, QR in column E, barcode in F. */
export async function batchWorkbook(codes: readonly QrCodeRow[]): Promise<Blob> {
  const { default: ExcelJS } = await import('exceljs');
  const wb = new ExcelJS.Workbook();
  const ws = wb.addWorksheet('QR Codes Batch');
  ws.columns = [
    { header: '#', key: 'n', width: 5 },
    { header: 'Sequence Code', key: 'code', width: 25 },
    { header: 'Batch ID', key: 'batch', width: 25 },
    { header: 'Date (UTC)', key: 'date', width: 25 },
    { header: 'QR', key: 'qr', width: 12 },
    { header: 'Barcode', key: 'barcode', width: 25 },
  ];
  const dateFormat = DATE_FORMATS[getLang()].datetime;
  const head = ws.getRow(1);
  head.font = { bold: true, size: 12 };
  head.height = 25;
  const centre = { horizontal: 'center', vertical: 'middle' } as const;
  head.alignment = centre;
  for (let i = 0; i < codes.length; i++) {
    const c = codes[i];
    // A date cell (exceljs writes a Date as its UTC clock, as the header says).
    const row = ws.addRow({ n: i + 1, code: c.code, batch: c.batchId, date: new Date(c.createdAt) });
    row.getCell('date').numFmt = dateFormat;
    row.height = 65;
    row.alignment = centre;
    const r0 = row.number - 1;
    if (hasQr(c.codeFormat)) {
      try {
        const id = wb.addImage({ base64: await qrPng(c.code), extension: 'png' });
        ws.addImage(id, { tl: { col: 4, row: r0 }, ext: { width: 60, height: 60 }, editAs: 'oneCell' });
      } catch (e) {
        console.error('QR image failed for', c.code, e);
      }
    }
    if (hasBarcode(c.codeFormat)) {
      try {
        const id = wb.addImage({ base64: barcodePng(c.code), extension: 'png' });
        ws.addImage(id, { tl: { col: 5, row: r0 }, ext: { width: 180, height: 60 }, editAs: 'oneCell' });
      } catch (e) {
        console.error('Barcode image failed for', c.code, e);
      }
    }
  }
  const buf = await wb.xlsx.writeBuffer();
  return new Blob([buf], { type: XLSX_TYPE });
}

/** A zip with the folders qr_codes and barcodes, one SVG per code and kind. */
export async function batchArchive(codes: readonly QrCodeRow[]): Promise<Blob> {
  const { default: JSZip } = await import('jszip');
  const zip = new JSZip();
  const qr = zip.folder('qr_codes')!;
  const bar = zip.folder('barcodes')!;
  for (const c of codes) {
    if (hasQr(c.codeFormat)) {
      try {
        qr.file(`${c.code}.svg`, await qrSvg(c.code));
      } catch (e) {
        console.error('QR SVG failed for', c.code, e);
      }
    }
    if (hasBarcode(c.codeFormat)) {
      try {
        bar.file(`${c.code}.svg`, barcodeSvg(c.code));
      } catch (e) {
        console.error('Barcode SVG failed for', c.code, e);
      }
    }
  }
  return zip.generateAsync({ type: 'blob' });
}

/** A batch name suggested from a file name: no extension, only letters, digits, Arabic, "_", "-" and spaces. */
export function batchNameFromFile(fileName: string): string {
  return fileName.replace(/\.(xlsx|xls)$/i, '').replace(/[^A-Za-z0-9\u0600-\u06ff_\- ]/g, '');
}

export function isExcelFile(f: { name: string; type: string }): boolean {
  return f.type === XLSX_TYPE || f.type === 'application/vnd.ms-excel' || /\.(xlsx|xls)$/i.test(f.name);
}

/** Column B of every sheet, header rows left out: trimmed, empty dropped, each value once in first-seen order. */
export function codeColumnValues(sheets: readonly (readonly (readonly unknown[])[])[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const rows of sheets) {
    for (let i = 1; i < rows.length; i++) {
      const v = rows[i][1];
      const s = v === null || v === undefined ? '' : String(v).trim();
      if (s && !seen.has(s)) {
        seen.add(s);
        out.push(s);
      }
    }
  }
  return out;
}

/** Reads column B values of a workbook file's bytes. Throws when the bytes are no workbook. */
export async function readCodeFile(data: ArrayBuffer): Promise<string[]> {
  const XLSX = await import('@e965/xlsx');
  const bytes = new Uint8Array(data);
  const zip = bytes[0] === 0x50 && bytes[1] === 0x4b;
  const cfb = bytes[0] === 0xd0 && bytes[1] === 0xcf && bytes[2] === 0x11 && bytes[3] === 0xe0;
  if (!zip && !cfb) throw new Error('not a workbook');
  const book = XLSX.read(bytes, { type: 'array' });
  return codeColumnValues(book.SheetNames.map((n) => XLSX.utils.sheet_to_json<unknown[]>(book.Sheets[n], { header: 1, defval: '', raw: false })));
}
