// The interface language of this document. It is settled once at start-up,
// before the main module loads, and changes only through a reload.

export type Lang = 'ar' | 'en';

export const LANG_STORAGE_KEY = 'qv_lang';

/** The choices of the settings screen's language selector, in order. */
export const LANGUAGES: ReadonlyArray<{ value: Lang; label: string }> = [
  { value: 'ar', label: 'العربية' },
  { value: 'en', label: 'English' },
];

let current: Lang = 'en';

export function isLang(v: unknown): v is Lang {
  return v === 'ar' || v === 'en';
}

/** Sets the language for this document, remembers it and sets dir/lang on <html>. */
export function applyLanguage(code: Lang): void {
  current = code;
  try {
    localStorage.setItem(LANG_STORAGE_KEY, code);
  } catch {
    /* storage unavailable: the language still applies to this document */
  }
  const el = document.documentElement;
  el.setAttribute('dir', code === 'ar' ? 'rtl' : 'ltr');
  el.setAttribute('lang', code);
}

export function getLang(): Lang {
  return current;
}
export function isEnglish(): boolean {
  return current === 'en';
}
export function isArabic(): boolean {
  return current === 'ar';
}
export function textDir(): 'rtl' | 'ltr' {
  return current === 'ar' ? 'rtl' : 'ltr';
}
/** Latin digits in Arabic too, as every number of the interface is written. */
export function dateLocale(): string {
  return current === 'ar' ? 'ar-EG-u-nu-latn' : 'en-US';
}
/** Latin digits in both languages. */
export function numberLocale(): string {
  return current === 'ar' ? 'ar-EG-u-nu-latn' : 'en-US';
}
/** Short code for matching speech voices ("ar-EG".startsWith("ar")). */
export function langCode(): Lang {
  return current;
}
