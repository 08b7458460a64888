// Import members from a spreadsheet: read the file on the device, map its
// columns, preview each row's state and send the ready rows in one
// `import_members` call (all or nothing in the core).
import { CircleAlert, CircleCheck, Download, FileSpreadsheet, Languages, LoaderCircle, Upload } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, exportToExcel, Switch, toast } from '../components';
import { Ltr } from '../components/bidi';
import { useData } from '../frame/data';
import type { OpenProps } from '../frame/mounts';
import { getLang, t } from '../i18n';
import { call, toCodedError } from '../lib/command';
import type { ImportResult } from '../lib/contract';
import { cn } from '../lib/utils';
import { convertRows, detectColumns, FIELDS, missingFields, readSheet, type Cell, type CsvEncoding, type FieldKey, type Mapping, type PreviewRow } from './importRead';

const PREVIEW_ROWS = 50;

const PROBLEM_LABEL: Readonly<Record<NonNullable<PreviewRow['problem']>, string>> = {
  date: 'تاريخ ناقص أو غلط',
  order: 'الانتهاء قبل البداية',
  negative: 'مبلغ بالسالب',
};

function statusChip({ status, problem }: PreviewRow): [string, string] {
  if (status === 'ready') return ['chip-success', '✓'];
  if (status === 'duplicate') return ['chip-warning', t('مكرر')];
  if (status === 'invalid' && problem) return ['chip-danger', t(PROBLEM_LABEL[problem])];
  return ['chip-danger', t('ناقص')];
}

interface Loaded {
  name: string;
  headers: string[];
  data: Cell[][];
  encoding: CsvEncoding | null;
}

/** Why no row can be imported while a required column is unknown: which ones, what the
 *  first row must hold and what it does hold, in place of a table of empty rows. */
function ColumnsNotFound({ missing, headers }: { missing: readonly string[]; headers: readonly string[] }) {
  const fields = new Intl.ListFormat(getLang(), { type: 'conjunction' }).format(missing.map((f) => t(f)));
  const shown = headers.filter((h) => h !== '');
  return (
    <div role="alert" className="flex gap-3 rounded-xl border border-destructive/40 bg-destructive/10 p-4 text-sm" data-testid="import-columns-missing">
      <CircleAlert className="mt-0.5 size-5 shrink-0 text-destructive" />
      <div className="min-w-0 space-y-1.5">
        <p className="font-semibold">{t('مش لاقيين في أول صف من الملف عمود: {fields}', { fields })}</p>
        <p>{t('أول صف لازم يكون عناوين الأعمدة، زي "الاسم" و"الموبايل"، والصفوف اللي تحته هي الأعضاء.')}</p>
        <p className="flex flex-wrap items-center gap-1.5">
          <span>{t('العناوين اللي في الملف:')}</span>
          {shown.length === 0
            ? <span>—</span>
            : shown.map((h, i) => (
                <bdi key={i} className="chip-muted max-w-60 truncate">
                  {h}
                </bdi>
              ))}
        </p>
        <p className="text-muted-foreground">{t('لو العمود موجود بعنوان تاني، اختاره من القوايم اللي فوق.')}</p>
      </div>
    </div>
  );
}

const TEMPLATE_HEADERS = ['الاسم', 'الموبايل', 'النوع', 'تاريخ البداية', 'تاريخ الانتهاء', 'السعر', 'المدفوع', 'الباقة', 'الكود', 'تاريخ الميلاد', 'ملاحظات'];

function downloadTemplate() {
  const sample: Record<string, string | number> = {
    'الاسم': t('أحمد محمد'),
    'الموبايل': '01012345678',
    'النوع': t('ذكر'),
    'تاريخ البداية': '2026-11-01',
    'تاريخ الانتهاء': '2026-12-01',
    'السعر': 400,
    'المدفوع': 400,
    'الباقة': t('شهر'),
    'الكود': '',
    'تاريخ الميلاد': '1995-05-20',
    'ملاحظات': '',
  };
  void exportToExcel(
    [sample],
    TEMPLATE_HEADERS.map((h) => ({ header: t(h), value: (r: typeof sample) => r[h], kind: h.startsWith('تاريخ') ? ('date' as const) : undefined })),
    t('نموذج-استيراد-الأعضاء'),
    t('الأعضاء'),
  );
}

export default function MemberImportDialog({ open, onOpenChange, onImported }: OpenProps & { onImported: () => void }) {
  const { members } = useData();
  const [file, setFile] = useState<Loaded | null>(null);
  const [map, setMap] = useState<Mapping | null>(null);
  const [result, setResult] = useState<ImportResult | null>(null);
  const [busy, setBusy] = useState(false);
  // Off each time the members screen opens; the screen keeps this dialog mounted, so
  // the position holds between imports while it stays open.
  const [recordPayments, setRecordPayments] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);

  const rows = useMemo(
    () => (file && map ? convertRows(file.data, map, members.map((m) => m.phoneNumber)) : []),
    [file, map, members],
  );
  const ok = rows.filter((r) => r.status === 'ready').length;
  const dup = rows.filter((r) => r.status === 'duplicate').length;
  const bad = rows.filter((r) => r.status === 'incomplete').length;
  const invalid = rows.filter((r) => r.status === 'invalid').length;
  const missingRequired = !map || map.fullName === null || map.phone === null;

  const reset = () => {
    setFile(null);
    setMap(null);
    setResult(null);
    if (inputRef.current) inputRef.current.value = '';
  };

  const close = (o: boolean) => {
    if (!o) reset();
    onOpenChange(o);
  };

  const choose = async (f: File | undefined) => {
    if (!f) return;
    let table: Cell[][];
    let encoding: CsvEncoding | null;
    try {
      ({ rows: table, encoding } = readSheet(await f.arrayBuffer(), f.name));
    } catch {
      toast({ title: t('فشل قراءة الملف'), description: t('الملف تالف أو مش ملف Excel / CSV'), variant: 'destructive' });
      if (inputRef.current) inputRef.current.value = '';
      return;
    }
    if (table.length < 2) {
      toast({ title: t('الملف فاضي'), variant: 'destructive' });
      if (inputRef.current) inputRef.current.value = '';
      return;
    }
    const headers = table[0].map((c) => (c === null || c === undefined ? '' : String(c)).trim());
    setFile({ name: f.name, headers, data: table.slice(1), encoding });
    setMap(detectColumns(headers));
    setResult(null);
  };

  const runImport = async () => {
    if (busy || ok === 0 || missingRequired) return;
    setBusy(true);
    try {
      const res = await call('import_members', { rows: rows.filter((r) => r.status === 'ready').map((r) => r.row), recordPayments });
      setResult(res);
      toast({ title: t('تم استيراد {imported} عضو ✅', { imported: res.imported }) });
      onImported();
    } catch (e) {
      toast({ title: t('تعذر الاستيراد'), description: toCodedError(e).message, variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };

  const colName = (i: number) => file?.headers[i] || t('عمود {v0}', { v0: i + 1 });

  return (
    <Dialog open={open} onOpenChange={close}>
      <DialogContent className="max-w-5xl!">
        <DialogHeader>
          <DialogTitle>{t('استيراد أعضاء من Excel')}</DialogTitle>
          <DialogDescription className="sr-only">{t('استيراد أعضاء من Excel')}</DialogDescription>
        </DialogHeader>

        {result ? (
          <div className="flex flex-col items-center gap-4 py-4 text-center" data-testid="import-result">
            <CircleCheck className="size-14 text-emerald-400" />
            <div className="text-xl font-bold">{t('تم استيراد {imported} عضو', { imported: result.imported })}</div>
            {result.skipped.length > 0 && (
              <ul className="max-h-60 w-full overflow-y-auto rounded-xl border text-start text-sm" data-testid="import-skipped">
                {result.skipped.map(([label, reason], i) => (
                  <li key={i} className="flex items-center justify-between gap-3 border-b px-3 py-2 last:border-0">
                    <span className="min-w-0 truncate">{label}</span>
                    <span className="shrink-0 text-xs text-muted-foreground">{reason}</span>
                  </li>
                ))}
              </ul>
            )}
            <Button onClick={() => close(false)}>{t('تم')}</Button>
          </div>
        ) : !file || !map ? (
          <div className="flex flex-col gap-4">
            <label
              className="flex cursor-pointer flex-col items-center gap-3 rounded-2xl border-2 border-dashed border-primary/40 px-6 py-12 text-center hover:bg-accent/40"
              onDragOver={(e) => e.preventDefault()}
              onDrop={(e) => {
                e.preventDefault();
                void choose(e.dataTransfer.files[0]);
              }}
            >
              <Upload className="size-10 text-primary" />
              <span className="text-lg font-semibold">{t('اختار ملف Excel أو CSV')}</span>
              <span className="text-sm text-muted-foreground">{t('أول صف لازم يكون عناوين الأعمدة — هنتعرف عليها تلقائيًا')}</span>
              <input
                ref={inputRef}
                type="file"
                accept=".xlsx,.xls,.csv"
                className="sr-only"
                aria-label={t('اختار ملف Excel أو CSV')}
                onChange={(e) => void choose(e.target.files?.[0])}
              />
            </label>
            <div>
              <Button variant="outline" onClick={downloadTemplate}>
                <Download className="size-4" />
                {t('تحميل نموذج جاهز')}
              </Button>
            </div>
          </div>
        ) : (
          <div className="flex flex-col gap-4">
            <div className="flex flex-wrap items-center gap-2" data-testid="import-chips">
              <span className="chip-muted gap-1">
                <FileSpreadsheet className="size-3.5" />
                {file.name}
              </span>
              <span className="chip-success">{t('{ok} جاهز', { ok })}</span>
              {dup > 0 && <span className="chip-warning">{t('{dup} مكرر (هيتخطى)', { dup })}</span>}
              {bad > 0 && <span className="chip-danger">{t('{bad} ناقص اسم/رقم', { bad })}</span>}
              {invalid > 0 && <span className="chip-danger">{t('{invalid} بيانات غلط (هيتخطى)', { invalid })}</span>}
              <Button variant="ghost" size="sm" onClick={reset}>
                {t('ملف تاني')}
              </Button>
            </div>

            <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4">
              {FIELDS.map((f) => {
                const missing = f.required && map[f.key] === null;
                const label = t(f.label) + (f.required ? ' *' : '');
                return (
                  <label key={f.key} className="flex flex-col gap-1 text-xs text-muted-foreground">
                    {label}
                    <select
                      aria-label={label}
                      aria-invalid={missing || undefined}
                      value={map[f.key] === null ? '' : String(map[f.key])}
                      onChange={(e) => setMap({ ...map, [f.key as FieldKey]: e.target.value === '' ? null : Number(e.target.value) })}
                      className={cn(
                        'h-9 rounded-lg border border-input bg-background px-2 text-sm text-foreground',
                        missing && 'border-red-500 ring-2 ring-red-500/40',
                      )}
                    >
                      <option value="">{t('— غير موجود —')}</option>
                      {file.headers.map((_, i) => (
                        <option key={i} value={i}>
                          {colName(i)}
                        </option>
                      ))}
                    </select>
                  </label>
                );
              })}
            </div>

            {file.encoding === 'windows-1256' && (
              <p className="flex items-center gap-2 text-sm text-muted-foreground" data-testid="import-encoding">
                <Languages className="size-4 shrink-0" />
                {t('الملف مش UTF-8: اتقرا بترميز ويندوز العربي (Windows-1256)')}
              </p>
            )}

            {missingRequired ? (
              <ColumnsNotFound missing={missingFields(map)} headers={file.headers} />
            ) : (
              <div className="max-h-80 overflow-auto rounded-xl border">
                <table className="w-full text-sm" data-testid="import-preview">
                  <thead className="sticky top-0 bg-muted text-xs text-muted-foreground">
                    <tr>
                      {['الحالة', 'الاسم', 'الموبايل', 'من', 'إلى', 'السعر', 'المدفوع', 'الباقة'].map((h) => (
                        <th key={h} className="px-3 py-2 text-start font-medium">
                          {t(h)}
                        </th>
                      ))}
                    </tr>
                  </thead>
                  <tbody>
                    {rows.slice(0, PREVIEW_ROWS).map((preview, i) => {
                      const { status, row } = preview;
                      const [chipClass, chipText] = statusChip(preview);
                      return (
                        <tr key={i} className="border-t" data-status={status}>
                          <td className="px-3 py-1.5">
                            <span className={cn(chipClass, 'whitespace-nowrap')}>{chipText}</span>
                          </td>
                          <td className="px-3 py-1.5">{row.fullName}</td>
                          <td className="num px-3 py-1.5">
                            <Ltr>{row.phone}</Ltr>
                          </td>
                          <td className="num whitespace-nowrap px-3 py-1.5">{row.startDate ?? (map.startDate === null ? t('اليوم') : '—')}</td>
                          <td className="num whitespace-nowrap px-3 py-1.5">{row.endDate ?? (map.endDate === null ? t('حسب الباقة') : '—')}</td>
                          <td className="num px-3 py-1.5">{row.price ?? '—'}</td>
                          <td className="num px-3 py-1.5">{row.paid ?? t('كامل')}</td>
                          <td className="px-3 py-1.5">{row.packageName ?? '—'}</td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </div>
            )}

            <label className="flex items-start gap-3 rounded-xl bg-muted/40 p-3">
              <Switch
                checked={recordPayments}
                aria-label={t('سجّل المبالغ المدفوعة في خزنة النهارده')}
                onCheckedChange={setRecordPayments}
              />
              <span>
                <span className="block text-sm font-medium">{t('سجّل المبالغ المدفوعة في خزنة النهارده')}</span>
                <span className="block text-xs text-muted-foreground">
                  {t('اقفلها لو دي بيانات قديمة اتحصّلت قبل كده (عشان الجرد ما يتلخبطش)')}
                </span>
              </span>
            </label>

            <div className="flex items-center gap-3">
              <Button onClick={() => void runImport()} disabled={busy || ok === 0 || missingRequired}>
                {busy ? <LoaderCircle className="size-4 animate-spin" /> : <Upload className="size-4" />}
                {busy ? t('جاري استيراد {ok} عضو…', { ok }) : t('استيراد {ok} عضو', { ok })}
              </Button>
            </div>
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
