// Display pieces of the reports screen: the share donut, the plain table,
// the daily bar and line charts and the Excel button.
import type { ReactNode } from 'react';
import { Bar, BarChart, CartesianGrid, Cell, Legend, Line, LineChart, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { FileSpreadsheet, type LucideIcon } from 'lucide-react';
import { t } from '../i18n';
import { fmtMoney, fmtNumber } from '../lib/format';
import { cn } from '../lib/utils';
import { TitledPanel } from '../components/TitledPanel';
import { Button } from '../components/ui/button';
import { shareLegend, type ShareItem } from './reports';
import { tableClass } from './parts';

export const CHART_COLORS = ['#f5b82e', '#22c55e', '#3b82f6', '#a855f7', '#ef4444', '#14b8a6', '#f97316'];
// The theme's secondary text: the slate of the dark card reads 2.6:1 on the light one.
const AXIS = { fontSize: 11, fill: 'hsl(var(--muted-foreground))' };
const TOOLTIP = {
  contentStyle: { background: 'var(--color-card, #1e293b)', border: '1px solid #47556955', borderRadius: 8, fontSize: 12 },
  labelStyle: { color: 'inherit' },
};

function NoData() {
  return <p className="py-10 text-center text-sm text-muted-foreground">{t('لا توجد بيانات')}</p>;
}

export function ExcelButton({ onClick, disabled }: { onClick: () => void; disabled?: boolean }) {
  return (
    <Button variant="outline" size="sm" onClick={onClick} disabled={disabled}>
      <FileSpreadsheet className="size-4" />
      {' Excel'}
    </Button>
  );
}

/** A donut of shares with its legend; `money` shows the values as amounts. */
export function ShareChart({ title, icon, items, money = false }: { title: string; icon?: LucideIcon; items: readonly ShareItem[]; money?: boolean }) {
  const lines = shareLegend(items);
  const fmt = money ? fmtMoney : fmtNumber;
  return (
    <TitledPanel title={title} icon={icon} className="min-w-0">
      {lines.length === 0 ? (
        <NoData />
      ) : (
        <div className="@container">
        <div className="grid items-center gap-4 @md:grid-cols-[160px_1fr]">
          <div className="mx-auto h-40 w-40" dir="ltr">
            <ResponsiveContainer width="100%" height="100%">
              <PieChart>
                <Pie data={lines} dataKey="value" nameKey="name" innerRadius={42} outerRadius={72} paddingAngle={2} stroke="none" isAnimationActive={false}>
                  {lines.map((l, i) => (
                    <Cell key={l.name} fill={CHART_COLORS[i % CHART_COLORS.length]} />
                  ))}
                </Pie>
                <Tooltip {...TOOLTIP} formatter={(v) => fmt(Number(v))} />
              </PieChart>
            </ResponsiveContainer>
          </div>
          <ul className="min-w-0 space-y-1.5 text-sm">
            {lines.map((l, i) => (
              <li key={l.name} className="flex items-center gap-2">
                <svg className="size-2.5 shrink-0" viewBox="0 0 10 10" aria-hidden>
                  <circle cx="5" cy="5" r="5" fill={CHART_COLORS[i % CHART_COLORS.length]} />
                </svg>
                <bdi className="min-w-0 flex-1 truncate">{l.name}</bdi>
                <span className="num whitespace-nowrap font-semibold">{fmt(l.value)}</span>
                <span className="num w-10 text-end text-xs text-muted-foreground">{l.pct}%</span>
              </li>
            ))}
          </ul>
        </div>
        </div>
      )}
    </TitledPanel>
  );
}

export interface BarSeries {
  key: string;
  name: string;
  color: string;
  stack?: string;
}

/** Bars per day (or month); several series may share a stack. */
export function DailyBars({ data, xKey, series, money = false, height = 260 }: { data: readonly object[]; xKey: string; series: readonly BarSeries[]; money?: boolean; height?: number }) {
  if (data.length === 0) return <NoData />;
  const fmt = money ? fmtMoney : fmtNumber;
  return (
    <div style={{ height }} dir="ltr">
      <ResponsiveContainer width="100%" height="100%">
        <BarChart data={data as object[]} margin={{ top: 8, right: 8, bottom: 0, left: 0 }}>
          <CartesianGrid strokeDasharray="3 3" stroke="#94a3b833" vertical={false} />
          <XAxis dataKey={xKey} tick={AXIS} tickLine={false} axisLine={false} />
          <YAxis tick={AXIS} tickLine={false} axisLine={false} width={48} allowDecimals={false} />
          <Tooltip {...TOOLTIP} formatter={(v) => fmt(Number(v))} cursor={{ fill: '#94a3b81a' }} />
          {series.length > 1 && <Legend wrapperStyle={{ fontSize: 12 }} itemSorter={null} formatter={(v) => <span className="text-muted-foreground">{v}</span>} />}
          {series.map((s) => (
            <Bar key={s.key} dataKey={s.key} name={s.name} fill={s.color} stackId={s.stack} radius={s.stack ? 0 : [4, 4, 0, 0]} maxBarSize={56} isAnimationActive={false} />
          ))}
        </BarChart>
      </ResponsiveContainer>
    </div>
  );
}

export function DailyLine({ data, xKey, yKey, name }: { data: readonly object[]; xKey: string; yKey: string; name: string }) {
  if (data.length === 0) return <NoData />;
  return (
    <div className="h-64" dir="ltr">
      <ResponsiveContainer width="100%" height="100%">
        <LineChart data={data as object[]} margin={{ top: 8, right: 8, bottom: 0, left: 0 }}>
          <CartesianGrid strokeDasharray="3 3" stroke="#94a3b833" vertical={false} />
          <XAxis dataKey={xKey} tick={AXIS} tickLine={false} axisLine={false} />
          <YAxis tick={AXIS} tickLine={false} axisLine={false} width={40} allowDecimals={false} />
          <Tooltip {...TOOLTIP} formatter={(v) => fmtNumber(Number(v))} />
          <Line type="monotone" dataKey={yKey} name={name} stroke={CHART_COLORS[0]} strokeWidth={2} dot={false} isAnimationActive={false} />
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
}

/** A header row over text rows, the first column emphasised, scrolling past about 460 px. */
export function PlainTable({ head, rows, testId }: { head: readonly ReactNode[]; rows: readonly (readonly ReactNode[])[]; testId?: string }) {
  if (rows.length === 0) return <NoData />;
  return (
    <div className="max-h-[460px] overflow-auto">
      <table className={tableClass} data-testid={testId}>
        <thead className="sticky top-0 bg-card">
          <tr>
            {head.map((h, i) => (
              <th key={i}>{h}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((r, i) => (
            <tr key={i}>
              {r.map((c, j) => (
                <td key={j} className={cn(j === 0 && 'font-semibold')}>
                  {c}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

/** The panels of a tab: two columns from a laptop width on. */
export function PanelGrid({ children, cols = 2 }: { children: ReactNode; cols?: 2 | 3 }) {
  return <div className={cn('grid gap-5', cols === 3 ? 'lg:grid-cols-3' : 'lg:grid-cols-2')}>{children}</div>;
}
