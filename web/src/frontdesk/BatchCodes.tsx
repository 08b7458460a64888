// The open batch's codes: how many are linked to members, a filter and a search,
// each code's QR and barcode, and the batch's files for the card printer.
import { Archive, FileSpreadsheet, QrCode } from 'lucide-react';
import { useState } from 'react';
import { Button, EmptyState, TitledPanel, toast } from '../components';
import { t } from '../i18n';
import type { QrCodeRow } from '../lib/contract';
import { fmtDateTime } from '../lib/format';
import { BarcodeThumb, QrThumb } from './CodeThumbs';
import type { CodePreview } from './CodePreviewDialog';
import { batchArchive, batchWorkbook, hasBarcode, hasQr, saveBlob } from './codesFiles';

export function BatchCodes({ codes, openBatch, onPreview }: { codes: QrCodeRow[]; openBatch: string | null; onPreview: (p: CodePreview) => void }) {
  const [search, setSearch] = useState('');
  const [freeOnly, setFreeOnly] = useState(false);
  const [exporting, setExporting] = useState(false);

  const exportWorkbook = async () => {
    if (codes.length === 0) return;
    setExporting(true);
    toast({ title: t('تحضير الملف'), description: t('يرجى الانتظار، يتم توليد الصور للإكسيل...') });
    try {
      saveBlob(await batchWorkbook(codes), `qr-package-${codes[0].batchId}.xlsx`);
      toast({ title: t('تم بنجاح'), description: t('تم تصدير ملف الإكسيل مع الصور') });
    } catch (e) {
      console.error(e);
      toast({ title: t('خطأ'), description: t('فشل تصدير ملف الإكسيل'), variant: 'destructive' });
    } finally {
      setExporting(false);
    }
  };

  const exportArchive = async () => {
    if (codes.length === 0) return;
    setExporting(true);
    toast({ title: t('تحضير الملف'), description: t('يرجى الانتظار، يتم توليد صور SVG...') });
    try {
      saveBlob(await batchArchive(codes), `svg-package-${codes[0].batchId}.zip`);
      toast({ title: t('تم بنجاح'), description: t('تم تصدير ملف ZIP بجميع الرموز (SVG)') });
    } catch {
      toast({ title: t('خطأ'), description: t('فشل تصدير ملفات SVG'), variant: 'destructive' });
    } finally {
      setExporting(false);
    }
  };

  const q = search.trim().toLowerCase();
  const shown = codes.filter((c) => (!freeOnly || !c.assignedMemberId) && (!q || c.code.toLowerCase().includes(q)));
  const linked = codes.filter((c) => c.assignedMemberId).length;

  return (
    <TitledPanel
      className="min-w-0"
      title={openBatch ? t('دفعة: {batchId}', { batchId: openBatch }) : t('الأكواد')}
      actions={
        codes.length > 0 ? (
          <>
            <Button variant="outline" size="sm" disabled={exporting} onClick={() => void exportArchive()}>
              <Archive className="size-4" />
              {t('صور SVG')}
            </Button>
            <Button size="sm" disabled={exporting} onClick={() => void exportWorkbook()}>
              <FileSpreadsheet className="size-4" />
              {t('Excel للطباعة')}
            </Button>
          </>
        ) : undefined
      }
    >
      {codes.length === 0 ? (
        <EmptyState
          icon={QrCode}
          title={t('اختار دفعة أو اعمل دفعة جديدة')}
          description={t('الأكواد هتظهر هنا مع معاينة QR والباركود، وتقدر تصدّرها Excel بالصور جاهزة للطباعة')}
        />
      ) : (
        <>
          <div className="mb-3 flex flex-wrap items-center gap-4 text-sm" data-testid="codes-summary">
            <span>
              {t('الإجمالي')}: <b className="num">{codes.length}</b>
            </span>
            <span>
              {t('مرتبط بأعضاء')}: <b className="num">{linked}</b>
            </span>
            <span className="text-emerald-400">
              {t('متاح')}: <b className="num">{codes.length - linked}</b>
            </span>
            <span className="ms-auto flex items-center gap-3">
              <label className="flex items-center gap-1.5">
                <input type="checkbox" checked={freeOnly} onChange={(e) => setFreeOnly(e.target.checked)} />
                {t('المتاح بس')}
              </label>
              <input
                value={search}
                onChange={(e) => setSearch(e.target.value)}
                placeholder={t('ابحث بالكود')}
                aria-label={t('ابحث بالكود')}
                className="h-9 w-44 rounded-lg border border-input bg-background px-3"
              />
            </span>
          </div>
          {shown.length === 0 ? (
            <EmptyState title={t('مفيش أكواد بالبحث ده')} />
          ) : (
            <div className="max-h-[640px] overflow-auto rounded-xl border">
              <table className="w-full text-sm" data-testid="codes-table">
                <thead className="sticky top-0 z-10 bg-muted text-xs text-muted-foreground">
                  <tr>
                    <th className="px-3 py-2 text-start">#</th>
                    <th className="px-3 py-2 text-start">{t('الكود')}</th>
                    <th className="px-3 py-2 text-start">QR</th>
                    <th className="px-3 py-2 text-start">{t('باركود')}</th>
                    <th className="px-3 py-2 text-start">{t('اتعمل')}</th>
                    <th className="px-3 py-2 text-start">{t('الحالة')}</th>
                  </tr>
                </thead>
                <tbody>
                  {shown.map((c, i) => (
                    <tr key={c.code} className="border-t">
                      <td className="num px-3 py-1.5 text-muted-foreground">{i + 1}</td>
                      <td className="whitespace-nowrap px-3 py-1.5 font-mono" dir="ltr">
                        {c.code}
                      </td>
                      <td className="px-3 py-1.5">
                        {hasQr(c.codeFormat) ? (
                          <button type="button" className="rounded bg-white p-0.5" aria-label={t('معاينة QR {code}', { code: c.code })} onClick={() => onPreview({ code: c, kind: 'qr' })}>
                            <QrThumb code={c.code} size={32} />
                          </button>
                        ) : (
                          '—'
                        )}
                      </td>
                      <td className="px-3 py-1.5">
                        {hasBarcode(c.codeFormat) ? (
                          <button type="button" className="h-7 rounded bg-white" aria-label={t('معاينة باركود {code}', { code: c.code })} onClick={() => onPreview({ code: c, kind: 'barcode' })}>
                            <BarcodeThumb code={c.code} width={1} height={28} />
                          </button>
                        ) : (
                          '—'
                        )}
                      </td>
                      <td className="num whitespace-nowrap px-3 py-1.5 text-muted-foreground">{fmtDateTime(c.createdAt)}</td>
                      <td className="px-3 py-1.5">
                        {c.assignedMemberId ? <span className="chip-info">{t('مرتبط بعضو')}</span> : <span className="chip-success">{t('متاح')}</span>}
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </>
      )}
    </TitledPanel>
  );
}
