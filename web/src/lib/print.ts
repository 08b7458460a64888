// Printing: a document written into an invisible frame (A4, 14 mm), or the
// current page under the style sheet's print rules. Every stored or typed
// value put into a printed document goes through escapeHtml.
import { getLang, textDir } from '../i18n';

const HTML_ESCAPES: Readonly<Record<string, string>> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

export function escapeHtml(value: unknown): string {
  return String(value ?? '').replace(/[&<>"]/g, (c) => HTML_ESCAPES[c]);
}

/** An image address made absolute against the page, unless empty, a data URL or already absolute. */
export function absoluteImageUrl(src: string, base: string = window.location.href): string {
  if (!src || src.startsWith('data:') || /^[a-z][a-z0-9+.-]*:\/\//i.test(src)) return src;
  try {
    return new URL(src, base).toString();
  } catch {
    return src;
  }
}

const BASE_RULES = (font: string) => `
@page { size: A4; margin: 14mm; }
* { box-sizing: border-box; }
:root { color-scheme: light; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; background: #fff; }
body { font-family: ${font}; color: #0f172a; background: #fff; margin: 0; font-size: 12.5px; line-height: 1.6; }
h1 { font-size: 22px; margin: 0; }
h2 { font-size: 15px; margin: 18px 0 8px; border-bottom: 2px solid #e2e8f0; padding-bottom: 4px; }
h1, h2, h3 { break-after: avoid; }
table { width: 100%; border-collapse: collapse; }
thead { display: table-header-group; }
tr { break-inside: avoid; }
th, td { padding: 6px 8px; border-bottom: 1px solid #e2e8f0; text-align: start; }
th { background: #f8fafc; font-weight: 600; }
.muted { color: #64748b; }
.num { font-variant-numeric: tabular-nums; unicode-bidi: plaintext; }
.money { white-space: nowrap; }
.grid { display: grid; grid-template-columns: repeat(4, 1fr); gap: 8px; }
.stat { border: 1px solid #e2e8f0; border-radius: 10px; padding: 10px; }
.stat b { display: block; font-size: 18px; }
.head { display: flex; align-items: center; gap: 14px; border-bottom: 3px solid var(--brand, #f5b82e); padding-bottom: 12px; }
.head img { width: 56px; height: 56px; object-fit: contain; }
`;

/** A style rule's text with its url() addresses made absolute against its sheet. */
function absoluteUrls(css: string, base: string): string {
  return css.replace(/url\((["']?)([^"')]+)\1\)/g, (_, q: string, src: string) => `url(${q}${absoluteImageUrl(src, base)}${q})`);
}

/** The style sheet's font faces (fonts.css): a printed document is a page of its own,
 *  and without them it would print in whatever plain font the system has, emoji in black. */
function fontFaces(): string {
  const faces: string[] = [];
  const collect = (rules: CSSRuleList, base: string) => {
    for (const r of Array.from(rules)) {
      if (r instanceof CSSImportRule && r.styleSheet) collect(r.styleSheet.cssRules, r.styleSheet.href ?? base);
      else if (r instanceof CSSFontFaceRule) faces.push(absoluteUrls(r.cssText, base));
    }
  };
  for (const sheet of Array.from(document.styleSheets)) {
    try {
      collect(sheet.cssRules, sheet.href ?? window.location.href);
    } catch {
      /* a sheet of another origin cannot be read */
    }
  }
  return faces.join('\n');
}

/** A table written with its header row first gets that row as its head, so that
 *  the header repeats on every page the table runs over. */
function headHeaderRows(doc: Document): void {
  for (const table of Array.from(doc.querySelectorAll('table'))) {
    const first = table.rows[0];
    if (table.tHead || !first || first.cells.length === 0 || Array.from(first.cells).some((c) => c.tagName !== 'TH')) continue;
    table.createTHead().appendChild(first);
  }
}

/** Waits (at most `ms`) for the faces the document's text needs in the weights it is
 *  written in; a face that fails to load falls back, as on screen. */
function fontsLoaded(doc: Document, font: string, ms: number): Promise<void> | null {
  const fonts = doc.fonts;
  if (!fonts) return null;
  const text = doc.body?.textContent ?? '';
  const loads = ['400', '600', '700'].map((w) => fonts.load(`${w} 12px ${font}`, text || ' ').catch(() => []));
  return Promise.race([Promise.all(loads).then(() => fonts.ready).then(() => undefined), new Promise<void>((r) => setTimeout(r, ms))]).catch(() => undefined);
}

export interface PrintTimers {
  setTimeout: (fn: () => void, ms: number) => unknown;
}

/** Prints one document; never reports failure, and images that fail do not block it. */
export function printDocument(title: string, bodyHtml: string, extraCss = '', timers: PrintTimers = window): void {
  const frame = document.createElement('iframe');
  frame.setAttribute('aria-hidden', 'true');
  Object.assign(frame.style, { position: 'fixed', right: '0', bottom: '0', width: '0', height: '0', border: '0' });
  document.body.appendChild(frame);
  const font = getComputedStyle(document.documentElement).getPropertyValue('--app-font').trim() || 'Tahoma, sans-serif';
  const doc = frame.contentDocument;
  const win = frame.contentWindow;
  if (!doc || !win) {
    frame.remove();
    return;
  }
  doc.open();
  doc.write(
    `<!doctype html><html dir="${textDir()}" lang="${getLang()}"><head><meta charset="utf-8"><title>${escapeHtml(title)}</title>` +
      `<style>${fontFaces()}${BASE_RULES(font)}${extraCss}</style></head><body>${bodyHtml}</body></html>`,
  );
  doc.close();
  headHeaderRows(doc);
  const print = () => {
    try {
      win.focus();
      win.print();
    } catch {
      /* nothing to report */
    }
    timers.setTimeout(() => frame.remove(), 2000);
  };
  const printOnceImagesSettle = () => {
    const images = Array.from(doc.images);
    if (images.length === 0) {
      timers.setTimeout(print, 150);
      return;
    }
    let pending = images.length;
    const settle = () => {
      pending -= 1;
      if (pending === 0) timers.setTimeout(print, 100);
    };
    for (const img of images) {
      if (img.complete) settle();
      else {
        img.addEventListener('load', settle, { once: true });
        img.addEventListener('error', settle, { once: true });
      }
    }
  };
  const fonts = fontsLoaded(doc, font, 3000);
  if (fonts) void fonts.then(printOnceImagesSettle);
  else printOnceImagesSettle();
}

/** Prints the current page; the style sheet's print rules decide what shows. */
export function printPage(): void {
  window.print();
}
