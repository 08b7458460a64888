// Text and value translators. Interface texts are written in Arabic at the
// place they are shown; in the English interface they are looked up here.
import { DICT, PLURALS } from './dict';
import { getLang, type Lang } from './language';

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

const pluralRules = new Map<Lang, Intl.PluralRules>();

/** A count carried as a number or as a number's text ("1,250"); null otherwise. */
function countOf(v: Values[string]): number | null {
  const n = typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v.replace(/[,\s\u066c\u200e\u200f\u061c]/g, '')) : NaN;
  return Number.isFinite(n) ? n : null;
}

/** The form of a count text for the counts in `values`, by the language's plural rules. */
function pluralForm(text: string, values: Values, lang: Lang): string | undefined {
  const entry = PLURALS.get(text);
  const forms = entry?.[lang];
  if (!entry || !forms) return undefined;
  let rules = pluralRules.get(lang);
  if (!rules) pluralRules.set(lang, (rules = new Intl.PluralRules(lang)));
  const keys = Object.keys(forms).map((k) => k.split(' '));
  const key = entry.counts.map((name, i) => {
    const n = countOf(values[name]);
    const cat = n === null ? 'other' : rules.select(n);
    return keys.some((k) => k[i] === cat) ? cat : 'other';
  });
  return forms[key.join(' ')];
}

/**
 * Text translator: the English entry in the English interface, else the
 * Arabic source. Placeholders are filled after the lookup, so the key is
 * always the text with its placeholders unfilled. A count text (plurals.ts)
 * takes the form its counts in `values` call for.
 */
export function t(text: string, values?: Values): string {
  const lang = getLang();
  let chosen = text;
  if (lang === 'en') {
    const entry = DICT.get(text);
    if (entry) chosen = entry;
  }
  if (values) chosen = pluralForm(text, values, lang) ?? chosen;
  return values ? fill(chosen, values) : chosen;
}

/** Value translator for data stored as words (currency label, expense
 *  categories, weekday names). Fills no placeholders. */
export function tv(value: string | null | undefined): string {
  if (!value) return '';
  if (getLang() !== 'en') return value;
  return DICT.get(value) || value;
}
