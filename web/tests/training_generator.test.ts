import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import {
  buildWeek,
  editorRecordFromGenerated,
  figures,
  generateProgram,
  initialInput,
  programMessage,
  programPrintout,
  type GeneratorInput,
} from '../src/training/generator';

afterEach(() => applyLanguage('ar'));

const base: GeneratorInput = {
  name: 'Sara Adel',
  gender: 'female',
  age: 30,
  weight: 70,
  height: 170,
  goal: 'fitness',
  level: 'beginner',
  days: 4,
  activity: 'medium',
};

describe('generator figures', () => {
  it.each([
    [
      { gender: 'male', age: 30, weight: 80, height: 180, activity: 'medium', goal: 'muscle_gain' },
      { bmi: 24.7, bmr: 1780, tdee: 2759, calories: 3050, protein: 160, fat: 85, carbs: 411, water: 2.8 },
    ],
    [
      // 1150 rounded, raised to the female floor
      { gender: 'female', age: 40, weight: 55, height: 160, activity: 'low', goal: 'weight_loss' },
      { bmi: 21.5, bmr: 1189, tdee: 1635, calories: 1200, protein: 99, fat: 33, carbs: 127, water: 1.9 },
    ],
    [
      { gender: 'male', age: 60, weight: 50, height: 150, activity: 'low', goal: 'weight_loss' },
      { bmi: 22.2, bmr: 1143, tdee: 1572, calories: 1500, protein: 90, fat: 42, carbs: 191, water: 1.8 },
    ],
  ])('%o', (input, want) => {
    expect(figures(input)).toEqual(want);
  });
});

describe('generator week', () => {
  it('three days for a female: Saturday, Monday, Wednesday, glutes ×2 only on Full body (B)', () => {
    applyLanguage('en');
    const week = buildWeek({ ...base, days: 3 });
    expect(week.map((d) => [d.day, d.title])).toEqual([
      ['Saturday', 'Full body (A)'],
      ['Monday', 'Full body (B)'],
      ['Wednesday', 'Full body (C)'],
    ]);
    const glutes = ['Hip thrust', 'Glute bridge', 'Cable kickback', 'Sumo squat'];
    const count = (i: number) => week[i].exercises.filter((e) => glutes.includes(e.name)).length;
    expect([count(0), count(1), count(2)]).toEqual([0, 2, 0]);
    // Day two starts one name further in each group.
    expect(week[1].exercises.slice(0, 3).map((e) => e.name)).toEqual(['Leg press', 'Barbell row', 'One-arm dumbbell row']);
    expect(week[0].cardio).toBe('Cardio: 15 minutes on the bike');
  });

  it('six days: Saturday to Thursday, push/pull/legs twice, second push three names further', () => {
    applyLanguage('en');
    const week = buildWeek({ ...base, gender: 'male', days: 6, goal: 'muscle_gain', level: 'advanced' });
    expect(week.map((d) => d.day)).toEqual(['Saturday', 'Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday']);
    expect(week[0].title).toBe(week[3].title);
    expect(week[0].exercises.map((e) => e.name).slice(0, 3)).toEqual(['Barbell bench press', 'Incline dumbbell press', 'Dumbbell flyes']);
    expect(week[3].exercises.map((e) => e.name).slice(0, 3)).toEqual(['Cable crossover', 'Push-ups', 'Barbell bench press']);
    expect(week[3].exercises[0]).toMatchObject({ sets: '4-5×6-8', rest: '90-120 s' });
    expect(week[0].cardio).toBeNull();
  });

  it('four core exercises never repeat within the day; the plank keeps its own sets', () => {
    applyLanguage('en');
    // 4 days, male, day 4 = Lower body with core 2 — use a synthetic ask through 5 days (core 3) and check distinct.
    for (const days of [3, 4, 5, 6]) {
      for (const d of buildWeek({ ...base, days })) {
        const names = d.exercises.map((e) => e.name);
        expect(new Set(names).size).toBe(names.length);
        for (const e of d.exercises) if (e.name === 'Plank') expect(e.sets).toBe('3×30-45 s');
      }
    }
  });
});

describe('generator outputs', () => {
  it('makes the editor record, the message and an escaped printout', () => {
    applyLanguage('en');
    const g = generateProgram({ ...base, name: '<b>Sara</b> Adel', goal: 'weight_loss' });
    const rec = editorRecordFromGenerated(g, 'm1', '2026-12-26');
    expect(rec).toMatchObject({ memberId: 'm1', title: 'Fat loss program — <b>Sara</b>', weeks: 4, startDate: '2026-12-26', isTemplate: false });
    expect(rec.data.days[0].exercises[0]).toMatchObject({ weight: null, notes: '' });
    expect(rec.data.macros).toEqual({ calories: g.calories, protein: g.protein, carbs: g.carbs, fat: g.fat, water: g.water });
    expect(rec.data.meals[2].options[0]).toBe('Grilled chicken breast 150-200 g + a cup of rice + a large salad');

    const msg = programMessage(g, 'Iron Gym').split('\n');
    expect(msg[0]).toBe('💪 *Your personal program, <b>Sara</b>* — Iron Gym');
    expect(msg[1]).toBe('Goal: Fat loss • Level: Beginner • 4 days a week');
    expect(msg).toContain('*Breakfast*: 3 eggs + a whole-wheat flatbread + cucumber and tomato');

    const p = programPrintout(g, 'A & B "Gym"', '');
    expect(p.body).not.toContain('<b>Sara</b>');
    expect(p.body).toContain('&lt;b&gt;Sara&lt;/b&gt;');
    expect(p.body).toContain('A &amp; B &quot;Gym&quot;');
  });

  it('starts from the member', () => {
    expect(initialInput({ id: 'm', fullName: 'Ali', gender: 'female', goal: 'toning' })).toMatchObject({
      name: 'Ali',
      gender: 'female',
      goal: 'fitness',
      days: 4,
    });
    expect(initialInput(null)).toMatchObject({ name: '', gender: 'male', goal: 'fitness', age: 25, weight: 80, height: 175 });
  });
});
