// A batch made from a card printer's Excel file: as many new codes as the file
// has distinct values in its second column, under a name the user chooses.
import { LoaderCircle, Upload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, toast } from '../components';
import { t } from '../i18n';
import { batchNameFromFile, isExcelFile, readCodeFile } from './codesFiles';

export function CodeImportDialog({ open, onOpenChange, onImport }: { open: boolean; onOpenChange: (o: boolean) => void; onImport: (name: string, count: number) => Promise<boolean> }) {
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
