// Pure pieces of the money screens: periods on the local calendar, payment
// labels, the movements list, grouped bars, expense categories and the
// closing difference. Kept free of React so the tables of cases test them.
import { t, tv, isArabic } from '../i18n';
import { addDays, fmtShortDate, monthName, parseDate, startOfDay, toDateStr } from '../lib/format';
import type { Bucket, ExpenseRow, PaymentRow } from '../lib/contract';

// ---------------------------------------------------------------- periods

export interface Period {
  from: number;
  to: number;
  label: string;
}

export type PresetKey = 'today' | 'yesterday' | '7d' | 'month' | 'last_month' | '30d' | 'year';

export const PRESET_KEYS: readonly PresetKey[] = ['today', 'yesterday', '7d', 'month', 'last_month', '30d', 'year'];

const PRESET_BUTTONS: Readonly<Record<PresetKey, string>> = {
  today: 'اليوم',
  yesterday: 'أمس',
  '7d': 'آخر 7 أيام',
  month: 'هذا الشهر',
  last_month: 'الشهر الماضي',
  '30d': 'آخر 30 يوم',
  year: 'هذه السنة',
};

export function presetButton(key: PresetKey): string {
  return t(PRESET_BUTTONS[key]);
}

/** The preset's period as of `now` (computed when chosen, so it never moves by itself). */
export function presetPeriod(key: PresetKey, now: Date = new Date()): Period {
  const today = startOfDay(now);
  const tomorrow = addDays(today, 1).getTime();
  switch (key) {
    case 'today':
      return { from: today.getTime(), to: tomorrow, label: t('اليوم') };
    case 'yesterday':
      return { from: addDays(today, -1).getTime(), to: today.getTime(), label: t('أمس') };
    case '7d':
      return { from: addDays(today, -6).getTime(), to: tomorrow, label: t('آخر 7 أيام') };
    case '30d':
      return { from: addDays(today, -29).getTime(), to: tomorrow, label: t('آخر 30 يوم') };
    case 'month':
      return {
        from: new Date(now.getFullYear(), now.getMonth(), 1).getTime(),
        to: tomorrow,
        label: t('شهر {v0}', { v0: monthName(now.getMonth()) }),
      };
    case 'last_month': {
      const first = new Date(now.getFullYear(), now.getMonth() - 1, 1);
      return {
        from: first.getTime(),
        to: new Date(now.getFullYear(), now.getMonth(), 1).getTime(),
        label: t('شهر {v0}', { v0: monthName(first.getMonth()) }),
      };
    }
    case 'year':
      return { from: new Date(now.getFullYear(), 0, 1).getTime(), to: tomorrow, label: t('سنة {v0}', { v0: now.getFullYear() }) };
  }
}

/** A custom period of whole days, both inclusive; null when it cannot be applied. */
export function customPeriod(fromStr: string, toStr: string): Period | null {
  if (!fromStr || !toStr || fromStr > toStr) return null;
  const from = parseDate(fromStr);
  const to = addDays(parseDate(toStr), 1);
  const arrow = isArabic() ? '←' : '→';
  return { from: from.getTime(), to: to.getTime(), label: `${fmtShortDate(from)} ${arrow} ${fmtShortDate(parseDate(toStr))}` };
}

/** The first and last day of a period as "YYYY-MM-DD", for the custom fields. */
export function periodDays(p: Period): { first: string; last: string } {
  return { first: toDateStr(p.from), last: toDateStr(addDays(p.to, -1)) };
}

// ---------------------------------------------------------------- labels

const METHODS: ReadonlyArray<readonly [string, string]> = [
  ['cash', 'كاش'],
  ['card', 'فيزا'],
  ['wallet', 'محفظة'],
  ['instapay', 'إنستاباي'],
  ['transfer', 'تحويل'],
];

/** The four methods the Income and Expense dialogs offer. */
export const DIALOG_METHODS: readonly string[] = METHODS.slice(0, 4).map(([k]) => k);

const KINDS: Readonly<Record<string, string>> = {
  subscription: 'اشتراك جديد',
  renewal: 'تجديد',
  installment: 'سداد مديونية',
  qr_card: 'كارت',
  pos: 'مبيعات المتجر',
  day_pass: 'زائر / حصة يومية',
  pt_session: 'حصة تدريب خاص',
  pt: 'حصة تدريب خاص',
  locker: 'إيجار خزنة',
  gift: 'اشتراك هدية',
  other: 'إيراد آخر',
  refund: 'استرجاع',
  adjustment: 'تسوية',
};

export function methodLabel(method: string | null | undefined): string {
  const hit = METHODS.find(([k]) => k === method);
  return hit ? t(hit[1]) : (method ?? '');
}

export function kindLabel(kind: string | null | undefined): string {
  const ar = kind ? KINDS[kind] : undefined;
  return ar ? t(ar) : (kind ?? '');
}

// ---------------------------------------------------------------- movements

export interface Movement {
  id: string;
  time: number;
  item: string;
  note: string;
  customer: string;
  method: string;
  amount: number;
  staff: string;
}

/** Payments and expenses of a report as one list, newest first; expenses negated. */
export function movements(payments: readonly PaymentRow[], expenses: readonly ExpenseRow[]): Movement[] {
  const rows: Movement[] = [
    ...payments.map((p) => ({
      id: `p:${p.id}`,
      time: p.createdAt,
      item: kindLabel(p.kind),
      note: p.note ?? '',
      customer: p.memberName ?? '',
      method: p.method,
      amount: p.amount,
      staff: p.userName ?? '',
    })),
    ...expenses.map((e) => ({
      id: `e:${e.id}`,
      time: e.createdAt,
      item: t('مصروف: {category}', { category: tv(e.category) }),
      note: e.note ?? '',
      customer: '',
      method: e.method,
      amount: -e.amount,
      staff: e.userName ?? '',
    })),
  ];
  return rows.sort((a, b) => b.time - a.time);
}

/** Bar width in percent: |amount| against the largest |amount| of the list (at least 1). */
export function barWidths(amounts: readonly number[]): number[] {
  const max = Math.max(1, ...amounts.map((a) => Math.abs(a)));
  return amounts.map((a) => (Math.abs(a) / max) * 100);
}

export interface CategorySum {
  category: string;
  amount: number;
  count: number;
}

/** Expense rows grouped by their stored category, largest sum first; ties keep first-seen order. */
export function groupExpenses(rows: readonly ExpenseRow[]): CategorySum[] {
  const by = new Map<string, CategorySum>();
  for (const r of rows) {
    const g = by.get(r.category) ?? { category: r.category, amount: 0, count: 0 };
    g.amount += r.amount;
    g.count += 1;
    by.set(r.category, g);
  }
  // Array sort is stable, so equal sums stay in insertion order.
  return [...by.values()].sort((a, b) => b.amount - a.amount);
}

export function bucketLabel(b: Bucket): string {
  return b.label ?? b.key;
}

// ---------------------------------------------------------------- categories

export const DEFAULT_EXPENSE_CATEGORIES: readonly string[] = [
  'إيجار',
  'كهرباء ومياه',
  'مرتبات',
  'صيانة أجهزة',
  'نظافة',
  'مشتريات للمتجر',
  'تسويق وإعلانات',
  'إنترنت وتليفون',
  'نثريات',
];

/** The categories offered: the setting split at commas (trimmed, blanks dropped), else the defaults. */
export function expenseCategories(setting: string | null | undefined): string[] {
  const source = setting && setting.trim() ? setting.split(',') : DEFAULT_EXPENSE_CATEGORIES;
  return source.map((p) => tv(p.trim())).filter((p) => p !== '');
}

// ---------------------------------------------------------------- closing

export type Balance = 'balanced' | 'over' | 'short';

export function balanceOf(difference: number): Balance {
  return difference === 0 ? 'balanced' : difference > 0 ? 'over' : 'short';
}

/** An amount typed into a money field: a finite number, or null for empty/unreadable. */
export function parseAmount(text: string): number | null {
  const s = text.trim();
  if (s === '') return null;
  const n = Number(s);
  return Number.isFinite(n) ? n : null;
}

/** Whether a typed amount may be recorded: a number other than 0. */
export function recordable(text: string): boolean {
  const n = parseAmount(text);
  return n !== null && n !== 0;
}
