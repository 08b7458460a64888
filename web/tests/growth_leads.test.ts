import { describe, expect, it } from 'vitest';
import type { Lead } from '../src/lib/contract';
import { winBackIds } from '../src/growth/churn';
import { fillLeadText, isDue, isOverdue, leadFigures, memberWithPhone, newLead, signUpAddress, visibleLeads } from '../src/growth/leadsModel';

const NOW = new Date(2026, 5, 15, 12).getTime();
const TODAY = '2026-06-15';
const lead = (p: Partial<Lead>): Lead => ({ ...newLead(new Date(NOW)), id: p.name ?? 'x', name: 'x', phone: '0100', createdAt: NOW, ...p });

describe('leads', () => {
  it.each([
    [{ nextFollowUp: TODAY, status: 'trial' }, true, false],
    [{ nextFollowUp: '2026-06-10', status: 'new' }, true, true],
    [{ nextFollowUp: TODAY, status: 'won' }, false, false],
    [{ nextFollowUp: '2026-06-16', status: 'new' }, false, false],
    [{ nextFollowUp: null, status: 'new' }, false, false],
  ])('%o due=%s overdue=%s', (p, due, overdue) => {
    expect(isDue(lead(p), TODAY)).toBe(due);
    expect(isOverdue(lead(p), TODAY)).toBe(overdue);
  });

  it('counts the figures; no recent lead gives 0 %', () => {
    const old = NOW - 31 * 86_400_000;
    expect(leadFigures([lead({ createdAt: old, status: 'won' })], TODAY, NOW).conversion).toBe(0);
    const f = leadFigures(
      [lead({ status: 'won' }), lead({ status: 'new', nextFollowUp: TODAY }), lead({ status: 'lost' }), lead({ createdAt: old, status: 'trial' })],
      TODAY,
      NOW,
    );
    expect(f).toEqual({ due: 1, deciding: 2, wonRecent: 1, recent: 3, conversion: 33 });
  });

  it('searches name, phone and note; sorts undated last, ties newest first', () => {
    const rows = [
      lead({ name: 'Undated', nextFollowUp: null, updatedAt: 9 }),
      lead({ name: 'Late', nextFollowUp: '2026-06-20', updatedAt: 1 }),
      lead({ name: 'Early-old', nextFollowUp: '2026-06-01', updatedAt: 1 }),
      lead({ name: 'Early-new', nextFollowUp: '2026-06-01', updatedAt: 5 }),
      lead({ name: 'Noted', phone: '0122', note: 'call 010 after six', nextFollowUp: '2026-07-01' }),
    ];
    expect(visibleLeads(rows, 'active', '', TODAY).map((l) => l.name)).toEqual(['Early-new', 'Early-old', 'Late', 'Noted', 'Undated']);
    expect(visibleLeads(rows, 'active', ' 010 ', TODAY).map((l) => l.name)).toEqual(['Early-new', 'Early-old', 'Late', 'Noted', 'Undated']);
    expect(visibleLeads(rows.map((r) => ({ ...r, phone: '0122' })), 'active', '010', TODAY).map((l) => l.name)).toEqual(['Noted']);
    expect(visibleLeads(rows, 'active', 'EARLY', TODAY)).toHaveLength(2);
  });

  it('finds a member by phone digits, builds the sign-up address, fills the message', () => {
    const members = [{ id: 'm', fullName: 'Mona', phoneNumber: '+20 100-123-4567' }];
    expect(memberWithPhone('201001234567', members)?.fullName).toBe('Mona');
    expect(memberWithPhone('2010', members, 8)).toBeUndefined();
    expect(signUpAddress({ id: 'L1', name: 'Ali Omar', phone: '010', note: null })).toBe('/members?new=1&lead=L1&name=Ali+Omar&phone=010');
    expect(fillLeadText('Hi {first_name} ({name}) at {gym_name} {other}', ' Ali  Omar', 'Iron')).toBe('Hi Ali ( Ali  Omar) at Iron {other}');
    expect(newLead(new Date(NOW)).nextFollowUp).toBe('2026-06-16');
  });
});

describe('churn win-back', () => {
  it.each([
    [[{ memberId: 'a', level: 'medium' }, { memberId: 'b', level: 'high' }, { memberId: 'c', level: 'high' }], ['b', 'c']],
    [[{ memberId: 'a', level: 'medium' }, { memberId: 'b', level: 'medium' }], ['a', 'b']],
    [[], []],
  ])('%o → %o', (rows, want) => expect(winBackIds(rows)).toEqual(want));
});
