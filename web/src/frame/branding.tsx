// The brand (from the core, cached on this computer) merged with this
// computer's display preferences, applied to the document as theme variables.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ImgHTMLAttributes, type ReactNode } from 'react';
import { t } from '../i18n';
import { invoke } from './bridge';
import { readJson, writeKey } from '../lib/storage';
import {
  applyTheme,
  brandingFromCache,
  brandingFromSettings,
  DEFAULT_APP_NAME,
  DEFAULT_TAGLINE_AR,
  deriveTheme,
  detectSeason,
  effectiveMode,
  prefsFrom,
  seasonOfSetting,
  type Branding,
  type DisplayPrefs,
  type Mode,
  type SeasonKey,
} from '../lib/theme';
import { cn } from '../lib/utils';

export const BRANDING_CACHE_KEY = 'branding_cache';
export const UI_PREFS_KEY = 'ui_prefs';

const TAGLINE = () => t(DEFAULT_TAGLINE_AR);

export function cachedBranding(): Branding {
  return brandingFromCache(readJson(BRANDING_CACHE_KEY), TAGLINE());
}

export function storedPrefs(): DisplayPrefs {
  return prefsFrom(readJson(UI_PREFS_KEY));
}

const lightQuery = () => (typeof window.matchMedia === 'function' ? window.matchMedia('(prefers-color-scheme: light)') : null);
const systemLight = () => lightQuery()?.matches === true;

function setIcon(logo: string): void {
  let link = document.querySelector<HTMLLinkElement>('link[rel="icon"]');
  if (!link) {
    link = document.createElement('link');
    link.rel = 'icon';
    document.head.appendChild(link);
  }
  link.href = logo || '/logo.png';
}

// The layout titles the window by page; theme application must not undo it.
let pageTitle: string | null = null;
let brandTitle = DEFAULT_APP_NAME;

/** Sets (or, with null, drops) the layout's window title. */
export function setPageTitle(title: string | null): void {
  pageTitle = title;
  document.title = title ?? brandTitle;
}

function apply(brand: Branding, prefs: DisplayPrefs): void {
  const theme = deriveTheme(brand, prefs, systemLight());
  applyTheme(theme);
  brandTitle = theme.title;
  if (pageTitle !== null) document.title = pageTitle;
  setIcon(brand.logo);
}

/** Brands the document from the cache before the first render. */
export function applyCachedTheme(): void {
  apply(cachedBranding(), storedPrefs());
}

export interface BrandingValue {
  branding: Branding;
  shown: Branding;
  prefs: DisplayPrefs;
  mode: Mode;
  setPreview: (b: Branding | null) => void;
  setPrefs: (p: DisplayPrefs) => void;
  refresh: () => Promise<void>;
}

const BrandingContext = createContext<BrandingValue | null>(null);

export function useBranding(): BrandingValue {
  const v = useContext(BrandingContext);
  if (!v) throw new Error('useBranding must be used inside BrandingProvider');
  return v;
}

export function BrandingProvider({ children }: { children: ReactNode }) {
  const [branding, setBranding] = useState<Branding>(cachedBranding);
  const [preview, setPreview] = useState<Branding | null>(null);
  const [prefs, setPrefsState] = useState<DisplayPrefs>(storedPrefs);
  const [light, setLight] = useState(systemLight);
  const shown = preview ?? branding;

  const refresh = useCallback(async () => {
    try {
      const raw = await invoke('get_branding');
      const b = brandingFromSettings(raw ?? {}, TAGLINE());
      setBranding(b);
      writeKey(BRANDING_CACHE_KEY, JSON.stringify(b));
    } catch {
      /* keep the cached brand */
    }
  }, []);

  useEffect(() => {
    void refresh();
  }, [refresh]);

  useEffect(() => {
    if (prefs.mode !== 'system') return;
    const mq = lightQuery();
    if (!mq) return;
    const on = () => setLight(mq.matches);
    on();
    mq.addEventListener('change', on);
    return () => mq.removeEventListener('change', on);
  }, [prefs.mode]);

  useEffect(() => {
    apply(shown, prefs);
  }, [shown, prefs, light]);

  const setPrefs = useCallback((p: DisplayPrefs) => {
    setPrefsState(p);
    writeKey(UI_PREFS_KEY, JSON.stringify(p));
  }, []);

  const value = useMemo<BrandingValue>(
    () => ({ branding, shown, prefs, mode: effectiveMode(shown, prefs, light), setPreview, setPrefs, refresh }),
    [branding, shown, prefs, light, setPrefs, refresh],
  );
  return <BrandingContext.Provider value={value}>{children}</BrandingContext.Provider>;
}

/** The brand's app name, else the fallback (usually `gym_name`), else the product name. */
export function displayedAppName(shown: Branding, fallback?: string | null): string {
  return shown.appName || fallback || DEFAULT_APP_NAME;
}

export function useAppName(fallback?: string | null): string {
  return displayedAppName(useBranding().shown, fallback);
}

export function logoAlt(appName: string): string {
  return appName ? t('شعار {appName}', { appName }) : t('شعار الجيم');
}

/** The logo address, also for printing: the brand's logo or the bundled one. */
export function logoSrc(shown: Branding): string {
  return shown.logo || '/logo.png';
}

export function BrandLogo({
  size = 40,
  framed,
  className,
  ...rest
}: { size?: number; framed?: boolean; className?: string } & Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'alt'>) {
  const { shown } = useBranding();
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [shown.logo]);
  const src = failed ? '/logo.png' : logoSrc(shown);
  const img = (
    <img
      {...rest}
      src={src}
      alt={logoAlt(shown.appName)}
      onError={() => setFailed(true)}
      className={cn('object-contain', !framed && className)}
      style={{ width: framed ? size * 0.78 : size, height: framed ? size * 0.78 : size }}
    />
  );
  if (!framed) return img;
  return (
    <span
      className={cn('inline-flex shrink-0 items-center justify-center rounded-xl bg-muted ring-1 ring-primary/40', className)}
      style={{ width: size, height: size }}
    >
      {img}
    </span>
  );
}

// ---------------------------------------------------------------- seasons

export interface Season {
  key: SeasonKey;
  label: string;
  greeting: string;
  /** Banner gradient, start to end. */
  colors: [string, string];
}

export const SEASONS: Readonly<Record<SeasonKey, Season>> = {
  ramadan: { key: 'ramadan', label: t('رمضان'), greeting: t('رمضان كريم'), colors: ['#4f46e5', '#f59e0b'] },
  eid_fitr: { key: 'eid_fitr', label: t('عيد الفطر'), greeting: t('عيد فطر سعيد'), colors: ['#059669', '#f59e0b'] },
  eid_adha: { key: 'eid_adha', label: t('عيد الأضحى'), greeting: t('عيد أضحى مبارك'), colors: ['#059669', '#f59e0b'] },
  summer: { key: 'summer', label: t('الصيف'), greeting: t('جهّز نفسك للصيف'), colors: ['#f97316', '#0ea5e9'] },
  new_year: { key: 'new_year', label: t('السنة الجديدة'), greeting: t('سنة جديدة وبداية جديدة'), colors: ['#0ea5e9', '#8b5cf6'] },
};

export function seasonForSetting(value: string | null | undefined, today?: Date): Season | null {
  const k = seasonOfSetting(value, today);
  return k ? SEASONS[k] : null;
}

export function todaysSeason(today: Date = new Date()): Season | null {
  const k = detectSeason(today);
  return k ? SEASONS[k] : null;
}
