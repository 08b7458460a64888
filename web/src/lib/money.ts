// The one bound every amount keeps. The core refuses an amount beyond ±MONEY_MAX with
// this same text; the interface asks first, so a typed figure of any size gets the
// bound's words in the interface's language rather than a decoding error, and never
// reaches a command (or a clamp) at all.
import { t } from '../i18n';

/** The core's bound on every amount, either sign. */
export const MONEY_MAX = 1_000_000_000;

export const moneyLimitText = () => t('المبلغ أكبر من الحد المسموح (1,000,000,000)');

/** True for an amount beyond the bound, typed (Latin digits, any form a number field
 *  takes: "2e9" too) or computed. A text that is no number at all is the number check's
 *  concern, not this one's; a figure too long to hold (Infinity) is beyond the bound. */
export function overMoneyLimit(amount: string | number | null | undefined): boolean {
  if (amount === null || amount === undefined) return false;
  const n = typeof amount === 'number' ? amount : amount.trim() === '' ? 0 : Number(amount.trim().replace(',', '.'));
  return !Number.isNaN(n) && Math.abs(n) > MONEY_MAX;
}

/** The bound's text when any of the amounts is beyond it, else null. */
export function moneyLimitProblem(...amounts: ReadonlyArray<string | number | null | undefined>): string | null {
  return amounts.some(overMoneyLimit) ? moneyLimitText() : null;
}
