// A new batch of codes: its name (an existing one adds to it), how many, and
// whether they are QR codes, barcodes or both.
import { LoaderCircle, QrCode } from 'lucide-react';
import { useState } from 'react';
import { Button, OptionTabs, TitledPanel } from '../components';
import { t } from '../i18n';

export type Format = 'both' | 'qr' | 'barcode';
const QUICK = [20, 50, 100, 200];

export function NewBatchPanel({
  batchName,
  onBatchName,
  format,
  onFormat,
  busy,
  onGenerate,
}: {
  batchName: string;
  onBatchName: (name: string) => void;
  format: Format;
  onFormat: (f: Format) => void;
  busy: boolean;
  onGenerate: (count: number) => Promise<void>;
}) {
  const [countText, setCountText] = useState('50');
  const count = countText === '' ? 0 : Number(countText);

  return (
    <TitledPanel title={t('دفعة جديدة')} icon={QrCode}>
      <div className="flex flex-col gap-4">
        <label className="flex flex-col gap-1 text-sm font-medium">
          {t('اسم الدفعة (اختياري)')}
          <input
            value={batchName}
            onChange={(e) => onBatchName(e.target.value)}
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
            onChange={onFormat}
            options={[
              { value: 'both', label: t('QR + باركود') },
              { value: 'qr', label: t('QR بس') },
              { value: 'barcode', label: t('باركود بس') },
            ]}
          />
        </div>
        <Button onClick={() => void onGenerate(count)} disabled={busy}>
          {busy ? <LoaderCircle className="size-4 animate-spin" /> : <QrCode className="size-4" />}
          {t('اعمل')} <span className="num">{Number.isFinite(count) ? count : 0}</span> {t('كود', { n: Number.isFinite(count) ? count : 0 })}
        </Button>
      </div>
    </TitledPanel>
  );
}
