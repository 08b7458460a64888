// The brand card of the settings page: every change previews live on this
// computer through the branding provider; nothing reaches the core until
// "Save appearance", after which the brand applies to every user.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Check, Image as ImageIcon, LayoutDashboard, Moon, Palette, RotateCcw, Sun, TriangleAlert } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { prepareLogo } from '../lib/logo';
import {
  DEFAULT_APP_NAME,
  DEFAULT_TAGLINE_AR,
  defaultBranding,
  FONT_SCALES,
  FONTS,
  isColor,
  PRIMARY_SWATCHES,
  RADII,
  TEXT_SWATCHES,
  type Branding,
  type Mode,
} from '../lib/theme';
import { cn } from '../lib/utils';
import { useBranding } from '../frame/branding';
import { useData } from '../frame/data';
import { OptionTabs } from '../components/OptionTabs';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { brandValues, sameBrand, textColorWarning } from './logic';

const MODES: ReadonlyArray<{ value: Mode; label: string }> = [
  { value: 'dark', label: 'غامق' },
  { value: 'light', label: 'فاتح' },
];

export function BrandingEditor() {
  const { branding, setPreview, refresh } = useBranding();
  const { settings } = useData();
  const [edited, setEdited] = useState<Branding>(branding);
  const [saving, setSaving] = useState(false);
  const fileRef = useRef<HTMLInputElement>(null);
  const dirty = !sameBrand(edited, branding);

  useEffect(() => setEdited(branding), [branding]);

  useEffect(() => {
    setPreview(dirty ? edited : null);
  }, [dirty, edited, setPreview]);
  useEffect(() => () => setPreview(null), [setPreview]);

  const set = (patch: Partial<Branding>) => setEdited((b) => ({ ...b, ...patch }));
  const gymName = settings.gym_name || DEFAULT_APP_NAME;
  const shownName = edited.appName.trim() || settings.gym_name || DEFAULT_APP_NAME;
  const warn = textColorWarning(edited.textColor, edited.mode);

  const save = async () => {
    setSaving(true);
    try {
      await call('save_branding', { values: brandValues(edited) });
      await refresh();
      toast({ title: t('تم حفظ المظهر ✅'), description: t('هيظهر لكل المستخدمين') });
    } catch (e) {
      toast({ title: t('تعذر الحفظ'), description: e instanceof Error ? e.message : String(e), variant: 'destructive' });
    } finally {
      setSaving(false);
    }
  };

  const pickLogo = async (file: File | undefined) => {
    if (!file) return;
    try {
      set({ logo: await prepareLogo(file) });
    } catch (e) {
      toast({ title: e instanceof Error ? e.message : String(e), variant: 'destructive' });
    }
  };

  return (
    <TitledPanel
      title={t('المظهر والهوية')}
      icon={Palette}
      className="lg:col-span-2"
      actions={
        <>
          {dirty && <span className="chip-warning">{t('معاينة — لسه ما اتحفظش')}</span>}
          <Button variant="outline" size="sm" title={t('رجوع للشكل الأصلي')} onClick={() => setEdited(defaultBranding(t(DEFAULT_TAGLINE_AR)))}>
            <RotateCcw className="size-3.5" />
            {t('الافتراضي')}
          </Button>
          {dirty && (
            <Button variant="ghost" size="sm" onClick={() => setEdited(branding)}>
              {t('إلغاء')}
            </Button>
          )}
          <Button size="sm" disabled={!dirty || saving} onClick={() => void save()}>
            {t('حفظ المظهر')}
          </Button>
        </>
      }
    >
      <div className="grid gap-6 xl:grid-cols-[minmax(0,1fr)_340px]" data-testid="branding-editor">
        <div className="space-y-5">
          <div className="flex flex-wrap items-start gap-5">
            <div className="flex flex-col items-center gap-2">
              <button
                type="button"
                onClick={() => fileRef.current?.click()}
                className="group relative flex size-24 items-center justify-center overflow-hidden rounded-2xl border bg-muted"
              >
                <img src={edited.logo || '/logo.png'} alt="" data-testid="logo-tile" className="size-20 object-contain" />
                <span className="absolute inset-0 flex flex-col items-center justify-center gap-1 bg-black/60 text-[11px] font-medium text-white opacity-0 transition-opacity group-hover:opacity-100">
                  <ImageIcon className="size-4" />
                  {t('تغيير اللوجو')}
                </span>
              </button>
              <input
                ref={fileRef}
                type="file"
                accept="image/*"
                name="logoFile"
                className="hidden"
                onChange={(e) => {
                  void pickLogo(e.target.files?.[0]);
                  e.target.value = '';
                }}
              />
              {edited.logo && (
                <Button variant="link" size="sm" onClick={() => set({ logo: '' })}>
                  {t('اللوجو الأصلي')}
                </Button>
              )}
            </div>
            <div className="grid min-w-60 flex-1 gap-4 sm:grid-cols-2">
              <label className="block space-y-1.5">
                <span className="field-label">{t('اسم البرنامج')}</span>
                <Input name="brandAppName" maxLength={40} placeholder={gymName} value={edited.appName} onChange={(e) => set({ appName: e.target.value })} />
                <span className="block text-[11px] text-muted-foreground">{t('يظهر في شاشة الدخول والقائمة الجانبية وشاشة الكشك وعنوان النافذة')}</span>
              </label>
              <label className="block space-y-1.5">
                <span className="field-label">{t('الجملة تحت الاسم')}</span>
                <Input
                  name="brandTagline"
                  maxLength={60}
                  placeholder={t('نظام إدارة الصالة')}
                  value={edited.tagline}
                  onChange={(e) => set({ tagline: e.target.value })}
                />
              </label>
            </div>
          </div>

          <Block label={t('اللون الأساسي')}>
            <div className="flex flex-wrap items-center gap-2">
              {PRIMARY_SWATCHES.map((s) => (
                <Swatch
                  key={s.color}
                  color={s.color}
                  label={t(s.label)}
                  on={edited.primary.toLowerCase() === s.color}
                  onClick={() => set({ primary: s.color })}
                />
              ))}
              <CustomColor value={edited.primary} onChange={(c) => set({ primary: c })} name="brandPrimary" />
            </div>
          </Block>

          <Block label={t('لون الخط')}>
            <div className="flex flex-wrap items-center gap-2">
              <Button variant={edited.textColor ? 'outline' : 'primary'} size="sm" aria-pressed={!edited.textColor} onClick={() => set({ textColor: '' })}>
                {t('تلقائي')}
              </Button>
              {TEXT_SWATCHES.map((c) => (
                <Swatch key={c} color={c} label={c} on={edited.textColor.toLowerCase() === c} onClick={() => set({ textColor: c })} />
              ))}
              <CustomColor value={edited.textColor} onChange={(c) => set({ textColor: c })} name="brandTextColor" />
            </div>
            {warn && (
              <p className="mt-2 flex items-start gap-2 rounded-lg bg-amber-500/10 px-3 py-2 text-xs text-amber-400" data-testid="contrast-warning">
                <TriangleAlert className="mt-0.5 size-3.5 shrink-0" />
                <span>
                  {t('اللون ده مش واضح على الخلفية')} {edited.mode === 'dark' ? t('الغامقة') : t('الفاتحة')}{' '}
                  {t('— البرنامج هيستخدم اللون التلقائي لحد ما تختار لون أوضح')}
                </span>
              </p>
            )}
          </Block>

          <Block label={t('نوع الخط')}>
            <div className="grid gap-2 sm:grid-cols-2 2xl:grid-cols-4">
              {FONTS.map((f) => {
                const on = edited.font === f.key;
                return (
                  <button
                    key={f.key}
                    type="button"
                    data-font={f.key}
                    aria-pressed={on}
                    onClick={() => set({ font: f.key })}
                    style={{ fontFamily: `"${f.family}"` }}
                    className={cn(
                      'relative rounded-xl border px-3 py-2.5 text-start transition-colors',
                      on ? 'border-primary bg-primary/10' : 'hover:bg-accent/40',
                    )}
                  >
                    <span className="block text-base font-semibold">{t('أهلاً بيك 123')}</span>
                    <span className="block truncate text-xs text-muted-foreground">
                      {t(f.label)} • {t(f.sample)}
                    </span>
                    {on && <Check className="absolute end-2 top-2 size-4 text-primary" />}
                  </button>
                );
              })}
            </div>
          </Block>

          <div className="flex flex-wrap gap-x-6 gap-y-4">
            <Block label={t('حجم الخط')}>
              <OptionTabs value={edited.fontScale} onChange={(v) => set({ fontScale: v })} options={FONT_SCALES.map((o) => ({ value: o.value, label: t(o.label) }))} />
            </Block>
            <Block label={t('شكل الحواف')}>
              <OptionTabs value={edited.radius} onChange={(v) => set({ radius: v })} options={RADII.map((o) => ({ value: o.value, label: t(o.label) }))} />
            </Block>
            <Block label={t('الوضع الافتراضي')}>
              <OptionTabs value={edited.mode} onChange={(v) => set({ mode: v })} options={MODES.map((o) => ({ value: o.value, label: t(o.label) }))} />
            </Block>
          </div>

          <p className="text-xs text-muted-foreground">
            {t('كل موظف يقدر يختار فاتح/غامق وحجم خط مريح ليه من قائمة حسابه (فوق على الشمال) — ده بيأثر على جهازه هو بس.')}
          </p>
        </div>

        <div className="space-y-2">
          <div className="field-label">{t('معاينة')}</div>
          <div className="overflow-hidden border bg-background" style={{ borderRadius: `${edited.radius + 0.25}rem` }} data-testid="brand-preview">
            <div className="flex min-h-56">
              <div className="flex w-32 shrink-0 flex-col gap-2 border-e bg-sidebar p-2.5">
                <div className="flex items-center gap-1.5">
                  <img src={edited.logo || '/logo.png'} alt="" className="size-7 object-contain" />
                  <div className="min-w-0">
                    <div className="truncate text-[11px] font-bold">{shownName}</div>
                    <div className="truncate text-[9px] text-muted-foreground">{edited.tagline}</div>
                  </div>
                  {edited.mode === 'dark' ? <Moon className="ms-auto size-3 shrink-0 text-muted-foreground" /> : <Sun className="ms-auto size-3 shrink-0 text-muted-foreground" />}
                </div>
                <div
                  className="flex items-center gap-1.5 bg-primary px-2 py-1.5 text-[10px] font-semibold text-primary-foreground"
                  style={{ borderRadius: `${edited.radius}rem` }}
                >
                  <LayoutDashboard className="size-3" />
                  {t('لوحة التحكم')}
                </div>
                <div className="h-2 w-16 rounded bg-muted" />
                <div className="h-2 w-20 rounded bg-muted" />
                <div className="h-2 w-12 rounded bg-muted" />
              </div>
              <div className="flex min-w-0 flex-1 flex-col gap-3 p-3">
                <div className="border bg-card p-3" style={{ borderRadius: `${edited.radius}rem` }}>
                  <div className="text-[11px] text-muted-foreground">{t('إيراد اليوم')}</div>
                  <div className="mt-1 flex items-center gap-2">
                    <span className="num text-lg font-bold">3,850</span>
                    <span className="chip-success" dir="ltr">+24%</span>
                  </div>
                </div>
                <p className="text-[11px]">{t('الأعضاء النشطين النهارده كتير — كمّل كده 💪')}</p>
                <div className="mt-auto flex gap-2">
                  <span className="bg-primary px-3 py-1.5 text-[11px] font-semibold text-primary-foreground" style={{ borderRadius: `${edited.radius}rem` }}>
                    {t('تجديد')}
                  </span>
                  <span className="border px-3 py-1.5 text-[11px]" style={{ borderRadius: `${edited.radius}rem` }}>
                    {t('إلغاء')}
                  </span>
                </div>
              </div>
            </div>
          </div>
          <p className="text-[11px] text-muted-foreground">
            {t('البرنامج كله بيتغير قدامك وانت بتختار — مفيش حاجة بتتحفظ غير لما تضغط "حفظ المظهر".')}
          </p>
        </div>
      </div>
    </TitledPanel>
  );
}

function Block({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="space-y-2">
      <div className="field-label">{label}</div>
      {children}
    </div>
  );
}

function Swatch({ color, label, on, onClick }: { color: string; label: string; on: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={on}
      data-color={color}
      onClick={onClick}
      className={cn(
        'flex size-8 items-center justify-center rounded-full ring-offset-2 ring-offset-card transition-shadow',
        on ? 'ring-2 ring-foreground' : 'ring-1 ring-border hover:ring-2 hover:ring-muted-foreground',
      )}
      style={{ backgroundColor: color }}
    >
      {on && <Check className="size-4 mix-blend-difference text-white" />}
    </button>
  );
}

function CustomColor({ value, onChange, name }: { value: string; onChange: (c: string) => void; name: string }) {
  const ok = isColor(value);
  return (
    <label
      title={t('لون مخصص')}
      className={cn('flex cursor-pointer items-center gap-1.5 rounded-full text-xs text-muted-foreground', !ok && 'border py-0.5 pe-2.5 ps-0.5 hover:bg-accent/40')}
    >
      <span className="relative size-8 overflow-hidden rounded-full ring-1 ring-border" style={{ backgroundColor: ok ? value : '#888888' }}>
        <input
          type="color"
          name={name}
          value={ok ? value.toLowerCase() : '#888888'}
          onChange={(e) => onChange(e.target.value)}
          className="absolute inset-0 size-full cursor-pointer opacity-0"
          aria-label={t('لون مخصص')}
        />
      </span>
      {!ok && t('مخصص')}
    </label>
  );
}
