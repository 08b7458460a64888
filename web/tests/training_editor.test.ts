import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import {
  addDay,
  addExercise,
  blankProgram,
  clampWeeks,
  duplicateDay,
  move,
  normalise,
  readProgram,
  saveProblem,
  type EditorRecord,
} from '../src/training/editorModel';

afterEach(() => applyLanguage('ar'));

const rec = (patch: Partial<EditorRecord> = {}): EditorRecord => ({ ...blankProgram('m1', '2026-01-01'), ...patch });

describe('program editor rules', () => {
  it.each([
    [{ title: '  ' }, 'Enter the program name'],
    [{ memberId: null }, 'Choose a member or keep it as a template'],
    [{}, 'Add at least one exercise'],
    [{ memberId: null, isTemplate: true }, 'Add at least one exercise'],
  ])('refuses %o with its message', (patch, msg) => {
    applyLanguage('en');
    expect(saveProblem(rec(patch))).toBe(msg);
  });

  it('normalises: blank exercises, empty options, empty meals and tips dropped, days kept', () => {
    const r = rec();
    r.data.days[0].exercises = [
      { name: 'Squat', sets: '3×12', rest: '60 s', weight: 40, notes: '' },
      { name: '  ', sets: '3×12', rest: '60 s', weight: null, notes: '' },
    ];
    r.data.days.push({ day: 'x', title: 'empty', exercises: [{ name: '', sets: '', rest: '', weight: null, notes: '' }] });
    r.data.meals = [
      { title: ' ', time: '', options: ['', ' '] },
      { title: '', time: '', options: [' oats '] },
    ];
    r.data.tips = [' drink ', '  '];
    expect(saveProblem(r)).toBeNull();
    const out = normalise({ ...r, title: '  Mine  ', notes: '', startDate: '' });
    expect(out).toMatchObject({ id: null, title: 'Mine', notes: null, startDate: null, memberId: 'm1' });
    const doc = JSON.parse(out.data);
    expect(doc.days.map((d: { exercises: unknown[] }) => d.exercises.length)).toEqual([1, 0]);
    expect(doc.meals).toEqual([{ title: '', time: '', options: ['oats'] }]);
    expect(doc.tips).toEqual(['drink']);
  });

  it('moves at the ends change nothing; duplicate is a deep copy', () => {
    expect(move([1, 2, 3], 0, -1)).toEqual([1, 2, 3]);
    expect(move([1, 2, 3], 2, 1)).toEqual([1, 2, 3]);
    expect(move([1, 2, 3], 1, 1)).toEqual([1, 3, 2]);
    const days = rec().data.days;
    const two = duplicateDay(days, 0);
    two[1].exercises[0].name = 'changed';
    expect(days[0].exercises[0].name).toBe('');
  });

  it('adds days and exercises from what is there', () => {
    applyLanguage('en');
    const days = addDay(addDay(rec().data.days));
    expect(days.map((d) => [d.day, d.title])).toEqual([
      ['Saturday', 'Day one'],
      ['Sunday', 'Day 2'],
      ['Monday', 'Day 3'],
    ]);
    const d = addExercise({ ...days[0], exercises: [{ name: 'a', sets: '5×5', rest: '3 min', weight: 50, notes: 'n' }] }, 'Squat');
    expect(d.exercises[1]).toEqual({ name: 'Squat', sets: '5×5', rest: '3 min', weight: null, notes: '' });
    expect(addExercise({ ...days[0], exercises: [] }).exercises[0]).toMatchObject({ sets: '3×12', rest: '60 s' });
  });

  it.each([
    ['0', 1],
    ['abc', 1],
    ['-3', 1],
    ['12', 12],
    ['99', 52],
  ])('weeks %s → %d', (raw, want) => expect(clampWeeks(raw)).toBe(want));

  it('reads a stored program; an unparsable document opens empty', () => {
    const stored = { id: 'p1', memberId: null, title: 'T', goal: null, level: '', weeks: 4, startDate: null, isTemplate: 1, notes: null };
    const bad = readProgram({ ...stored, data: '{not json' }, '2026-02-02');
    expect(bad).toMatchObject({ id: 'p1', goal: 'fitness', level: 'beginner', startDate: '2026-02-02', isTemplate: true, notes: '' });
    expect(bad.data).toEqual({ days: [], meals: [], tips: [], macros: { calories: 0, protein: 0, carbs: 0, fat: 0, water: 0 } });
    const ok = readProgram({ ...stored, data: JSON.stringify({ days: [{ day: 's', title: 't', exercises: 'x' }], macros: { calories: 2000 } }) });
    expect(ok.data.days[0].exercises).toEqual([]);
    expect(ok.data.macros).toEqual({ calories: 2000, protein: 0, carbs: 0, fat: 0, water: 0 });
  });
});
