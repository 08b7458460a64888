// Codes and cards: batches of member codes for pre-printed cards, their
// previews, and the files a card printer needs.
import { FileSpreadsheet, QrCode } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { Button, ConfirmDialog, PageHeader, toast } from '../components';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { QrBatch, QrCodeRow } from '../lib/contract';
import { BatchCodes } from './BatchCodes';
import { CodeImportDialog } from './CodeImportDialog';
import { CodePreviewDialog, type CodePreview } from './CodePreviewDialog';
import { NewBatchPanel, type Format } from './NewBatchPanel';
import { SavedBatches } from './SavedBatches';

export default function CodesPage() {
  const { reload } = useData();
  const [batchName, setBatchName] = useState('');
  const [format, setFormat] = useState<Format>('both');
  const [codes, setCodes] = useState<QrCodeRow[]>([]);
  const [batches, setBatches] = useState<QrBatch[]>([]);
  const [busy, setBusy] = useState(false);
  const [importOpen, setImportOpen] = useState(false);
  const [preview, setPreview] = useState<CodePreview | null>(null);
  const [toDelete, setToDelete] = useState<string | null>(null);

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

  const openBatch = codes[0]?.batchId ?? null;

  const generate = async (count: number) => {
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
          <NewBatchPanel batchName={batchName} onBatchName={setBatchName} format={format} onFormat={setFormat} busy={busy} onGenerate={generate} />

          <SavedBatches batches={batches} openBatch={openBatch} onRefresh={() => void loadBatches()} onOpen={(b) => void open(b)} onDelete={setToDelete} />
        </div>

        <BatchCodes codes={codes} openBatch={openBatch} onPreview={setPreview} />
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

      <CodePreviewDialog preview={preview} onClose={() => setPreview(null)} />
    </div>
  );
}
