// Display preferences of this computer: colours, font size and reduced motion.
import { Monitor, Moon, Sun, SunMoon } from 'lucide-react';
import { t } from '../i18n';
import { OptionTabs } from '../components/OptionTabs';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Switch } from '../components/ui/switch';
import { FONT_SCALES, type DisplayPrefs } from '../lib/theme';
import { cn } from '../lib/utils';
import { useBranding } from './branding';

type ModeChoice = 'brand' | 'dark' | 'light' | 'system';

export function withMode(p: DisplayPrefs, choice: ModeChoice): DisplayPrefs {
  const next = { ...p };
  if (choice === 'brand') delete next.mode;
  else next.mode = choice;
  return next;
}

export function DisplayPrefsDialog({ open, onOpenChange }: { open: boolean; onOpenChange: (o: boolean) => void }) {
  const { prefs, setPrefs, branding } = useBranding();
  const current: ModeChoice = prefs.mode ?? 'brand';
  const choices: Array<{ key: ModeChoice; label: string; icon: typeof Sun }> = [
    { key: 'brand', label: t('زي الإعداد العام ({v0})', { v0: branding.mode === 'light' ? t('فاتح') : t('غامق') }), icon: SunMoon },
    { key: 'dark', label: t('غامق'), icon: Moon },
    { key: 'light', label: t('فاتح'), icon: Sun },
    { key: 'system', label: t('زي الويندوز'), icon: Monitor },
  ];
  const scale = prefs.fontScale ?? 0;
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{t('تفضيلات العرض')}</DialogTitle>
          <DialogDescription>{t('بتتطبق على الجهاز ده بس — باقي الموظفين مش هيتأثروا')}</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-2">
          <span className="field-label">{t('الألوان')}</span>
          <div className="grid grid-cols-2 gap-2">
            {choices.map((c) => (
              <button
                key={c.key}
                type="button"
                aria-pressed={current === c.key}
                onClick={() => setPrefs(withMode(prefs, c.key))}
                className={cn(
                  'flex items-center gap-2 rounded-xl border px-3 py-2.5 text-start text-sm transition-colors',
                  current === c.key ? 'border-primary bg-primary/10 text-foreground' : 'hover:bg-accent',
                )}
              >
                <c.icon className="size-4 shrink-0 text-primary" />
                <span className="min-w-0 leading-snug">{c.label}</span>
              </button>
            ))}
          </div>
        </div>
        <div className="flex flex-col gap-2">
          <span className="field-label">{t('حجم الخط')}</span>
          <OptionTabs
            value={scale}
            onChange={(v) => {
              const next = { ...prefs };
              if (v === 0) delete next.fontScale;
              else next.fontScale = v;
              setPrefs(next);
            }}
            options={[{ value: 0, label: t('افتراضي') }, ...FONT_SCALES.map((s) => ({ value: s.value, label: t(s.label) }))]}
          />
        </div>
        <label className="flex items-center justify-between gap-4 rounded-xl border px-4 py-3">
          <span>
            <span className="block text-sm font-medium">{t('تقليل الحركة')}</span>
            <span className="block text-xs text-muted-foreground">{t('إيقاف الأنيميشن — أسرع على الأجهزة الضعيفة')}</span>
          </span>
          <Switch checked={prefs.reduceMotion === true} onCheckedChange={(on) => setPrefs({ ...prefs, reduceMotion: on })} />
        </label>
      </DialogContent>
    </Dialog>
  );
}
