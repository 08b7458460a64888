import { describe, expect, it } from 'vitest';
import { localInstant, lockerState, searchMembers, weekStart } from '../src/features/logic';
import { toDateStr } from '../src/lib/format';

describe('locker state', () => {
  const until = (s: string) => Number(s);
  it.each([
    [{ memberId: null, endDate: '-5' }, 'free'],
    [{ memberId: 'm', endDate: '0' }, 'soon'],
    [{ memberId: 'm', endDate: '3' }, 'soon'],
    [{ memberId: 'm', endDate: '-1' }, 'late'],
    [{ memberId: 'm', endDate: '4' }, 'taken'],
    [{ memberId: 'm', endDate: null }, 'taken'],
  ])('%j is %s', (l, want) => {
    expect(lockerState(l, until)).toBe(want);
  });
});

describe('class week start', () => {
  it.each([
    ['2025-06-06T15:00', '2025-05-31'], // Friday: the Saturday six days before
    ['2025-06-08T09:30', '2025-06-07'], // Sunday: the day before
    ['2025-06-07T00:00', '2025-06-07'], // Saturday: that day
    ['2025-06-13T23:59', '2025-06-07'],
  ])('%s starts on %s', (at, want) => {
    const s = weekStart(new Date(at));
    expect(toDateStr(s)).toBe(want);
    expect(s.getHours()).toBe(0);
  });
  it('reads the form date and time as local time', () => {
    expect(localInstant('2025-06-06', '18:30')).toBe(new Date(2025, 5, 6, 18, 30).getTime());
  });
});

describe('member quick search', () => {
  const ms = Array.from({ length: 9 }, (_, i) => ({ id: `m${i}`, fullName: `Ali ${i}`, phoneNumber: `0100000000${i}` }));
  it('needs two characters, matches name or phone, skips excluded, keeps six', () => {
    expect(searchMembers(ms, ' A ')).toEqual([]);
    expect(searchMembers(ms, '00003').map((m) => m.id)).toEqual(['m3']);
    expect(searchMembers(ms, 'Ali', new Set(['m0'])).map((m) => m.id)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5', 'm6']);
  });
});
