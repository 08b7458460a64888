// The composer's quick program: a weekly split, a diet outline and tips as one
// WhatsApp text. {first_name} and {gym_name} stay in it, filled per member.
import { t } from '../i18n';

export type QuickGoal = 'weight_loss' | 'muscle_gain' | 'fitness';
export type QuickLevel = 'beginner' | 'intermediate' | 'advanced';

export interface QuickInputs {
  goal: QuickGoal;
  level: QuickLevel;
  days: 3 | 4 | 5 | 6;
  weight?: number | null;
  workout: boolean;
  diet: boolean;
  tips: boolean;
}

export const QUICK_GOALS: ReadonlyArray<readonly [QuickGoal, string]> = [
  ['weight_loss', 'خسارة الوزن 🔥'],
  ['muscle_gain', 'بناء العضل 💪'],
  ['fitness', 'اللياقة العامة ⚡'],
];

export const QUICK_LEVELS: ReadonlyArray<readonly [QuickLevel, string]> = [
  ['beginner', 'مبتدئ'],
  ['intermediate', 'متوسط'],
  ['advanced', 'متقدم'],
];

const SETS: Record<QuickLevel, string> = { beginner: '3×12', intermediate: '4×10', advanced: '4×8' };
const REST: Record<QuickLevel, string> = { beginner: '90 ثانية', intermediate: '75 ثانية', advanced: '60–120 ثانية' };

const CARDIO: Record<QuickGoal, string> = {
  weight_loss: '🏃 كارديو: 20–30 دقيقة بعد الحديد (مشي سريع على مَيل أو HIIT مرتين في الأسبوع)',
  muscle_gain: '🚶 كارديو خفيف: 10–15 دقيقة للإحماء فقط عشان ما تحرقش سعرات كتير',
  fitness: '🚴 كارديو: 15–20 دقيقة بمجهود متوسط + يوم HIIT في الأسبوع',
};

const MEALS: Record<QuickGoal, readonly string[]> = {
  weight_loss: [
    '• فطار: 2–3 بيض + خضار + عيش بلدي صغير',
    '• غدا: 150–200ج فراخ/سمك + سلطة كبيرة + 4 معالق رز',
    '• سناك: زبادي لايت أو تفاحة',
    '• عشا: جبنة قريش/تونة + خضار',
    '❌ قلل السكر والعصائر والمقليات',
  ],
  muscle_gain: [
    '• فطار: 4 بيض + شوفان باللبن + موزة',
    '• غدا: 200–250ج فراخ/لحمة + رز أو مكرونة + سلطة',
    '• قبل التمرين: عيش + عسل + زبدة فول سوداني',
    '• بعد التمرين: بروتين + كارب (تونة وبطاطس أو سكوب واي + موزة)',
    '• قبل النوم: زبادي يوناني أو جبنة قريش',
  ],
  fitness: ['• 3 وجبات متوازنة + سناك صحي', '• نص الطبق خضار، ربع بروتين، ربع نشويات', '• فاكهة يومياً ومكسرات بكمية بسيطة'],
};

const TIPS: Record<QuickGoal, readonly string[]> = {
  weight_loss: ['النوم 7–8 ساعات بيساعد على حرق الدهون', 'امشي 8000 خطوة يومياً', 'وزن نفسك مرة في الأسبوع بنفس الميعاد'],
  muscle_gain: ['زود الأوزان تدريجياً كل أسبوع (Progressive Overload)', 'النوم هو وقت بناء العضل 😴', 'ما تفوتش وجبة بعد التمرين'],
  fitness: ['الاستمرارية أهم من الشدة', 'اعمل إطالة 10 دقايق بعد التمرين', 'جرب رياضة جديدة كل شهر'],
};

type Split = { name: string; days: ReadonlyArray<{ title: string; ex: readonly string[] }> };

const SPLITS: Record<3 | 4 | 5 | 6, Split> = {
  3: {
    name: 'جسم كامل (Full Body)',
    days: [
      { title: 'جسم كامل A', ex: ['سكوات', 'بنش برس', 'سحب ظهر (Lat Pulldown)', 'ضغط أكتاف دمبل', 'بلانك 3×40ث'] },
      { title: 'جسم كامل B', ex: ['رفعة رومانية', 'بنش مائل دمبل', 'تجديف كابل', 'لانجز', 'كرانش 3×15'] },
      { title: 'جسم كامل C', ex: ['ليج برس', 'ضغط (Push-ups)', 'تجديف دمبل', 'رفرفة جانبي', 'بايسبس + ترايسبس'] },
    ],
  },
  4: {
    name: 'علوي / سفلي (Upper / Lower)',
    days: [
      { title: 'علوي (قوة)', ex: ['بنش برس', 'تجديف بار', 'ضغط أكتاف', 'عقلة أو سحب', 'ترايسبس'] },
      { title: 'سفلي (قوة)', ex: ['سكوات', 'رفعة رومانية', 'ليج برس', 'سمانة 4×15'] },
      { title: 'علوي (حجم)', ex: ['بنش مائل دمبل', 'تجديف كابل', 'رفرفة جانبي', 'تفتيح صدر', 'بايسبس'] },
      { title: 'سفلي (حجم)', ex: ['لانجز', 'هيب ثرست', 'ليج كيرل', 'ليج اكستنشن', 'بطن'] },
    ],
  },
  5: {
    name: 'تقسيم العضلات (Bro Split)',
    days: [
      { title: 'صدر', ex: ['بنش برس', 'بنش مائل دمبل', 'تفتيح كابل', 'متوازي', 'بطن'] },
      { title: 'ظهر', ex: ['سحب أمامي', 'تجديف بار', 'تجديف دمبل', 'بول أوفر', 'ظهر سفلي'] },
      { title: 'أرجل', ex: ['سكوات', 'ليج برس', 'رومانيان', 'ليج كيرل', 'سمانة'] },
      { title: 'أكتاف', ex: ['ضغط أكتاف', 'رفرفة جانبي', 'رفرفة خلفي', 'ترابيس', 'بطن'] },
      { title: 'ذراع', ex: ['بايسبس بار', 'هامر', 'ترايسبس حبل', 'فرنساوي', 'سواعد'] },
    ],
  },
  6: {
    name: 'دفع / سحب / أرجل (PPL ×2)',
    days: [
      { title: 'دفع (Push)', ex: ['بنش برس', 'ضغط أكتاف', 'بنش مائل', 'رفرفة جانبي', 'ترايسبس'] },
      { title: 'سحب (Pull)', ex: ['ديدلفت 3×5', 'عقلة', 'تجديف بار', 'رفرفة خلفي', 'بايسبس'] },
      { title: 'أرجل (Legs)', ex: ['سكوات', 'رومانيان', 'ليج برس', 'ليج كيرل', 'سمانة'] },
      { title: 'دفع (Push)', ex: ['بنش دمبل', 'ضغط أرنولد', 'تفتيح', 'متوازي', 'ترايسبس فوق الرأس'] },
      { title: 'سحب (Pull)', ex: ['تجديف T-Bar', 'سحب ضيق', 'فيس بول', 'هامر', 'بايسبس مائل'] },
      { title: 'أرجل (Legs)', ex: ['فرونت سكوات', 'هيب ثرست', 'لانجز', 'ليج اكستنشن', 'بطن'] },
    ],
  },
};

const DAY_NAMES = ['السبت', 'الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة'];

/** An exercise that already carries its sets or a duration takes no level suffix. */
const hasOwnSets = (ex: string) => /\d×/.test(ex) || /ث$/.test(ex) || /\ds$/.test(ex);

const label = (list: ReadonlyArray<readonly [string, string]>, key: string) => t(list.find((x) => x[0] === key)?.[1] ?? key);

export function quickProgramText(inp: QuickInputs): string {
  const lines: string[] = [];
  lines.push(t('أهلاً يا {first_name} 👋', { first_name: '{first_name}' }));
  lines.push(
    t('ده برنامجك المخصوص من *{gym_name}* لهدف *{v0}* — مستوى {v1}', {
      gym_name: '{gym_name}',
      v0: label(QUICK_GOALS, inp.goal),
      v1: label(QUICK_LEVELS, inp.level),
    }),
  );
  if (inp.workout) {
    const split = SPLITS[inp.days] ?? SPLITS[3];
    lines.push('', t('🏋️ *برنامج التمرين: {name} — {days} أيام*', { name: t(split.name), days: split.days.length }));
    split.days.forEach((d, i) => {
      const dayName = i < DAY_NAMES.length ? t(DAY_NAMES[i]) : t('يوم {v0}', { v0: i + 1 });
      lines.push('', `*${dayName} — ${t(d.title)}*`);
      for (const raw of d.ex) {
        const ex = t(raw);
        lines.push(hasOwnSets(ex) ? `▫️ ${ex}` : `▫️ ${ex} — ${SETS[inp.level]}`);
      }
    });
    lines.push('', t('⏱️ الراحة بين المجموعات: {v0}', { v0: t(REST[inp.level]) }), t(CARDIO[inp.goal]));
  }
  if (inp.diet) {
    lines.push('', t('🥗 *نظامك الغذائي المقترح*'));
    const w = Number(inp.weight);
    if (inp.weight != null && Number.isFinite(w) && w > 30 && w < 250) {
      const base = Math.round(w * 32);
      const kcal = inp.goal === 'weight_loss' ? base - 450 : inp.goal === 'muscle_gain' ? base + 300 : base;
      const protein = Math.round(w * (inp.goal === 'weight_loss' ? 1.8 : inp.goal === 'muscle_gain' ? 2 : 1.4));
      lines.push(t('🔥 السعرات اليومية: حوالي *{kcal} سعرة*', { kcal }), t('🍗 البروتين: حوالي *{protein} جرام* في اليوم', { protein }));
    }
    for (const m of MEALS[inp.goal]) lines.push(t(m));
    lines.push(t('💧 الميه: 3 لتر في اليوم على الأقل'));
  }
  if (inp.tips) {
    lines.push('', t('💡 *نصايح مهمة*'));
    for (const tip of TIPS[inp.goal]) lines.push(`✅ ${t(tip)}`);
  }
  lines.push('', t('أي سؤال إحنا معاك خطوة بخطوة 💛'));
  return lines.join('\n');
}
