// The program editor's working copy and the rules around it: blank program,
// reading a stored program, the checks before saving and the normaliser that
// turns the copy into what `save_program` takes.
import { t } from '../i18n';
import { todayStr } from '../lib/format';
import { weekdayName } from './labels';

export interface EditorExercise {
  name: string;
  sets: string;
  rest: string;
  weight: number | null;
  notes: string;
  [k: string]: unknown;
}

export interface EditorDay {
  day: string;
  title: string;
  exercises: EditorExercise[];
  cardio?: string;
  [k: string]: unknown;
}

export interface Meal {
  title: string;
  time: string;
  options: string[];
}

export interface Macros {
  calories: number;
  protein: number;
  carbs: number;
  fat: number;
  water: number;
}

export interface ProgramDoc {
  days: EditorDay[];
  meals: Meal[];
  macros: Macros;
  tips: string[];
  body?: unknown;
}

export interface EditorRecord {
  id?: string;
  memberId: string | null;
  title: string;
  goal: string;
  level: string;
  weeks: number;
  startDate: string;
  isTemplate: boolean;
  notes: string;
  data: ProgramDoc;
}

/** What `save_program` takes as `program`. */
export interface ProgramInputOut {
  id: string | null;
  memberId: string | null;
  title: string;
  goal: string;
  level: string;
  weeks: number;
  startDate: string | null;
  isTemplate: boolean;
  notes: string | null;
  data: string;
}

/** The stored program the reader starts from (the fields of a full program it reads). */
export interface StoredProgram {
  id: string;
  memberId?: string | null;
  title: string;
  goal?: string | null;
  level?: string | null;
  weeks: number;
  startDate?: string | null;
  isTemplate: boolean | number;
  notes?: string | null;
  data: string;
}

export const ZERO_MACROS: Macros = { calories: 0, protein: 0, carbs: 0, fat: 0, water: 0 };

export const newExercise = (sets = '3×12', rest = t('60 ث')): EditorExercise => ({ name: '', sets, rest, weight: null, notes: '' });

export function blankProgram(memberId: string | null, today = todayStr()): EditorRecord {
  return {
    memberId,
    title: t('برنامج جديد'),
    goal: 'fitness',
    level: 'beginner',
    weeks: 4,
    startDate: today,
    isTemplate: false,
    notes: '',
    data: {
      days: [{ day: weekdayName(0), title: t('اليوم الأول'), exercises: [newExercise()] }],
      meals: [],
      macros: { ...ZERO_MACROS },
      tips: [],
    },
  };
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

/** The document inside a stored program; a text that does not parse gives an empty one. */
export function parseDoc(text: string): ProgramDoc {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    raw = null;
  }
  const o = isObj(raw) ? raw : {};
  const days = Array.isArray(o.days)
    ? (o.days as unknown[]).filter(isObj).map((d) => ({ ...d, exercises: Array.isArray(d.exercises) ? d.exercises : [] }) as EditorDay)
    : [];
  const macros = { ...ZERO_MACROS, ...(isObj(o.macros) ? (o.macros as Partial<Macros>) : {}) };
  const doc: ProgramDoc = {
    days,
    meals: Array.isArray(o.meals) ? (o.meals as Meal[]) : [],
    macros,
    tips: Array.isArray(o.tips) ? (o.tips as string[]) : [],
  };
  if (o.body !== undefined) doc.body = o.body;
  return doc;
}

export function readProgram(p: StoredProgram, today = todayStr()): EditorRecord {
  return {
    id: p.id,
    memberId: p.memberId ?? null,
    title: p.title,
    goal: p.goal || 'fitness',
    level: p.level || 'beginner',
    weeks: p.weeks,
    startDate: p.startDate || today,
    isTemplate: Boolean(p.isTemplate),
    notes: p.notes ?? '',
    data: parseDoc(p.data),
  };
}

/** Weeks as typed: 1..52, with 0 or a non-number becoming 1. */
export function clampWeeks(raw: string | number): number {
  const n = Math.trunc(Number(raw));
  if (!Number.isFinite(n) || n <= 0) return 1;
  return Math.min(52, n);
}

/** A macro field: empty or non-number stores 0. */
export const macroValue = (raw: string) => {
  const n = Number(raw);
  return raw.trim() === '' || !Number.isFinite(n) ? 0 : n;
};

const named = (e: { name?: unknown }) => typeof e.name === 'string' && e.name.trim() !== '';

export const exerciseCount = (doc: ProgramDoc) => doc.days.reduce((n, d) => n + d.exercises.filter(named).length, 0);

/** The first check that stops a save, as its message, or null. */
export function saveProblem(r: EditorRecord): string | null {
  if (r.title.trim() === '') return t('اكتب اسم البرنامج');
  if (!r.isTemplate && !r.memberId) return t('اختار العضو أو خلّيه قالب');
  if (exerciseCount(r.data) === 0) return t('ضيف تمرين واحد على الأقل');
  return null;
}

export function normalise(r: EditorRecord): ProgramInputOut {
  const doc = {
    ...r.data,
    days: r.data.days.map((d) => ({ ...d, exercises: d.exercises.filter(named) })),
    meals: r.data.meals
      .map((m) => ({ ...m, options: (m.options ?? []).map((o) => String(o).trim()).filter((o) => o !== '') }))
      .filter((m) => String(m.title ?? '').trim() !== '' || m.options.length > 0),
    tips: r.data.tips.map((x) => String(x).trim()).filter((x) => x !== ''),
  };
  return {
    id: r.id ?? null,
    memberId: r.memberId,
    title: r.title.trim(),
    goal: r.goal,
    level: r.level,
    weeks: r.weeks,
    startDate: r.startDate || null,
    isTemplate: r.isTemplate,
    notes: r.notes || null,
    data: JSON.stringify(doc),
  };
}

/** Swaps an item with its neighbour; at the ends the list comes back unchanged. */
export function move<T>(list: readonly T[], index: number, dir: -1 | 1): T[] {
  const j = index + dir;
  const out = [...list];
  if (index < 0 || index >= list.length || j < 0 || j >= list.length) return out;
  [out[index], out[j]] = [out[j], out[index]];
  return out;
}

/** A deep copy of a day inserted right after it. */
export function duplicateDay(days: readonly EditorDay[], index: number): EditorDay[] {
  const out = [...days];
  out.splice(index + 1, 0, structuredClone(days[index]));
  return out;
}

export function addDay(days: readonly EditorDay[]): EditorDay[] {
  const n = days.length;
  return [...days, { day: weekdayName(Math.min(n, 6)), title: t('اليوم {v0}', { v0: n + 1 }), exercises: [newExercise()] }];
}

/** A new exercise copies sets and rest from the day's last one. */
export function addExercise(day: EditorDay, name = ''): EditorDay {
  const last = day.exercises[day.exercises.length - 1];
  const ex = last ? newExercise(last.sets || '3×12', last.rest || t('60 ث')) : newExercise();
  return { ...day, exercises: [...day.exercises, { ...ex, name }] };
}
