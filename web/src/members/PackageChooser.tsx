// The member form's package buttons, and the custom subscription with its own
// price and period.
import type { Package } from '../lib/contract';
import { t } from '../i18n';
import { fmtMoney } from '../lib/format';
import { cn } from '../lib/utils';

export function PackageChooser({
  packages,
  packageId,
  onPackage,
  onCustom,
}: {
  /** The packages on offer, the member's current one included. */
  packages: readonly Package[];
  packageId: string;
  onPackage: (id: string) => void;
  onCustom: () => void;
}) {
  return (
    <div className="grid grid-cols-2 gap-2 md:grid-cols-3" role="group" aria-label={t('الباقات')}>
      {packages.map((p) => (
        <button
          key={p.id}
          type="button"
          aria-pressed={packageId === p.id}
          onClick={() => onPackage(p.id)}
          className={cn(
            'rounded-xl border p-3 text-start transition-colors hover:border-primary/60',
            packageId === p.id && 'border-primary bg-primary/10 ring-1 ring-primary',
          )}
        >
          <span className="block truncate text-sm font-bold">{p.name}</span>
          <span className="num block text-sm text-primary">{fmtMoney(p.price)}</span>
          <span className="block text-xs text-muted-foreground">
            {p.sessions > 0
              ? t('{sessions} حصة / {durationDays} يوم', { sessions: p.sessions, durationDays: p.durationDays })
              : t('{durationDays} يوم', { durationDays: p.durationDays })}
          </span>
        </button>
      ))}
      <button
        type="button"
        aria-pressed={packageId === 'none'}
        onClick={onCustom}
        className={cn(
          'rounded-xl border border-dashed p-3 text-start transition-colors hover:border-primary/60',
          packageId === 'none' && 'border-primary bg-primary/10 ring-1 ring-primary',
        )}
      >
        <span className="block text-sm font-bold">{t('اشتراك مخصص')}</span>
        <span className="block text-xs text-muted-foreground">{t('سعر ومدة يدوي')}</span>
      </button>
    </div>
  );
}
