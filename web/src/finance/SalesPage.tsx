// Sales: the orders of a period with totals, their lines, export and refunds.
import { Fragment, useCallback, useEffect, useMemo, useState } from 'react';
import { FileSpreadsheet, Receipt, Search, Undo2 } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDateTime, fmtMoney, fmtNumber } from '../lib/format';
import { exportToExcel, type ExportColumn } from '../lib/exportSheet';
import { cn } from '../lib/utils';
import type { OrderItemRow, OrderRow } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { EmptyState } from '../components/EmptyState';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { methodLabel, presetPeriod, type Period } from './logic';
import { filterOrders, isCompleted, salesStats, type OrderFilter } from './pos';
import { OrdersCapNotice, tableClass } from './parts';
import { PeriodPicker } from './PeriodPicker';

const customerOf = (o: OrderRow) => o.memberName || o.customerName || t('زائر');
const statusOf = (o: OrderRow) => (isCompleted(o) ? t('مكتملة') : t('مسترجعة'));

export default function SalesPage() {
  const { hasPermission } = useAuth();
  const canRefund = hasPermission('sales', 'refund');
  const canExport = hasPermission('reports', 'export');
  const [period, setPeriod] = useState<Period>(() => presetPeriod('today'));
  const [orders, setOrders] = useState<OrderRow[]>([]);
  const [status, setStatus] = useState<OrderFilter>('all');
  const [search, setSearch] = useState('');
  const [openId, setOpenId] = useState<string | null>(null);
  const [refunding, setRefunding] = useState<OrderRow | null>(null);
  const [reason, setReason] = useState('');

  const load = useCallback(async () => {
    try {
      setOrders(await call('get_orders', { from: period.from, to: period.to }));
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  }, [period]);
  useEffect(() => {
    void load();
  }, [load]);

  const stats = useMemo(() => salesStats(orders), [orders]);
  const shown = useMemo(() => filterOrders(orders, status, search), [orders, status, search]);

  const refund = async () => {
    const o = refunding;
    if (!o) return;
    try {
      await call('refund_order', { orderId: o.id, reason: reason.trim() || null });
      toast({ title: t('تم استرجاع الفاتورة'), description: t('رجعت الكمية للمخزن واتخصم المبلغ من الخزنة') });
      void load();
    } catch (e) {
      toast({ title: t('تعذر الاسترجاع'), description: errorMessage(e), variant: 'destructive' });
    } finally {
      setRefunding(null);
      setReason('');
    }
  };

  const exportLines = () => {
    const lines = shown.flatMap((o) => o.items.map((item) => ({ o, item })));
    const cols: ExportColumn<{ o: OrderRow; item: OrderItemRow }>[] = [
      { header: t('الفاتورة'), value: (r) => r.o.id },
      { header: t('الوقت'), value: (r) => r.o.createdAt, kind: 'datetime' },
      { header: t('العميل'), value: (r) => customerOf(r.o) },
      { header: t('المنتج'), value: (r) => r.item.productName ?? '' },
      { header: t('الكمية'), value: (r) => r.item.quantity },
      { header: t('السعر'), value: (r) => r.item.unitPrice },
      { header: t('الإجمالي'), value: (r) => r.item.quantity * r.item.unitPrice },
      { header: t('الدفع'), value: (r) => methodLabel(r.o.paymentMethod) },
      { header: t('الحالة'), value: (r) => statusOf(r.o) },
      { header: t('الكاشير'), value: (r) => r.o.userName ?? '' },
    ];
    void exportToExcel(lines, cols, t('مبيعات-{label}', { label: period.label }));
  };

  const sep = t('، ');

  return (
    <div>
      <PageHeader
        title={t('المبيعات')}
        icon={Receipt}
        actions={
          <>
            <PeriodPicker value={period} onChange={setPeriod} />
            {canExport && (
              <Button variant="outline" onClick={exportLines}>
                <FileSpreadsheet className="size-4" />
                Excel
              </Button>
            )}
          </>
        }
      />
      <OrdersCapNotice count={orders.length} />
      <div className="mb-5 grid gap-4 sm:grid-cols-2 xl:grid-cols-4" data-testid="sales-cards">
        <StatCard label={t('إجمالي المبيعات')} value={fmtMoney(stats.total)} tone="green" hint={t('{length} فاتورة', { length: stats.invoices })} />
        <StatCard label={t('صافي الربح')} value={fmtMoney(stats.profit)} tone="primary" />
        <StatCard label={t('القطع المباعة')} value={fmtNumber(stats.items)} tone="blue" />
        <StatCard label={t('مسترجعة')} value={fmtNumber(stats.refunded)} tone="red" />
      </div>
      <TitledPanel>
        <div className="mb-4 flex flex-wrap items-center gap-2">
          <OptionTabs
            value={status}
            onChange={setStatus}
            options={[
              { value: 'all', label: t('الكل') },
              { value: 'completed', label: t('مكتملة') },
              { value: 'refunded', label: t('مسترجعة') },
            ]}
          />
          <div className="relative min-w-60 flex-1">
            <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <Input className="ps-9" dir="auto" value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('ابحث برقم الفاتورة أو العميل أو المنتج...')} aria-label={t('ابحث برقم الفاتورة أو العميل أو المنتج...')} />
          </div>
        </div>
        {shown.length === 0 ? (
          <EmptyState title={t('لا توجد مبيعات في هذه الفترة')} />
        ) : (
          <div className="overflow-x-auto">
            <table className={tableClass} data-testid="orders">
              <thead>
                <tr>
                  <th>{t('الفاتورة')}</th>
                  <th>{t('العميل')}</th>
                  <th>{t('المنتجات')}</th>
                  <th>{t('الدفع')}</th>
                  <th>{t('الكاشير')}</th>
                  <th>{t('الإجمالي')}</th>
                </tr>
              </thead>
              <tbody>
                {shown.map((o) => {
                  const done = isCompleted(o);
                  const expanded = openId === o.id;
                  return (
                    <Fragment key={o.id}>
                      <tr className={cn('cursor-pointer hover:bg-accent/40', !done && 'opacity-60')} onClick={() => setOpenId(expanded ? null : o.id)} data-order={o.id}>
                        <td>
                          <span className="num block text-xs" dir="ltr">{o.id}</span>
                          <span className="text-xs text-muted-foreground">{fmtDateTime(o.createdAt)}</span>
                        </td>
                        <td><bdi>{customerOf(o)}</bdi></td>
                        <td className="max-w-72 truncate"><bdi>{o.items.map((i) => `${i.productName ?? ''} ×${i.quantity}`).join(sep)}</bdi></td>
                        <td>{methodLabel(o.paymentMethod)}</td>
                        <td><bdi>{o.userName ?? '—'}</bdi></td>
                        <td className="num whitespace-nowrap font-semibold">
                          <span className={cn(!done && 'line-through')}>{fmtMoney(o.totalAmount)}</span>
                          {!done && <span className="ms-2 rounded-full bg-red-500/12 px-2 text-xs text-red-400">{t('مسترجعة')}</span>}
                        </td>
                      </tr>
                      {expanded && (
                        <tr>
                          <td colSpan={6} className="bg-muted/30">
                            <div className="space-y-1 text-sm">
                              {o.items.map((i) => (
                                <div key={i.productId} className="flex justify-between gap-2">
                                  <span dir="auto">
                                    {i.productName} <span className="num text-muted-foreground">{i.quantity} × {fmtNumber(i.unitPrice)}</span>{' '}
                                    <span className="text-xs text-emerald-400">{t('(ربح {v0})', { v0: fmtNumber((i.unitPrice - i.unitCost) * i.quantity) })}</span>
                                  </span>
                                  <span className="num">{fmtMoney(i.quantity * i.unitPrice)}</span>
                                </div>
                              ))}
                              <div className="mt-2 space-y-0.5 border-t pt-2">
                                <div className="flex justify-between"><span>{t('المجموع')}</span><span className="num">{fmtMoney(o.subtotal)}</span></div>
                                {o.taxAmount > 0 && <div className="flex justify-between"><span>{t('ضريبة')}</span><span className="num">{fmtMoney(o.taxAmount)}</span></div>}
                                {o.discountAmount > 0 && <div className="flex justify-between"><span>{t('خصم')}</span><span className="num">- {fmtMoney(o.discountAmount)}</span></div>}
                                <div className="flex justify-between font-bold"><span>{t('الإجمالي')}</span><span className="num">{fmtMoney(o.totalAmount)}</span></div>
                              </div>
                              {o.refundedAt !== null && <p className="text-red-400">{t('استرجعت في {refundedAt}', { refundedAt: fmtDateTime(o.refundedAt) })}</p>}
                              {done && canRefund && (
                                <Button variant="destructive" size="sm" className="mt-2" onClick={(e) => { e.stopPropagation(); setRefunding(o); }}>
                                  <Undo2 className="size-3.5" />
                                  {t('استرجاع الفاتورة')}
                                </Button>
                              )}
                            </div>
                          </td>
                        </tr>
                      )}
                    </Fragment>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </TitledPanel>

      <Dialog open={refunding !== null} onOpenChange={(o) => { if (!o) { setRefunding(null); setReason(''); } }}>
        <DialogContent className="max-w-md">
          <DialogHeader>
            <DialogTitle>{t('استرجاع الفاتورة {v0}؟', { v0: refunding?.id ?? '' })}</DialogTitle>
            <DialogDescription>{t('هيرجع المنتجات للمخزن ويخصم {totalAmount} من الخزنة.', { totalAmount: fmtMoney(refunding?.totalAmount ?? 0) })}</DialogDescription>
          </DialogHeader>
          <Input name="reason" dir="auto" maxLength={300} value={reason} onChange={(e) => setReason(e.target.value)} placeholder={t('سبب الاسترجاع')} aria-label={t('سبب الاسترجاع')} />
          <Button variant="destructive" className="mt-3 w-full" onClick={refund}>
            {t('استرجاع')}
          </Button>
        </DialogContent>
      </Dialog>
    </div>
  );
}
