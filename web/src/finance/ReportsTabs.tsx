// The revenue, subscriptions, attendance, sales, inventory and members tabs of
// the reports screen. Each gets its command's answer and the period.
import { useMemo, useState } from 'react';
import { Banknote, Boxes, CalendarClock, CreditCard, Download, Flame, Layers, PieChart as PieIcon, Receipt, Search, Target, TrendingUp, Users, Wallet } from 'lucide-react';
import { t, tv } from '../i18n';
import { fmtDateTime, fmtMoney, fmtNumber, fmtRelative, hourLabel, weekdayName } from '../lib/format';
import { exportToExcel, type ExportColumn } from '../lib/exportSheet';
import { commitment, memberStatus } from '../lib/members';
import { cn } from '../lib/utils';
import type { AttendanceAnalytics, CashReport, DayRow, InventoryLine, InventoryReport, Member, OrderRow, StockMovement, SubscriptionRow, SubscriptionsReport, TopMember } from '../lib/contract';
import { useData } from '../frame/data';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { OptionTabs } from '../components/OptionTabs';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { bucketLabel, kindLabel, methodLabel, type Period } from './logic';
import { stockReasonLabel } from './pos';
import { OrdersCapNotice, tableClass } from './parts';
import {
  dailyAverage,
  dayAxis,
  durationDays,
  filterSubs,
  genderCounts,
  heatGrid,
  membersReport,
  NO_SUBS_FILTER,
  packageChoices,
  packageKey,
  packageShown,
  packageSummary,
  percentOf,
  salesReport,
  staffSummary,
  stockTone,
  countedLine,
  subsTotals,
  type SubsFilter,
} from './reports';
import { CHART_COLORS, DailyBars, DailyLine, ExcelButton, PanelGrid, PlainTable, ShareChart } from './ReportsParts';

interface TabProps {
  period: Period;
  canExport: boolean;
}

const cards = 'grid gap-4 sm:grid-cols-2 xl:grid-cols-4';
const dash = (n: number) => (n === 0 ? '—' : fmtNumber(n));
const hintPct = (text: string, v: number | null) => (v === null ? undefined : t(text, { v0: v }));

// ---------------------------------------------------------------- revenue

export function FinanceTab({ report, period, canExport }: TabProps & { report: CashReport }) {
  const tt = report.totals;
  const days = report.days.map((d) => ({ ...d, day: dayAxis(d.date) }));
  const exportDays = () => {
    const cols: ExportColumn<DayRow>[] = [
      { header: t('التاريخ'), value: (d) => d.date, kind: 'date' },
      { header: t('اشتراكات'), value: (d) => d.subscriptionIncome },
      { header: t('متجر'), value: (d) => d.posIncome },
      { header: t('أخرى'), value: (d) => d.otherIncome },
      { header: t('مرتجعات'), value: (d) => d.refunds },
      { header: t('مصروفات'), value: (d) => d.expenses },
      { header: t('الصافي'), value: (d) => d.net },
    ];
    void exportToExcel(report.days, cols, t('ايرادات-{label}', { label: period.label }));
  };
  return (
    <div className="space-y-5">
      <div className={cards}>
        <StatCard label={t('إجمالي الإيراد')} value={fmtMoney(tt.income)} tone="green" icon={Banknote} hint={t('متوسط يومي {v0}', { v0: fmtMoney(dailyAverage(tt.income, report.days.length)) })} />
        <StatCard label={t('المصروفات')} value={fmtMoney(tt.expenses)} tone="red" icon={Wallet} />
        <StatCard label={t('صافي الربح')} value={fmtMoney(tt.net)} tone="primary" icon={TrendingUp} hint={hintPct('هامش {v0}%', percentOf(tt.net, tt.income))} />
        <StatCard label={t('المرتجعات')} value={fmtMoney(tt.refunds)} tone="amber" icon={Receipt} />
      </div>
      <TitledPanel title={t('الإيراد اليومي حسب المصدر')} icon={TrendingUp} actions={canExport && <ExcelButton onClick={exportDays} />}>
        <DailyBars
          data={days}
          xKey="day"
          money
          series={[
            { key: 'subscriptionIncome', name: t('اشتراكات'), color: CHART_COLORS[0], stack: 'in' },
            { key: 'posIncome', name: t('متجر'), color: CHART_COLORS[1], stack: 'in' },
            { key: 'otherIncome', name: t('أخرى'), color: CHART_COLORS[2], stack: 'in' },
            { key: 'expenses', name: t('مصروفات'), color: CHART_COLORS[4] },
          ]}
        />
      </TitledPanel>
      <PanelGrid cols={3}>
        <ShareChart title={t('مصادر الإيراد')} icon={PieIcon} money items={report.byKind.filter((b) => b.amount > 0).map((b) => ({ name: kindLabel(b.key), value: b.amount }))} />
        <ShareChart title={t('طرق الدفع')} icon={CreditCard} money items={report.byMethod.filter((b) => b.amount > 0).map((b) => ({ name: methodLabel(b.key), value: b.amount }))} />
        <ShareChart title={t('المصروفات حسب البند')} icon={Wallet} money items={report.expensesByCategory.map((b) => ({ name: tv(bucketLabel(b)), value: b.amount }))} />
      </PanelGrid>
      <TitledPanel title={t('أداء الموظفين في التحصيل')} icon={Users}>
        <PlainTable
          testId="staff-performance"
          head={[t('الموظف'), t('عدد العمليات'), t('المبلغ المحصّل')]}
          rows={report.byUser.map((b) => [<bdi>{b.label ?? t('بيانات قديمة')}</bdi>, fmtNumber(b.count), <span className="num">{fmtMoney(b.amount)}</span>])}
        />
      </TitledPanel>
    </div>
  );
}

// ---------------------------------------------------------------- subscriptions

const selectClass = 'h-10 rounded-lg border border-input bg-background px-3 text-sm';

export function SubsTab({ report, period, canExport }: TabProps & { report: SubscriptionsReport }) {
  const [f, setF] = useState<SubsFilter>(NO_SUBS_FILTER);
  const rows = useMemo(() => filterSubs(report.rows, f), [report.rows, f]);
  const sums = subsTotals(rows);
  const g = genderCounts(report.rows);
  const choices = packageChoices(report.rows);
  const set = (patch: Partial<SubsFilter>) => setF((x) => ({ ...x, ...patch }));
  const gender = (r: SubscriptionRow) => (r.memberGender === 'female' ? t('أنثى') : r.memberGender ? t('ذكر') : '—');
  const kind = (r: SubscriptionRow) => (r.kind === 'renewal' ? t('تجديد') : t('جديد'));

  const exportRows = () => {
    const cols: ExportColumn<SubscriptionRow>[] = [
      { header: t('تاريخ التسجيل'), value: (r) => r.createdAt, kind: 'datetime' },
      { header: t('العضو'), value: (r) => r.memberName },
      { header: t('الموبايل'), value: (r) => r.memberPhone ?? '' },
      { header: t('النوع'), value: (r) => (r.memberGender === 'female' ? t('أنثى') : t('ذكر')) },
      { header: t('جديد/تجديد'), value: kind },
      { header: t('الباقة'), value: (r) => packageShown(packageKey(r)) },
      { header: t('من'), value: (r) => r.startDate, kind: 'date' },
      { header: t('إلى'), value: (r) => r.endDate, kind: 'date' },
      { header: t('المدة (يوم)'), value: (r) => durationDays(r.startDate, r.endDate) },
      { header: t('السعر'), value: (r) => r.basePrice },
      { header: t('الخصم'), value: (r) => r.discount },
      { header: t('الإجمالي'), value: (r) => r.total },
      { header: t('المدفوع'), value: (r) => r.paid },
      { header: t('الباقي'), value: (r) => r.total - r.paid },
      { header: t('الموظف'), value: (r) => r.userName ?? '' },
    ];
    void exportToExcel(rows, cols, t('اشتراكات-{label}', { label: period.label }));
  };

  return (
    <div className="space-y-5">
      <div className={cards}>
        <StatCard label={t('اشتراكات جديدة')} value={fmtNumber(report.countNew)} tone="green" />
        <StatCard label={t('تجديدات')} value={fmtNumber(report.countRenewal)} tone="blue" hint={hintPct('{v0}% من الإجمالي', percentOf(report.countRenewal, report.countNew + report.countRenewal))} />
        <StatCard label={t('قيمة الاشتراكات')} value={fmtMoney(report.total)} tone="primary" hint={t('قبل الخصم {gross}', { gross: fmtMoney(report.gross) })} />
        <StatCard label={t('الخصومات')} value={fmtMoney(report.discounts)} tone="amber" />
        <StatCard label={t('المحصّل منها')} value={fmtMoney(report.paid)} tone="green" />
        <StatCard label={t('المتبقي منها')} value={fmtMoney(report.outstanding)} tone="red" />
        <StatCard label={t('الاشتراكات النشطة الآن')} value={fmtNumber(report.activeMembers)} tone="purple" hint={t('{expiredMembers} منتهي', { expiredMembers: report.expiredMembers })} />
        <StatCard label={t('إجمالي المديونيات')} value={fmtMoney(report.totalDebts)} tone="red" hint={t('على {debtors} عضو', { debtors: report.debtors })} />
      </div>

      <TitledPanel
        title={t('تفاصيل كل اللي اشتركوا في الفترة ({length})', { length: rows.length })}
        icon={Layers}
        actions={canExport && <ExcelButton onClick={exportRows} />}
      >
        <div className="no-print mb-4 flex flex-wrap items-center gap-2">
          <div className="relative min-w-0 flex-1 basis-56">
            <Search className="pointer-events-none absolute start-3 top-1/2 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden />
            <Input className="ps-9" dir="auto" name="subsSearch" value={f.search} onChange={(e) => set({ search: e.target.value })} placeholder={t('ابحث بالاسم أو الموبايل')} aria-label={t('ابحث بالاسم أو الموبايل')} />
          </div>
          <select aria-label={t('النوع')} className={selectClass} value={f.kind} onChange={(e) => set({ kind: e.target.value as SubsFilter['kind'] })}>
            <option value="all">{t('جديد + تجديد')}</option>
            <option value="new">{t('جديد بس')}</option>
            <option value="renewal">{t('تجديد بس')}</option>
          </select>
          <select aria-label={t('الباقة')} className={cn(selectClass, 'max-w-full')} value={f.pkg} onChange={(e) => set({ pkg: e.target.value })} data-testid="package-filter">
            <option value="all">{t('كل الباقات')}</option>
            {choices.map((k) => (
              <option key={k} value={k}>
                {packageShown(k)}
              </option>
            ))}
          </select>
          <select aria-label={t('الحالة')} className={selectClass} value={f.pay} onChange={(e) => set({ pay: e.target.value as SubsFilter['pay'] })}>
            <option value="all">{t('كل حالات الدفع')}</option>
            <option value="paid">{t('مدفوع بالكامل')}</option>
            <option value="unpaid">{t('عليه باقي')}</option>
          </select>
          <OptionTabs
            value={f.gender}
            onChange={(v) => set({ gender: v })}
            options={[
              { value: 'all', label: t('الكل ({v0})', { v0: g.males + g.females }) },
              { value: 'male', label: t('رجالة ({males})', { males: g.males }) },
              { value: 'female', label: t('بنات ({females})', { females: g.females }) },
            ]}
          />
        </div>
        {rows.length === 0 ? (
          <p className="py-10 text-center text-sm text-muted-foreground">{t('لا توجد اشتراكات')}</p>
        ) : (
          <div className="max-h-[560px] overflow-auto">
            <table className={cn(tableClass, 'min-w-[1200px] whitespace-nowrap')} data-testid="subs-rows">
              <thead className="sticky top-0 bg-card">
                <tr>
                  {['#', 'التاريخ', 'العضو', 'الموبايل', 'النوع', 'الحالة', 'الباقة', 'من', 'إلى', 'المدة', 'السعر', 'الخصم', 'الإجمالي', 'المدفوع', 'الباقي', 'الموظف'].map((h) => (
                    <th key={h}>{h === '#' ? h : t(h)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {rows.map((r, i) => {
                  const left = r.total - r.paid;
                  return (
                    <tr key={r.id}>
                      <td className="num text-muted-foreground">{i + 1}</td>
                      <td className="num text-muted-foreground">{fmtDateTime(r.createdAt)}</td>
                      <td className="font-medium"><bdi>{r.memberName}</bdi></td>
                      <td className="num" dir="ltr">{r.memberPhone ?? '—'}</td>
                      <td>{gender(r)}</td>
                      <td>
                        <span className={cn('rounded-full px-2 py-0.5 text-xs', r.kind === 'renewal' ? 'bg-sky-500/12 text-sky-400' : 'bg-emerald-500/12 text-emerald-400')}>{kind(r)}</span>
                      </td>
                      <td><bdi>{packageShown(packageKey(r))}</bdi></td>
                      <td className="num">{r.startDate}</td>
                      <td className="num">{r.endDate}</td>
                      <td className="num">{t('{v0} يوم', { v0: durationDays(r.startDate, r.endDate) })}</td>
                      <td className="num">{fmtNumber(r.basePrice)}</td>
                      <td className="num">{dash(r.discount)}</td>
                      <td className="num font-semibold">{fmtNumber(r.total)}</td>
                      <td className="num">{fmtNumber(r.paid)}</td>
                      <td className={cn('num', left > 0 && 'font-bold text-red-400')}>{left > 0 ? fmtNumber(left) : '—'}</td>
                      <td><bdi>{r.userName ?? '—'}</bdi></td>
                    </tr>
                  );
                })}
              </tbody>
              <tfoot>
                <tr className="border-t-2 font-bold [&_td]:px-3 [&_td]:py-2">
                  <td colSpan={10}>{t('الإجمالي ({length} اشتراك)', { length: rows.length })}</td>
                  <td className="num">{fmtNumber(sums.price)}</td>
                  <td className="num">{fmtNumber(sums.discount)}</td>
                  <td className="num">{fmtNumber(sums.total)}</td>
                  <td className="num">{fmtNumber(sums.paid)}</td>
                  <td className="num">{fmtNumber(sums.left)}</td>
                  <td />
                </tr>
              </tfoot>
            </table>
          </div>
        )}
      </TitledPanel>

      <PanelGrid>
        <TitledPanel title={t('ملخص حسب الباقة')} icon={Layers} className="min-w-0">
          <PlainTable
            testId="package-summary"
            head={[t('الباقة'), t('العدد'), t('جديد'), t('تجديد'), t('القيمة'), t('متوسط'), t('الباقي')]}
            rows={packageSummary(report.rows).map((p) => [<bdi>{packageShown(p.key)}</bdi>, fmtNumber(p.count), fmtNumber(p.countNew), fmtNumber(p.countRenewal), fmtNumber(p.value), fmtNumber(p.average), fmtNumber(p.left)])}
          />
        </TitledPanel>
        <ShareChart title={t('حسب الباقة')} icon={PieIcon} items={report.byPackage.map((b) => ({ name: bucketLabel(b), value: b.count }))} />
        <TitledPanel title={t('الموظفين اللي سجّلوا الاشتراكات')} icon={Users} className="min-w-0">
          <PlainTable
            head={[t('الموظف'), t('العدد'), t('جديد'), t('تجديد'), t('المحصّل')]}
            rows={staffSummary(report.rows).map((s) => [<bdi>{s.name}</bdi>, fmtNumber(s.count), fmtNumber(s.countNew), fmtNumber(s.countRenewal), fmtMoney(s.paid)])}
          />
        </TitledPanel>
        <ShareChart
          title={t('رجالة / بنات')}
          icon={Users}
          items={[
            { name: t('رجالة'), value: g.males },
            { name: t('بنات'), value: g.females },
          ].filter((x) => x.value > 0)}
        />
      </PanelGrid>
    </div>
  );
}

// ---------------------------------------------------------------- attendance

export function AttendanceTab({ report, period, canExport }: TabProps & { report: AttendanceAnalytics }) {
  const grid = heatGrid(report.heatmap);
  const daily = report.daily.map(([date, count]) => ({ day: dayAxis(date), count }));
  const exportTop = () => {
    const cols: ExportColumn<TopMember>[] = [
      { header: t('العضو'), value: (m) => m.name },
      { header: t('الموبايل'), value: (m) => m.phone },
      { header: t('الزيارات'), value: (m) => m.visits },
      { header: t('آخر زيارة'), value: (m) => m.lastVisit, kind: 'datetime' },
    ];
    void exportToExcel(report.topMembers, cols, t('الأكثر-حضورا-{label}', { label: period.label }));
  };
  return (
    <div className="space-y-5">
      <div className={cards}>
        <StatCard label={t('إجمالي الحضور')} value={fmtNumber(report.total)} tone="blue" icon={CalendarClock} />
        <StatCard label={t('أعضاء مختلفين')} value={fmtNumber(report.uniqueMembers)} tone="purple" icon={Users} />
        <StatCard label={t('متوسط الحضور اليومي')} value={fmtNumber(report.avgPerDay)} tone="green" icon={TrendingUp} />
        <StatCard
          label={t('أكتر وقت زحمة')}
          value={report.busiestHour == null ? '—' : hourLabel(report.busiestHour)}
          tone="amber"
          icon={Flame}
          hint={report.busiestDay == null ? undefined : t('أكتر يوم: {busiestDay}', { busiestDay: weekdayName(report.busiestDay) })}
        />
      </div>
      <TitledPanel title={t('الحضور اليومي')} icon={TrendingUp}>
        <DailyLine data={daily} xKey="day" yKey="count" name={t('الحضور')} />
      </TitledPanel>
      <TitledPanel title={t('خريطة الزحمة (يوم × ساعة)')} icon={Flame}>
        <div className="overflow-x-auto">
          <table className="w-full min-w-[720px] table-fixed border-separate border-spacing-0.5 text-xs" data-testid="heat-grid">
            <thead>
              <tr>
                <th className="w-20" />
                {grid[0].cells.map((c) => (
                  <th key={c.hour} className="num px-0.5 py-1 font-medium text-muted-foreground">{c.hour}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {grid.map((row) => (
                <tr key={row.day}>
                  <th className="whitespace-nowrap pe-2 text-start font-medium text-muted-foreground">{weekdayName(row.day)}</th>
                  {row.cells.map((c) => (
                    <td
                      key={c.hour}
                      className={cn('print-color num h-7 rounded text-center', c.dark ? 'text-slate-900' : 'text-foreground')}
                      style={{ background: `rgba(245, 184, 46, ${c.opacity})` }}
                    >
                      {c.count === 0 ? '' : c.count}
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </TitledPanel>
      <TitledPanel title={t('الأكثر التزامًا')} icon={Target} actions={canExport && <ExcelButton onClick={exportTop} />}>
        <PlainTable
          head={['#', t('العضو'), t('زيارات'), t('آخر زيارة')]}
          rows={report.topMembers.map((m, i) => [i + 1, <bdi>{m.name}</bdi>, fmtNumber(m.visits), fmtRelative(m.lastVisit)])}
        />
      </TitledPanel>
    </div>
  );
}

// ---------------------------------------------------------------- sales

export function SalesTab({ orders, period, canExport }: TabProps & { orders: OrderRow[] }) {
  const s = useMemo(() => salesReport(orders), [orders]);
  const exportProducts = () => {
    const cols: ExportColumn<(typeof s.products)[number]>[] = [
      { header: t('المنتج'), value: (p) => p.name },
      { header: t('الكمية'), value: (p) => p.quantity },
      { header: t('المبيعات'), value: (p) => p.amount },
      { header: t('الربح'), value: (p) => p.profit },
    ];
    void exportToExcel(s.products, cols, t('مبيعات-المنتجات-{label}', { label: period.label }));
  };
  return (
    <div className="space-y-5">
      <OrdersCapNotice count={orders.length} className="mb-0" />
      <div className={cards} data-testid="sales-cards">
        <StatCard label={t('إجمالي المبيعات')} value={fmtMoney(s.revenue)} tone="green" icon={Banknote} hint={t('{length} فاتورة', { length: fmtNumber(s.invoices) })} />
        <StatCard label={t('الربح')} value={fmtMoney(s.profit)} tone="primary" icon={TrendingUp} hint={hintPct('هامش {v0}%', percentOf(s.profit, s.revenue))} />
        <StatCard label={t('متوسط الفاتورة')} value={fmtMoney(s.average)} tone="blue" icon={Receipt} />
        <StatCard label={t('فواتير مسترجعة')} value={fmtNumber(s.refunded)} tone="red" icon={Receipt} />
      </div>
      <TitledPanel title={t('المبيعات اليومية')} icon={TrendingUp}>
        <DailyBars data={s.days} xKey="day" money series={[{ key: 'amount', name: t('المبيعات'), color: CHART_COLORS[1] }]} />
      </TitledPanel>
      <TitledPanel title={t('المنتجات الأكثر مبيعًا')} icon={Boxes} actions={canExport && <ExcelButton onClick={exportProducts} />}>
        <PlainTable
          testId="best-sellers"
          head={[t('المنتج'), t('الكمية'), t('المبيعات'), t('الربح')]}
          rows={s.products.map((p) => [<bdi>{p.name}</bdi>, fmtNumber(p.quantity), fmtMoney(p.amount), fmtMoney(p.profit)])}
        />
      </TitledPanel>
    </div>
  );
}

// ---------------------------------------------------------------- inventory

const STOCK_CHIP = { danger: 'bg-red-500/12 text-red-400', warning: 'bg-amber-500/12 text-amber-400', fine: 'bg-emerald-500/12 text-emerald-400' } as const;

export function InventoryTab({ report, movements, period, canExport }: TabProps & { report: InventoryReport; movements: StockMovement[] }) {
  const lines = report.lines.filter(countedLine);
  const exportLines = () => {
    const cols: ExportColumn<InventoryLine>[] = [
      { header: t('المنتج'), value: (l) => l.name },
      { header: t('الفئة'), value: (l) => l.category ?? '' },
      { header: t('الرصيد الحالي'), value: (l) => l.stock },
      { header: t('حد الطلب'), value: (l) => l.minStock },
      { header: t('التكلفة'), value: (l) => l.cost },
      { header: t('سعر البيع'), value: (l) => l.price },
      { header: t('قيمة المخزون'), value: (l) => l.stockValueCost },
      { header: t('مباع في الفترة'), value: (l) => l.soldQty },
      { header: t('مبيعات'), value: (l) => l.salesAmount },
      { header: t('ربح'), value: (l) => l.profit },
      { header: t('توريد'), value: (l) => l.restocked },
      { header: t('تالف'), value: (l) => l.damaged },
    ];
    void exportToExcel(report.lines, cols, t('جرد-المخزن-{label}', { label: period.label }));
  };
  return (
    <div className="space-y-5">
      <div className={cards}>
        <StatCard label={t('قيمة المخزن (بالتكلفة)')} value={fmtMoney(report.totalStockCost)} tone="blue" icon={Boxes} hint={t('بسعر البيع {totalStockPrice}', { totalStockPrice: fmtMoney(report.totalStockPrice) })} />
        <StatCard
          label={t('مبيعات الفترة')}
          value={fmtMoney(report.totalSales)}
          tone="green"
          icon={Banknote}
          hint={t('{totalSoldQty} قطعة • {ordersCount} فاتورة', { totalSoldQty: report.totalSoldQty, ordersCount: report.ordersCount })}
        />
        <StatCard label={t('ربح الفترة')} value={fmtMoney(report.totalProfit)} tone="primary" icon={TrendingUp} />
        <StatCard label={t('نواقص')} value={t('{outOfStock} نفد • {lowStock} قليل', { outOfStock: report.outOfStock, lowStock: report.lowStock })} tone="red" icon={Flame} />
      </div>
      <TitledPanel title={t('جرد المنتجات')} icon={Boxes} actions={canExport && <ExcelButton onClick={exportLines} />}>
        {lines.length === 0 ? (
          <p className="py-10 text-center text-sm text-muted-foreground">{t('لا توجد بيانات')}</p>
        ) : (
          <div className="max-h-[560px] overflow-auto">
            <table className={cn(tableClass, 'whitespace-nowrap')} data-testid="stock-count">
              <thead className="sticky top-0 bg-card">
                <tr>
                  <th>{t('المنتج')}</th>
                  <th>{t('الرصيد الحالي')}</th>
                  <th>{t('قيمة المخزون')}</th>
                  <th>{t('مباع في الفترة')}</th>
                  <th>{t('مبيعات')}</th>
                  <th>{t('ربح')}</th>
                  <th>{t('توريد')}</th>
                  <th>{t('تالف')}</th>
                </tr>
              </thead>
              <tbody>
                {lines.map((l) => (
                  <tr key={l.productId}>
                    <td>
                      <bdi className="font-medium">{l.name}</bdi>
                      {l.category && <span className="block text-xs text-muted-foreground"><bdi>{l.category}</bdi></span>}
                    </td>
                    <td>
                      <span className={cn('num rounded-full px-2 py-0.5 text-xs font-semibold', STOCK_CHIP[stockTone(l.stock, l.minStock)])}>{fmtNumber(l.stock)}</span>
                    </td>
                    <td className="num">{fmtMoney(l.stockValueCost)}</td>
                    <td className="num">{fmtNumber(l.soldQty)}</td>
                    <td className="num">{fmtMoney(l.salesAmount)}</td>
                    <td className="num">{fmtMoney(l.profit)}</td>
                    <td className="num">{dash(l.restocked)}</td>
                    <td className="num">{dash(l.damaged)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          </div>
        )}
      </TitledPanel>
      <TitledPanel title={t('حركة المخزن')} icon={Layers}>
        <PlainTable
          head={[t('الوقت'), t('المنتج'), t('الحركة'), t('الكمية'), t('بواسطة')]}
          rows={movements.slice(0, 300).map((m) => [
            <span className="num font-normal text-muted-foreground">{fmtDateTime(m.createdAt)}</span>,
            <bdi>{m.productName ?? ''}</bdi>,
            stockReasonLabel(m.reason),
            <span className={cn('num', m.change > 0 ? 'text-emerald-400' : 'text-red-400')} dir="ltr">{m.change > 0 ? `+${m.change}` : m.change}</span>,
            <bdi>{m.userName ?? '—'}</bdi>,
          ])}
        />
      </TitledPanel>
    </div>
  );
}

// ---------------------------------------------------------------- members

export function MembersTab({ canExport }: { canExport: boolean }) {
  const { members, packagesById } = useData();
  const r = useMemo(() => membersReport(members), [members]);
  const exportAll = () => {
    const cols: ExportColumn<Member>[] = [
      { header: t('الاسم'), value: (m) => m.fullName },
      { header: t('الموبايل'), value: (m) => m.phoneNumber ?? '' },
      { header: t('الباقة'), value: (m) => (m.packageId ? (packagesById.get(m.packageId)?.name ?? '') : t('مخصص')) },
      { header: t('الحالة'), value: (m) => memberStatus(m).label },
      { header: t('الالتزام'), value: (m) => commitment(m).label },
      { header: t('زيارات 30 يوم'), value: (m) => m.visits30d ?? 0 },
      { header: t('المتبقي'), value: (m) => m.remainingAmount },
    ];
    void exportToExcel(members, cols, t('تقرير-الأعضاء'));
  };
  return (
    <div className="space-y-5">
      {canExport && (
        <div className="no-print flex justify-end">
          <Button variant="outline" onClick={exportAll}>
            <Download className="size-4" />
            {t('تصدير كل الأعضاء')}
          </Button>
        </div>
      )}
      <div className={cards}>
        <StatCard label={t('إجمالي الأعضاء')} value={fmtNumber(r.total)} tone="primary" icon={Users} />
        <StatCard label={t('نسبة الاحتفاظ')} value={`${r.retention}%`} tone="green" icon={Target} hint={t('الأعضاء النشطين من الإجمالي')} />
        <StatCard label={t('ذكور')} value={fmtNumber(r.male)} tone="blue" icon={Users} />
        <StatCard label={t('إناث')} value={fmtNumber(r.female)} tone="purple" icon={Users} />
      </div>
      <PanelGrid>
        <ShareChart title={t('التزام الأعضاء النشطين')} icon={Flame} items={r.commitment} />
        <ShareChart title={t('أهداف الأعضاء')} icon={Target} items={r.goals} />
      </PanelGrid>
      <TitledPanel title={t('نمو الأعضاء (شهري)')} icon={TrendingUp}>
        <DailyBars data={r.growth} xKey="month" series={[{ key: 'count', name: t('عضو جديد'), color: CHART_COLORS[0] }]} />
      </TitledPanel>
    </div>
  );
}
