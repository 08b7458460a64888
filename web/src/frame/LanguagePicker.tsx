// First-start language choice. Its texts are fixed in both languages (they do
// not go through the dictionary) and the screen is always laid out left to right.
import { useState } from 'react';
import type { Lang } from '../i18n/language';
import { cn } from '../lib/utils';
import { switchLanguage } from './startup';

const CHOICES: ReadonlyArray<{ code: Lang; label: string; hint: string; dir: 'ltr' | 'rtl' }> = [
  { code: 'en', label: 'English', hint: 'Use Gym Quorvel in English', dir: 'ltr' },
  { code: 'ar', label: 'العربية', hint: 'استخدم جيم كورفيل بالعربي', dir: 'rtl' },
];

export default function LanguagePicker() {
  const [selected, setSelected] = useState<Lang>('en');
  const [busy, setBusy] = useState(false);
  const arabic = selected === 'ar';

  const onContinue = async () => {
    setBusy(true);
    await switchLanguage(selected);
  };

  return (
    <div dir="ltr" className="flex min-h-full items-center justify-center p-6">
      <div className="flex w-full max-w-md flex-col items-center gap-6">
        <img src="/logo.png" alt="Gym Quorvel" className="size-20 rounded-2xl" />
        <div className="text-center">
          <h1 className="text-2xl font-semibold">Choose your language</h1>
          <p dir="rtl" lang="ar" className="mt-1 text-muted-foreground">
            اختار اللغة
          </p>
        </div>

        <div role="radiogroup" aria-label="Language" className="flex w-full flex-col gap-3">
          {CHOICES.map((c) => {
            const on = selected === c.code;
            return (
              <button
                key={c.code}
                type="button"
                role="radio"
                aria-checked={on}
                dir={c.dir}
                lang={c.code}
                disabled={busy}
                onClick={() => setSelected(c.code)}
                className={cn(
                  'surface surface-hover flex w-full items-center gap-4 p-5 text-start',
                  on && 'border-primary bg-primary/5',
                )}
              >
                <span className="flex-1">
                  <span className="block text-lg font-semibold">{c.label}</span>
                  <span className="block text-sm text-muted-foreground">{c.hint}</span>
                </span>
                <span
                  aria-hidden
                  className={cn(
                    'flex size-6 shrink-0 items-center justify-center rounded-full border-2',
                    on ? 'border-primary bg-primary text-primary-foreground' : 'border-input',
                  )}
                >
                  {on && (
                    <svg viewBox="0 0 24 24" className="size-4" fill="none" stroke="currentColor" strokeWidth={3}>
                      <path d="M5 12l5 5L20 7" strokeLinecap="round" strokeLinejoin="round" />
                    </svg>
                  )}
                </span>
              </button>
            );
          })}
        </div>

        <button
          type="button"
          onClick={onContinue}
          disabled={busy}
          dir={arabic ? 'rtl' : 'ltr'}
          className="flex h-12 w-full items-center justify-center gap-2 rounded-lg bg-primary font-semibold text-primary-foreground transition-opacity hover:opacity-90 disabled:opacity-60"
        >
          <span lang={selected}>{arabic ? 'متابعة' : 'Continue'}</span>
          {busy ? (
            <svg viewBox="0 0 24 24" className="size-5 animate-spin" fill="none" stroke="currentColor" strokeWidth={2.5} aria-hidden>
              <path d="M21 12a9 9 0 1 1-6.2-8.56" strokeLinecap="round" />
            </svg>
          ) : (
            <svg
              viewBox="0 0 24 24"
              className={cn('size-5', arabic && '-scale-x-100')}
              fill="none"
              stroke="currentColor"
              strokeWidth={2.5}
              aria-hidden
            >
              <path d="M5 12h14M13 6l6 6-6 6" strokeLinecap="round" strokeLinejoin="round" />
            </svg>
          )}
        </button>

        <p dir={arabic ? 'rtl' : 'ltr'} lang={selected} className="text-sm text-muted-foreground">
          {arabic ? 'تقدر تغيّرها بعدين من الإعدادات.' : 'You can change this later in Settings.'}
        </p>
      </div>
    </div>
  );
}
