// The period button: seven presets and a custom range of whole days.
import { useState } from 'react';
import * as Popover from '@radix-ui/react-popover';
import { CalendarDays } from 'lucide-react';
import { t } from '../i18n';
import { cn } from '../lib/utils';
import { Button, buttonClass } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { customPeriod, periodDays, PRESET_KEYS, presetButton, presetPeriod, type Period } from './logic';

export function PeriodPicker({ value, onChange }: { value: Period; onChange: (p: Period) => void }) {
  const [open, setOpen] = useState(false);
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const custom = customPeriod(from, to);

  const onOpenChange = (next: boolean) => {
    if (next) {
      const d = periodDays(value);
      setFrom(d.first);
      setTo(d.last);
    }
    setOpen(next);
  };

  return (
    <Popover.Root open={open} onOpenChange={onOpenChange}>
      <Popover.Trigger className={buttonClass('outline', 'md')} data-testid="period-picker">
        <CalendarDays className="size-4" aria-hidden />
        <span dir="auto">{value.label}</span>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content align="start" sideOffset={6} className="surface z-50 w-72 p-3 shadow-xl">
          <div className="grid grid-cols-2 gap-1.5">
            {PRESET_KEYS.map((k) => {
              const p = presetPeriod(k);
              const on = p.label === value.label;
              return (
                <button
                  key={k}
                  type="button"
                  aria-pressed={on}
                  onClick={() => {
                    onChange(presetPeriod(k));
                    setOpen(false);
                  }}
                  className={cn(
                    'rounded-lg px-2 py-1.5 text-sm transition-colors',
                    on ? 'bg-primary text-primary-foreground' : 'bg-muted hover:bg-accent',
                  )}
                >
                  {presetButton(k)}
                </button>
              );
            })}
          </div>
          <div className="mt-3 border-t pt-3">
            <p className="mb-2 text-xs font-semibold text-muted-foreground">{t('فترة مخصصة')}</p>
            <div className="grid grid-cols-2 gap-2">
              <label className="text-xs">
                {t('من')}
                <Input type="date" value={from} onChange={(e) => setFrom(e.target.value)} className="mt-1" />
              </label>
              <label className="text-xs">
                {t('إلى')}
                <Input type="date" value={to} onChange={(e) => setTo(e.target.value)} className="mt-1" />
              </label>
            </div>
            <Button
              className="mt-2 w-full"
              size="sm"
              disabled={!custom}
              onClick={() => {
                if (!custom) return;
                onChange(custom);
                setOpen(false);
              }}
            >
              {t('تطبيق')}
            </Button>
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
