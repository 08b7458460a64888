// Pure rules of the gym-operations screens, kept apart so they are tested
// without a browser.
import { t } from '../i18n';
import { findMembers } from '../lib/fold';
import { addDays, daysUntil, fmtMoney, startOfDay } from '../lib/format';

export type LockerState = 'free' | 'taken' | 'soon' | 'late';

/** Free without a renter; late past the end date; soon within three days of it. */
export function lockerState(l: { memberId?: string | null; endDate?: string | null }, until: (s: string) => number = daysUntil): LockerState {
  if (!l.memberId) return 'free';
  if (l.endDate) {
    const d = until(l.endDate);
    if (d < 0) return 'late';
    if (d <= 3) return 'soon';
  }
  return 'taken';
}

export const LOCKER_SIZES: ReadonlyArray<{ value: string; label: string }> = [
  { value: 'small', label: 'صغيرة' },
  { value: 'medium', label: 'متوسطة' },
  { value: 'large', label: 'كبيرة' },
];

export function sizeLabel(size: string): string {
  const s = LOCKER_SIZES.find((x) => x.value === size);
  return s ? t(s.label) : size;
}

export const MONTH_CHOICES = [1, 2, 3, 6, 12] as const;

export function monthsLabel(n: number): string {
  if (n === 1) return t('شهر');
  if (n === 12) return t('سنة');
  return t('{n} شهور', { n });
}

const firstWord = (name: string) => name.trim().split(/\s+/)[0] ?? '';

/** The renter's reminder: three lines, each Arabic piece translated. */
export function lockerReminder(name: string, number: string, endDate: string, late: boolean): string {
  return [
    `${t('يا')} ${firstWord(name)} 👋`,
    `${t('إيجار الخزنة رقم')} ${number} ${late ? t('خلص') : t('قرب يخلص')} ${t('يوم')} ${endDate}.`,
    `${t('جدّد من الاستقبال عشان تفضل محجوزالك')} 🔑`,
  ].join('\n');
}

/** Saturday at local midnight of the week holding `d` (Sunday is weekday 0). */
export function weekStart(d: Date | number): Date {
  const day = startOfDay(d);
  return addDays(day, -((day.getDay() + 1) % 7));
}

/** The moved-up member's message once a place in the class opened. */
export function promotionText(name: string, title: string, weekday: string, time: string, gymName: string): string {
  return [
    `${t('يا')} ${firstWord(name)} 🎉`,
    `${t('فضي مكان في حصة')} *${title}* ${t('يوم')} ${weekday} ${t('الساعة')} ${time} — ${t('مكانك اتأكد!')}`,
    `${t('مستنيينك في')} ${gymName} 💪`,
  ].join('\n');
}

/** Members whose full name or phone holds the query, folded (2 characters or more), first 6. */
export function searchMembers<M extends { id: string; fullName: string; phoneNumber?: string | null }>(
  members: readonly M[],
  query: string,
  exclude: ReadonlySet<string> = new Set(),
): M[] {
  return findMembers(members, query, { limit: 6, min: 2, code: false, skip: (m) => exclude.has(m.id) });
}

/** "HH:MM" of a local instant. */
export function hhmm(d: Date): string {
  return `${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}`;
}

/** Local time of a "YYYY-MM-DD" date and "HH:MM" time, in ms. */
export function localInstant(date: string, time: string): number {
  const [y, m, d] = date.split('-').map(Number);
  const [h, mi] = time.split(':').map(Number);
  return new Date(y, (m ?? 1) - 1, d ?? 1, h || 0, mi || 0).getTime();
}

export type Phase = 'running' | 'ended' | 'upcoming';

/** Compared as "YYYY-MM-DD" text with the local today. */
export function challengePhase(c: { startDate: string; endDate: string }, today: string): Phase {
  if (c.endDate < today) return 'ended';
  if (c.startDate <= today) return 'running';
  return 'upcoming';
}

export interface Standing {
  memberId: string;
  progress: number;
}

export const winnersOf = <R extends Standing>(leaders: readonly R[], target: number) => leaders.filter((l) => l.progress >= target);
export const closeOf = <R extends Standing>(leaders: readonly R[], target: number) =>
  leaders.filter((l) => l.progress < target && l.progress >= target * 0.6);

/** The winners' message; {first_name} stays for the composer to fill per member. */
export function congratsText(title: string, target: number, prize: string | null | undefined): string {
  const v2 = prize || t('هدية');
  return [t('🏆 مبروك يا {first_name}!'), t('خلّصت *{title}* — {target} يوم حضور.', { title, target }), t('جايزتك ({v2}) مستنياك في الاستقبال 🎁', { v2 })].join('\n');
}

export function encourageText(title: string, prize: string | null | undefined): string {
  const v1 = prize || t('الجايزة');
  return [t('🔥 يا {first_name} انت قربت!'), t('فاضلك أيام قليلة وتخلص *{title}* وتكسب {v1}.', { title, v1 }), t('ما تقطعش — مستنيينك النهارده 💪')].join('\n');
}

/** "{v0}س {v1}د": whole hours and the remaining minutes. */
export function durationText(minutes: number): string {
  return t('{v0}س {v1}د', { v0: Math.floor(minutes / 60), v1: minutes % 60 });
}

export interface StaffRow {
  userId: string;
  date: string;
  minutes: number;
  lateMin: number;
}

export interface StaffSum {
  days: number;
  minutes: number;
  late: number;
  lateDays: number;
}

/** Per user: distinct dates, minutes worked, minutes and times late. */
export function sumStaff(rows: readonly StaffRow[]): Map<string, StaffSum> {
  const out = new Map<string, StaffSum & { dates: Set<string> }>();
  for (const r of rows) {
    let s = out.get(r.userId);
    if (!s) out.set(r.userId, (s = { days: 0, minutes: 0, late: 0, lateDays: 0, dates: new Set() }));
    s.dates.add(r.date);
    s.days = s.dates.size;
    s.minutes += r.minutes;
    if (r.lateMin > 0) {
      s.late += r.lateMin;
      s.lateDays += 1;
    }
  }
  return new Map([...out].map(([k, { dates: _d, ...v }]) => [k, v]));
}

/** The gift card's message to its recipient, four lines. */
export function giftWhatsAppText(g: { recipientName: string; buyerName: string; packageName?: string | null; code: string }, gymName: string): string {
  return [
    `🎁 ${t('يا')} ${firstWord(g.recipientName)}!`,
    `${g.buyerName} ${t('مهاديك اشتراك')} ${g.packageName ?? ''} ${t('في')} *${gymName}*.`,
    `${t('كود الهدية')}: *${g.code}*`,
    `${t('تعالى قدّمه في الاستقبال وابدأ')} 💪`,
  ].join('\n');
}

/** The contract terms with the four placeholders filled, every occurrence; others stay. */
export function fillTerms(terms: string, v: { name: string; gymName: string; packageName: string; endDate: string }): string {
  return terms
    .split('{name}').join(v.name)
    .split('{gym_name}').join(v.gymName)
    .split('{package}').join(v.packageName)
    .split('{end_date}').join(v.endDate);
}

/** A package as the text of a list choice (no elements allowed there): the name and the
 *  amount each in its own isolate (FSI … PDI), so that a Latin name beside an Arabic
 *  currency keeps the order "name - amount" in either language. */
export function packageChoice(name: string, price: number): string {
  return `\u2068${name}\u2069 - \u2068${fmtMoney(price)}\u2069`;
}
