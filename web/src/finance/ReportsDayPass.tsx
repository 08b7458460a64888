// The day-pass tab of the reports screen: the period's passes, their money,
// the visitors and how many of them became members.
import { Banknote, CreditCard, Ticket, UserCheck, Users } from 'lucide-react';
import { t } from '../i18n';
import { fmtDateTime, fmtMoney, fmtNumber } from '../lib/format';
import { exportToExcel, type ExportColumn } from '../lib/exportSheet';
import { cn } from '../lib/utils';
import type { DayPassReport, DayPassRow } from '../lib/contract';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { methodLabel, type Period } from './logic';
import { dayAxis, percentOf, visitorState } from './reports';
import { tableClass } from './parts';
import { CHART_COLORS, DailyBars, ExcelButton, PanelGrid, PlainTable, ShareChart } from './ReportsParts';

const genderOf = (g: string) => (g === 'female' ? t('أنثى') : t('ذكر'));

/** byDay and byMethod entries are [key, passes, revenue]. */
const triple = (e: unknown): [string, number, number] => {
  const a = Array.isArray(e) ? e : [];
  return [String(a[0] ?? ''), Number(a[1] ?? 0), Number(a[2] ?? 0)];
};

export function DayPassTab({ report, period, canExport }: { report: DayPassReport; period: Period; canExport: boolean }) {
  const days = report.byDay.map(triple).map(([date, passes]) => ({ day: dayAxis(date), passes }));
  const methods = report.byMethod.map(triple).map(([m, , revenue]) => ({ name: methodLabel(m), value: revenue }));
  const rate = report.uniqueVisitors > 0 ? percentOf(report.converted, report.uniqueVisitors) : null;

  const exportRows = () => {
    const cols: ExportColumn<DayPassRow>[] = [
      { header: t('التاريخ'), value: (r) => r.visitDate, kind: 'date' },
      { header: t('الوقت'), value: (r) => r.createdAt, kind: 'datetime' },
      { header: t('الاسم'), value: (r) => r.fullName },
      { header: t('الموبايل'), value: (r) => r.phone ?? '' },
      { header: t('النوع'), value: (r) => genderOf(r.gender) },
      { header: t('السعر'), value: (r) => r.price },
      { header: t('الدفع'), value: (r) => methodLabel(r.method) },
      { header: t('عدد الزيارات'), value: (r) => r.visits },
      { header: t('اشترك؟'), value: (r) => (r.memberId ? t('نعم') : t('لا')) },
      { header: t('الموظف'), value: (r) => r.userName ?? '' },
      { header: t('ملاحظات'), value: (r) => r.notes ?? '' },
    ];
    void exportToExcel(report.rows, cols, t('حصص-يومية-{label}', { label: period.label }));
  };

  return (
    <div className="space-y-5">
      <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4" data-testid="daypass-report-cards">
        <StatCard label={t('عدد الحصص اليومية')} value={fmtNumber(report.count)} tone="primary" icon={Ticket} />
        <StatCard label={t('إيراد الحصص')} value={fmtMoney(report.revenue)} tone="green" icon={Banknote} hint={t('متوسط الحصة {avgPrice}', { avgPrice: fmtMoney(report.avgPrice) })} />
        <StatCard
          label={t('زوار مختلفين')}
          value={fmtNumber(report.uniqueVisitors)}
          tone="blue"
          icon={Users}
          hint={t('رجالة {male} • بنات {female} (حصص)', { male: report.male, female: report.female })}
        />
        <StatCard label={t('اتحولوا لأعضاء')} value={fmtNumber(report.converted)} tone="purple" icon={UserCheck} hint={rate === null ? undefined : t('نسبة التحويل {v0}%', { v0: rate })} />
      </div>
      <PanelGrid>
        <TitledPanel title={t('الحصص اليومية على مدار الفترة')} icon={Ticket} className="min-w-0">
          <DailyBars data={days} xKey="day" series={[{ key: 'passes', name: t('عدد الحصص'), color: CHART_COLORS[0] }]} />
        </TitledPanel>
        <ShareChart title={t('طرق الدفع')} icon={CreditCard} money items={methods} />
      </PanelGrid>

      <TitledPanel
        title={t('كل الحصص بالتفصيل ({length})', { length: report.rows.length })}
        icon={Ticket}
        actions={canExport && <ExcelButton onClick={exportRows} />}
      >
        {report.rows.length === 0 ? (
          <p className="py-10 text-center text-sm text-muted-foreground">{t('لا توجد حصص يومية في الفترة')}</p>
        ) : (
          <div className="max-h-[560px] overflow-auto">
            <table className={cn(tableClass, 'min-w-[1000px]')} data-testid="daypass-rows">
              <thead className="sticky top-0 bg-card">
                <tr>
                  <th>#</th>
                  {['التاريخ', 'الاسم', 'الموبايل', 'النوع', 'السعر', 'الدفع', 'الزيارات', 'اشترك؟', 'الموظف', 'ملاحظات'].map((h) => (
                    <th key={h}>{t(h)}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {report.rows.map((r, i) => (
                  <tr key={r.id}>
                    <td className="num text-muted-foreground">{i + 1}</td>
                    <td className="num whitespace-nowrap text-muted-foreground">{fmtDateTime(r.createdAt)}</td>
                    <td className="font-medium"><bdi>{r.fullName}</bdi></td>
                    <td className="num" dir="ltr">{r.phone || '—'}</td>
                    <td>{genderOf(r.gender)}</td>
                    <td className="num whitespace-nowrap">{fmtMoney(r.price)}</td>
                    <td>{methodLabel(r.method)}</td>
                    <td className={cn('num', r.visits > 1 && 'font-bold text-amber-400')}>{r.visits}×</td>
                    <td className={cn('whitespace-nowrap', r.memberId && 'text-emerald-400')}>{r.memberId ? t('اشترك ✓') : '—'}</td>
                    <td><bdi>{r.userName ?? '—'}</bdi></td>
                    <td className="text-muted-foreground"><bdi>{r.notes ?? ''}</bdi></td>
                  </tr>
                ))}
              </tbody>
              <tfoot>
                <tr className="border-t-2 font-bold [&_td]:px-3 [&_td]:py-2">
                  <td colSpan={5}>{t('الإجمالي')}</td>
                  <td className="num whitespace-nowrap">{fmtMoney(report.revenue)}</td>
                  <td colSpan={5} />
                </tr>
              </tfoot>
            </table>
          </div>
        )}
      </TitledPanel>

      <TitledPanel title={t('الزوار وعدد مرات حضورهم (فرص اشتراك)')} icon={Users}>
        <PlainTable
          testId="daypass-visitors"
          head={[t('الزائر'), t('الموبايل'), t('عدد الحصص'), t('إجمالي اللي دفعه'), t('أول زيارة'), t('آخر زيارة'), t('الحالة')]}
          rows={report.visitors.map((v) => {
            const s = visitorState(v);
            return [
              <bdi>{v.fullName}</bdi>,
              <span className="num" dir="ltr">{v.phone || '—'}</span>,
              fmtNumber(v.visits),
              <span className="num whitespace-nowrap">{fmtMoney(v.total)}</span>,
              <span className="num">{v.firstDate}</span>,
              <span className="num">{v.lastDate}</span>,
              <span className={cn('whitespace-nowrap rounded-full px-2 py-0.5 text-xs', s === 'converted' ? 'bg-emerald-500/12 text-emerald-400' : s === 'returning' ? 'bg-amber-500/12 text-amber-400' : 'bg-muted text-muted-foreground')}>
                {s === 'converted' ? t('اشترك ✓') : s === 'returning' ? t('راجع — كلّمه يشترك') : t('زيارة واحدة')}
              </span>,
            ];
          })}
        />
      </TitledPanel>
    </div>
  );
}
