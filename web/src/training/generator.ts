// The personal program generator: body figures, a weekly split and an
// Egyptian-style meal plan, computed entirely here from the member's data.
import { t } from '../i18n';
import { todayStr } from '../lib/format';
import { escapeHtml } from '../lib/print';
import { EXERCISE_LIBRARY, goalLabel, levelLabel, weekdayName } from './labels';
import type { EditorRecord, Meal } from './editorModel';

export type Gender = 'male' | 'female';
export type Activity = 'low' | 'medium' | 'high';

export interface GeneratorInput {
  name: string;
  gender: string;
  age: number;
  weight: number;
  height: number;
  goal: string;
  level: string;
  days: number;
  activity: string;
}

export interface GenExercise {
  name: string;
  sets: string;
  rest: string;
}

export interface GenDay {
  day: string;
  title: string;
  exercises: GenExercise[];
  cardio: string | null;
}

export interface GeneratedProgram {
  bmi: number;
  bmr: number;
  tdee: number;
  calories: number;
  protein: number;
  carbs: number;
  fat: number;
  water: number;
  week: GenDay[];
  meals: Meal[];
  tips: string[];
  input: GeneratorInput;
}

/** Half up to `digits` decimals; the tiny nudge keeps 2.45 stored as 2.4499… from rounding down. */
export function roundHalfUp(x: number, digits = 0): number {
  const f = 10 ** digits;
  return Math.round(x * f + Math.sign(x) * 1e-9) / f;
}

const ACTIVITY_FACTOR: Readonly<Record<string, number>> = { low: 1.375, medium: 1.55, high: 1.725 };
const GOAL_ADJUST: Readonly<Record<string, number>> = { weight_loss: -500, toning: -250, fitness: 0, muscle_gain: 300 };
const PROTEIN_PER_KG: Readonly<Record<string, number>> = { muscle_gain: 2, fitness: 1.6, weight_loss: 1.8, toning: 1.8 };

export interface Figures {
  bmi: number;
  bmr: number;
  tdee: number;
  calories: number;
  protein: number;
  fat: number;
  carbs: number;
  water: number;
}

export function figures(i: Pick<GeneratorInput, 'gender' | 'age' | 'weight' | 'height' | 'goal' | 'activity'>): Figures {
  const male = i.gender === 'male';
  const bmi = roundHalfUp(i.weight / (i.height / 100) ** 2, 1);
  const bmr = roundHalfUp(10 * i.weight + 6.25 * i.height - 5 * i.age + (male ? 5 : -161));
  const tdee = roundHalfUp(bmr * (ACTIVITY_FACTOR[i.activity] ?? ACTIVITY_FACTOR.medium));
  const calories = Math.max(male ? 1500 : 1200, roundHalfUp((tdee + (GOAL_ADJUST[i.goal] ?? 0)) / 50) * 50);
  const protein = roundHalfUp(i.weight * (PROTEIN_PER_KG[i.goal] ?? 1.6));
  const fat = roundHalfUp((calories * 0.25) / 9);
  const carbs = Math.max(50, roundHalfUp((calories - 4 * protein - 9 * fat) / 4));
  const water = roundHalfUp(i.weight * 0.035, 1);
  return { bmi, bmr, tdee, calories, protein, fat, carbs, water };
}

type Pair = readonly [group: string, count: number];
interface TemplateDay {
  title: string;
  pairs: readonly Pair[];
}

const PUSH = 'دفع (صدر وأكتاف وترايسبس)';
const PULL = 'سحب (ظهر وبايسبس)';
const UPPER = 'جزء علوي';
const LOWER = 'جزء سفلي';

function split(days: number, gender: string): TemplateDay[] {
  const female = gender === 'female';
  const extra: Pair = female ? ['glutes', 2] : ['arms', 2];
  const legsTail: Pair = female ? ['glutes', 2] : ['core', 2];
  const p: TemplateDay[] = [
    { title: PUSH, pairs: [['chest', 3], ['shoulders', 2], ['arms', 1]] },
    { title: PULL, pairs: [['back', 4], ['arms', 2]] },
    { title: 'رجل', pairs: [['legs', 4], legsTail] },
  ];
  switch (days) {
    case 3:
      return [
        { title: 'جسم كامل (أ)', pairs: [['legs', 2], ['chest', 1], ['back', 1], ['shoulders', 1], ['core', 1]] },
        { title: 'جسم كامل (ب)', pairs: [['legs', 1], ['back', 2], ['chest', 1], extra, ['core', 1]] },
        { title: 'جسم كامل (ج)', pairs: [['legs', 2], ['chest', 1], ['back', 1], ['shoulders', 1], ['core', 1]] },
      ];
    case 5:
      return [
        ...p,
        { title: UPPER, pairs: [['chest', 2], ['back', 2], ['shoulders', 2]] },
        { title: 'رجل وبطن', pairs: [['legs', 3], ['core', 3]] },
      ];
    case 6:
      return [...p, ...p];
    default:
      return [
        { title: UPPER, pairs: [['chest', 2], ['back', 2], ['shoulders', 1], ['arms', 1]] },
        { title: LOWER, pairs: [['legs', 4], ['core', 2]] },
        { title: UPPER, pairs: [['back', 2], ['chest', 2], ['shoulders', 2]] },
        { title: LOWER, pairs: [['legs', 3], legsTail] },
      ];
  }
}

const TRAINING_WEEKDAYS: Readonly<Record<number, readonly number[]>> = {
  3: [0, 2, 4],
  4: [0, 1, 3, 4],
  5: [0, 1, 2, 4, 5],
  6: [0, 1, 2, 3, 4, 5],
};

const SETS: Readonly<Record<string, readonly [string, string, string]>> = {
  muscle_gain: ['3×10', '4×8-10', '4-5×6-8'],
  weight_loss: ['3×12-15', '4×12-15', '4×12-15'],
  toning: ['3×12-15', '4×12-15', '4×12-15'],
  fitness: ['3×12', '4×10-12', '4×10-12'],
};
const LEVEL_INDEX: Readonly<Record<string, number>> = { beginner: 0, intermediate: 1, advanced: 2 };
const PLANK = 'بلانك';
const PLANK_SETS = '3×30-45 ث';

const REST: Readonly<Record<string, string>> = {
  muscle_gain: '90-120 ث',
  weight_loss: '45-60 ث',
  fitness: '60-75 ث',
  toning: '60-75 ث',
};

const CARDIO: Readonly<Record<string, string>> = {
  weight_loss: 'كارديو 25 دقيقة مشي سريع على مشاية مايلة',
  toning: 'كارديو 15 دقيقة HIIT (30 ث سريع / 60 ث هادي)',
  fitness: 'كارديو 15 دقيقة عجلة',
};

const GROUPS: ReadonlyMap<string, readonly string[]> = new Map(EXERCISE_LIBRARY.slice(0, 7).map((g) => [g.key, g.exercises]));

export function buildWeek(i: Pick<GeneratorInput, 'days' | 'gender' | 'goal' | 'level'>): GenDay[] {
  const days = TRAINING_WEEKDAYS[i.days] ? i.days : 4;
  const template = split(days, i.gender);
  const setsRow = SETS[i.goal] ?? SETS.fitness;
  const sets = setsRow[LEVEL_INDEX[i.level] ?? 0];
  const rest = t(REST[i.goal] ?? REST.fitness);
  const cardio = CARDIO[i.goal] ? t(CARDIO[i.goal]) : null;
  return TRAINING_WEEKDAYS[days].map((weekday, w) => {
    const tpl = template[w % template.length];
    const exercises: GenExercise[] = [];
    for (const [group, count] of tpl.pairs) {
      const names = GROUPS.get(group) ?? [];
      for (let k = 0; k < Math.min(count, names.length); k++) {
        const ar = names[(k + w) % names.length];
        exercises.push({ name: t(ar), sets: ar === PLANK ? t(PLANK_SETS) : sets, rest });
      }
    }
    return { day: weekdayName(weekday), title: t(tpl.title), exercises, cardio };
  });
}

export function buildMeals(goal: string): Meal[] {
  const rice = t(goal === 'weight_loss' ? 'كوباية' : 'كوبايتين');
  const whey = t('{g} جم بروتين', { g: 25 });
  return [
    {
      title: t('الفطار'),
      time: t('8-10 الصبح'),
      options: [
        t('3 بيض + رغيف بلدي أسمر + خيار وطماطم'),
        t('شوفان 60 جم بلبن خالي الدسم + موزة'),
        t('طبق فول بزيت زيتون + بيضتين + عيش أسمر'),
      ],
    },
    {
      title: t('سناك'),
      time: t('قبل التمرين بساعة'),
      options: [t('زبادي يوناني + معلقة عسل'), t('موزة + 10 لوز'), t('تفاحة + معلقة زبدة فول سوداني')],
    },
    {
      title: t('الغدا'),
      time: t('2-4 العصر'),
      options: [
        t('صدر فراخ 150-200 جم مشوي + {v0} رز + سلطة كبيرة', { v0: rice }),
        t('سمك بلطي أو بوري مشوي + بطاطس مسلوقة + خضار سوتيه'),
        t('لحمة مفرومة قليلة الدهن 150 جم + مكرونة قمح كامل + سلطة'),
      ],
    },
    {
      title: t('بعد التمرين'),
      time: t('خلال ساعة من التمرين'),
      options: [t('سكوب واي بروتين ({v0}) + موزة', { v0: whey }), t('تونة مصفاة من الزيت + عيش أسمر'), t('كوباية لبن + 2 بيض مسلوق')],
    },
    {
      title: t('العشا'),
      time: t('قبل النوم بساعتين'),
      options: [t('جبنة قريش 200 جم + خضار'), t('تونة + سلطة خضرا'), t('زبادي + خيار + معلقة شيا')],
    },
  ];
}

export function buildTips(goal: string, water: number): string[] {
  const byGoal =
    goal === 'weight_loss'
      ? 'قلّل السكريات والمقليات والعيش الأبيض'
      : goal === 'muscle_gain'
        ? 'زوّد الأوزان تدريجيًا كل أسبوع (Progressive Overload)'
        : 'خلّي فيه تنوع في التمارين كل 4-6 أسابيع';
  return [
    t('اشرب {water} لتر مياه في اليوم على الأقل', { water }),
    t('نام 7-8 ساعات — العضلة بتتبني وانت نايم'),
    t(byGoal),
    t('سخّن 5-10 دقايق قبل التمرين وفرد عضلاتك بعده'),
    t('سجّل وزنك وقياساتك كل أسبوعين عندنا في الجيم عشان نتابع تقدمك'),
  ];
}

export function generateProgram(input: GeneratorInput): GeneratedProgram {
  const f = figures(input);
  return { ...f, week: buildWeek(input), meals: buildMeals(input.goal), tips: buildTips(input.goal, f.water), input };
}

export interface MemberLike {
  id: string;
  fullName?: string | null;
  gender?: string | null;
  goal?: string | null;
  phoneNumber?: string | null;
}

export function initialInput(member: MemberLike | null | undefined): GeneratorInput {
  const g = member?.goal;
  return {
    name: member?.fullName ?? '',
    gender: member?.gender || 'male',
    age: 25,
    weight: 80,
    height: 175,
    goal: g === 'muscle_gain' || g === 'weight_loss' ? g : 'fitness',
    level: 'beginner',
    days: 4,
    activity: 'medium',
  };
}

export const firstWord = (name: string) => name.trim().split(/\s+/)[0] ?? '';

/** The editor's working copy of a generated program, ready to save for the member. */
export function editorRecordFromGenerated(g: GeneratedProgram, memberId: string | null, today = todayStr()): EditorRecord {
  const first = firstWord(g.input.name);
  return {
    memberId,
    title: t('برنامج {v0}{v1}', { v0: goalLabel(g.input.goal), v1: first ? ` — ${first}` : '' }),
    goal: g.input.goal,
    level: g.input.level,
    weeks: 4,
    startDate: today,
    isTemplate: false,
    notes: '',
    data: {
      days: g.week.map((d) => ({
        day: d.day,
        title: d.title,
        cardio: d.cardio ?? '',
        exercises: d.exercises.map((e) => ({ name: e.name, sets: e.sets, rest: e.rest, weight: null, notes: '' })),
      })),
      meals: g.meals.map((m) => ({ ...m, options: [...m.options] })),
      macros: { calories: g.calories, protein: g.protein, carbs: g.carbs, fat: g.fat, water: g.water },
      tips: [...g.tips],
      body: { weight: g.input.weight, height: g.input.height, age: g.input.age, bmi: g.bmi, tdee: g.tdee },
    },
  };
}

/** The WhatsApp text of a generated program. */
export function programMessage(g: GeneratedProgram, gymName: string): string {
  const i = g.input;
  const lines: string[] = [
    t('💪 *برنامجك الشخصي يا {v0}* — {gymName}', { v0: firstWord(i.name), gymName }),
    t('الهدف: {v0} • المستوى: {v1} • {days} أيام في الأسبوع', { v0: goalLabel(i.goal), v1: levelLabel(i.level), days: i.days }),
    '',
    t('🔥 السعرات: *{calories}* سعر في اليوم', { calories: g.calories }),
    t('🥩 بروتين {protein} جم • 🍚 كارب {carbs} جم • 🥑 دهون {fat} جم • 💧 مياه {water} لتر', {
      protein: g.protein,
      carbs: g.carbs,
      fat: g.fat,
      water: g.water,
    }),
    '',
    t('🏋️ *التمارين*'),
  ];
  for (const d of g.week) {
    lines.push(`*${d.day} — ${d.title}*`);
    for (const e of d.exercises) lines.push(`• ${e.name} ${e.sets}`);
    if (d.cardio) lines.push(`• ${d.cardio}`);
  }
  lines.push('', t('🍽️ *الأكل* (اختار اختيار واحد من كل وجبة)'));
  for (const m of g.meals) lines.push(`*${m.title}*: ${m.options[0] ?? ''}`);
  lines.push('');
  for (const tip of g.tips) lines.push(`✅ ${tip}`);
  return lines.join('\n');
}

/** Body of the printed program; every text is escaped. */
export function programPrintout(g: GeneratedProgram, gymName: string, logo: string): { title: string; body: string } {
  const e = escapeHtml;
  const i = g.input;
  const stat = (label: string, value: string) => `<div class="stat"><span class="muted">${e(label)}</span><b class="num">${e(value)}</b></div>`;
  const grams = (n: number) => `${n} ${t('جم')}`;
  const sub = [gymName, goalLabel(i.goal), levelLabel(i.level), `${i.days} ${t('أيام', { n: i.days })}`].map(e).join(' • ');
  let html = `<div class="head">${logo ? `<img src="${e(logo)}" alt="">` : ''}<div><h1>${e(t('البرنامج الشخصي'))} — ${e(i.name)}</h1><div class="muted">${sub}</div></div></div>`;
  html += `<div class="grid" style="margin-top:12px">${stat(t('السعرات اليومية'), String(g.calories))}${stat(t('بروتين'), grams(g.protein))}${stat(t('كارب'), grams(g.carbs))}${stat(t('دهون'), grams(g.fat))}</div>`;
  html += `<h2>${e(t('جدول التمارين'))}</h2>`;
  for (const d of g.week) {
    html += `<h3>${e(d.day)} — ${e(d.title)}</h3><table>`;
    for (const x of d.exercises) html += `<tr><td>${e(x.name)}</td><td class="num">${e(x.sets)}</td><td>${e(t('راحة'))} ${e(x.rest)}</td></tr>`;
    if (d.cardio) html += `<tr><td colspan="3">${e(d.cardio)}</td></tr>`;
    html += '</table>';
  }
  html += `<h2>${e(t('النظام الغذائي (اختار اختيار من كل وجبة)'))}</h2><table>`;
  for (const m of g.meals) html += `<tr><td><b>${e(m.title)}</b><div class="muted">${e(m.time)}</div></td><td>${m.options.map(e).join('<br>')}</td></tr>`;
  html += `</table><h2>${e(t('نصايح'))}</h2><ul>${g.tips.map((x) => `<li>${e(x)}</li>`).join('')}</ul>`;
  const foot = [
    `BMI: ${g.bmi}`,
    `${t('الحرق الأساسي')} ${t('{v0} سعر', { v0: g.bmr })}`,
    `${t('الاحتياج اليومي')} ${t('{v0} سعر', { v0: g.tdee })}`,
  ];
  html += `<p class="muted">${foot.map(e).join(' • ')}</p>`;
  return { title: t('برنامج {name}', { name: i.name }), body: html };
}
