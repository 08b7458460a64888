// Start-up language resolution and the language switch. Only the entry module
// and the language picker use this; screens read the language through i18n.
import { invoke } from './bridge';
import { applyLanguage, isLang, LANG_STORAGE_KEY, type Lang } from '../i18n/language';
import { reloadDocument, reloadWithoutLangParam } from './reload';

/** First hit wins: ?lang=, the core's stored language, the remembered one, English. */
export async function resolveLanguage(): Promise<Lang> {
  const param = new URLSearchParams(window.location.search).get('lang');
  if (isLang(param)) return param;
  try {
    const core = await invoke('get_language');
    if (isLang(core)) return core;
  } catch {
    /* core unreachable: fall back to what this computer remembers */
  }
  try {
    const stored = localStorage.getItem(LANG_STORAGE_KEY);
    if (isLang(stored)) return stored;
  } catch {
    /* storage unavailable */
  }
  return 'en';
}

/** Whether the core has ever stored a language. A failed call counts as yes,
 *  so a core that cannot answer never traps the user in the picker. */
export async function languageChosen(): Promise<boolean> {
  try {
    return (await invoke('language_chosen')) !== false;
  } catch {
    return true;
  }
}

/**
 * Stores the language in the core (a failure is ignored), applies it and
 * reloads. `dropLangParam` removes an address override first, for switches
 * made after start-up (the sign-in screen's language button).
 */
export async function switchLanguage(code: Lang, opts: { dropLangParam?: boolean } = {}): Promise<void> {
  try {
    await invoke('set_language', { lang: code });
  } catch {
    /* the local side still applies; the picker shows again if the core never stored it */
  }
  applyLanguage(code);
  if (opts.dropLangParam) reloadWithoutLangParam();
  else reloadDocument();
}
