// Form checks done by the form itself, in the interface's language: the
// browser's own bubbles speak the browser's language, so every form sets
// `noValidate` and shows these messages under its fields instead.
import { forwardRef, useId, type InputHTMLAttributes } from 'react';
import { t } from '../i18n';
import { moneyLimitProblem, moneyLimitText, overMoneyLimit } from '../lib/money';
import { cn } from '../lib/utils';
import { toast } from './toast';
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
  /** An amount: a number within the core's bound on money. */
  money?: boolean;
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
  if ((c.number || c.money) && !NUMBER.test(toLatinDigits(trimmed))) return t('اكتب رقم بس');
  if (c.money && overMoneyLimit(toLatinDigits(trimmed))) return moneyLimitText();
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

/** An amount field: a NumberInput that says under itself, as it is typed, when the
 *  amount is beyond the bound the core keeps. The form still asks refuseOverLimit()
 *  before it sends, since a message alone stops nothing. */
export const MoneyInput = forwardRef<HTMLInputElement, NumberInputProps>(function MoneyInput(
  { value, 'aria-describedby': describedBy, ...rest },
  ref,
) {
  const id = useId();
  const over = overMoneyLimit(value);
  return (
    <span className="block w-full min-w-0">
      <NumberInput
        ref={ref}
        value={value}
        {...rest}
        aria-invalid={over ? true : rest['aria-invalid']}
        aria-describedby={over ? id : describedBy}
      />
      {over && (
        <span id={id} role="alert" className="mt-1 block text-xs text-destructive" data-error-for={rest.name}>
          {moneyLimitText()}
        </span>
      )}
    </span>
  );
});

/** Before sending: when any amount is beyond the bound, says so in a notice and answers
 *  true (the caller then sends nothing). */
export function refuseOverLimit(...amounts: ReadonlyArray<string | number | null | undefined>): boolean {
  const problem = moneyLimitProblem(...amounts);
  if (problem) toast({ title: problem, variant: 'destructive' });
  return problem !== null;
}
