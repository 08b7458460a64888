// Form checks done by the form itself, in the interface's language: the
// browser's own bubbles speak the browser's language, so every form sets
// `noValidate` and shows these messages under its fields instead.
import { forwardRef, type InputHTMLAttributes } from 'react';
import { t } from '../i18n';
import { cn } from '../lib/utils';
import { Input } from './ui/input';

/** Longest name a form accepts (people, roles); the core stores what it is sent. */
export const NAME_MAX = 100;

export interface FieldCheck {
  name: string;
  value: string | null | undefined;
  required?: boolean;
  email?: boolean;
  /** Minimum length in characters, checked only when something was typed. */
  min?: number;
  /** Maximum length in characters. */
  max?: number;
  /** A number field: Latin or Arabic-Indic digits, an optional sign and decimal point. */
  number?: boolean;
}

export type FieldErrors = Readonly<Record<string, string>>;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
const NUMBER = /^[-+]?(\d+([.,]\d*)?|[.,]\d+)$/;
const chars = (s: string) => Array.from(s).length;

/** The message for one field, or null when it passes. */
export function fieldError(c: FieldCheck): string | null {
  const v = c.value ?? '';
  const trimmed = v.trim();
  if (trimmed === '') return c.required ? t('الخانة دي مطلوبة') : null;
  if (c.email && !EMAIL.test(trimmed)) return t('اكتب بريد إلكتروني صحيح زي name@example.com');
  if (c.number && !NUMBER.test(toLatinDigits(trimmed))) return t('اكتب رقم بس');
  if (c.min !== undefined && chars(v) < c.min) return t('لازم {min} حروف على الأقل', { min: c.min });
  if (c.max !== undefined && chars(v) > c.max) return t('الاسم طويل: {max} حرف بالكتير', { max: c.max });
  return null;
}

/** Messages of every failing field, by name. */
export function formErrors(checks: readonly FieldCheck[]): FieldErrors {
  const out: Record<string, string> = {};
  for (const c of checks) {
    const e = fieldError(c);
    if (e) out[c.name] = e;
  }
  return out;
}

/** Moves focus to the first field of `form` that has a message. */
export function focusFirstError(form: HTMLFormElement | null, errors: FieldErrors): void {
  if (!form) return;
  for (const el of Array.from(form.elements)) {
    const name = (el as HTMLInputElement).name;
    if (name && errors[name]) {
      (el as HTMLElement).focus();
      return;
    }
  }
}

export const errorId = (name: string) => `err-${name}`;

/** The message under a field; the field points at it with `aria-describedby`. */
export function FieldError({ name, errors }: { name: string; errors: FieldErrors }) {
  const msg = errors[name];
  if (!msg) return null;
  return (
    <span id={errorId(name)} role="alert" className="block text-xs text-destructive" data-error-for={name}>
      {msg}
    </span>
  );
}

/** The attributes a checked field carries. */
export const invalidProps = (name: string, errors: FieldErrors) =>
  errors[name] ? { 'aria-invalid': true as const, 'aria-describedby': errorId(name) } : {};

const ARABIC_INDIC = '٠١٢٣٤٥٦٧٨٩';
const PERSIAN = '۰۱۲۳۴۵۶۷۸۹';

/** Arabic-Indic (and Persian) digits to Latin ones, the Arabic decimal separator to a point:
 *  the core reads Latin digits only. */
export function toLatinDigits(s: string): string {
  let out = '';
  for (const ch of s) {
    const a = ARABIC_INDIC.indexOf(ch);
    const p = a < 0 ? PERSIAN.indexOf(ch) : -1;
    if (a >= 0) out += String(a);
    else if (p >= 0) out += String(p);
    else if (ch === '٫') out += '.';
    else out += ch;
  }
  return out;
}

type NumberInputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'onChange' | 'value'> & {
  value: string;
  onValueChange: (value: string) => void;
};

/** A number typed as text (Chromium's number field cannot hold Arabic-Indic digits);
 *  what it hands on has Latin digits. */
export const NumberInput = forwardRef<HTMLInputElement, NumberInputProps>(function NumberInput(
  { value, onValueChange, className, ...rest },
  ref,
) {
  return (
    <Input
      ref={ref}
      type="text"
      inputMode="decimal"
      dir="ltr"
      autoComplete="off"
      value={value}
      onChange={(e) => onValueChange(toLatinDigits(e.target.value))}
      className={cn('num rtl:text-right', className)}
      {...rest}
    />
  );
});
