// The reports screen: seven reports of one period on tabs. Only the open tab
// asks the core, when it is opened and whenever the period changes; each tab
// keeps its last answer.
import { useEffect, useRef, useState } from 'react';
import { ChartColumn, Printer } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDate, fmtDateTime, tzOffset } from '../lib/format';
import { printPage } from '../lib/print';
import type { AttendanceAnalytics, CashReport, DayPassReport, InventoryReport, OrderRow, StockMovement, SubscriptionsReport } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { presetPeriod, type Period } from './logic';
import { dayPassRange, type ReportTab } from './reports';
import { PeriodPicker } from './PeriodPicker';
import { AttendanceTab, FinanceTab, InventoryTab, MembersTab, SalesTab, SubsTab } from './ReportsTabs';
import { DayPassTab } from './ReportsDayPass';

export interface Answers {
  finance?: CashReport;
  subs?: SubscriptionsReport;
  daypass?: DayPassReport;
  attendance?: AttendanceAnalytics;
  sales?: OrderRow[];
  inventory?: { report: InventoryReport; movements: StockMovement[] };
}

async function fetchTab(tab: ReportTab, p: Period): Promise<Answers[keyof Answers] | undefined> {
  switch (tab) {
    case 'finance':
      return call('get_cash_report', { from: p.from, to: p.to, tzOffset: tzOffset(), userId: null });
    case 'subs':
      return call('get_subscriptions_report', { from: p.from, to: p.to, tzOffset: tzOffset() });
    case 'daypass':
      return call('get_day_pass_report', dayPassRange(p));
    case 'attendance':
      return call('get_attendance_analytics', { from: p.from, to: p.to, tzOffset: tzOffset() });
    case 'sales':
      return call('get_orders', { from: p.from, to: p.to });
    case 'inventory': {
      const report = await call('get_inventory_report', { from: p.from, to: p.to });
      const movements = await call('get_stock_movements', { from: p.from, to: p.to, productId: null });
      return { report, movements };
    }
    case 'members':
      return undefined;
  }
}

const TAB_LABELS: ReadonlyArray<readonly [ReportTab, string]> = [
  ['finance', 'الإيرادات'],
  ['subs', 'الاشتراكات'],
  ['daypass', 'الحصص اليومية'],
  ['attendance', 'الحضور'],
  ['sales', 'المبيعات'],
  ['inventory', 'المخزن'],
  ['members', 'الأعضاء'],
];

export default function ReportsPage() {
  const { hasPermission } = useAuth();
  const { settings } = useData();
  const canExport = hasPermission('reports', 'export');
  const [period, setPeriod] = useState<Period>(() => presetPeriod('month'));
  const [tab, setTab] = useState<ReportTab>('finance');
  const [answers, setAnswers] = useState<Answers>({});
  const seq = useRef(0);

  useEffect(() => {
    if (tab === 'members') return;
    const mine = ++seq.current;
    fetchTab(tab, period)
      .then((value) => {
        if (mine === seq.current) setAnswers((a) => ({ ...a, [tab]: value }));
      })
      .catch((e) => {
        if (mine !== seq.current) return;
        toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
        setAnswers((a) => ({ ...a, [tab]: undefined }));
      });
  }, [tab, period]);

  const ctx = { period, canExport };

  return (
    <div className="print-area">
      <div className="no-print">
      <PageHeader
        title={t('التقارير')}
        description={t('تقارير شاملة لكل حاجة: الإيراد، الاشتراكات، الحضور، المبيعات، والمخزن')}
        icon={ChartColumn}
        actions={
          <>
            <PeriodPicker value={period} onChange={setPeriod} />
            {canExport && (
              <Button variant="outline" onClick={printPage}>
                <Printer className="size-4" />
                {t('طباعة')}
              </Button>
            )}
          </>
        }
      />
      </div>
      <div className="mb-5 hidden print:block" data-testid="print-heading">
        <h2 className="text-xl font-bold">{t('{gym_name} — تقرير {label}', { gym_name: settings.gym_name ?? '', label: period.label })}</h2>
        <p className="text-sm">
          {t('من {from} إلى {v1} • طُبع في {v2}', { from: fmtDate(period.from), v1: fmtDate(period.to - 1), v2: fmtDateTime(Date.now()) })}
        </p>
      </div>
      <div className="no-print mb-5 max-w-full overflow-x-auto" data-testid="report-tabs">
        <OptionTabs value={tab} onChange={setTab} options={TAB_LABELS.map(([value, label]) => ({ value, label: t(label) }))} className="flex-nowrap [&>button]:whitespace-nowrap" />
      </div>
      <div data-testid={`tab-${tab}`}>
        {tab === 'finance' && answers.finance && <FinanceTab report={answers.finance} {...ctx} />}
        {tab === 'subs' && answers.subs && <SubsTab report={answers.subs} {...ctx} />}
        {tab === 'daypass' && answers.daypass && <DayPassTab report={answers.daypass} {...ctx} />}
        {tab === 'attendance' && answers.attendance && <AttendanceTab report={answers.attendance} {...ctx} />}
        {tab === 'sales' && answers.sales && <SalesTab orders={answers.sales} {...ctx} />}
        {tab === 'inventory' && answers.inventory && <InventoryTab {...answers.inventory} {...ctx} />}
        {tab === 'members' && <MembersTab canExport={canExport} />}
      </div>
    </div>
  );
}
