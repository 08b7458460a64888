// Pieces shared by the money pages: the movements table, the grouped amounts
// list, the payment-method chip, the owner-report button and the notice of a full
// orders reply.
import type { Ref } from 'react';
import { Info, MessageCircle } from 'lucide-react';
import { t } from '../i18n';
import { fmtDateTime, fmtMoney, fmtNumber } from '../lib/format';
import { cn } from '../lib/utils';
import { EmptyState } from '../components/EmptyState';
import { TitledPanel } from '../components/TitledPanel';
import { Button } from '../components/ui/button';
import { barWidths, methodLabel, type Movement } from './logic';
import { ORDERS_CAP } from './pos';

/** Opens the owner's end-of-day report, on the start page and the cashbox alike. */
export function OwnerReportButton({ onClick }: { onClick: () => void }) {
  return (
    <Button variant="outline" onClick={onClick} className="border-emerald-500/40 text-emerald-400">
      <MessageCircle className="size-4" />
      {t('تقرير اليوم للمالك')}
    </Button>
  );
}

export function MethodChip({ method }: { method: string }) {
  return <span className="inline-flex rounded-full bg-muted px-2 py-0.5 text-xs font-medium">{methodLabel(method)}</span>;
}

export const tableClass = 'w-full min-w-[640px] text-sm [&_th]:px-3 [&_th]:py-2 [&_th]:text-start [&_th]:font-semibold [&_th]:text-muted-foreground [&_td]:px-3 [&_td]:py-2 [&_tbody_tr]:border-t';

/** The head of a movements table, shared by the plain and the windowed table. */
export function MovementsHead({ className }: { className?: string }) {
  return (
    <thead className={className}>
      <tr>
        <th>{t('الوقت')}</th>
        <th>{t('البند')}</th>
        <th>{t('العميل')}</th>
        <th>{t('الدفع')}</th>
        <th>{t('الموظف')}</th>
        <th>{t('المبلغ')}</th>
      </tr>
    </thead>
  );
}

/** One movement's row; the windowed table passes its index and measuring ref. */
export function MovementRow({ row: r, index, ref }: { row: Movement; index?: number; ref?: Ref<HTMLTableRowElement> }) {
  return (
    <tr data-index={index} ref={ref}>
      <td className="whitespace-nowrap text-muted-foreground">{fmtDateTime(r.time)}</td>
      <td>
        <span dir="auto">{r.item}</span>
        {r.note && (
          <span className="block text-xs text-muted-foreground" dir="auto">
            {r.note}
          </span>
        )}
      </td>
      <td><bdi>{r.customer}</bdi></td>
      <td>
        <MethodChip method={r.method} />
      </td>
      <td><bdi>{r.staff || '—'}</bdi></td>
      <td className={cn('num whitespace-nowrap font-semibold', r.amount < 0 ? 'text-red-400' : 'text-emerald-400')}>{fmtMoney(r.amount)}</td>
    </tr>
  );
}

export function MovementsTable({ rows }: { rows: readonly Movement[] }) {
  if (rows.length === 0) return <EmptyState title={t('لا توجد حركات')} />;
  return (
    <div className="overflow-x-auto">
      <table className={tableClass} data-testid="movements">
        <MovementsHead />
        <tbody>
          {rows.map((r) => (
            <MovementRow key={r.id} row={r} />
          ))}
        </tbody>
      </table>
    </div>
  );
}

export interface GroupRow {
  key: string;
  label: string;
  amount: number;
  count: number;
}

export function GroupedList({ title, rows, expenses = false }: { title: string; rows: readonly GroupRow[]; expenses?: boolean }) {
  const widths = barWidths(rows.map((r) => r.amount));
  return (
    <TitledPanel title={title}>
      {rows.length === 0 ? (
        <p className="text-sm text-muted-foreground">{t('لا يوجد')}</p>
      ) : (
        <ul className="space-y-3">
          {rows.map((r, i) => {
            const red = expenses || r.amount < 0;
            return (
              <li key={r.key}>
                <div className="flex items-center justify-between gap-2 text-sm">
                  <span className="min-w-0 truncate" dir="auto">
                    {r.label} <span className="text-muted-foreground">({r.count})</span>
                  </span>
                  <span className={cn('num whitespace-nowrap font-semibold', red && 'text-red-400')}>{fmtMoney(r.amount)}</span>
                </div>
                <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-muted">
                  <div className={cn('h-full rounded-full', red ? 'bg-red-500/70' : 'bg-primary')} style={{ width: `${widths[i]}%` }} />
                </div>
              </li>
            );
          })}
        </ul>
      )}
    </TitledPanel>
  );
}

/** Shown when `get_orders` came back full: the figures then cover only its newest orders. */
export function OrdersCapNotice({ count, className }: { count: number; className?: string }) {
  if (count < ORDERS_CAP) return null;
  return (
    <p className={cn('mb-4 flex items-center gap-2 rounded-lg border border-amber-500/40 bg-amber-500/10 px-3 py-2 text-sm text-amber-300', className)} role="status" data-testid="orders-cap">
      <Info className="size-4 shrink-0" />
      {t('الأرقام دي بتغطي أحدث {count} فاتورة بس في الفترة دي', { count: fmtNumber(ORDERS_CAP) })}
    </p>
  );
}
