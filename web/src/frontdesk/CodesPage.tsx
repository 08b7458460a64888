// Codes and cards: batches of member codes for pre-printed cards, their
// previews, and the files a card printer needs.
import JsBarcode from 'jsbarcode';
import { Archive, Barcode, FileSpreadsheet, LoaderCircle, QrCode, RefreshCw, Trash2, Upload } from 'lucide-react';
import QRCodeLib from 'qrcode';
import { useCallback, useEffect, useRef, useState } from 'react';
import {
  Button,
  ConfirmDialog,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  EmptyState,
  OptionTabs,
  PageHeader,
  TitledPanel,
  toast,
} from '../components';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { QrBatch, QrCodeRow } from '../lib/contract';
import { fmtDateTime } from '../lib/format';
import { cn } from '../lib/utils';
import {
  barcodeSvg,
  batchArchive,
  batchNameFromFile,
  batchWorkbook,
  hasBarcode,
  hasQr,
  isExcelFile,
  qrSvg,
  readCodeFile,
  saveBlob,
  type CodeKind,
} from './codesFiles';

type Format = 'both' | 'qr' | 'barcode';
const QUICK = [20, 50, 100, 200];

function QrThumb({ code, size }: { code: string; size: number }) {
  const [src, setSrc] = useState('');
  useEffect(() => {
    let on = true;
    QRCodeLib.toDataURL(code, { width: size * 2, margin: 1, errorCorrectionLevel: size > 100 ? 'H' : 'M' })
      .then((u) => on && setSrc(u))
      .catch(() => undefined);
    return () => {
      on = false;
    };
  }, [code, size]);
  return src ? <img src={src} alt="" width={size} height={size} /> : <span style={{ width: size, height: size }} className="inline-block" />;
}

function BarcodeThumb({ code, width, height, text }: { code: string; width: number; height: number; text?: boolean }) {
  const ref = useRef<SVGSVGElement>(null);
  useEffect(() => {
    if (!ref.current) return;
    try {
      JsBarcode(ref.current, code, { format: 'CODE128', width, height, margin: text ? 10 : 0, displayValue: !!text, background: '#ffffff' });
    } catch {
      /* a code Code 128 cannot carry shows nothing */
    }
  }, [code, width, height, text]);
  return <svg ref={ref} className="max-w-full" />;
}

function CodeImportDialog({ open, onOpenChange, onImport }: { open: boolean; onOpenChange: (o: boolean) => void; onImport: (name: string, count: number) => Promise<boolean> }) {
  const [name, setName] = useState('');
  const [fileName, setFileName] = useState('');
  const [values, setValues] = useState<string[]>([]);
  const [busy, setBusy] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) {
      setName('');
      setFileName('');
      setValues([]);
    }
  }, [open]);

  const read = async (f: File | undefined) => {
    if (!f) return;
    if (!isExcelFile(f)) {
      toast({ title: t('خطأ'), description: t('يرجى اختيار ملف Excel (.xlsx أو .xls)'), variant: 'destructive' });
      return;
    }
    try {
      const vals = await readCodeFile(await f.arrayBuffer());
      setValues(vals);
      setFileName(f.name);
      setName((n) => (n.trim() ? n : batchNameFromFile(f.name)));
      toast({ title: t('تم قراءة الملف'), description: t('تم استخراج {length} رمز فريد', { length: vals.length }) });
    } catch {
      toast({ title: t('خطأ'), description: t('فشل قراءة ملف Excel'), variant: 'destructive' });
    }
    if (inputRef.current) inputRef.current.value = '';
  };

  const submit = async () => {
    if (values.length === 0) return toast({ title: t('خطأ'), description: t('لا يوجد رموز للاستيراد'), variant: 'destructive' });
    if (!name.trim()) return toast({ title: t('خطأ'), description: t('يرجى تسمية المجموعة'), variant: 'destructive' });
    setBusy(true);
    const done = await onImport(name.trim(), values.length);
    setBusy(false);
    if (done) onOpenChange(false);
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t('استيراد أكواد من Excel')}</DialogTitle>
          <DialogDescription>{t('البرنامج بيقرا العمود التاني (B) ويعمل نفس عدد الأكواد في دفعة باسم تختاره')}</DialogDescription>
        </DialogHeader>
        <label className="flex flex-col gap-1 text-sm font-medium">
          {t('اسم الدفعة *')}
          <input
            value={name}
            onChange={(e) => setName(e.target.value)}
            placeholder={t('مثلاً: كروت المطبعة - مارس')}
            className="h-10 rounded-lg border border-input bg-background px-3 font-normal"
          />
        </label>
        <div
          role="button"
          tabIndex={0}
          onClick={() => inputRef.current?.click()}
          onKeyDown={(e) => e.key === 'Enter' && inputRef.current?.click()}
          onDragOver={(e) => e.preventDefault()}
          onDrop={(e) => {
            e.preventDefault();
            void read(e.dataTransfer.files[0]);
          }}
          className="flex cursor-pointer flex-col items-center gap-2 rounded-2xl border-2 border-dashed border-primary/40 px-4 py-8 text-center hover:bg-accent/40"
        >
          <Upload className="size-8 text-primary" />
          {fileName ? (
            <>
              <span className="font-semibold">{fileName}</span>
              <span className="text-xs text-muted-foreground">{t('اضغط لاختيار ملف تاني')}</span>
            </>
          ) : (
            <>
              <span className="font-semibold">{t('اسحب ملف Excel هنا أو اضغط للاختيار')}</span>
              <span className="text-xs text-muted-foreground">{t('xlsx أو xls')}</span>
            </>
          )}
          <input
            ref={inputRef}
            type="file"
            accept=".xlsx,.xls"
            className="sr-only"
            aria-label={t('اسحب ملف Excel هنا أو اضغط للاختيار')}
            onChange={(e) => void read(e.target.files?.[0])}
          />
        </div>
        {values.length > 0 && (
          <div>
            <div className="mb-1 flex items-center gap-2 text-sm font-medium">
              {t('الأكواد اللي اتقرت')} <span className="chip-primary num">{values.length}</span>
            </div>
            <ol className="h-40 list-inside list-decimal overflow-y-auto rounded-lg border px-3 py-2 font-mono text-xs" dir="ltr">
              {values.map((v) => (
                <li key={v}>{v}</li>
              ))}
            </ol>
          </div>
        )}
        <div className="flex gap-2">
          <Button onClick={() => void submit()} disabled={busy || values.length === 0 || !name.trim()}>
            {busy && <LoaderCircle className="size-4 animate-spin" />}
            {t('استيراد')} ({values.length})
          </Button>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            {t('إلغاء')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export default function CodesPage() {
  const { reload } = useData();
  const [countText, setCountText] = useState('50');
  const [batchName, setBatchName] = useState('');
  const [format, setFormat] = useState<Format>('both');
  const [codes, setCodes] = useState<QrCodeRow[]>([]);
  const [batches, setBatches] = useState<QrBatch[]>([]);
  const [search, setSearch] = useState('');
  const [freeOnly, setFreeOnly] = useState(false);
  const [busy, setBusy] = useState(false);
  const [importOpen, setImportOpen] = useState(false);
  const [preview, setPreview] = useState<{ code: QrCodeRow; kind: CodeKind } | null>(null);
  const [toDelete, setToDelete] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);

  const loadBatches = useCallback(async () => {
    try {
      setBatches(await call('get_qr_batches'));
    } catch {
      /* keep the list shown */
    }
  }, []);

  useEffect(() => {
    void loadBatches();
  }, [loadBatches]);

  const count = countText === '' ? 0 : Number(countText);
  const openBatch = codes[0]?.batchId ?? null;

  const generate = async () => {
    if (!Number.isFinite(count) || !Number.isInteger(count) || count < 1 || count > 2000) {
      toast({ title: t('خطأ'), description: t('اختر عدد بين 1 و 2000'), variant: 'destructive' });
      return;
    }
    setBusy(true);
    try {
      const made = await call('generate_qr_codes', { count, batchId: batchName.trim() || null, format });
      setCodes(made);
      if (!batchName.trim() && made.length > 0) setBatchName(made[0].batchId);
      toast({ title: t('تم'), description: t('تم توليد {length} رموز {v1}', { length: made.length, v1: format === 'barcode' ? 'BAR' : 'MEM' }) });
      void loadBatches();
      void reload();
    } catch {
      toast({ title: t('خطأ'), description: t('فشل توليد QR codes'), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };

  const importCodes = async (name: string, n: number) => {
    try {
      const made = await call('generate_qr_codes', { count: n, batchId: name, format });
      setCodes(made);
      setBatchName(name);
      toast({ title: t('تم الاستيراد بنجاح'), description: t('تم توليد {length} رمز في مجموعة: {v1}', { length: made.length, v1: name }) });
      void loadBatches();
      void reload();
      return true;
    } catch {
      toast({ title: t('خطأ'), description: t('فشل استيراد الرموز'), variant: 'destructive' });
      return false;
    }
  };

  const open = async (b: QrBatch) => {
    setBatchName(b.batchId);
    try {
      setCodes(await call('get_qr_codes_by_batch', { batchId: b.batchId }));
    } catch {
      toast({ title: t('خطأ'), description: t('فشل تحميل الدفعة'), variant: 'destructive' });
    }
  };

  const remove = async (id: string) => {
    try {
      await call('delete_qr_batch', { batchId: id });
      toast({ title: t('تم الحذف'), description: t('تم حذف الحزمة بنجاح') });
      void loadBatches();
      if (batchName === id) {
        setBatchName('');
        setCodes([]);
      }
    } catch {
      toast({ title: t('خطأ'), description: t('فشل حذف الحزمة'), variant: 'destructive' });
    }
  };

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

  const downloadOne = async () => {
    if (!preview) return;
    try {
      const { code, kind } = preview;
      const svg = kind === 'qr' ? await qrSvg(code.code) : barcodeSvg(code.code);
      saveBlob(new Blob([svg], { type: 'image/svg+xml' }), `${code.code}_${kind}.svg`);
      toast({ title: t('تم'), description: t('تم تحميل ملف SVG بنجاح') });
    } catch {
      toast({ title: t('خطأ'), description: t('فشل تحميل SVG'), variant: 'destructive' });
    }
  };

  const q = search.trim().toLowerCase();
  const shown = codes.filter((c) => (!freeOnly || !c.assignedMemberId) && (!q || c.code.toLowerCase().includes(q)));
  const linked = codes.filter((c) => c.assignedMemberId).length;

  return (
    <div>
      <PageHeader
        icon={QrCode}
        title={t('الأكواد والكروت')}
        description={t('اعمل دفعة أكواد للكروت واطبعها — كل كود بيترّبط بعضو أول ما يتسجل')}
        actions={
          <Button variant="outline" size="sm" onClick={() => setImportOpen(true)}>
            <FileSpreadsheet className="size-4" />
            {t('استيراد من Excel')}
          </Button>
        }
      />

      <div className="grid gap-6 xl:grid-cols-[320px_1fr]">
        <div className="flex min-w-0 flex-col gap-6">
          <TitledPanel title={t('دفعة جديدة')} icon={QrCode}>
            <div className="flex flex-col gap-4">
              <label className="flex flex-col gap-1 text-sm font-medium">
                {t('اسم الدفعة (اختياري)')}
                <input
                  value={batchName}
                  onChange={(e) => setBatchName(e.target.value)}
                  placeholder={t('مثلاً: كروت نوفمبر')}
                  className="h-10 rounded-lg border border-input bg-background px-3 font-normal"
                />
                <span className="text-xs font-normal text-muted-foreground">{t('لو كتبت اسم دفعة موجودة، الأكواد الجديدة هتتضاف عليها')}</span>
              </label>
              <div className="flex flex-col gap-1 text-sm font-medium">
                <label htmlFor="qr-count">{t('العدد')}</label>
                <input
                  id="qr-count"
                  type="number"
                  min={1}
                  max={2000}
                  value={countText}
                  onChange={(e) => setCountText(e.target.value)}
                  className="num h-10 rounded-lg border border-input bg-background px-3 font-normal"
                />
                <div className="mt-1 flex gap-1.5">
                  {QUICK.map((n) => (
                    <Button key={n} size="sm" variant={count === n ? 'primary' : 'outline'} onClick={() => setCountText(String(n))} className="num flex-1">
                      {n}
                    </Button>
                  ))}
                </div>
              </div>
              <div className="flex flex-col gap-1 text-sm font-medium">
                {t('نوع الكود')}
                <OptionTabs
                  value={format}
                  onChange={setFormat}
                  options={[
                    { value: 'both', label: t('QR + باركود') },
                    { value: 'qr', label: t('QR بس') },
                    { value: 'barcode', label: t('باركود بس') },
                  ]}
                />
              </div>
              <Button onClick={() => void generate()} disabled={busy}>
                {busy ? <LoaderCircle className="size-4 animate-spin" /> : <QrCode className="size-4" />}
                {t('اعمل')} <span className="num">{Number.isFinite(count) ? count : 0}</span> {t('كود', { n: Number.isFinite(count) ? count : 0 })}
              </Button>
            </div>
          </TitledPanel>

          <TitledPanel
            title={t('الدفعات المحفوظة')}
            actions={
              <Button variant="ghost" size="icon-sm" aria-label={t('تحديث')} onClick={() => void loadBatches()}>
                <RefreshCw className="size-4" />
              </Button>
            }
          >
            {batches.length === 0 ? (
              <EmptyState icon={QrCode} title={t('لسه مفيش دفعات')} description={t('اعمل أول دفعة من فوق')} />
            ) : (
              <ul className="-mx-2 flex max-h-[420px] flex-col gap-1 overflow-y-auto" data-testid="batches">
                {batches.map((b) => {
                  const Icon = b.codeFormat === 'barcode' ? Barcode : QrCode;
                  return (
                    <li
                      key={b.batchId}
                      tabIndex={0}
                      onClick={() => void open(b)}
                      onKeyDown={(e) => e.key === 'Enter' && void open(b)}
                      className={cn('group flex cursor-pointer items-center gap-3 rounded-lg px-2 py-2 hover:bg-accent focus:bg-accent focus:outline-none', b.batchId === openBatch && 'bg-primary/10 ring-1 ring-primary/30')}
                    >
                      <Icon className="size-4 shrink-0 text-primary" />
                      <div className="min-w-0 flex-1">
                        <div className="truncate text-sm font-medium" dir="auto">
                          {b.batchId}
                        </div>
                        <div className="num text-xs text-muted-foreground">{fmtDateTime(b.createdAt)}</div>
                      </div>
                      <span className="chip-muted num">{b.count}</span>
                      <Button
                        variant="ghost"
                        size="icon-sm"
                        aria-label={t('حذف دفعة {batchId}', { batchId: b.batchId })}
                        className="opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 focus:opacity-100"
                        onClick={(e) => {
                          e.stopPropagation();
                          setToDelete(b.batchId);
                        }}
                      >
                        <Trash2 className="size-4 text-red-400" />
                      </Button>
                    </li>
                  );
                })}
              </ul>
            )}
          </TitledPanel>
        </div>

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
                              <button type="button" className="rounded bg-white p-0.5" aria-label={t('معاينة QR {code}', { code: c.code })} onClick={() => setPreview({ code: c, kind: 'qr' })}>
                                <QrThumb code={c.code} size={32} />
                              </button>
                            ) : (
                              '—'
                            )}
                          </td>
                          <td className="px-3 py-1.5">
                            {hasBarcode(c.codeFormat) ? (
                              <button type="button" className="h-7 rounded bg-white" aria-label={t('معاينة باركود {code}', { code: c.code })} onClick={() => setPreview({ code: c, kind: 'barcode' })}>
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
      </div>

      <CodeImportDialog open={importOpen} onOpenChange={setImportOpen} onImport={importCodes} />

      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف دفعة {v0}؟', { v0: toDelete ?? '' })}
        description={t('الأكواد اللي مش مرتبطة بأعضاء هتتمسح. الأعضاء اللي معاهم كروت من الدفعة دي مش هيتأثروا.')}
        destructive
        confirmText={t('حذف')}
        onConfirm={() => toDelete && void remove(toDelete)}
      />

      <Dialog open={preview !== null} onOpenChange={(o) => !o && setPreview(null)}>
        {preview && (
          <DialogContent className="max-w-md!">
            <DialogHeader>
              <DialogTitle>{preview.kind === 'qr' ? t('كود QR') : t('باركود')}</DialogTitle>
              <DialogDescription>{t('امسحه من الماسح في صفحة تسجيل الدخول للتجربة')}</DialogDescription>
            </DialogHeader>
            <div className="flex min-h-[260px] items-center justify-center rounded-xl bg-white p-4">
              {preview.kind === 'qr' ? <QrThumb code={preview.code.code} size={220} /> : <BarcodeThumb code={preview.code.code} width={2} height={110} text />}
            </div>
            <div className="text-center">
              <div className="font-mono text-2xl font-bold" dir="ltr">
                {preview.code.code}
              </div>
              <div className="text-sm text-muted-foreground" dir="auto">
                {preview.code.batchId}
              </div>
            </div>
            <div className="flex gap-2">
              <Button onClick={() => void downloadOne()}>{t('تحميل SVG')}</Button>
              <Button variant="outline" onClick={() => setPreview(null)}>
                {t('إغلاق')}
              </Button>
            </div>
          </DialogContent>
        )}
      </Dialog>
    </div>
  );
}
