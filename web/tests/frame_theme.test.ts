import { describe, expect, it } from 'vitest';
import {
  brandingFromCache,
  brandingFromSettings,
  contrast,
  defaultBranding,
  deriveTheme,
  detectSeason,
  effectiveMode,
  hijriOf,
  hexToRgb,
  hslToRgb,
  luminance,
  luminanceHex,
  PAGE_BG,
  CARD_BG,
  prefsFrom,
  PRIMARY_SWATCHES,
  seasonOfSetting,
  textColorUsable,
  type Branding,
  type Mode,
} from '../src/lib/theme';

const TAG = 'نظام إدارة الصالة';
const brand = (over: Partial<Branding> = {}): Branding => ({ ...defaultBranding(TAG), ...over });
const lightOf = (triple: string | null) => Number(/ (\d+)%$/.exec(triple ?? '')?.[1]);

describe('brand record', () => {
  it.each([
    [{ gym_name: 'Gym Quorvel' }, { appName: 'Gym Quorvel', tagline: TAG, primary: '#f5b82e', mode: 'dark' }],
    [{ brand_app_name: 'Iron', gym_name: 'Other' }, { appName: 'Iron' }],
    [{ brand_tagline: '' }, { tagline: '' }],
    [{ brand_primary: '#abc' }, { primary: '#f5b82e' }],
    [{ brand_primary: 'red' }, { primary: '#f5b82e' }],
    [{ brand_primary: '#AABBCC' }, { primary: '#AABBCC' }],
    [{ brand_font: 'cairo' }, { font: 'cairo' }],
    [{ brand_font: 'comic' }, { font: 'plex' }],
    [{ brand_text_color: 'white' }, { textColor: '' }],
    [{ brand_font_scale: '1.1', brand_radius: 'abc' }, { fontScale: 1.1, radius: 0.875 }],
    [{ brand_font_scale: '' }, { fontScale: 1 }],
    [{ brand_mode: 'light' }, { mode: 'light' }],
    [{ brand_mode: 'LIGHT' }, { mode: 'dark' }],
  ])('%j', (settings, expected) => {
    expect(brandingFromSettings(settings, TAG)).toMatchObject(expected);
  });

  it('lays a cache over the defaults field by field and ignores unreadable caches', () => {
    expect(brandingFromCache({ appName: 'Cached', primary: 'nope', radius: 1.25 }, TAG)).toMatchObject({ appName: 'Cached', primary: '#f5b82e', radius: 1.25, font: 'plex' });
    expect(brandingFromCache('garbage', TAG)).toEqual(defaultBranding(TAG));
    expect(prefsFrom('[1,2]')).toEqual({});
    expect(prefsFrom({ mode: 'system', fontScale: 'big', reduceMotion: true })).toEqual({ mode: 'system', reduceMotion: true });
  });
});

describe('theme derivation', () => {
  it.each([
    // [primary, mode, --primary]
    ['#f5b82e', 'dark', '42 91% 57%'],
    ['#1e3a8a', 'dark', '224 64% 45%'],
    ['#1e3a8a', 'light', '224 64% 33%'],
    ['#fde68a', 'light', '48 97% 48%'],
  ] as Array<[string, Mode, string]>)('%s in %s mode gives --primary %s', (primary, mode, expected) => {
    expect(deriveTheme(brand({ primary }), { mode }, false).vars['--primary']).toBe(expected);
  });

  // The text on the brand colour is chosen by its contrast against the fill as drawn
  // (after the mode's clamp): the default amber carries near black in both modes.
  it.each([
    ['#ffffff', 'dark', '222 30% 8%'],
    ['#ffffff', 'light', '0 0% 0%'], // grey at 48 %: neither near black nor white reaches 4.5:1
    ['#1e3a8a', 'dark', '0 0% 100%'],
    ['#f5b82e', 'dark', '222 30% 8%'],
    ['#f5b82e', 'light', '222 30% 8%'],
    ['#ef4444', 'dark', '222 30% 8%'],
    ['#ef4444', 'light', '0 0% 100%'],
    ['#3b82f6', 'light', '0 0% 100%'],
  ] as Array<[string, Mode, string]>)('%s in %s mode gives --primary-foreground %s', (primary, mode, fg) => {
    const v = deriveTheme(brand({ primary }), { mode }, false).vars;
    expect(v['--primary-foreground']).toBe(fg);
    expect(v['--sidebar-primary-foreground']).toBe(fg);
  });

  const tripleLum = (t: string | null) => {
    const [h, s, l] = (t ?? '').split(' ').map((x) => parseFloat(x));
    return luminance(hslToRgb(h, s, l));
  };
  const swatchModes = PRIMARY_SWATCHES.flatMap((w) => (['dark', 'light'] as Mode[]).map((m) => [w.color, m] as [string, Mode]));

  it.each(swatchModes)('text on %s in %s mode reads 4.5:1 on the fill', (primary, mode) => {
    const v = deriveTheme(brand({ primary }), { mode }, false).vars;
    expect(contrast(tripleLum(v['--primary']), tripleLum(v['--primary-foreground']))).toBeGreaterThanOrEqual(4.5);
  });

  it.each(swatchModes)('ink of %s in %s mode reads 4.5:1 on the brand tint over the card', (primary, mode) => {
    const v = deriveTheme(brand({ primary }), { mode }, false).vars;
    const [h, s, l] = (v['--primary'] as string).split(' ').map((x) => parseFloat(x));
    const card = hexToRgb(CARD_BG[mode]).map((c) => c / 255);
    const tint = hslToRgb(h, s, l).map((c, i) => c * 0.15 + card[i] * 0.85) as [number, number, number];
    expect(contrast(tripleLum(v['--primary-ink']), luminance(tint))).toBeGreaterThanOrEqual(4.5);
  });

  it.each([
    ['#1e3a8a', 'dark'],
    ['#f5b82e', 'light'],
    ['#22c55e', 'light'],
    ['#8b5cf6', 'dark'],
  ] as Array<[string, Mode]>)('ink of %s in %s mode is the first lightness that reads 4.5:1 on card, page and brand tint', (primary, mode) => {
    const v = deriveTheme(brand({ primary }), { mode }, false).vars;
    const [h, s, start] = (v['--primary'] as string).split(' ').map((x) => parseFloat(x));
    const ink = lightOf(v['--primary-ink']);
    const card = hexToRgb(CARD_BG[mode]).map((c) => c / 255);
    const tint = luminance(hslToRgb(h, s, start).map((c, i) => c * 0.15 + card[i] * 0.85) as [number, number, number]);
    const reads = (l: number) => {
      const lum = luminance(hslToRgb(h, s, l));
      return [luminanceHex(CARD_BG[mode]), luminanceHex(PAGE_BG[mode]), tint].every((bg) => contrast(lum, bg) >= 4.5);
    };
    expect(reads(ink) || ink <= 5 || ink >= 95).toBe(true);
    const step = mode === 'light' ? 1 : -1;
    if (ink !== start) expect(reads(ink + step)).toBe(false);
  });

  it('keeps a soft tone within its clamps', () => {
    expect(deriveTheme(brand({ primary: '#f5b82e' }), { mode: 'dark' }, false).vars['--primary-soft']).toBe('42 81% 79%');
    expect(deriveTheme(brand({ primary: '#ffffff' }), { mode: 'dark' }, false).vars['--primary-soft']).toBe('0 30% 85%');
  });

  it('uses a text colour only where it stands out 3:1 from the page', () => {
    expect(textColorUsable('#1f2937', 'dark')).toBe(false);
    expect(textColorUsable('#1f2937', 'light')).toBe(true);
    expect(deriveTheme(brand({ textColor: '#1f2937' }), { mode: 'dark' }, false).vars['--foreground']).toBeNull();
    expect(deriveTheme(brand({ textColor: '#1f2937' }), { mode: 'light' }, false).vars['--foreground']).toBe('215 28% 17%');
  });

  it.each([
    [1.2, {}, '19.2px'],
    [0.9, {}, '14.4px'],
    [1.2, { fontScale: 1.1 }, '17.6px'],
    [1, {}, '16px'],
  ])('brand scale %s with prefs %j gives %s', (fontScale, prefs, size) => {
    expect(deriveTheme(brand({ fontScale }), prefs, false).fontSize).toBe(size);
  });

  it('picks the font, the radius and the title', () => {
    const th = deriveTheme(brand({ font: 'kufi', radius: 1.25, appName: '' }), {}, false);
    expect(th.vars['--app-font']).toBe('"Noto Kufi Var", "Plex Arabic", "Segoe UI", Tahoma, "Color Emoji", sans-serif');
    expect(th.vars['--radius']).toBe('1.25rem');
    expect(th.title).toBe('Gym Quorvel');
  });

  it.each([
    [{}, 'light', false, 'light'],
    [{ mode: 'dark' }, 'light', true, 'dark'],
    [{ mode: 'system' }, 'dark', true, 'light'],
    [{ mode: 'system' }, 'light', false, 'dark'],
  ] as Array<[object, Mode, boolean, Mode]>)('prefs %j over brand %s (system light %s) → %s', (prefs, brandMode, sys, mode) => {
    expect(effectiveMode(brand({ mode: brandMode }), prefs, sys)).toBe(mode);
  });
});

describe('season calendar', () => {
  it.each([
    [new Date(2025, 0, 10), null, 'new_year'],
    [new Date(2025, 0, 16), null, null],
    [new Date(2025, 4, 1), null, 'summer'],
    [new Date(2025, 7, 31), null, 'summer'],
    [new Date(2025, 8, 1), null, null],
    [new Date(2025, 10, 1), { month: 9, day: 12 }, 'ramadan'],
    [new Date(2025, 6, 1), { month: 10, day: 3 }, 'eid_fitr'],
    [new Date(2025, 6, 1), { month: 10, day: 4 }, 'summer'],
    [new Date(2025, 10, 1), { month: 12, day: 9 }, 'eid_adha'],
    [new Date(2025, 10, 1), { month: 12, day: 14 }, null],
  ])('%s with hijri %j → %s', (date, hijri, season) => {
    expect(detectSeason(date, hijri)).toBe(season);
  });

  it('reads the Umm al-Qura calendar of the platform', () => {
    expect(hijriOf(new Date(2025, 2, 31))).toEqual({ month: 10, day: 2 });
    expect(seasonOfSetting('auto', new Date(2025, 2, 31))).toBe('eid_fitr');
  });

  it.each([
    ['summer', new Date(2025, 11, 10), 'summer'],
    ['off', new Date(2025, 5, 10), null],
    ['', new Date(2025, 5, 10), 'summer'],
    ['winter', new Date(2025, 5, 10), null],
  ])('season_mode %j on %s → %s', (value, date, season) => {
    expect(seasonOfSetting(value, date)).toBe(season);
  });
});
