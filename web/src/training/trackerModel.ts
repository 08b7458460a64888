// The program tracker's figures and texts: current week, percents, the weight
// to send with a tick, the suggested weight, the two WhatsApp texts and the
// printout with its week ticks.
import { t } from '../i18n';
import { escapeHtml } from '../lib/print';
import type { ProgramCheck } from '../lib/contract';
import type { EditorDay, EditorRecord } from './editorModel';
import { firstWord } from './generator';
import { goalLabel, levelLabel } from './labels';

const DAY_MS = 86_400_000;

export const checkKey = (week: number, day: number, ex: number) => `${week}-${day}-${ex}`;

export type TickMap = ReadonlyMap<string, Pick<ProgramCheck, 'weight' | 'reps' | 'doneAt'>>;

export function tickMap(checks: readonly ProgramCheck[]): Map<string, ProgramCheck> {
  return new Map(checks.map((c) => [checkKey(c.week, c.day, c.ex), c]));
}

/** Week of the program the member should be in now, 1..max(1, weeks). */
export function currentWeek(startDate: string | null | undefined, weeks: number, now: number = Date.now()): number {
  if (!startDate) return 1;
  const [y, m, d] = startDate.split('-').map(Number);
  const start = new Date(y, (m || 1) - 1, d || 1).getTime();
  if (!Number.isFinite(start)) return 1;
  const days = Math.floor((now - start) / DAY_MS);
  const wk = Math.floor(days / 7) + 1;
  return Math.max(1, Math.min(Math.max(1, weeks), wk));
}

export const percent = (done: number, total: number) => (total > 0 ? Math.floor((done * 100) / total + 0.5) : 0);

/** Next weight to try after last week's: +2.5 kg from 40 kg up, else +1, to the nearest half kilogram. */
export function suggestWeight(last: number): number {
  return Math.floor((last + (last >= 40 ? 2.5 : 1)) * 2 + 0.5) / 2;
}

export const exercisesPerWeek = (days: readonly EditorDay[]) => days.reduce((n, d) => n + d.exercises.length, 0);

export const weekTicks = (ticks: TickMap, week: number) => {
  let n = 0;
  for (const k of ticks.keys()) if (k.startsWith(`${week}-`)) n++;
  return n;
};

/** Weight sent with a tick: typed, this week's tick, last week's tick, planned; none is null. */
export function tickWeight(
  typed: string | undefined,
  ticks: TickMap,
  week: number,
  day: number,
  ex: number,
  planned: number | null | undefined,
): number | null {
  const candidates: unknown[] = [typed, ticks.get(checkKey(week, day, ex))?.weight, ticks.get(checkKey(week - 1, day, ex))?.weight, planned];
  const v = candidates.find((c) => c != null && c !== '');
  if (v == null) return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}

export function tickReps(typed: string | undefined, ticks: TickMap, key: string): string | null {
  const v = typed != null && typed !== '' ? typed : (ticks.get(key)?.reps ?? '');
  return v === '' ? null : v;
}

/** Today's day: the first whose name is today's weekday name (Sunday-first device clock). */
export function todaysDayIndex(days: readonly EditorDay[], now: Date = new Date()): number {
  const sundayFirst = ['الأحد', 'الاثنين', 'الثلاثاء', 'الأربعاء', 'الخميس', 'الجمعة', 'السبت'];
  const today = t(sundayFirst[now.getDay()]);
  return days.findIndex((d) => t(String(d.day)) === today);
}

/** The day "Send workout" sends: today's, else the first with an unticked exercise this week, else the first. */
export function dayToSend(days: readonly EditorDay[], ticks: TickMap, week: number, now: Date = new Date()): number {
  const today = todaysDayIndex(days, now);
  if (today >= 0) return today;
  const open = days.findIndex((d, i) => d.exercises.some((_, j) => !ticks.has(checkKey(week, i, j))));
  return open >= 0 ? open : 0;
}

export function todaysWorkoutMessage(rec: EditorRecord, memberName: string | null | undefined, dayIndex: number, week: number): string {
  const d = rec.data.days[dayIndex];
  const first = firstWord(memberName ?? '');
  const lines = [
    t('💪 *تمرين النهارده{v0}*', { v0: first ? t(' يا {v0}', { v0: first }) : '' }),
    t('{title} • الأسبوع {week}', { title: rec.title, week }),
    `*${d.day} — ${d.title}*`,
    '',
  ];
  d.exercises.forEach((e, i) => {
    let line = `${i + 1}. ${e.name} — ${e.sets}`;
    if (e.weight) line += t(' • {weight} كجم', { weight: e.weight });
    if (e.rest) line += t(' • راحة {rest}', { rest: e.rest });
    if (e.notes) line += ` (${e.notes})`;
    lines.push(line);
  });
  if (d.cardio) lines.push(`🏃 ${d.cardio}`);
  lines.push('', t('بالتوفيق 🔥'));
  return lines.join('\n');
}

export function progressReportMessage(rec: EditorRecord, memberName: string | null | undefined, ticks: TickMap, current: number): string {
  const m = exercisesPerWeek(rec.data.days);
  const total = m * rec.weeks;
  const done = ticks.size;
  const lines = [t('📊 *متابعة برنامجك يا {v0}*', { v0: firstWord(memberName ?? '') }), rec.title, ''];
  for (let k = 1; k <= rec.weeks; k++) {
    const w = weekTicks(ticks, k);
    const mark = w >= m && m > 0 ? '✅' : k < current ? '⚠️' : '';
    lines.push(`${t('الأسبوع')} ${k}: ${w}/${m}${mark ? ` ${mark}` : ''}`);
  }
  const pct = percent(done, total);
  lines.push('', t('الإجمالي: *{v0}%* ({doneCount} من {total} تمرين)', { v0: pct, doneCount: done, total }));
  lines.push(t(pct >= 80 ? 'أداء ممتاز كمّل كده 🔥' : 'يلا نكمّل — كل تمرين بيقرّبك من هدفك 💪'));
  return lines.join('\n');
}

export function trackerPrintout(
  rec: EditorRecord,
  memberName: string | null | undefined,
  ticks: TickMap,
  gymName: string,
  logo: string,
): { title: string; body: string } {
  const e = escapeHtml;
  const head = [gymName, goalLabel(rec.goal), levelLabel(rec.level), `${rec.weeks} ${t('أسابيع', { n: rec.weeks })}`, `${t('من')} ${rec.startDate}`]
    .map(e)
    .join(' • ');
  let html = `<div class="head">${logo ? `<img src="${e(logo)}" alt="">` : ''}<div><h1>${e(rec.title)}${memberName ? ` — ${e(memberName)}` : ''}</h1><div class="muted">${head}</div></div></div>`;
  const mac = rec.data.macros;
  if (mac.calories) {
    const g = (n: number) => `${n} ${t('جم')}`;
    const stat = (l: string, v: string) => `<div class="stat"><span class="muted">${e(l)}</span><b class="num">${e(v)}</b></div>`;
    html += `<div class="grid" style="margin-top:12px">${stat(t('السعرات'), String(mac.calories))}${stat(t('بروتين'), g(mac.protein))}${stat(t('كارب'), g(mac.carbs))}${stat(t('دهون'), g(mac.fat))}</div>`;
  }
  html += `<h2>${e(t('جدول التمارين ومتابعة الأسابيع'))}</h2>`;
  const weeks = Array.from({ length: rec.weeks }, (_, i) => i + 1);
  rec.data.days.forEach((d, di) => {
    html += `<h3>${e(d.day)} — ${e(d.title)}</h3><table><tr><th>${e(t('التمرين'))}</th><th>${e(t('مجموعات'))}</th><th>${e(t('وزن'))}</th>${weeks
      .map((w) => `<th style="width:22px">${e(t('أ'))}${w}</th>`)
      .join('')}</tr>`;
    d.exercises.forEach((x, xi) => {
      html += `<tr><td>${e(x.name)}${x.notes ? `<div class="muted">${e(x.notes)}</div>` : ''}</td><td class="num">${e(x.sets)}</td><td class="num">${e(x.weight ?? '')}</td>${weeks
        .map((w) => `<td>${ticks.has(checkKey(w, di, xi)) ? '✔' : '☐'}</td>`)
        .join('')}</tr>`;
    });
    if (d.cardio) html += `<tr><td colspan="${3 + weeks.length}">${e(d.cardio)}</td></tr>`;
    html += '</table>';
  });
  if (rec.data.meals.length) {
    html += `<h2>${e(t('النظام الغذائي'))}</h2><table>`;
    for (const m of rec.data.meals) html += `<tr><td><b>${e(m.title)}</b><div class="muted">${e(m.time)}</div></td><td>${(m.options ?? []).map(e).join('<br>')}</td></tr>`;
    html += '</table>';
  }
  if (rec.data.tips.length) html += `<h2>${e(t('نصايح'))}</h2><ul>${rec.data.tips.map((x) => `<li>${e(x)}</li>`).join('')}</ul>`;
  if (rec.notes) html += `<h2>${e(t('ملاحظات المدرب'))}</h2><p>${e(rec.notes)}</p>`;
  return { title: t('برنامج {v0}', { v0: memberName || rec.title }), body: html };
}
