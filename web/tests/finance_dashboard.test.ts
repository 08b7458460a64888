import { describe, expect, it } from 'vitest';
import {
  axisDay,
  endChip,
  endingOn,
  greetingKey,
  heatColumns,
  heatOpacity,
  listChip,
  loadedMembers,
  monthlyGoal,
  peakSummary,
  productBar,
  sessionsLeftOf,
  setupDone,
  tileTrend,
  waRecipients,
} from '../src/finance/dashboard';
import type { Member } from '../src/lib/types';

const grid = (cells: Array<[number, number, number]> = []) => {
  const g = Array.from({ length: 7 }, () => Array<number>(24).fill(0));
  for (const [d, h, n] of cells) g[d][h] = n;
  return g;
};

describe('tile trend', () => {
  it.each([
    [120, 100, 20],
    [50, 100, -50],
    [-50, -100, 50],
    [100, 0, undefined],
    [100, null, undefined],
    [null, 100, undefined],
  ])('%s against %s → %s', (cur, prev, want) => {
    expect(tileTrend(cur, prev)).toBe(want);
  });
});

describe('monthly goal', () => {
  it.each([
    // revenue, target, date, forecast, progress, reached
    [5_000, 20_000, new Date(2026, 10, 10, 15), 15_000, 25, false],
    [5_000, 15_000, new Date(2026, 10, 10, 15), 15_000, 5_000 / 15_000 * 100, true],
    [40_000, 20_000, new Date(2026, 0, 31), 40_000, 100, true],
    [1_000, 0, new Date(2026, 1, 1), 28_000, 0, false],
    [0, 0, new Date(2026, 1, 14), 0, 0, false],
  ])('%s of %s on %s', (revenue, target, now, forecast, progress, reached) => {
    const g = monthlyGoal(revenue, target, now);
    expect(g.forecast).toBe(forecast);
    expect(g.progress).toBeCloseTo(progress);
    expect(g.reached).toBe(reached);
  });

  it('counts a missing target as 0', () => {
    expect(monthlyGoal(3_000, null, new Date(2026, 3, 15)).target).toBe(0);
  });
});

describe('peak grid', () => {
  it('shows 18 columns from 06:00 until a night visit, then 24', () => {
    const day = grid([[1, 6, 3], [5, 23, 1]]);
    expect(heatColumns(day)).toEqual(Array.from({ length: 18 }, (_, i) => i + 6));
    expect(heatColumns(grid([[1, 6, 3], [3, 2, 1]]))).toHaveLength(24);
    expect(heatColumns(grid([[1, 6, 3], [3, 2, 1]]))[0]).toBe(0);
  });

  it.each([
    ['no visits', grid(), { peak: 0, cells: [], more: 0, shared: false }],
    ['one peak', grid([[2, 9, 4], [0, 10, 2]]), { peak: 4, cells: [{ day: 2, hour: 9, next: 10 }], more: 0, shared: false }],
    // Saturday reads first, 23 is followed by 0.
    [
      'shared peaks in reading order',
      grid([[0, 8, 5], [6, 23, 5], [6, 7, 5], [3, 12, 5], [5, 6, 5]]),
      { peak: 5, cells: [{ day: 6, hour: 7, next: 8 }, { day: 6, hour: 23, next: 0 }, { day: 0, hour: 8, next: 9 }], more: 2, shared: true },
    ],
  ])('%s', (_name, g, want) => {
    expect(peakSummary(g)).toEqual(want);
  });

  it.each([
    [0, 5, null],
    [5, 5, 1],
    [1, 4, 0.12 + 0.22],
  ])('opacity of %s with peak %s', (n, peak, want) => {
    if (want === null) expect(heatOpacity(n, peak)).toBeNull();
    else expect(heatOpacity(n, peak)).toBeCloseTo(want);
  });
});

describe('list cards', () => {
  it.each([
    [30, 42, true, { kind: 'of', length: 30, total: 42 }],
    [5, 5, true, { kind: 'count', length: 5 }],
    [5, null, true, { kind: 'showing', length: 5 }],
    [5, null, false, { kind: 'count', length: 5 }],
  ])('chip of %s, total %s, link %s', (len, total, link, want) => {
    expect(listChip(len, total, link)).toEqual(want);
  });

  it.each([
    [-3, { kind: 'expired', days: 3 }],
    [0, { kind: 'today' }],
    [4, { kind: 'left', days: 4 }],
  ])('end chip of %s days', (d, want) => {
    expect(endChip(d)).toEqual(want);
  });

  it('counts sessions of loaded members only', () => {
    expect(sessionsLeftOf({ sessionsTotal: 12, sessionsUsed: 11 })).toBe(1);
    expect(sessionsLeftOf(undefined)).toBe(0);
  });

  it('keeps the WhatsApp recipients to loaded members with a usable phone', () => {
    const m = (id: string, phoneNumber: string) => ({ id, fullName: id, phoneNumber }) as Member;
    const byId = new Map([m('a', '01012345678'), m('b', '123'), m('c', '01198765432')].map((x) => [x.id, x]));
    expect(waRecipients(['a', 'b', 'gone', 'c', 'a'], byId).map((x) => x.id)).toEqual(['a', 'c']);
    expect(loadedMembers(['c', 'gone', 'b'], byId).map((x) => x.id)).toEqual(['c', 'b']);
  });

  it('lists at most three members ending on the data date', () => {
    const list = ['2026-05-01', '2026-05-02', '2026-05-01', '2026-05-01', '2026-05-01'].map((endDate, i) => ({ id: String(i), endDate }));
    expect(endingOn(list, '2026-05-01').map((x) => x.id)).toEqual(['0', '2', '3']);
  });

  it('formats axis days and best-seller bars', () => {
    expect(axisDay('2026-03-07')).toBe('07/03');
    expect(productBar(5, 10)).toBe(50);
    expect(productBar(0, 0)).toBe(0);
  });
});

describe('header and checklist', () => {
  it.each([
    [0, 'صباح الخير'],
    [11, 'صباح الخير'],
    [12, 'مساء النور'],
    [17, 'مساء النور'],
    [18, 'مساء الخير'],
  ])('greeting at %s:00', (h, want) => {
    expect(greetingKey(h)).toBe(want);
  });

  it('marks the six setup steps', () => {
    expect(setupDone({ branded: false, packages: 0, users: 1, members: 0, ownerPhone: ' ', kioskTried: false })).toEqual({
      identity: false, packages: false, staff: false, members: false, owner: false, kiosk: false,
    });
    expect(setupDone({ branded: true, packages: 2, users: 2, members: 1, ownerPhone: '0100', kioskTried: true })).toEqual({
      identity: true, packages: true, staff: true, members: true, owner: true, kiosk: true,
    });
  });
});
