// The start page's charts and the peak-hours grid. Each is memoised: the members
// reload every minute and must not redraw charts whose data did not change.
import { memo } from 'react';
import { Area, AreaChart, Bar, BarChart, CartesianGrid, Cell, Pie, PieChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { Activity, CalendarClock, PieChart as PieIcon, TrendingUp } from 'lucide-react';
import { TitledPanel } from '../components/TitledPanel';
import { t } from '../i18n';
import type { Bucket, SeriesPoint } from '../lib/contract';
import { fmtMoney, fmtNumber, fmtShortDate, hourLabel, weekdayName } from '../lib/format';
import { cn } from '../lib/utils';
import { axisDay, HEAT_ROWS, heatColumns, heatOpacity, peakSummary } from './dashboard';

const PRIMARY = 'hsl(var(--primary))';
const SECOND = '#0ea5e9';
const GRID = 'hsl(var(--border))';
const TICK = { fill: 'hsl(var(--muted-foreground))', fontSize: 11 };
const PIE_COLOURS = ['#f59e0b', '#0ea5e9', '#10b981', '#8b5cf6', '#ef4444', '#ec4899', '#64748b'];
const TOOLTIP_STYLE = {
  contentStyle: { background: 'hsl(var(--popover))', border: '1px solid hsl(var(--border))', borderRadius: 10, fontSize: 12 },
  labelStyle: { color: 'hsl(var(--popover-foreground))' },
  itemStyle: { color: 'hsl(var(--popover-foreground))' },
};

// Charts are laid out left to right in both languages, like their numbers.
function ChartBox({ children, height = 240, testId }: { children: React.ReactElement; height?: number; testId: string }) {
  return (
    <div dir="ltr" style={{ height }} data-testid={testId}>
      <ResponsiveContainer width="100%" height="100%" minWidth={0}>
        {children}
      </ResponsiveContainer>
    </div>
  );
}

export const RevenueChart = memo(function RevenueChart({ series }: { series: readonly SeriesPoint[] }) {
  const other = t('إيرادات أخرى');
  const shop = t('صافي مبيعات المتجر');
  return (
    <TitledPanel title={t('الإيرادات آخر 30 يوم')} icon={TrendingUp} className="min-w-0">
      <ChartBox testId="chart-revenue">
        <AreaChart data={series as SeriesPoint[]} margin={{ top: 8, right: 8, left: 0, bottom: 0 }}>
          <CartesianGrid stroke={GRID} strokeDasharray="3 3" vertical={false} />
          <XAxis dataKey="label" tickFormatter={axisDay} tick={TICK} interval={4} />
          <YAxis tick={TICK} width={56} interval={0} tickFormatter={(v: number) => fmtNumber(v)} />
          <Tooltip {...TOOLTIP_STYLE} labelFormatter={(l) => fmtShortDate(String(l))} formatter={(v) => fmtMoney(Number(v))} />
          <Area type="monotone" dataKey="a" name={other} stackId="1" stroke={PRIMARY} fill={PRIMARY} fillOpacity={0.25} isAnimationActive={false} />
          <Area type="monotone" dataKey="b" name={shop} stackId="1" stroke={SECOND} strokeDasharray="5 4" fill={SECOND} fillOpacity={0.15} isAnimationActive={false} />
        </AreaChart>
      </ChartBox>
      <p className="mt-2 text-xs text-muted-foreground">{t('الخط المتقطع يوضح إجمالي الإيرادات.')}</p>
    </TitledPanel>
  );
});

export const PackagesChart = memo(function PackagesChart({ split }: { split: readonly Bucket[] }) {
  const rows = split.map((b) => ({ name: b.label ?? t('مخصص'), value: b.count, key: b.key }));
  return (
    <TitledPanel title={t('توزيع الاشتراكات النشطة')} icon={PieIcon} className="min-w-0">
      {rows.length === 0 ? (
        <p className="py-10 text-center text-sm text-muted-foreground">{t('لا توجد بيانات')}</p>
      ) : (
        <>
          <ChartBox testId="chart-packages" height={200}>
            <PieChart>
              <Pie data={rows} dataKey="value" nameKey="name" innerRadius={50} outerRadius={80} paddingAngle={2} isAnimationActive={false}>
                {rows.map((r, i) => (
                  <Cell key={r.key} fill={PIE_COLOURS[i % PIE_COLOURS.length]} stroke="none" />
                ))}
              </Pie>
              <Tooltip {...TOOLTIP_STYLE} formatter={(v) => t('{v} عضو', { v: fmtNumber(Number(v)) })} />
            </PieChart>
          </ChartBox>
          <ul className="mt-2 space-y-1.5 text-sm" data-testid="packages-legend">
            {rows.map((r, i) => (
              <li key={r.key} className="flex items-center gap-2">
                <span className="size-2.5 shrink-0 rounded-full" style={{ background: PIE_COLOURS[i % PIE_COLOURS.length] }} />
                <bdi className="min-w-0 flex-1 truncate">{r.name}</bdi>
                <span className="num font-semibold">{fmtNumber(r.value)}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </TitledPanel>
  );
});

export const CheckinsChart = memo(function CheckinsChart({ series, wide }: { series: readonly SeriesPoint[]; wide: boolean }) {
  return (
    <TitledPanel title={t('الحضور والتسجيلات (14 يوم)')} icon={Activity} className={cn('min-w-0', wide && 'lg:col-span-2')}>
      <ChartBox testId="chart-checkins">
        <BarChart data={series as SeriesPoint[]} margin={{ top: 8, right: 8, left: 0, bottom: 0 }}>
          <CartesianGrid stroke={GRID} strokeDasharray="3 3" vertical={false} />
          <XAxis dataKey="label" tickFormatter={axisDay} tick={TICK} interval={1} />
          <YAxis tick={TICK} width={36} interval={0} allowDecimals={false} />
          <Tooltip {...TOOLTIP_STYLE} labelFormatter={(l) => fmtShortDate(String(l))} formatter={(v) => fmtNumber(Number(v))} />
          <Bar dataKey="a" name={t('الحضور')} fill={PRIMARY} radius={[4, 4, 0, 0]} isAnimationActive={false} />
          <Bar dataKey="b" name={t('اشتراكات جديدة وتجديدات')} fill={SECOND} radius={[4, 4, 0, 0]} isAnimationActive={false} />
        </BarChart>
      </ChartBox>
      <ul className="mt-2 flex flex-wrap justify-center gap-x-4 gap-y-1 text-xs">
        <li className="flex items-center gap-1.5">
          <span className="size-2.5 rounded-sm" style={{ background: PRIMARY }} />
          {t('الحضور')}
        </li>
        <li className="flex items-center gap-1.5">
          <span className="size-2.5 rounded-sm" style={{ background: SECOND }} />
          {t('اشتراكات جديدة وتجديدات')}
        </li>
      </ul>
    </TitledPanel>
  );
});

export const PeakGrid = memo(function PeakGrid({ heatmap }: { heatmap: readonly (readonly number[])[] }) {
  const cols = heatColumns(heatmap);
  const s = peakSummary(heatmap);
  return (
    <TitledPanel title={t('أوقات الذروة (آخر 30 يوم)')} icon={CalendarClock} className="min-w-0">
      {s.peak === 0 ? (
        <p className="py-10 text-center text-sm text-muted-foreground">{t('مفيش زيارات مسجّلة خلال الفترة دي.')}</p>
      ) : (
        <>
          <p className="mb-3 text-sm" data-testid="peak-caption">
            {t('أعلى إجمالي حضور')} <b className="num">{fmtNumber(s.peak)}</b> {t('زيارة', { n: s.peak })}
            {s.shared && t(' لكل فترة من فترات الذروة')}
            {': '}
            {s.cells.map((c) => t('{day} من {hour} إلى {v2}', { day: weekdayName(c.day), hour: hourLabel(c.hour), v2: hourLabel(c.next) })).join('، ')}
            {s.more > 0 && <> {t('وفترات أخرى بنفس العدد ({v0})', { v0: s.more })}</>}
          </p>
          <div className="overflow-x-auto">
            <div
              className="grid min-w-max gap-[2px] text-[10px] sm:gap-[3px]"
              style={{ gridTemplateColumns: `auto repeat(${cols.length}, minmax(0.75rem, 1fr))` }}
              data-testid="heat-grid"
              data-columns={cols.length}
            >
              <span />
              {cols.map((h) => (
                // The label floats over its column so that it does not widen it.
                <span key={h} className="relative h-3.5" data-testid="heat-hour">
                  {h % 3 === 0 && <span className="num absolute start-0 top-0 whitespace-nowrap text-muted-foreground">{hourLabel(h).replace(' ', '')}</span>}
                </span>
              ))}
              {HEAT_ROWS.map((d) => (
                <Row key={d} day={d} cols={cols} values={heatmap[d] ?? []} peak={s.peak} />
              ))}
            </div>
          </div>
        </>
      )}
    </TitledPanel>
  );
});

function Row({ day, cols, values, peak }: { day: number; cols: number[]; values: readonly number[]; peak: number }) {
  const name = weekdayName(day);
  return (
    <>
      <span className="whitespace-nowrap pe-1.5 text-muted-foreground">{name}</span>
      {cols.map((h) => {
        const n = values[h] ?? 0;
        const o = heatOpacity(n, peak);
        return (
          <span
            key={h}
            className={cn('h-5 rounded-[4px]', o === null && 'bg-muted/50')}
            style={o === null ? undefined : { background: PRIMARY, opacity: o }}
            title={t('{day} {hour} • {count} زيارة', { day: name, hour: hourLabel(h), count: n })}
          />
        );
      })}
    </>
  );
}
