import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { blankProgram, type EditorDay, type EditorRecord } from '../src/training/editorModel';
import {
  checkKey,
  currentWeek,
  dayToSend,
  percent,
  progressReportMessage,
  suggestWeight,
  tickWeight,
  trackerPrintout,
} from '../src/training/trackerModel';

afterEach(() => applyLanguage('ar'));

const local = (y: number, m: number, d: number, h = 12) => new Date(y, m - 1, d, h).getTime();
const ex = (name: string, weight: number | null = null) => ({ name, sets: '3×12', rest: '60 s', weight, notes: '' });
const tick = (weight: number | null = null) => ({ weight, reps: null, doneAt: 1 });

describe('tracker figures', () => {
  it.each([
    ['2026-03-01', 4, local(2026, 3, 11), 2],
    ['2026-03-01', 4, local(2026, 4, 10), 4],
    ['2026-03-01', 4, local(2026, 2, 28), 1],
    [null, 4, local(2026, 3, 11), 1],
    ['2026-03-01', 0, local(2026, 6, 1), 1],
  ])('start %s, %d weeks → week %d', (start, weeks, now, want) => expect(currentWeek(start, weeks, now)).toBe(want));

  it.each([
    [0, 0, 0],
    [1, 3, 33],
    [2, 3, 67],
    [1, 2, 50],
  ])('%d of %d is %d %%', (d, total, want) => expect(percent(d, total)).toBe(want));

  it.each([
    [40, 42.5],
    [37.5, 38.5],
    [22.3, 23.5],
  ])('after %d kg try %d', (last, want) => expect(suggestWeight(last)).toBe(want));

  it('looks the weight up typed, this week, last week, planned', () => {
    const ticks = new Map([
      [checkKey(2, 0, 0), tick(50)],
      [checkKey(1, 0, 0), tick(45)],
      [checkKey(1, 0, 1), tick(20)],
    ]);
    expect(tickWeight('55', ticks, 2, 0, 0, 30)).toBe(55);
    expect(tickWeight(undefined, ticks, 2, 0, 0, 30)).toBe(50);
    expect(tickWeight('', ticks, 2, 0, 1, 30)).toBe(20);
    expect(tickWeight(undefined, ticks, 2, 0, 2, 30)).toBe(30);
    expect(tickWeight(undefined, ticks, 2, 0, 3, null)).toBeNull();
  });

  it('sends today, else the first day with an unticked exercise', () => {
    applyLanguage('en');
    const days: EditorDay[] = [
      { day: 'Saturday', title: 'A', exercises: [ex('a')] },
      { day: 'Monday', title: 'B', exercises: [ex('b'), ex('c')] },
    ];
    const monday = new Date(2026, 11, 28); // a Monday
    expect(dayToSend(days, new Map(), 1, monday)).toBe(1);
    const tuesday = new Date(2026, 11, 29);
    expect(dayToSend(days, new Map([[checkKey(1, 0, 0), tick()]]), 1, tuesday)).toBe(1);
    expect(dayToSend(days, new Map(), 1, tuesday)).toBe(0);
  });
});

describe('tracker texts', () => {
  const rec = (): EditorRecord => {
    const r = blankProgram('m1', '2026-01-01');
    r.title = 'Plan <x>';
    r.weeks = 4;
    r.data.days = [{ day: 'Saturday', title: 'A & B', exercises: [ex('Squat', 40), ex('Row')] }];
    return r;
  };

  it('marks the progress report: done ✅, behind ⚠️, the rest nothing', () => {
    applyLanguage('en');
    const ticks = new Map([
      [checkKey(1, 0, 0), tick()],
      [checkKey(1, 0, 1), tick()],
      [checkKey(2, 0, 0), tick()],
    ]);
    const lines = progressReportMessage(rec(), 'Omar Said', ticks, 3).split('\n');
    expect(lines[0]).toBe('📊 *Your program progress, Omar*');
    expect(lines.slice(3, 7)).toEqual(['Week 1: 2/2 ✅', 'Week 2: 1/2 ⚠️', 'Week 3: 0/2', 'Week 4: 0/2']);
    expect(lines[8]).toBe('Total: *38%* (3 of 8 exercises)');
  });

  it('prints ticks per week and escapes every text', () => {
    const p = trackerPrintout(rec(), '<i>Omar</i>', new Map([[checkKey(2, 0, 1), tick()]]), 'Gym & Co', '');
    expect(p.body).toContain('Plan &lt;x&gt; — &lt;i&gt;Omar&lt;/i&gt;');
    expect(p.body).toContain('A &amp; B');
    expect(p.body).not.toContain('<i>');
    const rows = p.body.split('<tr>').filter((r) => r.includes('Row'));
    expect(rows[0].match(/✔|☐/g)).toEqual(['☐', '✔', '☐', '☐']);
  });
});
