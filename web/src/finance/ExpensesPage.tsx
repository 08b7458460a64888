// Expenses: the period's list with totals by category, recording and deleting.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { HandCoins, Plus, Trash2 } from 'lucide-react';
import { t, tv } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDateTime, fmtMoney } from '../lib/format';
import type { ExpenseRow } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { EmptyState } from '../components/EmptyState';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { ExpenseDialog } from './dialogs';
import { barWidths, groupExpenses, presetPeriod, type Period } from './logic';
import { MethodChip } from './parts';
import { LongTable } from './windowing';
import { PeriodPicker } from './PeriodPicker';

// A row's height before it is measured.
const EXPENSE_ROW_PX = 49;

export default function ExpensesPage() {
  const { hasPermission } = useAuth();
  const canCreate = hasPermission('expenses', 'create');
  const canDelete = hasPermission('expenses', 'delete');
  const [period, setPeriod] = useState<Period>(() => presetPeriod('month'));
  const [rows, setRows] = useState<ExpenseRow[]>([]);
  const [open, setOpen] = useState(false);
  const [toDelete, setToDelete] = useState<ExpenseRow | null>(null);

  const load = useCallback(async () => {
    try {
      setRows(await call('get_expenses', { from: period.from, to: period.to }));
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  }, [period]);

  useEffect(() => {
    void load();
  }, [load]);

  const total = rows.reduce((s, r) => s + r.amount, 0);
  const groups = useMemo(() => groupExpenses(rows), [rows]);
  const widths = barWidths(groups.map((g) => g.amount));

  const remove = async (row: ExpenseRow) => {
    try {
      await call('delete_expense', { id: row.id });
      void load();
    } catch (e) {
      toast({ title: t('تعذر الحذف'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  return (
    <div>
      <PageHeader
        title={t('المصروفات')}
        description={t('كل مصروفات الصالة (إيجار، كهرباء، مرتبات...) — بتتخصم تلقائيًا من صافي الخزنة')}
        icon={HandCoins}
        actions={
          <>
            <PeriodPicker value={period} onChange={setPeriod} />
            {canCreate && (
              <Button onClick={() => setOpen(true)}>
                <Plus className="size-4" />
                {t('مصروف جديد')}
              </Button>
            )}
          </>
        }
      />
      <div className="grid gap-5 lg:grid-cols-[320px_1fr]">
        <div className="space-y-5">
          <StatCard
            label={t('إجمالي المصروفات — {label}', { label: period.label })}
            value={<span data-testid="expenses-total">{fmtMoney(total)}</span>}
            tone="red"
            hint={t('{length} بند', { length: rows.length })}
          />
          <TitledPanel title={t('حسب البند')}>
            {groups.length === 0 ? (
              <p className="text-sm text-muted-foreground">{t('لا يوجد')}</p>
            ) : (
              <ul className="space-y-3" data-testid="expense-groups">
                {groups.map((g, i) => (
                  <li key={g.category}>
                    <div className="flex items-center justify-between gap-2 text-sm">
                      <span className="min-w-0 truncate" dir="auto">
                        {tv(g.category)}
                      </span>
                      <span className="num whitespace-nowrap font-semibold text-red-400">{fmtMoney(g.amount)}</span>
                    </div>
                    <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-muted">
                      <div className="h-full rounded-full bg-red-500/70" style={{ width: `${widths[i]}%` }} />
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </TitledPanel>
        </div>
        <TitledPanel className="min-w-0">
          {rows.length === 0 ? (
            <EmptyState title={t('لا توجد مصروفات في هذه الفترة')} />
          ) : (
            <LongTable
              rows={rows}
              testId="expenses"
              cols={canDelete ? 7 : 6}
              rowPx={EXPENSE_ROW_PX}
              rowKey={(r) => r.id}
              head={(className) => (
                <thead className={className}>
                  <tr>
                    <th>{t('الوقت')}</th>
                    <th>{t('البند')}</th>
                    <th>{t('التفاصيل')}</th>
                    <th>{t('الدفع')}</th>
                    <th>{t('بواسطة')}</th>
                    <th>{t('المبلغ')}</th>
                    {canDelete && <th aria-label={t('حذف')} />}
                  </tr>
                </thead>
              )}
              row={(r, index, ref) => (
                <tr key={r.id} data-index={index} ref={ref}>
                  <td className="whitespace-nowrap text-muted-foreground">{fmtDateTime(r.createdAt)}</td>
                  <td><bdi>{tv(r.category)}</bdi></td>
                  <td className="text-muted-foreground"><bdi>{r.note ?? ''}</bdi></td>
                  <td>
                    <MethodChip method={r.method} />
                  </td>
                  <td><bdi>{r.userName ?? '—'}</bdi></td>
                  <td className="num whitespace-nowrap font-semibold text-red-400">{fmtMoney(r.amount)}</td>
                  {canDelete && (
                    <td>
                      <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} onClick={() => setToDelete(r)} className="text-red-400">
                        <Trash2 className="size-4" />
                      </Button>
                    </td>
                  )}
                </tr>
              )}
            />
          )}
        </TitledPanel>
      </div>
      {open && <ExpenseDialog open onOpenChange={setOpen} onDone={() => void load()} />}
      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف المصروف؟')}
        confirmText={t('حذف')}
        destructive
        onConfirm={() => {
          if (toDelete) void remove(toDelete);
          setToDelete(null);
        }}
      />
    </div>
  );
}
