// Text and value translators. Interface texts are written in Arabic at the
// place they are shown; in the English interface they are looked up here.
import { DICT } from './dict';
import { getLang } from './language';

export {
  applyLanguage,
  getLang,
  isArabic,
  isEnglish,
  textDir,
  dateLocale,
  numberLocale,
  langCode,
  LANGUAGES,
  type Lang,
} from './language';

export type Values = Readonly<Record<string, string | number | null | undefined>>;

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills {name} placeholders that `values` carries; others stay as written. */
export function fill(text: string, values: Values): string {
  return text.replace(PLACEHOLDER, (whole, name: string) => {
    if (!Object.prototype.hasOwnProperty.call(values, name)) return whole;
    const v = values[name];
    return v == null ? '' : String(v);
  });
}

/**
 * Text translator: the English entry in the English interface, else the
 * Arabic source. Placeholders are filled after the lookup, so the key is
 * always the text with its placeholders unfilled.
 */
export function t(text: string, values?: Values): string {
  let chosen = text;
  if (getLang() === 'en') {
    const entry = DICT.get(text);
    if (entry) chosen = entry;
  }
  return values ? fill(chosen, values) : chosen;
}

/** Value translator for data stored as words (currency label, expense
 *  categories, weekday names). Fills no placeholders. */
export function tv(value: string | null | undefined): string {
  if (!value) return '';
  if (getLang() !== 'en') return value;
  return DICT.get(value) || value;
}
