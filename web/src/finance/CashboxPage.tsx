// The cash box: the signed-in user's open shift and its closing, the count of
// any period (by day, by method, kind and staff) and the log of closings.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { FileSpreadsheet, HandCoins, Plus, Printer, RefreshCw, Wallet } from 'lucide-react';
import { t, tv } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDate, fmtDateTime, fmtMoney, fmtNumber, fmtShortDate, fmtTime, parseDate, tzOffset, weekdayName } from '../lib/format';
import { exportToExcel, type ExportColumn } from '../lib/exportSheet';
import { printPage } from '../lib/print';
import { SpacerRow, usePrinting, useTableWindow } from './windowing';
import { cn } from '../lib/utils';
import type { CashReport, DayRow, ShiftClosing } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { EmptyState } from '../components/EmptyState';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { ExpenseDialog, IncomeDialog } from './dialogs';
import { balanceOf, bucketLabel, kindLabel, methodLabel, movements, parseAmount, presetPeriod, type Period } from './logic';
import { GroupedList, MovementRow, MovementsHead, MovementsTable, OwnerReportButton, tableClass } from './parts';
import { PeriodPicker } from './PeriodPicker';

type Tab = 'shift' | 'closings' | 'period';
const ALL = '__all__';

const BALANCE_TONE = { balanced: 'text-emerald-400', over: 'text-sky-400', short: 'text-red-400' } as const;
const CHIP_TONE = {
  balanced: 'bg-emerald-500/12 text-emerald-400',
  over: 'bg-sky-500/12 text-sky-400',
  short: 'bg-red-500/12 text-red-400',
} as const;

function DifferenceChip({ value }: { value: number }) {
  const b = balanceOf(value);
  const text = b === 'balanced' ? t('مظبوط') : `${b === 'over' ? t('زيادة') : t('عجز')} ${fmtNumber(Math.abs(value))}`;
  return <span className={cn('inline-flex whitespace-nowrap rounded-full px-2 py-0.5 text-xs font-semibold', CHIP_TONE[b])}>{text}</span>;
}

export default function CashboxPage() {
  const { user, hasPermission } = useAuth();
  const { settings } = useData();
  const canCreate = hasPermission('cashbox', 'create');
  const viewAll = hasPermission('cashbox', 'view_all');
  const canExport = hasPermission('reports', 'export');
  const canOwner = (viewAll || hasPermission('reports', 'view')) && MOUNTS.OwnerReportDialog !== null;
  const canExpense = hasPermission('expenses', 'create');
  const ownId = user?.id ?? '';

  const [tab, setTab] = useState<Tab>(canCreate ? 'shift' : 'period');
  const [period, setPeriod] = useState<Period>(() => presetPeriod('today'));
  const [userFilter, setUserFilter] = useState<string>(viewAll ? ALL : ownId);
  const [staff, setStaff] = useState<Array<[string, string]>>([]);
  const [report, setReport] = useState<CashReport | null>(null);
  const [shiftStart, setShiftStart] = useState<number | null>(null);
  const [shift, setShift] = useState<CashReport | null>(null);
  const [closings, setClosings] = useState<ShiftClosing[]>([]);
  const [counted, setCounted] = useState('');
  const [note, setNote] = useState('');
  const [closing, setClosing] = useState(false);
  const [incomeOpen, setIncomeOpen] = useState(false);
  const [expenseOpen, setExpenseOpen] = useState(false);
  const [ownerOpen, setOwnerOpen] = useState(false);

  const loadPeriod = useCallback(async () => {
    try {
      const r = await call('get_cash_report', {
        from: period.from,
        to: period.to,
        tzOffset: tzOffset(),
        userId: userFilter === ALL ? null : userFilter,
      });
      setReport(r);
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  }, [period, userFilter]);

  // The shift tab: three calls in a row; any failure leaves the tab empty.
  const loadShift = useCallback(async () => {
    if (!canCreate) return;
    try {
      const start = await call('get_open_shift_start', { tzOffset: tzOffset() });
      const r = await call('get_cash_report', { from: start, to: Date.now() + 60_000, tzOffset: tzOffset(), userId: ownId });
      const c = await call('get_shift_closings', { limit: 50 });
      setShiftStart(start);
      setShift(r);
      setClosings(c);
    } catch {
      /* the tab stays as it was */
    }
  }, [canCreate, ownId]);

  const reloadAll = useCallback(() => {
    void loadPeriod();
    void loadShift();
  }, [loadPeriod, loadShift]);

  useEffect(() => {
    void loadPeriod();
  }, [loadPeriod]);
  useEffect(() => {
    void loadShift();
  }, [loadShift]);
  useEffect(() => {
    if (!viewAll) return;
    call('get_staff_list')
      .then((s) => setStaff(s as Array<[string, string]>))
      .catch(() => setStaff([]));
  }, [viewAll]);

  const expected = shift?.totals.expectedCash ?? 0;
  const countedN = parseAmount(counted);
  const diff = countedN === null ? null : countedN - expected;

  const closeShift = async () => {
    if (shiftStart === null || counted.trim() === '' || closing || refuseOverLimit(counted)) return;
    setClosing(true);
    try {
      const c = await call('close_shift', {
        from: shiftStart,
        to: Date.now() + 1_000,
        tzOffset: tzOffset(),
        countedCash: countedN ?? 0,
        note: note.trim() || null,
      });
      const d = c.difference;
      const description =
        d === 0 ? t('الخزنة مظبوطة 👌') : d > 0 ? t('زيادة {difference}', { difference: fmtMoney(d) }) : t('عجز {v0}', { v0: fmtMoney(Math.abs(d)) });
      toast({ title: t('تم تقفيل الوردية ✅'), description });
      setCounted('');
      setNote('');
      reloadAll();
    } catch (e) {
      toast({ title: t('تعذر التقفيل'), description: errorMessage(e), variant: 'destructive' });
    } finally {
      setClosing(false);
    }
  };

  const empName =
    userFilter === ALL ? t('كل الموظفين') : (staff.find(([id]) => id === userFilter)?.[1] ?? user?.fullName ?? '');

  const periodMoves = useMemo(() => (report ? movements(report.payments, report.expenses) : []), [report]);
  const shiftMoves = useMemo(() => (shift ? movements(shift.payments, shift.expenses) : []), [shift]);

  const exportDays = () => {
    if (!report) return;
    const cols: ExportColumn<DayRow>[] = [
      { header: t('التاريخ'), value: (d) => d.date, kind: 'date' },
      { header: t('اليوم'), value: (d) => weekdayName(parseDate(d.date).getDay()) },
      { header: t('الحضور'), value: (d) => d.checkins },
      { header: t('أعضاء مختلفين'), value: (d) => d.uniqueVisitors },
      { header: t('اشتراكات جديدة'), value: (d) => d.newMembers },
      { header: t('تجديدات'), value: (d) => d.renewals },
      { header: t('إيراد الاشتراكات'), value: (d) => d.subscriptionIncome },
      { header: t('مبيعات المتجر'), value: (d) => d.posIncome },
      { header: t('إيرادات أخرى'), value: (d) => d.otherIncome },
      { header: t('مرتجعات'), value: (d) => d.refunds },
      { header: t('مصروفات'), value: (d) => d.expenses },
      { header: t('الصافي'), value: (d) => d.net },
    ];
    void exportToExcel(report.days, cols, t('جرد-{label}-{empName}', { label: period.label, empName }), t('الجرد اليومي'));
  };

  const tabs = [
    ...(canCreate
      ? [
          { value: 'shift' as Tab, label: t('ورديتي الحالية') },
          { value: 'closings' as Tab, label: t('سجل التقفيلات') },
        ]
      : []),
    { value: 'period' as Tab, label: t('جرد فترة') },
  ];

  const OwnerReportDialog = MOUNTS.OwnerReportDialog;

  return (
    <div>
      <div className="no-print">
        <PageHeader
          title={t('الخزنة والجرد')}
          description={t('جرد أي فترة باليوم: دخل كام واحد وبكام فلوس — لتسليم الحساب للمدير')}
          icon={Wallet}
          actions={
            <>
              {canOwner && <OwnerReportButton onClick={() => setOwnerOpen(true)} />}
              {canCreate && (
                <Button onClick={() => setIncomeOpen(true)}>
                  <Plus className="size-4" />
                  {t('إيراد / زائر')}
                </Button>
              )}
              {canExpense && (
                <Button variant="outline" onClick={() => setExpenseOpen(true)}>
                  <HandCoins className="size-4" />
                  {t('مصروف')}
                </Button>
              )}
            </>
          }
        />
        <OptionTabs value={tab} onChange={setTab} options={tabs} className="mb-5" />
      </div>

      {tab === 'shift' && canCreate && shift && shiftStart !== null && (
        <div className="space-y-5" data-testid="shift-tab">
          <div className="flex flex-wrap items-center justify-between gap-2 text-sm">
            <p>
              {t('الوردية مفتوحة من')} <b className="num">{fmtDateTime(shiftStart)}</b> {t('حتى الآن')}
            </p>
            <Button variant="outline" size="sm" onClick={reloadAll}>
              <RefreshCw className="size-3.5" />
              {t('تحديث')}
            </Button>
          </div>
          <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
            <StatCard label={t('إجمالي ما حصّلته')} value={fmtMoney(shift.totals.income)} tone="green" hint={t('{transactions} عملية', { transactions: shift.totals.transactions })} />
            <StatCard label={t('مصروفات دفعتها')} value={fmtMoney(shift.totals.expenses)} tone="red" />
            <StatCard label={t('حضور سجلته')} value={fmtNumber(shift.totals.checkins)} tone="blue" />
            <StatCard
              label={t('اشتراكات وتجديدات')}
              value={fmtNumber(shift.totals.newMembers + shift.totals.renewals)}
              tone="purple"
              hint={t('{newMembers} جديد • {renewals} تجديد', { newMembers: shift.totals.newMembers, renewals: shift.totals.renewals })}
            />
          </div>
          <div className="grid gap-5 lg:grid-cols-[1fr_360px]">
            <TitledPanel title={t('حركات الوردية')} className="min-w-0">
              <MovementsTable rows={shiftMoves} />
            </TitledPanel>
            <TitledPanel title={t('تقفيل الوردية وتسليم الخزنة')}>
              <div className="space-y-2 text-sm" data-testid="closing-card">
                {shift.byMethod.map((b) => (
                  <div key={b.key} className="flex justify-between gap-2">
                    <span>{methodLabel(b.key)}</span>
                    <span className="num">{fmtMoney(b.amount)}</span>
                  </div>
                ))}
                <div className="flex justify-between gap-2 text-red-400">
                  <span>{t('مصروفات كاش')}</span>
                  <span className="num">- {fmtMoney(shift.totals.cashExpenses)}</span>
                </div>
                <div className="flex justify-between gap-2 border-t pt-2 font-bold">
                  <span>{t('المفروض في الدرج (كاش)')}</span>
                  <span className="num" data-testid="expected-cash">{fmtMoney(expected)}</span>
                </div>
              </div>
              <label className="mt-4 block">
                <span className="mb-1 block text-sm font-medium">{t('الكاش اللي عدّيته فعلًا')}</span>
                <MoneyInput name="counted" value={counted} onValueChange={setCounted} placeholder="0" />
              </label>
              {diff !== null && (
                <p className={cn('mt-2 text-sm font-semibold', BALANCE_TONE[balanceOf(diff)])} data-testid="difference">
                  {diff === 0 ? t('الخزنة مظبوطة 👌') : `${diff > 0 ? t('زيادة في الخزنة') : t('عجز في الخزنة')} ${fmtMoney(Math.abs(diff))}`}
                </p>
              )}
              <label className="mt-3 block">
                <span className="mb-1 block text-sm font-medium">{t('ملاحظة للمدير (اختياري)')}</span>
                <Input name="closingNote" dir="auto" maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
              </label>
              <Button className="mt-4 w-full" disabled={counted.trim() === '' || closing} onClick={closeShift}>
                {t('تقفيل الوردية')}
              </Button>
              <p className="mt-2 text-xs text-muted-foreground">{t('بعد التقفيل تبدأ وردية جديدة، وكل تقفيلة بتتسجل في السجل للمدير.')}</p>
            </TitledPanel>
          </div>
        </div>
      )}

      {tab === 'closings' && canCreate && (
        <TitledPanel title={t('سجل التقفيلات')}>
          {closings.length === 0 ? (
            <EmptyState title={t('لا توجد تقفيلات بعد')} />
          ) : (
            <div className="overflow-x-auto">
              <table className={tableClass} data-testid="closings">
                <thead>
                  <tr>
                    <th>{t('الموظف')}</th>
                    <th>{t('الفترة')}</th>
                    <th>{t('الدخل')}</th>
                    <th>{t('المصروفات')}</th>
                    <th>{t('المتوقع كاش')}</th>
                    <th>{t('الفعلي')}</th>
                    <th>{t('الفرق')}</th>
                    <th>{t('ملاحظة')}</th>
                  </tr>
                </thead>
                <tbody>
                  {closings.map((c) => (
                    <tr key={c.id}>
                      <td><bdi>{c.userName ?? '—'}</bdi></td>
                      <td className="whitespace-nowrap text-muted-foreground">
                        {fmtShortDate(c.periodFrom)} {fmtTime(c.periodFrom)} ← {fmtTime(c.periodTo)}
                      </td>
                      <td className="num">{fmtMoney(c.totalIncome)}</td>
                      <td className="num">{fmtMoney(c.totalExpenses)}</td>
                      <td className="num">{fmtMoney(c.expectedCash)}</td>
                      <td className="num">{fmtMoney(c.countedCash)}</td>
                      <td>
                        <DifferenceChip value={c.difference} />
                      </td>
                      <td className="text-muted-foreground"><bdi>{c.note ?? ''}</bdi></td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}
        </TitledPanel>
      )}

      {tab === 'period' && (
        <div className="print-area space-y-5" data-testid="period-tab">
          <div className="no-print flex flex-wrap items-center gap-2">
            <PeriodPicker value={period} onChange={setPeriod} />
            {viewAll && (
              <select
                aria-label={t('الموظف')}
                value={userFilter}
                onChange={(e) => setUserFilter(e.target.value)}
                className="h-10 rounded-lg border border-input bg-background px-3 text-sm"
                data-testid="staff-filter"
              >
                <option value={ALL}>{t('كل الموظفين')}</option>
                {staff.map(([id, name]) => (
                  <option key={id} value={id}>
                    {name}
                  </option>
                ))}
              </select>
            )}
            <div className="ms-auto flex gap-2">
              {canExport && (
                <Button variant="outline" onClick={exportDays} disabled={!report}>
                  <FileSpreadsheet className="size-4" />
                  Excel
                </Button>
              )}
              <Button variant="outline" onClick={printPage}>
                <Printer className="size-4" />
                {t('طباعة')}
              </Button>
            </div>
          </div>

          <div className="hidden print:block" data-testid="print-heading">
            <h1 className="text-xl font-bold">{t('{gym_name} — جرد الخزنة', { gym_name: settings.gym_name ?? '' })}</h1>
            <p className="text-sm">
              {t('الفترة: {from} إلى {v1} • الموظف: {empName} • تاريخ الطباعة: {v3}', {
                from: fmtDate(period.from),
                v1: fmtDate(period.to - 1),
                empName,
                v3: fmtDateTime(Date.now()),
              })}
            </p>
          </div>

          {report && <PeriodBody report={report} label={period.label} allUsers={userFilter === ALL} moves={periodMoves} />}
        </div>
      )}

      {incomeOpen && <IncomeDialog open onOpenChange={setIncomeOpen} onDone={reloadAll} />}
      {expenseOpen && <ExpenseDialog open onOpenChange={setExpenseOpen} onDone={reloadAll} />}
      {ownerOpen && OwnerReportDialog && <OwnerReportDialog open onOpenChange={setOwnerOpen} />}
    </div>
  );
}

function PeriodBody({ report, label, allUsers, moves }: { report: CashReport; label: string; allUsers: boolean; moves: ReturnType<typeof movements> }) {
  const tt = report.totals;
  const active = report.days.some((d) => d.income !== 0 || d.expenses !== 0 || d.checkins !== 0);
  const dash = (n: number) => (n === 0 ? '—' : fmtNumber(n));
  return (
    <>
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4" data-testid="period-cards">
        <StatCard label={t('إجمالي الدخل')} value={fmtMoney(tt.income)} tone="green" hint={t('{transactions} عملية', { transactions: tt.transactions })} />
        <StatCard label={t('المصروفات')} value={fmtMoney(tt.expenses)} tone="red" hint={tt.refunds !== 0 ? t('+ مرتجعات {refunds}', { refunds: fmtMoney(tt.refunds) }) : undefined} />
        <StatCard label={t('الصافي')} value={fmtMoney(tt.net)} tone="primary" />
        <StatCard label={t('الكاش المفروض تسليمه')} value={fmtMoney(tt.expectedCash)} tone="amber" hint={t('كاش وارد − مصروفات كاش')} />
        <StatCard label={t('مرات الحضور')} value={fmtNumber(tt.checkins)} tone="blue" hint={t('{uniqueVisitors} عضو مختلف', { uniqueVisitors: tt.uniqueVisitors })} />
        <StatCard label={t('اشتراكات جديدة')} value={fmtNumber(tt.newMembers)} tone="purple" hint={`${fmtMoney(tt.subscriptionIncome)}${t(' إيراد اشتراكات')}`} />
        <StatCard label={t('تجديدات')} value={fmtNumber(tt.renewals)} tone="slate" />
        <StatCard label={t('مبيعات المتجر')} value={fmtMoney(tt.posIncome)} tone="green" hint={tt.otherIncome !== 0 ? t('+ {otherIncome} إيرادات أخرى', { otherIncome: fmtMoney(tt.otherIncome) }) : undefined} />
      </div>

      <div className="grid gap-5 lg:grid-cols-3">
        <GroupedList title={t('حسب طريقة الدفع')} rows={report.byMethod.map((b) => ({ key: b.key, label: methodLabel(b.key), amount: b.amount, count: b.count }))} />
        <GroupedList title={t('حسب نوع الإيراد')} rows={report.byKind.map((b) => ({ key: b.key, label: kindLabel(b.key), amount: b.amount, count: b.count }))} />
        {allUsers ? (
          <GroupedList title={t('حسب الموظف')} rows={report.byUser.map((b) => ({ key: b.key, label: b.label ?? t('بيانات قديمة'), amount: b.amount, count: b.count }))} />
        ) : (
          <GroupedList
            title={t('المصروفات حسب البند')}
            expenses
            rows={report.expensesByCategory.map((b) => ({ key: b.key, label: tv(bucketLabel(b)), amount: b.amount, count: b.count }))}
          />
        )}
      </div>

      <TitledPanel title={t('الجرد اليومي — {label}', { label })}>
        {!active ? (
          <EmptyState title={t('لا توجد حركة في هذه الفترة')} />
        ) : (
          <div className="overflow-x-auto">
            <table className={cn(tableClass, 'num')} data-testid="daily">
              <thead>
                <tr>
                  <th>{t('اليوم')}</th>
                  <th>{t('الحضور')}</th>
                  <th>{t('جديد')}</th>
                  <th>{t('تجديد')}</th>
                  <th>{t('اشتراكات')}</th>
                  <th>{t('متجر')}</th>
                  <th>{t('أخرى')}</th>
                  <th>{t('مرتجع')}</th>
                  <th>{t('مصروفات')}</th>
                  <th>{t('الصافي')}</th>
                </tr>
              </thead>
              <tbody>
                {report.days.map((d) => {
                  const idle = d.income === 0 && d.checkins === 0 && d.expenses === 0;
                  const day = parseDate(d.date);
                  return (
                    <tr key={d.date} className={cn(idle && 'opacity-40')}>
                      <td className="whitespace-nowrap">
                        {weekdayName(day.getDay())} <span className="text-muted-foreground">{fmtShortDate(day)}</span>
                      </td>
                      <td>
                        {fmtNumber(d.checkins)} <span className="text-muted-foreground">({fmtNumber(d.uniqueVisitors)})</span>
                      </td>
                      <td>{fmtNumber(d.newMembers)}</td>
                      <td>{fmtNumber(d.renewals)}</td>
                      <td>{fmtNumber(d.subscriptionIncome)}</td>
                      <td>{fmtNumber(d.posIncome)}</td>
                      <td>{fmtNumber(d.otherIncome)}</td>
                      <td>{dash(d.refunds)}</td>
                      <td>{dash(d.expenses)}</td>
                      <td className="font-semibold">{fmtNumber(d.net)}</td>
                    </tr>
                  );
                })}
              </tbody>
              <tfoot>
                <tr className="border-t-2 font-bold [&_td]:px-3 [&_td]:py-2">
                  <td>{t('الإجمالي')}</td>
                  <td>
                    {fmtNumber(tt.checkins)} <span className="text-muted-foreground">({fmtNumber(tt.uniqueVisitors)})</span>
                  </td>
                  <td>{fmtNumber(tt.newMembers)}</td>
                  <td>{fmtNumber(tt.renewals)}</td>
                  <td>{fmtNumber(tt.subscriptionIncome)}</td>
                  <td>{fmtNumber(tt.posIncome)}</td>
                  <td>{fmtNumber(tt.otherIncome)}</td>
                  <td>{dash(tt.refunds)}</td>
                  <td>{dash(tt.expenses)}</td>
                  <td>{fmtMoney(tt.net)}</td>
                </tr>
              </tfoot>
            </table>
          </div>
        )}
      </TitledPanel>

      <TitledPanel title={t('كل الحركات المالية')}>
        {moves.length > VIRTUAL_FROM ? <VirtualMovements rows={moves} /> : <MovementsTable rows={moves} />}
      </TitledPanel>
    </>
  );
}

// A month of a busy gym runs to tens of thousands of movements: past this many the
// table draws only the rows in view, inside its own scroll box.
const VIRTUAL_FROM = 300;
const MOVE_ROW_PX = 45;

function VirtualMovements({ rows }: { rows: ReturnType<typeof movements> }) {
  const printing = usePrinting();
  if (printing) return <MovementsTable rows={rows} />;
  return <WindowedMovements rows={rows} />;
}

function WindowedMovements({ rows }: { rows: ReturnType<typeof movements> }) {
  const { box, items, before, after, measure } = useTableWindow(rows.length, MOVE_ROW_PX, { overscan: 12 });
  return (
    <div ref={box} className="max-h-[70vh] overflow-auto" data-testid="movements-scroll">
      <table className={tableClass} data-testid="movements">
        <MovementsHead className="sticky top-0 z-[1] bg-card" />
        <tbody>
          <SpacerRow height={before} cols={6} />
          {items.map((v) => (
            <MovementRow key={rows[v.index].id} row={rows[v.index]} index={v.index} ref={measure} />
          ))}
          <SpacerRow height={after} cols={6} />
        </tbody>
      </table>
    </div>
  );
}
