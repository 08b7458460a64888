// The program tracker: ticks done exercises week by week, logs weights and
// sends the member the day's workout or a progress report.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { Check, Loader2, MessageCircle, Pencil, Printer } from 'lucide-react';
import { Ltr } from '../components/bidi';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, Input, printDocument, toast } from '../components';
import { useAuth } from '../frame/auth';
import { logoSrc, useAppName, useBranding } from '../frame/branding';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { ProgramCheck, ProgramFull } from '../lib/contract';
import type { EditorDay } from './editorModel';
import { absoluteImageUrl } from '../lib/print';
import { cn } from '../lib/utils';
import { readProgram, type EditorRecord } from './editorModel';
import { goalLabel, levelLabel } from './labels';
import {
  checkKey,
  currentWeek,
  dayToSend,
  exercisesPerWeek,
  percent,
  progressReportMessage,
  suggestWeight,
  tickMap,
  tickReps,
  tickWeight,
  todaysDayIndex,
  todaysWorkoutMessage,
  trackerPrintout,
} from './trackerModel';
import { errorText, Select } from './ui';
import { openChat } from '../messaging/whatsapp';

export const STATUS_LABELS: Readonly<Record<string, string>> = { active: 'شغّال', paused: 'متوقف', completed: 'خلص', archived: 'أرشيف' };
export const statusLabel = (s: string) => (STATUS_LABELS[s] ? t(STATUS_LABELS[s]) : s);

function Bar({ pct }: { pct: number }) {
  return (
    <div className="h-1.5 w-full overflow-hidden rounded-full bg-muted">
      <div className="h-full rounded-full bg-primary" style={{ width: `${pct}%` }} />
    </div>
  );
}
export { Bar };

type Typed = Record<string, { weight?: string; reps?: string }>;
type TickState = ReadonlyMap<string, ProgramCheck>;

/** Ticks per week, counted once per change of the map rather than once per week tab. */
function countByWeek(ticks: TickState): Map<number, number> {
  const n = new Map<number, number>();
  for (const c of ticks.values()) n.set(c.week, (n.get(c.week) ?? 0) + 1);
  return n;
}

const WeekTabs = memo(function WeekTabs(p: { weeks: number; week: number; current: number; perWeek: number; counts: ReadonlyMap<number, number>; onPick: (w: number) => void }) {
  return (
    <div className="flex flex-wrap gap-2 pt-1 [contain:paint]" role="tablist">
      {Array.from({ length: p.weeks }, (_, i) => i + 1).map((q) => {
        const pct = percent(p.counts.get(q) ?? 0, p.perWeek);
        return (
          <button
            key={q}
            type="button"
            role="tab"
            aria-selected={q === p.week}
            onClick={() => p.onPick(q)}
            className={cn(
              'relative flex w-24 flex-col gap-1 rounded-lg border px-2 py-1.5 text-start text-xs transition-colors',
              q === p.week ? 'border-primary bg-primary/10' : 'hover:bg-accent',
            )}
          >
            <span className="flex items-center justify-between font-medium">
              {t('أسبوع {w}', { w: q })}
              {pct >= 100 && <Check className="size-3.5 text-emerald-500" />}
            </span>
            <span className="tabular-nums text-muted-foreground">{pct}%</span>
            <Bar pct={pct} />
            {q === p.current && <span className="absolute -top-1 end-1 size-2 rounded-full bg-primary" />}
          </button>
        );
      })}
    </div>
  );
});

interface DayCardProps {
  d: EditorDay;
  di: number;
  week: number;
  isTodayDay: boolean;
  mayTick: boolean;
  ticks: TickState;
  typed: Typed;
  saving: string | null;
  onToggle: (day: number, ex: number, done: boolean) => void;
  onType: (key: string, field: 'weight' | 'reps', value: string) => void;
  onBlurField: (day: number, ex: number, field: 'weight' | 'reps') => void;
  onFinish: (day: number) => void;
}

// A tick changes one key: a day card draws again only when a key of its own
// (this week's or last week's) or its typed values changed.
function sameDay(a: DayCardProps, b: DayCardProps): boolean {
  if (a.d !== b.d || a.di !== b.di || a.week !== b.week || a.isTodayDay !== b.isTodayDay || a.mayTick !== b.mayTick) return false;
  if (a.onToggle !== b.onToggle || a.onType !== b.onType || a.onBlurField !== b.onBlurField || a.onFinish !== b.onFinish) return false;
  for (let j = 0; j < a.d.exercises.length; j++) {
    const key = checkKey(a.week, a.di, j);
    const prev = checkKey(a.week - 1, a.di, j);
    if (a.ticks.get(key) !== b.ticks.get(key) || a.ticks.get(prev) !== b.ticks.get(prev)) return false;
    if (a.typed[key] !== b.typed[key] || (a.saving === key) !== (b.saving === key)) return false;
  }
  return true;
}

const DayCard = memo(function DayCard({ d, di, week, isTodayDay, mayTick, ticks, typed, saving, onToggle, onType, onBlurField, onFinish }: DayCardProps) {
  const n = d.exercises.length;
  const v = d.exercises.filter((_, j) => ticks.has(checkKey(week, di, j))).length;
  const all = n > 0 && v === n;
  const isToday = isTodayDay && !all;
  return (
    <div data-testid="tracker-day" className={cn('rounded-xl border p-3 [contain:paint]', all && 'border-emerald-500/50 bg-emerald-500/10', isToday && 'ring-2 ring-primary')}>
      <div className="mb-2 flex items-center justify-between gap-2">
        <div className="font-semibold">
          {d.day} — {d.title}
          {isToday && <span className="ms-2 rounded-full bg-primary px-2 py-0.5 text-xs text-primary-foreground">{t('النهارده')}</span>}
        </div>
        <span className="tabular-nums text-sm text-muted-foreground">
          {v}/{n}
        </span>
      </div>
      <ul className="flex flex-col gap-2">
        {d.exercises.map((e, j) => {
          const key = checkKey(week, di, j);
          const done = ticks.has(key);
          const last = ticks.get(checkKey(week - 1, di, j))?.weight;
          return (
            <li key={j} className="flex flex-wrap items-center gap-2 text-sm" data-testid="tracker-exercise">
              <input
                type="checkbox"
                className="size-4 accent-emerald-600"
                checked={done}
                disabled={!mayTick || saving === key}
                onChange={(ev) => onToggle(di, j, ev.target.checked)}
                aria-label={e.name}
              />
              <span className={cn('font-medium', done && 'text-muted-foreground line-through')}>{e.name}</span>
              <span className="tabular-nums text-muted-foreground" dir="ltr">
                {`\u2066${e.sets}\u2069`}
              </span>
              {e.rest && <span className="text-muted-foreground">{t('• راحة {rest}', { rest: e.rest })}</span>}
              {e.weight ? (
                <span className="text-muted-foreground">
                  {t('• مخطط')} {e.weight} {t('كجم')}
                </span>
              ) : null}
              {last != null && (
                <span className="text-muted-foreground">
                  {t('• الأسبوع اللي فات')} {last} {t('كجم')}
                </span>
              )}
              {e.notes && <span className="text-muted-foreground">{e.notes}</span>}
              {last && !done ? (
                <span className="text-primary">
                  {t('جرّب')} {suggestWeight(last)} {t('كجم المرة دي')}
                </span>
              ) : null}
              {mayTick && (
                <span className="ms-auto flex gap-1">
                  <Input
                    className="h-8 w-20!"
                    type="number"
                    step={0.5}
                    placeholder={t('كجم')}
                    value={typed[key]?.weight ?? ticks.get(key)?.weight ?? ''}
                    onChange={(ev) => onType(key, 'weight', ev.target.value)}
                    onBlur={() => onBlurField(di, j, 'weight')}
                  />
                  <Input
                    className="h-8 w-16!"
                    placeholder={t('عدات')}
                    value={typed[key]?.reps ?? ticks.get(key)?.reps ?? ''}
                    onChange={(ev) => onType(key, 'reps', ev.target.value)}
                    onBlur={() => onBlurField(di, j, 'reps')}
                  />
                </span>
              )}
            </li>
          );
        })}
      </ul>
      {d.cardio && <div className="mt-2 text-sm text-primary">🏃 {d.cardio}</div>}
      {mayTick && !all && n > 0 && (
        <Button size="sm" variant="outline" className="mt-2" onClick={() => onFinish(di)}>
          <Check className="size-4" />
          {t('خلّص اليوم')}
        </Button>
      )}
    </div>
  );
}, sameDay);

export interface ProgramTrackerProps {
  programId: string;
  onClose: () => void;
  onEdit: (rec: EditorRecord) => void;
}

export function ProgramTracker({ programId, onClose, onEdit }: ProgramTrackerProps) {
  const { hasPermission } = useAuth();
  const { settings, wa } = useData();
  const { shown } = useBranding();
  const gymName = useAppName(settings.gym_name);
  const [full, setFull] = useState<ProgramFull | null>(null);
  const [rec, setRec] = useState<EditorRecord | null>(null);
  const [ticks, setTicks] = useState<Map<string, ProgramCheck>>(new Map());
  const [week, setWeek] = useState(1);
  const [typed, setTyped] = useState<Typed>({});
  const [saving, setSaving] = useState<string | null>(null);
  const mayTick = hasPermission('workouts', 'edit') || hasPermission('workouts', 'create') || hasPermission('progress', 'create');

  useEffect(() => {
    let live = true;
    call('get_program', { id: programId })
      .then((p) => {
        if (!live) return;
        const r = readProgram(p);
        setFull(p);
        setRec(r);
        setTicks(tickMap(p.checks));
        setWeek(currentWeek(r.startDate, r.weeks));
      })
      .catch((e) => {
        toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
        onClose();
      });
    return () => {
      live = false;
    };
  }, [programId, onClose]);

  const figures = useMemo(() => {
    if (!rec) return null;
    const m = exercisesPerWeek(rec.data.days);
    return { m, p: m * rec.weeks, u: ticks.size, current: currentWeek(rec.startDate, rec.weeks) };
  }, [rec, ticks]);

  async function toggle(day: number, ex: number, done: boolean, override?: { weight?: string; reps?: string }) {
    if (!rec) return;
    const key = checkKey(week, day, ex);
    const ty = { ...typed[key], ...override };
    const planned = rec.data.days[day]?.exercises[ex]?.weight ?? null;
    const weight = tickWeight(ty.weight, ticks, week, day, ex, planned);
    const reps = tickReps(ty.reps, ticks, key);
    setSaving(key);
    try {
      await call('toggle_program_check', { programId, week, day, ex, done, weight, reps, note: null });
      setTicks((prev) => {
        const next = new Map(prev);
        if (done) next.set(key, { week, day, ex, weight, reps, note: null, doneAt: Date.now() });
        else next.delete(key);
        return next;
      });
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    } finally {
      setSaving(null);
    }
  }

  // Ticks the exercises unticked at the click, one request after the other, in order.
  async function finishDay(day: number) {
    const exs = rec?.data.days[day]?.exercises ?? [];
    const open = exs.map((_, j) => j).filter((j) => !ticks.has(checkKey(week, day, j)));
    for (const j of open) await latest.current.toggle(day, j, true);
  }

  const onBlurField = (day: number, ex: number, field: 'weight' | 'reps') => {
    const key = checkKey(week, day, ex);
    if (ticks.has(key) && typed[key]?.[field] !== undefined) void toggle(day, ex, true);
  };

  // The day cards get stable handlers that reach the latest state, so a tick
  // draws again only the card it changed.
  const latest = useRef({ toggle, finishDay, onBlurField });
  useLayoutEffect(() => {
    latest.current = { toggle, finishDay, onBlurField };
  });
  const onToggle = useCallback((day: number, ex: number, done: boolean) => void latest.current.toggle(day, ex, done), []);
  const onFinish = useCallback((day: number) => void latest.current.finishDay(day), []);
  const onBlur = useCallback((day: number, ex: number, field: 'weight' | 'reps') => latest.current.onBlurField(day, ex, field), []);
  const onType = useCallback(
    (key: string, field: 'weight' | 'reps', value: string) => setTyped((ty) => ({ ...ty, [key]: { ...ty[key], [field]: value } })),
    [],
  );
  const counts = useMemo(() => countByWeek(ticks), [ticks]);

  if (!full || !rec || !figures) {
    return (
      <Dialog open onOpenChange={(o) => !o && onClose()}>
        <DialogContent className="max-w-sm items-center" closeLabel={t('إغلاق')}>
          <DialogTitle className="sr-only">{t('متابعة')}</DialogTitle>
          <Loader2 className="size-8 animate-spin text-primary" />
        </DialogContent>
      </Dialog>
    );
  }

  const { m, p, u, current } = figures;
  const days = rec.data.days;
  const member = full.memberName;
  const todayIdx = todaysDayIndex(days);
  const sendIdx = dayToSend(days, ticks, week);
  const weekDone = counts.get(week) ?? 0;

  async function setStatus(status: string) {
    try {
      await call('set_program_status', { id: programId, status });
      setFull((f) => (f ? { ...f, status } : f));
      toast({ title: statusLabel(status) });
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }

  function print() {
    const doc = trackerPrintout(rec!, member, ticks, gymName, absoluteImageUrl(logoSrc(shown)));
    printDocument(doc.title, doc.body, `:root{--brand:${shown.primary}}`);
  }

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-5xl!" data-testid="program-tracker" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>
            {rec.title}
            {member ? ` — ${member}` : ''}
            <span className="ms-2 text-sm font-normal text-muted-foreground">
              {[goalLabel(rec.goal), levelLabel(rec.level)].filter(Boolean).join(' • ')}
            </span>
          </DialogTitle>
          <DialogDescription>{t('علّم على كل تمرين العضو خلصه وسجّل الوزن — الأخضر خلص والباقي لسه')}</DialogDescription>
        </DialogHeader>

        <div className="grid gap-3 rounded-xl border bg-card/60 p-4 md:grid-cols-[1fr_auto]">
          <div className="flex flex-col gap-2">
            <div className="flex items-baseline gap-2">
              <span className="font-semibold">{t('الإنجاز الكلي')}</span>
              <span className="text-2xl font-bold tabular-nums text-primary" data-testid="overall">
                {percent(u, p)}%
              </span>
              <span className="tabular-nums text-muted-foreground">
                ({u}/{p})
              </span>
            </div>
            <Bar pct={percent(u, p)} />
            <div className="text-sm text-muted-foreground">
              {t('بدأ')} <Ltr>{full.startDate || '—'}</Ltr> {t('• المفروض دلوقتي في')} {t('الأسبوع {nowWeek}', { nowWeek: current })} {t('من')} {rec.weeks}
              {p - u > 0 && (
                <>
                  {' '}
                  {t('• باقي')} {p - u} {t('تمرين', { n: p - u })}
                </>
              )}
            </div>
          </div>
          <div className="flex flex-wrap items-start gap-2">
            <Select className="h-9 w-32!" value={full.status} disabled={!hasPermission('workouts', 'edit')} onChange={(e) => void setStatus(e.target.value)} aria-label={t('الحالة')}>
              {!STATUS_LABELS[full.status] && <option value={full.status}>{full.status}</option>}
              {Object.keys(STATUS_LABELS).map((s) => (
                <option key={s} value={s}>
                  {statusLabel(s)}
                </option>
              ))}
            </Select>
            {hasPermission('workouts', 'edit') && (
              <Button size="sm" variant="outline" onClick={() => onEdit(rec)}>
                <Pencil className="size-4" />
                {t('تعديل')}
              </Button>
            )}
            <Button size="sm" variant="outline" onClick={print}>
              <Printer className="size-4" />
              {t('طباعة')}
            </Button>
            {full.memberPhone && (
              <>
                <Button
                  size="sm"
                  variant="outline"
                  disabled={days.length === 0}
                  onClick={() => void openChat(full.memberPhone!, todaysWorkoutMessage(rec, member, sendIdx, week), wa)}
                >
                  <MessageCircle className="size-4" />
                  {t('ابعت تمرين')} {t(todayIdx >= 0 ? 'النهارده' : 'الجاي')} ({days[sendIdx]?.day ?? ''})
                </Button>
                <Button size="sm" variant="outline" onClick={() => void openChat(full.memberPhone!, progressReportMessage(rec, member, ticks, current), wa)}>
                  <MessageCircle className="size-4" />
                  {t('ابعت تقرير المتابعة')}
                </Button>
              </>
            )}
          </div>
        </div>

        <WeekTabs weeks={rec.weeks} week={week} current={current} perWeek={m} counts={counts} onPick={setWeek} />
        <div className="text-sm text-muted-foreground">
          {t('الأسبوع')} {week}
          {t(': خلص')} {weekDone} {t('وباقي')} {m - weekDone}
        </div>

        <div className="grid gap-3 md:grid-cols-2">
          {days.map((d, di) => (
            <DayCard
              key={di}
              d={d}
              di={di}
              week={week}
              isTodayDay={di === todayIdx && week === current}
              mayTick={mayTick}
              ticks={ticks}
              typed={typed}
              saving={saving}
              onToggle={onToggle}
              onType={onType}
              onBlurField={onBlur}
              onFinish={onFinish}
            />
          ))}
        </div>
        {rec.notes && (
          <p className="rounded-lg bg-muted p-3 text-sm">
            <b>{t('ملاحظات المدرب:')}</b> {rec.notes}
          </p>
        )}
      </DialogContent>
    </Dialog>
  );
}
