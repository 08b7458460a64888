import { cn } from '../lib/utils';

export interface OptionTab<V extends string | number> {
  value: V;
  label: string;
  count?: number;
}

export function OptionTabs<V extends string | number>({
  value,
  onChange,
  options,
  className,
}: {
  value: V;
  onChange: (v: V) => void;
  options: readonly OptionTab<V>[];
  className?: string;
}) {
  return (
    <div className={cn('inline-flex flex-wrap gap-1 rounded-xl bg-muted p-1', className)}>
      {options.map((o) => {
        const on = o.value === value;
        return (
          <button
            key={String(o.value)}
            type="button"
            aria-pressed={on}
            onClick={() => onChange(o.value)}
            className={cn(
              'inline-flex items-center gap-1.5 rounded-lg px-3 py-1.5 text-sm font-medium transition-colors',
              on ? 'bg-card text-foreground shadow-sm' : 'text-muted-foreground hover:text-foreground',
            )}
          >
            {o.label}
            {o.count !== undefined && (
              <span className={cn('rounded-full px-1.5 text-[11px] leading-4', on ? 'bg-primary/15 text-primary' : 'bg-background/60')}>{o.count}</span>
            )}
          </button>
        );
      })}
    </div>
  );
}
