import { afterEach, describe, expect, it } from 'vitest';
import { fieldError } from '../src/components/form';
import { applyLanguage } from '../src/i18n';
import { moneyLimitProblem, overMoneyLimit } from '../src/lib/money';

afterEach(() => applyLanguage('ar'));

describe('the bound on amounts', () => {
  it.each<[string | number | null | undefined, boolean]>([
    ['1000000000', false],
    ['-1000000000', false],
    ['1000000001', true],
    ['-1000000001', true],
    ['2000000000', true],
    ['99999999999999999999', true], // beyond the 64-bit range: the decoder's text before
    ['1' + '0'.repeat(400), true], // too long for a number at all (Infinity)
    ['2e9', true],
    [' 1500.5 ', false],
    ['1500,5', false],
    ['', false],
    ['abc', false], // not a number: the number check's to say
    [null, false],
    [undefined, false],
    [1e9, false],
    [1e9 + 1, true],
    [Number.POSITIVE_INFINITY, true],
    [Number.NaN, false],
  ])('%j beyond the bound: %s', (amount, over) => {
    expect(overMoneyLimit(amount)).toBe(over);
  });

  it("says so in the interface's language", () => {
    applyLanguage('ar');
    expect(moneyLimitProblem('5', '2000000000')).toBe('المبلغ أكبر من الحد المسموح (1,000,000,000)');
    expect(fieldError({ name: 'price', value: '٢٠٠٠٠٠٠٠٠٠', money: true })).toBe('المبلغ أكبر من الحد المسموح (1,000,000,000)');
    applyLanguage('en');
    expect(moneyLimitProblem('99999999999999999999')).toBe('The amount is above the allowed limit (1,000,000,000)');
    expect(fieldError({ name: 'price', value: '1e3', money: true })).toBe('Enter a number');
    expect(fieldError({ name: 'price', value: '1000000000', money: true })).toBeNull();
    expect(moneyLimitProblem('5', null, 1e9)).toBeNull();
  });
});
