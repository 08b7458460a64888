// Search finds a name however it was typed: the fold against the table of cases the
// core's tests read too, every member search of the interface through it, and each
// loaded list folded once, not at each keystroke.
import { describe, expect, it } from 'vitest';
import cases from '../../tests/fixtures/arabic_fold_cases.json';
import { pickerMembers } from '../src/components/MemberPicker';
import { searchMembers } from '../src/features/logic';
import { manualCandidates } from '../src/frontdesk/attendance';
import { findMembers, foldText, prepareSearch } from '../src/lib/fold';
import { fuzzyScore, matchMembers, memberSearchValue } from '../src/lib/palette';
import type { Member } from '../src/lib/types';
import { referrerMatches } from '../src/members/formLogic';
import { filterMembers, type ListQuery } from '../src/members/listLogic';

// What the searches read of a member; the rest of the record plays no part here.
const member = (id: string, fullName: string): Member =>
  ({ id, fullName, phoneNumber: `0100000000${id}`, subscriptionEndDate: '2099-01-01' }) as Member;

describe('the fold', () => {
  it.each(cases.fold.map((c) => [c.why, c.in, c.out]))('%s: %j → %j', (_why, input, out) => {
    expect(foldText(input)).toBe(out);
  });
});

const listQuery: ListQuery = { tab: 'all', due: false, today: '2026-01-10', pkg: 'all', gender: 'all', search: '', sort: 'newest', atRisk: 10, lang: 'ar' };

// Every member search of the interface, as (list, query) → the ids it shows.
const SEARCHES: ReadonlyArray<readonly [string, (list: Member[], q: string) => readonly Member[]]> = [
  ['the members screen', (list, q) => filterMembers(list, { ...listQuery, search: q })],
  ['the palette', (list, q) => matchMembers(list, q)],
  ['the shared member picker (the till\'s too)', (list, q) => pickerMembers(list, q, null)],
  ['the referrer picker', (list, q) => referrerMatches(q, list, null)],
  ['the family and class pickers', (list, q) => searchMembers(list, q)],
  ['the manual check-in', (list, q) => manualCandidates(list, q)],
];

describe.each(SEARCHES)('%s', (_name, search) => {
  it.each(cases.match.map((c) => [c.name, c.query, c.found]))('%j by %j: found %s', (name, query, found) => {
    const list = [member('1', name), member('2', 'Zed')];
    expect(search(list, query).map((m) => m.id)).toEqual(found ? ['1'] : []);
  });
  it('finds a phone typed in Arabic-Indic digits', () => {
    expect(search([member('7', 'Zed')], '٠١٠٠٠').map((m) => m.id)).toEqual(['7']);
  });
});

describe('folding a loaded list', () => {
  it('reads each member once, however many keystrokes search it', () => {
    let reads = 0;
    const list = Array.from({ length: 50 }, (_, i) => {
      const m = member(String(i), `أحمد ${i}`);
      return Object.defineProperty(m, 'fullName', {
        get: () => {
          reads++;
          return `أحمد ${i}`;
        },
      });
    });
    // Folded a slice at a time ahead of the first search, which folds only what is left.
    expect(prepareSearch(list, 20)).toBe(false);
    expect(reads).toBe(20);
    expect(findMembers(list, 'احمد 4', { limit: 20 }).map((m) => m.id)).toEqual(['4', ...Array.from({ length: 10 }, (_, i) => String(40 + i))]);
    expect(reads).toBe(50);
    expect(prepareSearch(list, 20)).toBe(true);
    for (const q of ['ا', 'اح', 'احم', 'احمد', 'احمد 1']) findMembers(list, q, { limit: 8 });
    expect(reads).toBe(50);
    // A new list (the provider's reload) is folded anew.
    findMembers([...list], 'احمد', { limit: 8 });
    expect(reads).toBe(100);
  });

  it('keeps the palette widget from dropping a member the fold found', () => {
    const m = member('1', 'إسراء محمود');
    expect(matchMembers([m], 'اسراء')).toEqual([m]);
    expect(fuzzyScore(memberSearchValue(m), 'اسراء')).toBeGreaterThan(0);
  });
});
