import { ArrowDown, ArrowUp, type LucideIcon } from 'lucide-react';
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { cn } from '../lib/utils';

export type Tone = 'primary' | 'green' | 'red' | 'amber' | 'blue' | 'purple' | 'slate';

const TONES: Record<Tone, string> = {
  primary: 'bg-primary/12 text-primary ring-primary/20',
  green: 'bg-emerald-500/12 text-emerald-400 ring-emerald-500/20',
  red: 'bg-red-500/12 text-red-400 ring-red-500/20',
  amber: 'bg-amber-500/12 text-amber-400 ring-amber-500/20',
  blue: 'bg-sky-500/12 text-sky-400 ring-sky-500/20',
  purple: 'bg-violet-500/12 text-violet-400 ring-violet-500/20',
  slate: 'bg-slate-500/12 text-slate-300 ring-slate-500/20',
};

/** (current − previous) / |previous| × 100; none when a value is missing or previous is 0. */
export function trendPercent(current: number | null | undefined, previous: number | null | undefined): number | undefined {
  if (current == null || previous == null || previous === 0) return undefined;
  return ((current - previous) / Math.abs(previous)) * 100;
}

export function Trend({ value }: { value: number }) {
  const up = value >= 0;
  const Icon = up ? ArrowUp : ArrowDown;
  return (
    <span className={cn('inline-flex items-center gap-0.5 text-xs font-semibold', up ? 'text-emerald-400' : 'text-red-400')}>
      <Icon className="size-3.5" aria-hidden />
      <span className="num">{Math.round(Math.abs(value))}%</span>
    </span>
  );
}

export interface StatCardProps {
  label: ReactNode;
  value: ReactNode;
  icon?: LucideIcon;
  tone?: Tone;
  hint?: ReactNode;
  trend?: number;
  onClick?: () => void;
  to?: string;
}

// A card two to a row on a phone is too narrow for its icon and a one-line label: the
// icon gives way and the words take two lines, rather than ending in an ellipsis.
const NARROW_WRAP = 'truncate @max-[13rem]:line-clamp-2 @max-[13rem]:whitespace-normal';

export function StatCard({ label, value, icon: Icon, tone = 'primary', hint, trend, onClick, to }: StatCardProps) {
  const showTrend = typeof trend === 'number' && Number.isFinite(trend);
  const body = (
    <>
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <div className={cn('text-xs text-muted-foreground', NARROW_WRAP)}>{label}</div>
          <div className="num mt-1 truncate font-bold" style={{ fontSize: 'clamp(1.05rem, 7cqw, 1.5rem)' }}>
            {value}
          </div>
        </div>
        {Icon && (
          <span className={cn('flex size-10 shrink-0 items-center justify-center rounded-xl ring-1 @max-[13rem]:hidden', TONES[tone])}>
            <Icon className="size-5" />
          </span>
        )}
      </div>
      {(showTrend || hint) && (
        <div className="mt-3 flex items-center gap-2 text-xs text-muted-foreground">
          {showTrend && <Trend value={trend} />}
          {hint && <span className={cn('min-w-0', NARROW_WRAP)}>{hint}</span>}
        </div>
      )}
    </>
  );
  const cls = 'surface block p-4 text-start [container-type:inline-size]';
  if (to) return <Link to={to} className={cn(cls, 'surface-hover hover:-translate-y-0.5 transition-transform')}>{body}</Link>;
  if (onClick)
    return (
      <button type="button" onClick={onClick} className={cn(cls, 'surface-hover w-full hover:-translate-y-0.5 transition-transform')}>
        {body}
      </button>
    );
  return <div className={cls}>{body}</div>;
}
