// Brand record, display preferences and the theme they produce. Everything
// here is pure so the colour rules can be checked with tables of cases; the
// BrandingProvider applies the result to the document.

export type Mode = 'dark' | 'light';

export interface Branding {
  appName: string;
  tagline: string;
  logo: string;
  primary: string;
  font: string;
  textColor: string;
  fontScale: number;
  radius: number;
  mode: Mode;
}

export interface DisplayPrefs {
  mode?: 'dark' | 'light' | 'system';
  fontScale?: number;
  reduceMotion?: boolean;
}

export const DEFAULT_APP_NAME = 'Gym Quorvel';
export const DEFAULT_PRIMARY = '#f5b82e';
export const DEFAULT_TAGLINE_AR = 'نظام إدارة الصالة';

export const FONTS: ReadonlyArray<{ key: string; label: string; family: string; sample: string }> = [
  { key: 'plex', label: 'IBM Plex عربي', family: 'Plex Arabic', sample: 'واضح ورسمي' },
  { key: 'cairo', label: 'القاهرة Cairo', family: 'Cairo Var', sample: 'عصري ومشهور' },
  { key: 'tajawal', label: 'تجوّل Tajawal', family: 'Tajawal', sample: 'خفيف وأنيق' },
  { key: 'almarai', label: 'المراعي Almarai', family: 'Almarai', sample: 'بسيط وسهل القراءة' },
  { key: 'kufi', label: 'نوتو كوفي', family: 'Noto Kufi Var', sample: 'كوفي هندسي' },
  { key: 'readex', label: 'ريدكس Readex', family: 'Readex Var', sample: 'مريح للعين' },
  { key: 'alexandria', label: 'الإسكندرية', family: 'Alexandria Var', sample: 'عريض وقوي' },
];

export const FONT_FALLBACK = '"Plex Arabic", "Segoe UI", Tahoma, "Color Emoji", sans-serif';

export const PRIMARY_SWATCHES: ReadonlyArray<{ label: string; color: string }> = [
  { label: 'ذهبي', color: '#f5b82e' },
  { label: 'برتقالي', color: '#f97316' },
  { label: 'أحمر', color: '#ef4444' },
  { label: 'وردي', color: '#ec4899' },
  { label: 'بنفسجي', color: '#8b5cf6' },
  { label: 'أزرق', color: '#3b82f6' },
  { label: 'سماوي', color: '#06b6d4' },
  { label: 'أخضر', color: '#22c55e' },
  { label: 'زيتي', color: '#84cc16' },
];

export const TEXT_SWATCHES: readonly string[] = ['#f1f5f9', '#ffffff', '#e7e5e4', '#fde68a', '#0f172a', '#1f2937', '#3f3f46'];

export const FONT_SCALES: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0.9, label: 'صغير' },
  { value: 1, label: 'عادي' },
  { value: 1.1, label: 'كبير' },
  { value: 1.2, label: 'كبير جدًا' },
];

export const RADII: ReadonlyArray<{ value: number; label: string }> = [
  { value: 0.375, label: 'حاد' },
  { value: 0.625, label: 'خفيف' },
  { value: 0.875, label: 'ناعم' },
  { value: 1.25, label: 'دائري' },
];

export const PAGE_BG: Readonly<Record<Mode, string>> = { dark: '#0c0f15', light: '#f6f7f9' };
export const CARD_BG: Readonly<Record<Mode, string>> = { dark: '#13171f', light: '#ffffff' };

export function defaultBranding(tagline: string): Branding {
  return {
    appName: '',
    tagline,
    logo: '',
    primary: DEFAULT_PRIMARY,
    font: 'plex',
    textColor: '',
    fontScale: 1,
    radius: 0.875,
    mode: 'dark',
  };
}

const HEX6 = /^#[0-9a-fA-F]{6}$/;
export const isColor = (v: unknown): v is string => typeof v === 'string' && HEX6.test(v);
const isFontKey = (v: unknown): v is string => typeof v === 'string' && FONTS.some((f) => f.key === v);

function numberOf(v: unknown): number | undefined {
  if (typeof v === 'number') return Number.isFinite(v) ? v : undefined;
  if (typeof v !== 'string' || v.trim() === '') return undefined;
  const n = Number(v);
  return Number.isFinite(n) ? n : undefined;
}

/** The Branding record of a `get_branding` reply; bad fields fall back one by one. */
export function brandingFromSettings(raw: unknown, tagline: string): Branding {
  const s = (raw && typeof raw === 'object' ? raw : {}) as Record<string, unknown>;
  const str = (k: string) => (typeof s[k] === 'string' ? (s[k] as string) : undefined);
  const b = defaultBranding(tagline);
  b.appName = str('brand_app_name') ?? '';
  if (!b.appName && str('gym_name')) b.appName = str('gym_name')!;
  const tag = str('brand_tagline');
  if (tag !== undefined) b.tagline = tag;
  b.logo = str('brand_logo') ?? '';
  if (isColor(s.brand_primary)) b.primary = s.brand_primary;
  if (isFontKey(s.brand_font)) b.font = s.brand_font;
  if (isColor(s.brand_text_color)) b.textColor = s.brand_text_color;
  b.fontScale = numberOf(s.brand_font_scale) ?? 1;
  b.radius = numberOf(s.brand_radius) ?? 0.875;
  b.mode = s.brand_mode === 'light' ? 'light' : 'dark';
  return b;
}

/** A cached record laid over the defaults, field by field, each checked like the reply. */
export function brandingFromCache(raw: unknown, tagline: string): Branding {
  const b = defaultBranding(tagline);
  if (!raw || typeof raw !== 'object') return b;
  const c = raw as Record<string, unknown>;
  if (typeof c.appName === 'string') b.appName = c.appName;
  if (typeof c.tagline === 'string') b.tagline = c.tagline;
  if (typeof c.logo === 'string') b.logo = c.logo;
  if (isColor(c.primary)) b.primary = c.primary;
  if (isFontKey(c.font)) b.font = c.font;
  if (c.textColor === '' || isColor(c.textColor)) b.textColor = c.textColor as string;
  const fs = numberOf(c.fontScale);
  if (fs !== undefined) b.fontScale = fs;
  const r = numberOf(c.radius);
  if (r !== undefined) b.radius = r;
  if (c.mode === 'light' || c.mode === 'dark') b.mode = c.mode;
  return b;
}

/** Display preferences from storage; anything unreadable counts as none. */
export function prefsFrom(raw: unknown): DisplayPrefs {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return {};
  const p = raw as Record<string, unknown>;
  const out: DisplayPrefs = {};
  if (p.mode === 'dark' || p.mode === 'light' || p.mode === 'system') out.mode = p.mode;
  if (typeof p.fontScale === 'number' && Number.isFinite(p.fontScale)) out.fontScale = p.fontScale;
  if (typeof p.reduceMotion === 'boolean') out.reduceMotion = p.reduceMotion;
  return out;
}

export function effectiveMode(brand: Branding, prefs: DisplayPrefs, systemLight: boolean): Mode {
  if (prefs.mode === 'dark' || prefs.mode === 'light') return prefs.mode;
  if (prefs.mode === 'system') return systemLight ? 'light' : 'dark';
  return brand.mode;
}

// ---------------------------------------------------------------- colour arithmetic

type RGB = [number, number, number];

export function hexToRgb(hex: string): RGB {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

/** Hue in degrees, saturation and lightness in percent, each rounded. */
export function rgbToHsl([r8, g8, b8]: RGB): [number, number, number] {
  const r = r8 / 255;
  const g = g8 / 255;
  const b = b8 / 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  let h = 0;
  let s = 0;
  const d = max - min;
  if (d !== 0) {
    s = d / (1 - Math.abs(2 * l - 1));
    if (max === r) h = ((g - b) / d) % 6;
    else if (max === g) h = (b - r) / d + 2;
    else h = (r - g) / d + 4;
    h *= 60;
    if (h < 0) h += 360;
  }
  return [Math.round(h), Math.round(s * 100), Math.round(l * 100)];
}

/** The CSS Color specification's HSL → sRGB (channels 0..1). */
export function hslToRgb(h: number, s: number, l: number): RGB {
  const sat = s / 100;
  const lig = l / 100;
  const f = (n: number) => {
    const k = (n + h / 30) % 12;
    const a = sat * Math.min(lig, 1 - lig);
    return lig - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
  };
  return [f(0), f(8), f(4)];
}

const lin = (c: number) => (c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);

/** WCAG 2 relative luminance of channels in 0..1. */
export function luminance([r, g, b]: RGB): number {
  return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
}

export const luminanceHex = (hex: string) => luminance(hexToRgb(hex).map((c) => c / 255) as RGB);

export function contrast(l1: number, l2: number): number {
  const [hi, lo] = l1 >= l2 ? [l1, l2] : [l2, l1];
  return (hi + 0.05) / (lo + 0.05);
}

/** A text colour is usable when it stands out at least 3:1 from the mode's page. */
export function textColorUsable(color: string, mode: Mode): boolean {
  return isColor(color) && contrast(luminanceHex(color), luminanceHex(PAGE_BG[mode])) >= 3;
}

const triple = (h: number, s: number, l: number) => `${h} ${s}% ${l}%`;

/** The strongest tint of the brand colour that brand-coloured text sits on (avatars,
 *  highlighted chips and rows: the brand colour at 15 % over the card). */
const INK_TINT = 0.15;

/** Lightness of the primary colour for text on cards, from the fill's lightness `start`:
 *  stepped until it reads 4.5:1 on the card and the page of the mode and on the fill's
 *  tint over the card, or a lightness bound is reached. */
export function inkLightness(h: number, s: number, start: number, mode: Mode): number {
  const cardRgb = hexToRgb(CARD_BG[mode]).map((c) => c / 255);
  const card = luminance(cardRgb as RGB);
  const page = luminanceHex(PAGE_BG[mode]);
  // The browser blends in sRGB: mix the channels, then linearise.
  const tint = luminance(hslToRgb(h, s, start).map((c, i) => c * INK_TINT + cardRgb[i] * (1 - INK_TINT)) as RGB);
  let l = start;
  for (;;) {
    const lum = luminance(hslToRgb(h, s, l));
    const ok = [card, page, tint].every((bg) => contrast(lum, bg) >= 4.5);
    if (ok || !(l > 5 && l < 95)) return l;
    l += mode === 'light' ? -1 : 1;
  }
}

const NEAR_BLACK = '222 30% 8%';
const WHITE = '0 0% 100%';
const lumOf = (t: string) => {
  const [h, s, l] = t.split(' ').map((x) => parseFloat(x));
  return luminance(hslToRgb(h, s, l));
};

/** Text for a fill of luminance `fill` (the brand colour as drawn, after its clamp, since
 *  the owner may pick any colour): near black or white, whichever reads better; where
 *  neither reaches 4.5:1 (fills of middle luminance), pure black, which always does. */
export function foregroundOn(fill: number): string {
  const dark = contrast(fill, lumOf(NEAR_BLACK));
  const light = contrast(fill, 1);
  if (Math.max(dark, light) >= 4.5) return dark >= light ? NEAR_BLACK : WHITE;
  return '0 0% 0%';
}

export interface Theme {
  mode: Mode;
  reduceMotion: boolean;
  /** CSS variables to set on the root; a null value removes the variable. */
  vars: Record<string, string | null>;
  fontSize: string;
  title: string;
}

export function deriveTheme(brand: Branding, prefs: DisplayPrefs, systemLight: boolean): Theme {
  const mode = effectiveMode(brand, prefs, systemLight);
  const primary = isColor(brand.primary) ? brand.primary : DEFAULT_PRIMARY;
  const [h, s, l] = rgbToHsl(hexToRgb(primary));
  const lp = mode === 'light' ? Math.min(l, 48) : Math.max(l, 45);
  const main = triple(h, s, lp);
  const fg = foregroundOn(luminance(hslToRgb(h, s, lp)));
  const text = brand.textColor && textColorUsable(brand.textColor, mode) ? triple(...rgbToHsl(hexToRgb(brand.textColor))) : null;
  const font = FONTS.find((f) => f.key === brand.font) ?? FONTS[0];
  const scale = prefs.fontScale ?? brand.fontScale ?? 1;
  return {
    mode,
    reduceMotion: prefs.reduceMotion === true,
    vars: {
      '--primary': main,
      '--ring': main,
      '--sidebar-primary': main,
      '--sidebar-ring': main,
      '--primary-foreground': fg,
      '--sidebar-primary-foreground': fg,
      '--primary-soft': triple(h, Math.max(s - 10, 30), Math.min(lp + 22, 85)),
      '--primary-ink': triple(h, s, inkLightness(h, s, lp, mode)),
      '--radius': `${brand.radius}rem`,
      '--foreground': text,
      '--card-foreground': text,
      '--popover-foreground': text,
      '--app-font': `"${font.family}", ${FONT_FALLBACK}`,
    },
    fontSize: `${Math.round(16 * scale * 100) / 100}px`,
    title: brand.appName || DEFAULT_APP_NAME,
  };
}

/** Writes a theme into the document's root element. */
export function applyTheme(theme: Theme, root: HTMLElement = document.documentElement): void {
  root.classList.toggle('light', theme.mode === 'light');
  root.classList.toggle('dark', theme.mode === 'dark');
  root.classList.toggle('reduce-motion', theme.reduceMotion);
  for (const [k, v] of Object.entries(theme.vars)) {
    if (v === null) root.style.removeProperty(k);
    else root.style.setProperty(k, v);
  }
  root.style.fontSize = theme.fontSize;
  document.title = theme.title;
}

// ---------------------------------------------------------------- seasons

export type SeasonKey = 'ramadan' | 'eid_fitr' | 'eid_adha' | 'summer' | 'new_year';
export const SEASON_KEYS: readonly SeasonKey[] = ['ramadan', 'eid_fitr', 'eid_adha', 'summer', 'new_year'];

// Made once: building a formatter of this calendar takes milliseconds, and the banner asks
// at every page change.
let hijriFormat: Intl.DateTimeFormat | null | undefined;

/** Day and month in the Umm al-Qura calendar, or null where the platform lacks it. */
export function hijriOf(d: Date): { month: number; day: number } | null {
  try {
    if (hijriFormat === undefined) {
      const f = new Intl.DateTimeFormat('en-u-ca-islamic-umalqura-nu-latn', { day: 'numeric', month: 'numeric' });
      hijriFormat = f.resolvedOptions().calendar === 'islamic-umalqura' ? f : null;
    }
    const f = hijriFormat;
    if (!f) return null;
    const parts = f.formatToParts(d);
    const month = Number(parts.find((p) => p.type === 'month')?.value);
    const day = Number(parts.find((p) => p.type === 'day')?.value);
    return Number.isFinite(month) && Number.isFinite(day) ? { month, day } : null;
  } catch {
    return null;
  }
}

export function detectSeason(d: Date, hijri: { month: number; day: number } | null = hijriOf(d)): SeasonKey | null {
  if (hijri) {
    if (hijri.month === 9) return 'ramadan';
    if (hijri.month === 10 && hijri.day <= 3) return 'eid_fitr';
    if (hijri.month === 12 && hijri.day >= 9 && hijri.day <= 13) return 'eid_adha';
  }
  const m = d.getMonth() + 1;
  if (m === 1 && d.getDate() <= 15) return 'new_year';
  if (m >= 5 && m <= 8) return 'summer';
  return null;
}

/** The season of the `season_mode` setting: auto/empty detects, off or unknown gives none. */
export function seasonOfSetting(value: string | null | undefined, today: Date = new Date()): SeasonKey | null {
  if (!value || value === 'auto') return detectSeason(today);
  return (SEASON_KEYS as readonly string[]).includes(value) ? (value as SeasonKey) : null;
}
