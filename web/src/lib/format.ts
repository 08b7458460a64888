// Display formatters shared by every screen, and the local-calendar helpers
// that produce dates and the `tzOffset` argument for the core.
//
// The label tables below are translated once, when this module is first
// evaluated. That is right only because the language is applied before the
// main module loads; the entry module must not import this file.
import { t, tv, dateLocale, isEnglish, numberLocale } from '../i18n';

// ---------------------------------------------------------------- currency

const DEFAULT_CURRENCY = 'ج.م';
let currencyLabel = DEFAULT_CURRENCY;

/** Replaces the currency label from the `currency` setting; an empty setting means the default. */
export function setCurrencyLabel(value: string | null | undefined): void {
  currencyLabel = value && value.trim() ? value : DEFAULT_CURRENCY;
}

/** The currency label as shown: "ج.م" reads "EGP" in English, any other label as stored. */
export function currency(): string {
  return tv(currencyLabel);
}

// ---------------------------------------------------------------- numbers

const numberFormats = new Map<string, Intl.NumberFormat>();

function numberFormat(): Intl.NumberFormat {
  const locale = numberLocale();
  let f = numberFormats.get(locale);
  if (!f) {
    f = new Intl.NumberFormat(locale, { maximumFractionDigits: 3 });
    numberFormats.set(locale, f);
  }
  return f;
}

/** Grouped digits, at most three fraction digits, Latin digits in both languages; missing → 0. */
export function fmtNumber(value: number | null | undefined): string {
  const n = typeof value === 'number' && Number.isFinite(value) ? value : 0;
  return numberFormat().format(n);
}

/** Whole currency units, never scaled; a negative amount keeps its sign. */
export function fmtMoney(amount: number | null | undefined): string {
  return `${fmtNumber(amount)} ${currency()}`;
}

export function pad2(n: number): string {
  return String(n).padStart(2, '0');
}

// ---------------------------------------------------------------- local dates

const DAY_MS = 86_400_000;

/** "YYYY-MM-DD" of the local calendar day of `d`. */
export function toDateStr(d: Date | number): string {
  const x = new Date(d);
  return `${x.getFullYear()}-${pad2(x.getMonth() + 1)}-${pad2(x.getDate())}`;
}

export function todayStr(): string {
  return toDateStr(new Date());
}

/** Local midnight of "YYYY-MM-DD"; a missing month or day counts as 1. */
export function parseDate(s: string): Date {
  const [y, m, d] = s.split('-').map((p) => parseInt(p, 10));
  const month = m === undefined || Number.isNaN(m) ? 1 : m;
  const day = d === undefined || Number.isNaN(d) ? 1 : d;
  return new Date(y, month - 1, day);
}

/** Same local clock time `n` calendar days later (earlier for negative n). */
export function addDays(d: Date | number, n: number): Date {
  const x = new Date(d);
  x.setDate(x.getDate() + n);
  return x;
}

export function startOfDay(d: Date | number): Date {
  const x = new Date(d);
  return new Date(x.getFullYear(), x.getMonth(), x.getDate());
}

export function startOfMonth(d: Date | number): Date {
  const x = new Date(d);
  return new Date(x.getFullYear(), x.getMonth(), 1);
}

/** Whole days from today to the date; negative for past days. Rounding absorbs 23/25-hour days. */
export function daysUntil(s: string): number {
  return Math.round((parseDate(s).getTime() - startOfDay(new Date()).getTime()) / DAY_MS);
}

/** Minutes EAST of UTC (UTC+2 → 120), the `tzOffset` every command expects. */
export function tzOffset(): number {
  return -new Date().getTimezoneOffset() || 0;
}

// ---------------------------------------------------------------- names

const WEEKDAYS_AR = ['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];
const MONTHS_AR = [
  'يناير', 'فبراير', 'مارس', 'أبريل', 'مايو', 'يونيو',
  'يوليو', 'أغسطس', 'سبتمبر', 'أكتوبر', 'نوفمبر', 'ديسمبر',
];

/** Sunday first. */
export const WEEKDAYS: readonly string[] = WEEKDAYS_AR.map((w) => t(w));
/** January first. */
export const MONTHS: readonly string[] = MONTHS_AR.map((m) => t(m));

export function weekdayName(i: number): string {
  return Number.isInteger(i) && i >= 0 && i <= 6 ? WEEKDAYS[i] : '';
}

export function monthName(i: number): string {
  return Number.isInteger(i) && i >= 0 && i <= 11 ? MONTHS[i] : '';
}

// ---------------------------------------------------------------- dates and times

type DateValue = string | number | Date | null | undefined;

function readDate(value: string | number | Date): Date {
  return typeof value === 'string' ? parseDate(value) : new Date(value);
}

const valid = (d: Date) => !Number.isNaN(d.getTime());

let enLong: Intl.DateTimeFormat | undefined;
let enShort: Intl.DateTimeFormat | undefined;

/** "Mar 5, 2025" / "5 مارس 2025"; "—" when missing or unreadable. */
export function fmtDate(value: DateValue): string {
  if (value === null || value === undefined || value === '') return '—';
  const d = readDate(value);
  if (!valid(d)) return '—';
  if (isEnglish()) {
    enLong ??= new Intl.DateTimeFormat(dateLocale(), { day: 'numeric', month: 'short', year: 'numeric' });
    return enLong.format(d);
  }
  return `${d.getDate()} ${MONTHS[d.getMonth()]} ${d.getFullYear()}`;
}

/** "Mar 5" / "5 مارس". */
export function fmtShortDate(value: string | number | Date): string {
  const d = readDate(value);
  if (!valid(d)) return '—';
  if (isEnglish()) {
    enShort ??= new Intl.DateTimeFormat(dateLocale(), { day: 'numeric', month: 'short' });
    return enShort.format(d);
  }
  return `${d.getDate()} ${MONTHS[d.getMonth()]}`;
}

let enWeekday: Intl.DateTimeFormat | undefined;

/** "Sunday, December 27" / "الأحد، 27 ديسمبر": weekday and month written out, Latin digits. */
export function fmtWeekdayDate(value: string | number | Date): string {
  const d = readDate(value);
  if (!valid(d)) return '—';
  if (isEnglish()) {
    enWeekday ??= new Intl.DateTimeFormat(dateLocale(), { weekday: 'long', month: 'long', day: 'numeric' });
    return enWeekday.format(d);
  }
  return `${WEEKDAYS[d.getDay()]}، ${d.getDate()} ${MONTHS[d.getMonth()]}`;
}

function meridiem(hour: number): string {
  return hour < 12 ? t('ص') : t('م');
}

/** "09:05 ص" / "09:05 AM" on the 12-hour clock; hour 0 shows 12. */
export function fmtTime(instant: number | Date): string {
  const d = new Date(instant);
  if (!valid(d)) return '—';
  const h = d.getHours();
  return `${pad2(h % 12 || 12)}:${pad2(d.getMinutes())} ${meridiem(h)}`;
}

export function fmtDateTime(instant: number | Date): string {
  return `${fmtShortDate(instant)} • ${fmtTime(instant)}`;
}

/** Hour 0–23 as "12 ص", "9 ص", "12 م", "1 م". */
export function hourLabel(hour: number): string {
  return `${hour % 12 || 12} ${meridiem(hour)}`;
}

/** Time elapsed since an instant, in whole minutes/hours/days/30-day months/years. */
export function fmtRelative(instant: number | null | undefined): string {
  if (!instant) return t('لم يحضر');
  const minutes = Math.floor((Date.now() - instant) / 60_000);
  if (minutes < 1) return t('الآن');
  if (minutes < 60) return t('منذ {m} دقيقة', { m: minutes });
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return t('منذ {h} ساعة', { h: hours });
  const days = Math.floor(hours / 24);
  if (days === 1) return t('أمس');
  if (days < 30) return t('منذ {d} يوم', { d: days });
  const months = Math.floor(days / 30);
  if (months < 12) return t('منذ {mo} شهر', { mo: months });
  return t('منذ {v0} سنة', { v0: Math.floor(months / 12) });
}

// ---------------------------------------------------------------- label tables

export type PaymentMethod = 'cash' | 'card' | 'wallet' | 'instapay' | 'transfer';

/** In the order the payment dialogs list their choices. */
export const PAYMENT_METHODS: ReadonlyArray<{ value: PaymentMethod; label: string }> = [
  { value: 'cash', label: t('كاش') },
  { value: 'card', label: t('فيزا') },
  { value: 'wallet', label: t('محفظة') },
  { value: 'instapay', label: t('إنستاباي') },
  { value: 'transfer', label: t('تحويل') },
];

export const PAYMENT_KIND_LABELS: Readonly<Record<string, string>> = {
  subscription: t('اشتراك جديد'),
  renewal: t('تجديد'),
  installment: t('سداد مديونية'),
  qr_card: t('كارت'),
  pos: t('مبيعات المتجر'),
  day_pass: t('زائر / حصة يومية'),
  pt_session: t('حصة تدريب خاص'),
  pt: t('حصة تدريب خاص'),
  locker: t('إيجار خزنة'),
  gift: t('اشتراك هدية'),
  other: t('إيراد آخر'),
  refund: t('استرجاع'),
  adjustment: t('تسوية'),
};

export type Goal = 'weight_loss' | 'muscle_gain' | 'fitness' | 'strength' | 'rehab';

/** In the order of the Member form's goal choices. */
export const GOALS: ReadonlyArray<{ value: Goal; label: string }> = [
  { value: 'weight_loss', label: t('خسارة وزن') },
  { value: 'muscle_gain', label: t('بناء عضل') },
  { value: 'fitness', label: t('لياقة عامة') },
  { value: 'strength', label: t('قوة') },
  { value: 'rehab', label: t('تأهيل') },
];

const METHOD_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  PAYMENT_METHODS.map((m) => [m.value, m.label]),
);
const GOAL_LABELS: Readonly<Record<string, string>> = Object.fromEntries(GOALS.map((g) => [g.value, g.label]));

const own = (table: Readonly<Record<string, string>>, key: string) =>
  Object.prototype.hasOwnProperty.call(table, key) ? table[key] : key;

/** A key the table lacks shows as the key itself. */
export function paymentMethodLabel(method: string | null | undefined): string {
  return method ? own(METHOD_LABELS, method) : '';
}
export function paymentKindLabel(kind: string | null | undefined): string {
  return kind ? own(PAYMENT_KIND_LABELS, kind) : '';
}
export function goalLabel(goal: string | null | undefined): string {
  return goal ? own(GOAL_LABELS, goal) : '';
}
