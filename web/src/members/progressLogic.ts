// What the Progress panel computes from a member's measurements: the change of
// each measure since the first one, the body mass index, the chart's points,
// the history lines and the progress report sent over WhatsApp.
import { t } from '../i18n';
import { fmtShortDate } from '../lib/format';
import type { ProgressRow, ProgressRowInput } from '../lib/contract';

/** When a row was measured (the core always fills it). */
const at = (r: ProgressRow) => r.recordedAt ?? 0;

export type MeasureKey = 'weightKg' | 'bodyFatPct' | 'muscleKg' | 'waistCm' | 'chestCm' | 'hipsCm' | 'armsCm' | 'thighCm' | 'heightCm';

/** 'lower': lower is better; 'higher': higher is better; 'weight': lower unless the goal is
 *  muscle gain; 'none': never compared (the height). */
type Better = 'lower' | 'higher' | 'weight' | 'none';

export interface Measure {
  key: MeasureKey;
  label: string;
  unit: string;
  better: Better;
}

// Shown in this order everywhere: tiles, history, form, report.
const TABLE: ReadonlyArray<readonly [MeasureKey, string, string, Better]> = [
  ['weightKg', 'الوزن', 'كجم', 'weight'],
  ['bodyFatPct', 'نسبة الدهون', '%', 'lower'],
  ['muscleKg', 'كتلة العضل', 'كجم', 'higher'],
  ['waistCm', 'الوسط', 'سم', 'lower'],
  ['chestCm', 'الصدر', 'سم', 'higher'],
  ['hipsCm', 'الأرداف', 'سم', 'lower'],
  ['armsCm', 'الذراع', 'سم', 'higher'],
  ['thighCm', 'الفخذ', 'سم', 'higher'],
  ['heightCm', 'الطول', 'سم', 'none'],
];

/** The measures with their labels in the interface language (read on each call: the
 *  language is fixed for the document, and tests switch it). */
export function measures(): Measure[] {
  return TABLE.map(([key, label, unit, better]) => ({ key, label: t(label), unit: t(unit), better }));
}

/** One decimal, halves upward. */
export function round1(x: number): number {
  return Math.round(x * 10) / 10;
}

const num = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v);

export type Tone = 'good' | 'bad' | 'neutral';

export interface Change {
  key: MeasureKey;
  label: string;
  unit: string;
  first: number;
  last: number;
  diff: number;
  tone: Tone;
}

/** The change of every compared measure from the oldest row to the newest (rows oldest first).
 *  Fewer than two rows: none. */
export function changes(rows: readonly ProgressRow[], goal: string | null | undefined): Change[] {
  if (rows.length < 2) return [];
  const first = rows[0];
  const last = rows[rows.length - 1];
  const out: Change[] = [];
  for (const m of measures()) {
    if (m.better === 'none') continue;
    const a = first[m.key];
    const b = last[m.key];
    if (!num(a) || !num(b)) continue;
    const diff = round1(b - a);
    const lowerBetter = m.better === 'lower' || (m.better === 'weight' && goal !== 'muscle_gain');
    const tone: Tone = diff === 0 ? 'neutral' : diff < 0 === lowerBetter ? 'good' : 'bad';
    out.push({ key: m.key, label: m.label, unit: m.unit, first: a, last: b, diff, tone });
  }
  return out;
}

/** "+1.5" for a gain, "-2" for a loss, "0" for none. */
export function signed(diff: number): string {
  return diff > 0 ? `+${diff}` : String(diff);
}

/** The height used for the index: the newest non-zero height (rows oldest first). */
export function bmiHeight(rows: readonly ProgressRow[]): number | null {
  for (let i = rows.length - 1; i >= 0; i--) {
    const h = rows[i].heightCm;
    if (num(h) && h !== 0) return h;
  }
  return null;
}

/** Body mass index from the newest row's weight and the newest height, or null. */
export function bmi(rows: readonly ProgressRow[]): number | null {
  if (rows.length === 0) return null;
  const w = rows[rows.length - 1].weightKg;
  const h = bmiHeight(rows);
  if (!num(w) || w === 0 || h === null) return null;
  return round1(w / (h / 100) ** 2);
}

export function bmiCategory(value: number): string {
  if (value < 18.5) return t('— نحافة');
  if (value < 25) return t('— طبيعي ✅');
  if (value < 30) return t('— وزن زائد');
  return t('— سمنة');
}

export interface ChartPoint {
  label: string;
  weight: number | null;
  fat: number | null;
}

/** Rows with a non-zero weight or body fat, oldest first, labelled by their short date. */
export function chartPoints(rows: readonly ProgressRow[]): ChartPoint[] {
  return rows
    .filter((r) => (num(r.weightKg) && r.weightKg !== 0) || (num(r.bodyFatPct) && r.bodyFatPct !== 0))
    .map((r) => ({
      label: fmtShortDate(at(r)),
      weight: num(r.weightKg) && r.weightKg !== 0 ? r.weightKg : null,
      fat: num(r.bodyFatPct) && r.bodyFatPct !== 0 ? r.bodyFatPct : null,
    }));
}

/** An axis from its smallest value minus 2 to its largest plus 2, exactly (a weight of
 *  85.5 starts the axis at 83.5; the chart's ticks inside it are whole numbers); null with
 *  no values. */
export function axisDomain(values: ReadonlyArray<number | null>): [number, number] | null {
  const v = values.filter(num);
  if (v.length === 0) return null;
  return [Math.min(...v) - 2, Math.max(...v) + 2];
}

/** One history line: the short date, then each taken measure as its label and value
 *  joined by " • ", then " — " and the note when there is one. */
export function historyLine(row: ProgressRow): { date: string; measures: string; text: string } {
  const taken = measures()
    .filter((m) => num(row[m.key]))
    .map((m) => `${m.label} ${row[m.key]}`)
    .join(' • ');
  return { date: fmtShortDate(at(row)), measures: taken, text: taken + (row.note ? ` — ${row.note}` : '') };
}

/** The WhatsApp progress report (rows oldest first, at least one change). {first_name}
 *  and {gym_name} stay for the composer to fill per member. */
export function reportText(rows: readonly ProgressRow[], list: readonly Change[], index: number | null): string {
  const lines = [
    t('أهلاً يا {first_name} 💪'),
    t('ده تقرير تطورك في *{gym_name}* من {v0} لحد {v1}:', {
      v0: fmtShortDate(at(rows[0])),
      v1: fmtShortDate(at(rows[rows.length - 1])),
    }),
    '',
  ];
  for (const c of list) {
    const arrow = c.diff < 0 ? '⬇️' : c.diff > 0 ? '⬆️' : '➖';
    lines.push(`${arrow} ${c.label}: ${c.first}${t(' ← ')}*${c.last}* ${c.unit} (${signed(c.diff)})`);
  }
  if (index !== null) lines.push('', t('📊 مؤشر كتلة الجسم الحالي: {bmi}', { bmi: index }));
  lines.push(
    '',
    list.some((c) => c.tone === 'good') ? t('نتيجة تفرّح! كمّل على نفس الالتزام 🔥') : t('البداية دايمًا أصعب جزء — إحنا معاك خطوة بخطوة 💛'),
  );
  return lines.join('\n');
}

/** The entry to save from the typed fields (Latin digits), or null when no measure was typed. */
export function entryFrom(memberId: string, typed: Readonly<Partial<Record<MeasureKey, string>>>, note: string): ProgressRowInput | null {
  const entry: Record<string, unknown> = { memberId, note: note.trim() ? note.trim() : null };
  let any = false;
  for (const [key] of TABLE) {
    const s = (typed[key] ?? '').trim();
    const v = s === '' ? NaN : Number(s);
    entry[key] = Number.isFinite(v) ? v : null;
    if (Number.isFinite(v)) any = true;
  }
  return any ? (entry as unknown as ProgressRowInput) : null;
}
