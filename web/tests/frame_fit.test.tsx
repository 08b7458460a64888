// The frame's small shared pieces: the class merger, the form checks in both
// languages, digits typed in Arabic, and sentences with isolated parts.
import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { applyLanguage } from '../src/i18n';
import { cn } from '../src/lib/utils';
import { fieldError, formErrors, NAME_MAX, toLatinDigits } from '../src/components/form';
import { Ltr, tNodes } from '../src/components/bidi';

afterEach(() => {
  cleanup();
  applyLanguage('en');
});

describe('class merger', () => {
  it.each([
    [['inline-flex', 'hidden md:inline-flex'], 'hidden md:inline-flex'],
    [['px-4 py-2', 'px-2'], 'py-2 px-2'],
    [['bg-black/60', 'bg-black/40'], 'bg-black/40'],
    [['text-sm', false, null, undefined, { 'font-bold': true, italic: false }], 'text-sm font-bold'],
    [['surface', ['num', ['chip-muted']]], 'surface num chip-muted'],
  ])('%j → %s', (input, out) => {
    expect(cn(...(input as Parameters<typeof cn>))).toBe(out);
  });
});

describe('form checks', () => {
  const long = 'ا'.repeat(NAME_MAX + 1);
  it.each([
    ['empty required', { name: 'a', value: '  ', required: true }, 'الخانة دي مطلوبة', 'This field is required'],
    ['empty optional passes', { name: 'a', value: '', min: 6 }, null, null],
    ['bad e-mail', { name: 'a', value: 'mona@gym', email: true }, 'اكتب بريد إلكتروني صحيح زي name@example.com', 'Enter a valid e-mail address, like name@example.com'],
    ['good e-mail', { name: 'a', value: ' mona@gym.test ', email: true }, null, null],
    ['short password', { name: 'a', value: '12345', min: 6 }, 'لازم 6 حروف على الأقل', 'At least 6 characters'],
    ['six Arabic letters are six', { name: 'a', value: 'كلمةسر', min: 6 }, null, null],
    ['101 characters', { name: 'a', value: long, max: NAME_MAX }, 'الاسم طويل: 100 حرف بالكتير', 'The name is too long: 100 characters at most'],
    ['100 characters', { name: 'a', value: long.slice(1), max: NAME_MAX }, null, null],
    ['Arabic-Indic number', { name: 'a', value: '٤٥', number: true }, null, null],
    ['negative decimal', { name: 'a', value: '-2.5', number: true }, null, null],
    ['not a number', { name: 'a', value: '4x', number: true }, 'اكتب رقم بس', 'Enter a number'],
  ])('%s', (_n, check, ar, en) => {
    applyLanguage('ar');
    expect(fieldError(check)).toBe(ar);
    applyLanguage('en');
    expect(fieldError(check)).toBe(en);
  });

  it('collects the failing fields by name', () => {
    expect(Object.keys(formErrors([
      { name: 'fullName', value: '', required: true },
      { name: 'email', value: 'a@b.co', required: true, email: true },
      { name: 'password', value: '1', min: 6 },
    ]))).toEqual(['fullName', 'password']);
  });

  it.each([
    ['٤٥', '45'],
    ['١٢٫٥', '12.5'],
    ['۰۹', '09'],
    ['-٥', '-5'],
    ['45 ج.م', '45 ج.م'],
  ])('%s → %s', (typed, stored) => {
    expect(toLatinDigits(typed)).toBe(stored);
  });
});

describe('sentences with isolated parts', () => {
  it('puts the elements where the placeholders stand, in the chosen language', () => {
    applyLanguage('ar');
    const ar = render(<p>{tNodes('اعمل حساب على {site} وضيف {whatsapp}.', { site: <Ltr>business.facebook.com</Ltr>, whatsapp: <Ltr>WhatsApp</Ltr> })}</p>);
    expect(ar.container.textContent).toBe('اعمل حساب على business.facebook.com وضيف WhatsApp.');
    expect([...ar.container.querySelectorAll('bdi[dir="ltr"]')].map((b) => b.textContent)).toEqual(['business.facebook.com', 'WhatsApp']);
    cleanup();
    applyLanguage('en');
    const en = render(<p>{tNodes('اعمل حساب على {site} وضيف {whatsapp}.', { site: <b>S</b>, whatsapp: <i>W</i> })}</p>);
    expect(en.container.innerHTML).toBe('<p>Create an account on <b>S</b> and add <i>W</i>.</p>');
  });
});
