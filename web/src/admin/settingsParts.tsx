// What the settings panels share: the field frame, the two-column grid, the
// choice buttons and the failure notice.
import type { ReactNode } from 'react';
import { toast } from '../components/toast';
import { t } from '../i18n';
import { cn } from '../lib/utils';

/** The page's working copy: every setting's value as text. */
export type Form = Record<string, string>;

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));
export const fail = (title: string, e: unknown) => toast({ title: t(title), description: errText(e), variant: 'destructive' });

/** A text field bound to the working copy and the edit right. */
export type TextField = (key: string, label: string, opts?: FieldOpts) => ReactNode;

export interface FieldOpts {
  type?: string;
  ltr?: boolean;
  wide?: boolean;
  hint?: string;
  placeholder?: string;
  absent?: string;
  /** A number field that holds an amount: kept within the core's bound on money. */
  money?: boolean;
}

export function Grid({ children }: { children: ReactNode }) {
  return <div className="grid gap-4 sm:grid-cols-2">{children}</div>;
}

export function Field({ label, hint, wide, group, children }: { label: string | null; hint?: string; wide?: boolean; group?: boolean; children: ReactNode }) {
  // A group of buttons must not sit inside a label, which would forward clicks to the first.
  const Tag = group ? 'div' : 'label';
  return (
    <Tag className={cn('block space-y-1.5', wide && 'sm:col-span-2')}>
      {label && <span className="field-label block">{label}</span>}
      {children}
      {hint && <span className="block text-[11px] leading-snug text-muted-foreground">{hint}</span>}
    </Tag>
  );
}

export function Choice({
  name,
  value,
  onChange,
  options,
  disabled,
}: {
  name: string;
  value: string;
  onChange: (v: string) => void;
  options: ReadonlyArray<{ value: string; label: string }>;
  disabled?: boolean;
}) {
  return (
    <div className="flex flex-wrap gap-2" role="radiogroup" data-name={name}>
      {options.map((o) => {
        const on = o.value === value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={on}
            data-value={o.value}
            disabled={disabled}
            onClick={() => onChange(o.value)}
            className={cn(
              'rounded-lg border px-3 py-2 text-sm transition-colors disabled:cursor-not-allowed',
              on ? 'border-primary bg-primary/10 font-semibold text-primary-ink' : 'hover:bg-accent/40 disabled:opacity-60',
            )}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
