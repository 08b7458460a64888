// The interface language for everyone on this machine: saved in the core, then
// the program reloads in it.
import { Languages } from 'lucide-react';
import { TitledPanel } from '../components/TitledPanel';
import { reloadWithoutLangParam } from '../frame/reload';
import { applyLanguage, getLang, LANGUAGES, t, type Lang } from '../i18n';
import { call } from '../lib/command';
import { cn } from '../lib/utils';
import { fail } from './settingsParts';

export function LanguagePanel({ edit }: { edit: boolean }) {
  const chooseLanguage = async (code: Lang) => {
    if (!edit || code === getLang()) return;
    try {
      await call('set_language', { lang: code });
    } catch (e) {
      fail('تعذر الحفظ', e);
      return;
    }
    applyLanguage(code);
    reloadWithoutLangParam();
  };

  return (
    <TitledPanel title={t('لغة البرنامج')} icon={Languages}>
      <div className="flex flex-wrap gap-2" role="radiogroup">
        {LANGUAGES.map((l) => {
          const on = l.value === getLang();
          return (
            <button
              key={l.value}
              type="button"
              role="radio"
              aria-checked={on}
              data-lang={l.value}
              disabled={!edit && !on}
              onClick={() => void chooseLanguage(l.value)}
              lang={l.value}
              className={cn(
                'min-w-32 rounded-xl border px-4 py-2.5 text-sm font-semibold transition-colors',
                on ? 'border-primary bg-primary/10 text-primary-ink' : 'hover:bg-accent/40',
                !edit && 'cursor-default',
              )}
            >
              {l.label}
            </button>
          );
        })}
      </div>
      <p className="mt-3 text-xs text-muted-foreground">
        {t('بتتطبق على كل المستخدمين على الجهاز ده — البرنامج هيعيد التحميل باللغة الجديدة. الرسائل الجاهزة في واتساب بتتغير معاها لو ما اتعدلتش.')}
      </p>
    </TitledPanel>
  );
}
