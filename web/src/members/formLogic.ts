// The member form's arithmetic and record, kept pure so the bill can be checked
// case by case without a browser.
import { findMembers } from '../lib/fold';
import { addDays, parseDate, toDateStr, todayStr } from '../lib/format';
import { isCalendarDate } from '../lib/members';
import type { Member, Offer, Package } from '../lib/types';

/** The offer's discount on a price: nothing without an active offer; a fixed
 *  amount as it is (never negative); a percentage clamped to 0–100, rounded down. */
export function offerDiscount(price: number, offer: Pick<Offer, 'offerType' | 'value' | 'active'> | null | undefined): number {
  if (!offer || !offer.active) return 0;
  if (offer.offerType === 'fixed') return Math.max(0, offer.value);
  return Math.floor((price * Math.min(100, Math.max(0, offer.value))) / 100);
}

export interface BillInput {
  price: number;
  offer: Pick<Offer, 'offerType' | 'value' | 'active'> | null;
  card: boolean;
  /** The fee a new card costs (the gym's setting). */
  cardFee: number;
  /** The edited member's code and fee, when it already has a card. */
  existingCode: string | null;
  existingFee: number;
  paidText: string;
  gift: boolean;
}

export interface Bill {
  price: number;
  discount: number;
  cardFee: number;
  total: number;
  paid: number;
  remaining: number;
}

export function textNumber(s: string): number {
  const n = Number(s.trim());
  return s.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

export function bill(b: BillInput): Bill {
  const discount = offerDiscount(b.price, b.offer);
  const cardFee = b.card ? (b.existingCode ? b.existingFee : b.cardFee) : 0;
  const net = Math.max(0, b.price - discount);
  const total = net + cardFee;
  const paid = b.gift ? net + cardFee : textNumber(b.paidText);
  return { price: b.price, discount, cardFee, total, paid, remaining: Math.max(0, total - paid) };
}

export function paymentStatus(paid: number, remaining: number): 'paid' | 'partial' | 'unpaid' {
  if (remaining <= 0) return 'paid';
  return paid > 0 ? 'partial' : 'unpaid';
}

export const plusDays = (start: string, days: number) => toDateStr(addDays(parseDate(start), days));

/** What stops the member form from saving, as the notice's source text; null when it may save.
 *  The core refuses the same faults; asking first keeps the typed values in place. */
export function memberFormProblem(f: { fullName: string; phone: string; price: number; paid: number; start: string; end: string }): string | null {
  if (!f.fullName.trim() || !f.phone.trim()) return 'الاسم ورقم الهاتف مطلوبان';
  if (f.price < 0 || f.paid < 0) return 'السعر والمدفوع مينفعش يكونوا بالسالب';
  if (f.price === 0) return 'اختر باقة أو اكتب سعر الاشتراك';
  if (!isCalendarDate(f.start) || !isCalendarDate(f.end)) return 'اكتب تاريخ البداية وتاريخ الانتهاء';
  if (f.end < f.start) return 'تاريخ الانتهاء قبل تاريخ البداية';
  return null;
}

/** Digits only; a number shorter than 8 digits matches nobody. */
export function duplicateOf(phone: string, members: readonly Member[], selfId: string | null): Member | null {
  const digits = phone.replace(/\D/g, '');
  if (digits.length < 8) return null;
  return members.find((m) => m.id !== selfId && m.phoneNumber.replace(/\D/g, '') === digits) ?? null;
}

export function referrerMatches(text: string, members: readonly Member[], selfId: string | null): Member[] {
  return findMembers(members, text, { limit: 6, min: 2, skip: (m) => m.id === selfId });
}

export const firstActivePackage = (packages: readonly Package[]) => packages.find((p) => p.active !== 0) ?? null;

export const QUICK_DURATIONS: ReadonlyArray<readonly [number, string]> = [
  [10, '10 أيام'],
  [15, 'نص شهر'],
  [30, 'شهر'],
  [60, 'شهرين'],
  [90, '3 شهور'],
  [180, '6 شهور'],
  [365, 'سنة'],
];

/** A renewal starts the day after a running subscription ends, else today. */
export function renewalStart(endDate: string, today: string = todayStr()): string {
  return endDate >= today ? plusDays(endDate, 1) : today;
}

/** The offer and the family discount are never added: the larger one applies. */
export function renewalDiscount(
  base: number,
  offer: Pick<Offer, 'offerType' | 'value' | 'active'> | null,
  familyPercent: number,
): { discount: number; offer: number; family: number; familyApplied: boolean } {
  const o = offerDiscount(base, offer);
  const f = familyPercent > 0 ? Math.round((base * familyPercent) / 100) : 0;
  return { discount: Math.max(o, f), offer: o, family: f, familyApplied: f >= o };
}

/** What a collection actually took off the balance (the core applies at most the balance). */
export const appliedAmount = (before: number, after: number) => Math.max(0, before - after);

/** The thank-you message to a referrer whose friend just signed up. */
export function referralThanks(
  reward: { referrerName: string; days: number; newEndDate: string },
  newMemberName: string,
  tr: (s: string) => string,
): string {
  const first = (s: string) => s.trim().split(/\s+/)[0] ?? '';
  return (
    `${tr('شكرًا يا')} ${first(reward.referrerName)} 🙏\n` +
    `${tr('صاحبك')} ${first(newMemberName)} ${tr('اشترك معانا، وضفنالك')} *${reward.days} ${tr('أيام هدية')}* — ` +
    `${tr('اشتراكك بقى لحد')} *${reward.newEndDate}* 🎁`
  );
}
