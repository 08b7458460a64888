// The saved batches, newest first: open one to see its codes, or delete it.
import { Barcode, QrCode, RefreshCw, Trash2 } from 'lucide-react';
import { Button, EmptyState, TitledPanel } from '../components';
import { t } from '../i18n';
import type { QrBatch } from '../lib/contract';
import { fmtDateTime } from '../lib/format';
import { cn } from '../lib/utils';

export function SavedBatches({
  batches,
  openBatch,
  onRefresh,
  onOpen,
  onDelete,
}: {
  batches: QrBatch[];
  /** The batch whose codes are shown, if any. */
  openBatch: string | null;
  onRefresh: () => void;
  onOpen: (b: QrBatch) => void;
  onDelete: (batchId: string) => void;
}) {
  return (
    <TitledPanel
      title={t('الدفعات المحفوظة')}
      actions={
        <Button variant="ghost" size="icon-sm" aria-label={t('تحديث')} onClick={onRefresh}>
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
                onClick={() => onOpen(b)}
                onKeyDown={(e) => e.key === 'Enter' && onOpen(b)}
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
                    onDelete(b.batchId);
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
  );
}
