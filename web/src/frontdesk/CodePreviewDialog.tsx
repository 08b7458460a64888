// One code shown large, to try at the check-in scanner or save as an SVG file.
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, toast } from '../components';
import { t } from '../i18n';
import type { QrCodeRow } from '../lib/contract';
import { BarcodeThumb, QrThumb } from './CodeThumbs';
import { barcodeSvg, qrSvg, saveBlob, type CodeKind } from './codesFiles';

export interface CodePreview {
  code: QrCodeRow;
  kind: CodeKind;
}

export function CodePreviewDialog({ preview, onClose }: { preview: CodePreview | null; onClose: () => void }) {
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

  return (
    <Dialog open={preview !== null} onOpenChange={(o) => !o && onClose()}>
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
            <Button variant="outline" onClick={onClose}>
              {t('إغلاق')}
            </Button>
          </div>
        </DialogContent>
      )}
    </Dialog>
  );
}
