import { describe, expect, it } from 'vitest';
import { barHeight, barHourLabel, dayFigures, dayRange, manualCandidates, MANUAL_LIST_CAP } from '../src/frontdesk/attendance';
import type { Member } from '../src/lib/types';

const at = (h: number, m = 0) => new Date(2026, 2, 10, h, m).getTime();
const visit = (memberId: string, h: number, method = 'barcode') => ({ memberId, timestamp: at(h), method });

describe('day figures', () => {
  it('counts visits, distinct members, methods and the earliest busiest hour', () => {
    const f = dayFigures([visit('a', 9), visit('a', 18, 'manual'), visit('b', 18, 'face'), visit('c', 9, 'kiosk')]);
    expect(f).toMatchObject({ count: 4, distinct: 3, peakHour: 9, manual: 1, card: 3 });
    expect(f.perHour[9]).toBe(2);
    expect(f.perHour[18]).toBe(2);
  });
  it('has no peak hour without visits', () => {
    expect(dayFigures([]).peakHour).toBeNull();
  });
  it('counts night visits in the scale although no bar shows them', () => {
    const f = dayFigures([visit('a', 2), visit('b', 2), visit('c', 2), visit('d', 2), visit('e', 7)]);
    expect(f.peakHour).toBe(2);
    expect(barHeight(f.perHour[7], f.perHour)).toBe(18);
    expect(barHeight(0, f.perHour)).toBe(3);
  });
  it.each([
    [0, '12'],
    [6, '6'],
    [12, '12'],
    [23, '11'],
  ])('hour %d is labelled %s', (h, want) => expect(barHourLabel(h)).toBe(want));
  it('takes the whole local day and no more', () => {
    const { start, end } = dayRange('2026-03-10');
    expect(start).toBe(new Date(2026, 2, 10).getTime());
    expect(end).toBe(new Date(2026, 2, 10, 23, 59, 59, 999).getTime());
  });
});

describe('manual check-in list', () => {
  const now = new Date(2026, 2, 10, 12);
  const mk = (i: number, end = '2026-04-01'): Member =>
    ({ id: `m${i}`, fullName: `Member ${i}`, phoneNumber: `0100${String(i).padStart(7, '0')}`, qrCode: `MEM-${String(i).padStart(6, '0')}`, subscriptionEndDate: end }) as Member;
  const list = Array.from({ length: 500 }, (_, i) => mk(i + 1));

  it('searches before the cap, so the 401st member is found', () => {
    expect(manualCandidates(list, '', now)).toHaveLength(MANUAL_LIST_CAP);
    expect(manualCandidates(list, 'Member 401', now).map((m) => m.id)).toEqual(['m401']);
    expect(manualCandidates(list, 'mem-000450', now).map((m) => m.id)).toEqual(['m450']);
    expect(manualCandidates(list, '01000000499', now).map((m) => m.id)).toEqual(['m499']);
  });
  it('leaves out members whose subscription ended before today', () => {
    const few = [mk(1, '2026-03-09'), mk(2, '2026-03-10'), mk(3, '')];
    expect(manualCandidates(few, '', now).map((m) => m.id)).toEqual(['m2']);
  });
});
