// The crowd meter: people inside now against the capacity, and today's
// expected check-ins per open hour. Polls every minute while shown; a failed
// poll keeps the last data.
import { useEffect, useState } from 'react';
import { Users } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { hourLabel, tzOffset } from '../lib/format';
import { cn } from '../lib/utils';
import { TitledPanel } from '../components/TitledPanel';
import type { ReplyOf } from '../lib/contract';

export type Crowd = ReplyOf<'get_crowd'>;
export const CROWD_POLL_MS = 60_000;
const OPEN_HOURS = Array.from({ length: 17 }, (_, i) => 7 + i);

const LEVELS: Readonly<Record<string, { label: string; stroke: string; text: string; bar: string }>> = {
  quiet: { label: 'هادي', stroke: '#10b981', text: 'text-emerald-400', bar: 'bg-emerald-500' },
  normal: { label: 'عادي', stroke: '#0ea5e9', text: 'text-sky-400', bar: 'bg-sky-500' },
  busy: { label: 'زحمة', stroke: '#f59e0b', text: 'text-amber-400', bar: 'bg-amber-500' },
  packed: { label: 'زحمة جدًا', stroke: '#ef4444', text: 'text-red-400', bar: 'bg-red-500' },
};
const levelOf = (l: string) => LEVELS[l] ?? LEVELS.quiet;

/** Polls `get_crowd`; `fetcher` and `every` are injectable for tests. */
export function useCrowd(fetcher: () => Promise<Crowd> = () => call('get_crowd', { tzOffset: tzOffset() }), every = CROWD_POLL_MS): Crowd | null {
  const [data, setData] = useState<Crowd | null>(null);
  useEffect(() => {
    let alive = true;
    const tick = () =>
      fetcher().then(
        (d) => alive && setData(d),
        () => undefined,
      );
    void tick();
    const id = window.setInterval(tick, every);
    return () => {
      alive = false;
      window.clearInterval(id);
    };
    // The fetcher is fixed for the widget's life.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [every]);
  return data;
}

export function Gauge({ pct, level, size = 120 }: { pct: number; level: string; size?: number }) {
  const r = size / 2 - 10;
  const cx = size / 2;
  const cy = size / 2;
  const len = Math.PI * r;
  const arc = `M ${cx - r} ${cy} A ${r} ${r} 0 0 1 ${cx + r} ${cy}`;
  const label = t('الزحمة {pct}%', { pct });
  return (
    <svg width={size} height={size / 2 + 12} viewBox={`0 0 ${size} ${size / 2 + 12}`} className="h-auto max-w-full" role="img" aria-label={label}>
      <path d={arc} fill="none" stroke="currentColor" strokeWidth={12} strokeLinecap="round" className="text-muted" />
      <path
        d={arc}
        fill="none"
        stroke={levelOf(level).stroke}
        strokeWidth={12}
        strokeLinecap="round"
        strokeDasharray={`${(len * Math.max(0, Math.min(100, pct))) / 100} ${len}`}
      />
      <text x={cx} y={cy} textAnchor="middle" className="fill-foreground text-xl font-bold" style={{ direction: 'ltr' }}>
        {pct}%
      </text>
    </svg>
  );
}

function HourBars({ data }: { data: Crowd }) {
  const top = Math.max(1, ...data.today.map((p) => p.expected));
  const now = new Date().getHours();
  const best = new Set(data.bestHours);
  const lv = levelOf(data.level);
  return (
    // Bars share the width (no minimum of their own), so the row fits any column.
    <div dir="ltr" className="w-full min-w-0">
      <div className="flex h-[84px] min-w-0 items-end gap-0.5 sm:gap-1" data-testid="crowd-bars">
        {OPEN_HOURS.map((h) => {
          const p = data.today.find((x) => x.hour === h);
          const v = p?.expected ?? 0;
          return (
            <div
              key={h}
              title={`${hourLabel(h)}: ${v}`}
              data-hour={h}
              className={cn('min-w-0 flex-1 basis-0 rounded-t', h === now ? lv.bar : best.has(h) ? 'bg-emerald-500/40' : 'bg-primary/30')}
              style={{ height: Math.max(4, (v / top) * 80) }}
            />
          );
        })}
      </div>
      <div className="mt-1 flex min-w-0 justify-between gap-1 whitespace-nowrap text-[10px] text-muted-foreground">
        <span>{t('7 ص')}</span>
        <span>{t('12 م')}</span>
        <span>{t('6 م')}</span>
        <span>{t('11 م')}</span>
      </div>
    </div>
  );
}

function Summary({ data }: { data: Crowd }) {
  const lv = levelOf(data.level);
  return (
    <div className="space-y-1 text-center">
      <div className={cn('text-base font-bold', lv.text)}>{t(lv.label)}</div>
      <div className="text-xs text-muted-foreground">
        {t('تقريبًا')} <span className="num font-semibold text-foreground">{data.inside}</span> {t('جوه من')}{' '}
        <span className="num">{data.capacity}</span>
      </div>
    </div>
  );
}

function Hints({ data }: { data: Crowd }) {
  return (
    <div className="min-w-0 space-y-1.5 text-xs break-words">
      {data.bestHours.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5">
          <span className="text-muted-foreground">{t('أهدى وقت النهارده:')}</span>
          {data.bestHours.map((h) => (
            <span key={h} className="num rounded-full bg-emerald-500/15 px-2 py-0.5 font-semibold text-emerald-400">
              {hourLabel(h)}
            </span>
          ))}
        </div>
      )}
      {data.peakHour != null && (
        <div>
          <span className="text-muted-foreground">{t('الذروة المتوقعة:')}</span>{' '}
          <span className="num font-semibold">{hourLabel(data.peakHour)}</span>
        </div>
      )}
    </div>
  );
}

/** The meter; `compact` is the kiosk's stacked box, else the dashboard's card. */
export function CrowdMeterWidget({ compact = false, fetcher, every }: { compact?: boolean; fetcher?: () => Promise<Crowd>; every?: number }) {
  const data = useCrowd(fetcher, every);
  if (compact) {
    if (!data) return null;
    return (
      <div className="flex w-full min-w-0 flex-col items-center gap-2 rounded-2xl border border-border bg-card p-4" data-testid="crowd-meter">
        <h3 className="text-sm font-bold">{t('الزحمة دلوقتي')}</h3>
        <Gauge pct={data.pct} level={data.level} size={150} />
        <Summary data={data} />
        <HourBars data={data} />
        <Hints data={data} />
      </div>
    );
  }
  return (
    <TitledPanel title={t('مؤشر الزحمة')} icon={Users} className="min-w-0">
      {data && (
        <div className="flex w-full min-w-0 flex-col items-center gap-4 lg:flex-row lg:items-center" data-testid="crowd-meter">
          <div className="flex max-w-full shrink-0 flex-col items-center gap-1">
            <Gauge pct={data.pct} level={data.level} size={130} />
            <Summary data={data} />
          </div>
          <div className="w-full min-w-0 flex-1 space-y-3">
            <HourBars data={data} />
            <Hints data={data} />
          </div>
        </div>
      )}
    </TitledPanel>
  );
}

export default CrowdMeterWidget;
