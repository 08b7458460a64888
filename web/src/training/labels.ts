// Label tables shared by the program generator, the program editor and the
// workouts screen. Keys are what the core stores; labels are Arabic source
// texts shown through the text translator.
import { t } from '../i18n';

export const GOAL_LABELS: Readonly<Record<string, string>> = {
  weight_loss: 'خسارة دهون',
  muscle_gain: 'بناء عضل',
  fitness: 'لياقة عامة',
  toning: 'شد وتنشيف',
};

export const LEVEL_LABELS: Readonly<Record<string, string>> = {
  beginner: 'مبتدئ',
  intermediate: 'متوسط',
  advanced: 'متقدم',
};

export const ACTIVITY_LABELS: Readonly<Record<string, string>> = {
  low: 'قليل',
  medium: 'متوسط',
  high: 'عالي',
};

/** A stored key outside the table is shown as stored; an empty one as nothing. */
function labelOf(table: Readonly<Record<string, string>>, key: string | null | undefined): string {
  if (!key) return '';
  const ar = Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;
  return ar ? t(ar) : key;
}

export const goalLabel = (key: string | null | undefined) => labelOf(GOAL_LABELS, key);
export const levelLabel = (key: string | null | undefined) => labelOf(LEVEL_LABELS, key);
export const activityLabel = (key: string | null | undefined) => labelOf(ACTIVITY_LABELS, key);

/** Training weekday names, Saturday first (the gym week). */
export const WEEKDAYS: readonly string[] = ['السبت', 'الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة'];

/** The weekday name at a position, in the interface language of the moment. */
export const weekdayName = (pos: number) => t(WEEKDAYS[Math.max(0, Math.min(6, pos))]);

export interface ExerciseGroup {
  key: string;
  label: string;
  exercises: readonly string[];
}

export const EXERCISE_LIBRARY: readonly ExerciseGroup[] = [
  { key: 'chest', label: 'صدر', exercises: ['بنش برس بار', 'بنش مائل دمبل', 'تفتيح دمبل', 'كروس أوفر كابل', 'ضغط (Push-ups)'] },
  {
    key: 'back',
    label: 'ظهر',
    exercises: ['سحب أمامي (Lat Pulldown)', 'تجديف بار', 'تجديف دمبل بإيد واحدة', 'سحب كابل أرضي', 'عقلة مساعدة'],
  },
  { key: 'legs', label: 'رجل', exercises: ['سكوات', 'ليج برس', 'رفعة رومانية', 'لانجز مشي', 'ليج كيرل', 'سمانة واقف'] },
  { key: 'shoulders', label: 'أكتاف', exercises: ['ضغط أكتاف دمبل', 'رفرفة جانبي', 'رفرفة خلفي', 'فيس بول'] },
  { key: 'arms', label: 'دراع', exercises: ['بايسبس بار', 'هامر كيرل', 'ترايسبس كابل', 'ترايسبس فوق الراس'] },
  { key: 'core', label: 'بطن', exercises: ['بلانك', 'كرانش', 'رفع رجل معلّق', 'روسيان تويست'] },
  { key: 'glutes', label: 'أرداف', exercises: ['هيب ثرست', 'جلوت بريدج', 'كيك باك كابل', 'سومو سكوات'] },
  { key: 'cardio', label: 'كارديو', exercises: ['مشاية', 'عجلة', 'إليبتكال', 'نط حبل', 'تجديف (Rowing)', 'HIIT'] },
];

/** Every distinct exercise name of the library, translated: typing suggestions. */
export function exerciseSuggestions(): string[] {
  return [...new Set(EXERCISE_LIBRARY.flatMap((g) => g.exercises.map((e) => t(e))))];
}
