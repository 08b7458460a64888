// The program editor: a member program or a template, its days and exercises,
// meals and macros, tips and the trainer's notes; saved with save_program.
import { useMemo, useState } from 'react';
import { ArrowDown, ArrowUp, BookOpen, Copy, Loader2, Plus, Trash2 } from 'lucide-react';
import * as Tabs from '@radix-ui/react-tabs';
import {
  Button,
  Dialog,
  DialogContent,
  DialogDescription,
  DialogHeader,
  DialogTitle,
  Input,
  Menu,
  MenuContent,
  MenuItem,
  MenuLabel,
  MenuTrigger,
  Switch,
  toast,
} from '../components';
import { MemberPicker } from '../components/MemberPicker';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Member } from '../lib/types';
import {
  addDay,
  addExercise,
  clampWeeks,
  duplicateDay,
  exerciseCount,
  macroValue,
  move,
  normalise,
  saveProblem,
  type EditorDay,
  type EditorExercise,
  type EditorRecord,
  type Macros,
} from './editorModel';
import { EXERCISE_LIBRARY, exerciseSuggestions, GOAL_LABELS, LEVEL_LABELS, WEEKDAYS } from './labels';
import { errorText, Field, Select, TextArea } from './ui';

export interface ProgramEditorProps {
  initial: EditorRecord;
  members: readonly Member[];
  onClose: () => void;
  onSaved?: (id: string) => void;
}

const tabClass =
  'rounded-md px-3 py-1.5 text-sm text-muted-foreground transition-colors data-[state=active]:bg-card data-[state=active]:text-foreground data-[state=active]:shadow-sm';

export function ProgramEditor({ initial, members, onClose, onSaved }: ProgramEditorProps) {
  const [rec, setRec] = useState<EditorRecord>(() => structuredClone(initial));
  const [saving, setSaving] = useState(false);
  const suggestions = useMemo(exerciseSuggestions, []);
  const weekdays = useMemo(() => WEEKDAYS.map((w) => t(w)), []);

  const patch = (p: Partial<EditorRecord>) => setRec((r) => ({ ...r, ...p }));
  const setDays = (f: (days: EditorDay[]) => EditorDay[]) => setRec((r) => ({ ...r, data: { ...r.data, days: f(r.data.days) } }));
  const setDay = (i: number, f: (d: EditorDay) => EditorDay) => setDays((days) => days.map((d, k) => (k === i ? f(d) : d)));
  const setEx = (i: number, j: number, p: Partial<EditorExercise>) =>
    setDay(i, (d) => ({ ...d, exercises: d.exercises.map((e, k) => (k === j ? { ...e, ...p } : e)) }));
  const setMacro = (k: keyof Macros, raw: string) => setRec((r) => ({ ...r, data: { ...r.data, macros: { ...r.data.macros, [k]: macroValue(raw) } } }));

  async function save() {
    const problem = saveProblem(rec);
    if (problem) {
      toast({ title: problem, variant: 'destructive' });
      return;
    }
    setSaving(true);
    try {
      const id = await call('save_program', { program: normalise(rec) });
      toast({
        title: t(rec.id ? 'تم حفظ التعديلات' : 'تم حفظ البرنامج'),
        description: t(rec.isTemplate ? 'اتحفظ كقالب تقدر تستخدمه لأي عضو' : 'تقدر تتابع العضو منه دلوقتي'),
      });
      onSaved?.(id);
      onClose();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    } finally {
      setSaving(false);
    }
  }

  const count = exerciseCount(rec.data);
  const macroShown = (n: number) => (n ? String(n) : '');

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-5xl!" data-testid="program-editor" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>{t(rec.id ? 'تعديل البرنامج' : 'حفظ وتعديل البرنامج')}</DialogTitle>
          <DialogDescription>{t('عدّل التمارين والأوزان والأكل براحتك — بعد الحفظ تقدر تعلّم على اللي العضو خلصه كل أسبوع')}</DialogDescription>
        </DialogHeader>

        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3">
          <Field label={t('اسم البرنامج')}>
            <Input value={rec.title} onChange={(e) => patch({ title: e.target.value })} name="title" />
          </Field>
          <Field label={t('العضو')}>
            <MemberPicker
              name="member"
              members={members}
              value={rec.memberId ?? ''}
              disabled={rec.isTemplate}
              onChange={(id) => patch({ memberId: id || null })}
              emptyLabel={t('— بدون عضو —')}
            />
          </Field>
          <Field label={t('عدد الأسابيع')}>
            <Input type="number" min={1} max={52} value={rec.weeks} name="weeks" onChange={(e) => patch({ weeks: clampWeeks(e.target.value) })} />
          </Field>
          <Field label={t('يبدأ من')}>
            <Input type="date" value={rec.startDate} onChange={(e) => patch({ startDate: e.target.value })} />
          </Field>
          <Field label={t('الهدف')}>
            <Select value={rec.goal} onChange={(e) => patch({ goal: e.target.value })}>
              {!GOAL_LABELS[rec.goal] && rec.goal && <option value={rec.goal}>{rec.goal}</option>}
              {Object.entries(GOAL_LABELS).map(([k, v]) => (
                <option key={k} value={k}>
                  {t(v)}
                </option>
              ))}
            </Select>
          </Field>
          <Field label={t('المستوى')}>
            <Select value={rec.level} onChange={(e) => patch({ level: e.target.value })}>
              {!LEVEL_LABELS[rec.level] && rec.level && <option value={rec.level}>{rec.level}</option>}
              {Object.entries(LEVEL_LABELS).map(([k, v]) => (
                <option key={k} value={k}>
                  {t(v)}
                </option>
              ))}
            </Select>
          </Field>
        </div>
        <label className="flex items-center gap-3 text-sm">
          <Switch
            checked={rec.isTemplate}
            onCheckedChange={(on: boolean) => patch(on ? { isTemplate: true, memberId: null } : { isTemplate: false })}
            aria-label={t('احفظه كقالب (أستخدمه لأي عضو بعدين)')}
          />
          {t('احفظه كقالب (أستخدمه لأي عضو بعدين)')}
        </label>

        <Tabs.Root defaultValue="workouts" className="flex flex-col gap-3">
          <Tabs.List className="inline-flex w-fit gap-1 rounded-lg bg-muted p-1">
            <Tabs.Trigger value="workouts" className={tabClass}>
              {t('التمارين')} ({count})
            </Tabs.Trigger>
            <Tabs.Trigger value="food" className={tabClass}>
              {t('الأكل والماكروز')}
            </Tabs.Trigger>
            <Tabs.Trigger value="tips" className={tabClass}>
              {t('نصايح وملاحظات')}
            </Tabs.Trigger>
          </Tabs.List>

          <Tabs.Content value="workouts" className="flex flex-col gap-3">
            <datalist id="exercise-library">
              {suggestions.map((s) => (
                <option key={s} value={s} />
              ))}
            </datalist>
            {rec.data.days.map((day, i) => (
              <div key={i} className="rounded-xl border bg-card/50 p-3" data-testid="editor-day">
                <div className="flex flex-wrap items-center gap-2">
                  <span className="grid size-7 place-items-center rounded-full bg-primary/15 text-xs font-bold text-primary">{i + 1}</span>
                  <Select className="h-9 w-36!" value={day.day} onChange={(e) => setDay(i, (d) => ({ ...d, day: e.target.value }))}>
                    {!weekdays.includes(day.day) && <option value={day.day}>{day.day}</option>}
                    {weekdays.map((w) => (
                      <option key={w} value={w}>
                        {w}
                      </option>
                    ))}
                  </Select>
                  <Input
                    className="h-9 w-auto! min-w-40 flex-1"
                    value={day.title}
                    placeholder={t('اسم اليوم (مثلاً: صدر وتراي)')}
                    onChange={(e) => setDay(i, (d) => ({ ...d, title: e.target.value }))}
                  />
                  <Button size="sm" variant="ghost" onClick={() => setDays((ds) => move(ds, i, -1))} aria-label={t('لفوق')}>
                    <ArrowUp className="size-4" />
                  </Button>
                  <Button size="sm" variant="ghost" onClick={() => setDays((ds) => move(ds, i, 1))} aria-label={t('لتحت')}>
                    <ArrowDown className="size-4" />
                  </Button>
                  <Button size="sm" variant="outline" onClick={() => setDays((ds) => duplicateDay(ds, i))}>
                    <Copy className="size-4" />
                    {t('تكرار اليوم')}
                  </Button>
                  <Button size="sm" variant="ghost" className="text-destructive" onClick={() => setDays((ds) => ds.filter((_, k) => k !== i))}>
                    <Trash2 className="size-4" />
                    {t('مسح اليوم')}
                  </Button>
                </div>
                <div className="mt-3 overflow-x-auto">
                  <table className="w-full min-w-[720px] text-sm">
                    <thead className="text-xs text-muted-foreground">
                      <tr>
                        <th className="p-1 text-start font-medium">{t('التمرين')}</th>
                        <th className="w-24 p-1 text-start font-medium">{t('مجموعات×عدات')}</th>
                        <th className="w-24 p-1 text-start font-medium">{t('الراحة')}</th>
                        <th className="w-24 p-1 text-start font-medium">{t('وزن (كجم)')}</th>
                        <th className="p-1 text-start font-medium">{t('ملاحظة')}</th>
                        <th className="w-28" />
                      </tr>
                    </thead>
                    <tbody>
                      {day.exercises.map((ex, j) => (
                        <tr key={j} data-testid="editor-exercise">
                          <td className="p-1">
                            <Input className="h-9" list="exercise-library" value={ex.name} placeholder={t('اسم التمرين')} onChange={(e) => setEx(i, j, { name: e.target.value })} />
                          </td>
                          <td className="p-1">
                            <Input className="h-9" value={ex.sets} placeholder="3×12" onChange={(e) => setEx(i, j, { sets: e.target.value })} />
                          </td>
                          <td className="p-1">
                            <Input className="h-9" value={ex.rest} placeholder={t('60 ث')} onChange={(e) => setEx(i, j, { rest: e.target.value })} />
                          </td>
                          <td className="p-1">
                            <Input
                              className="h-9"
                              type="number"
                              step={0.5}
                              value={ex.weight ?? ''}
                              onChange={(e) => setEx(i, j, { weight: e.target.value === '' || !Number.isFinite(Number(e.target.value)) ? null : Number(e.target.value) })}
                            />
                          </td>
                          <td className="p-1">
                            <Input className="h-9" value={ex.notes} placeholder={t('ملاحظة (اختياري)')} onChange={(e) => setEx(i, j, { notes: e.target.value })} />
                          </td>
                          <td className="p-1 whitespace-nowrap">
                            <Button size="icon-sm" variant="ghost" aria-label={t('لفوق')} onClick={() => setDay(i, (d) => ({ ...d, exercises: move(d.exercises, j, -1) }))}>
                              <ArrowUp className="size-4" />
                            </Button>
                            <Button size="icon-sm" variant="ghost" aria-label={t('لتحت')} onClick={() => setDay(i, (d) => ({ ...d, exercises: move(d.exercises, j, 1) }))}>
                              <ArrowDown className="size-4" />
                            </Button>
                            <Button
                              size="icon-sm"
                              variant="ghost"
                              className="text-destructive"
                              aria-label={t('حذف')}
                              onClick={() => setDay(i, (d) => ({ ...d, exercises: d.exercises.filter((_, k) => k !== j) }))}
                            >
                              <Trash2 className="size-4" />
                            </Button>
                          </td>
                        </tr>
                      ))}
                    </tbody>
                  </table>
                </div>
                <div className="mt-2 flex flex-wrap items-center gap-2">
                  <Button size="sm" variant="outline" onClick={() => setDay(i, (d) => addExercise(d))}>
                    <Plus className="size-4" />
                    {t('تمرين')}
                  </Button>
                  <Menu>
                    <MenuTrigger asChild>
                      <Button size="sm" variant="outline">
                        <BookOpen className="size-4" />
                        {t('من المكتبة')}
                      </Button>
                    </MenuTrigger>
                    <MenuContent className="max-h-80 overflow-y-auto">
                      {EXERCISE_LIBRARY.map((g) => (
                        <div key={g.key}>
                          <MenuLabel>{t(g.label)}</MenuLabel>
                          {g.exercises.map((x) => (
                            <MenuItem key={x} onSelect={() => setDay(i, (d) => addExercise(d, t(x)))}>
                              {t(x)}
                            </MenuItem>
                          ))}
                        </div>
                      ))}
                    </MenuContent>
                  </Menu>
                  <Input
                    className="h-9 w-auto! min-w-56 flex-1"
                    value={day.cardio ?? ''}
                    placeholder={t('كارديو بعد التمرين (اختياري)')}
                    onChange={(e) => setDay(i, (d) => ({ ...d, cardio: e.target.value }))}
                  />
                </div>
              </div>
            ))}
            <Button variant="outline" className="self-start" onClick={() => setDays(addDay)}>
              <Plus className="size-4" />
              {t('ضيف يوم تمرين')}
            </Button>
          </Tabs.Content>

          <Tabs.Content value="food" className="flex flex-col gap-3">
            <div className="grid gap-3 sm:grid-cols-5">
              {(
                [
                  ['calories', 'السعرات'],
                  ['protein', 'بروتين (جم)'],
                  ['carbs', 'كارب (جم)'],
                  ['fat', 'دهون (جم)'],
                  ['water', 'مياه (لتر)'],
                ] as const
              ).map(([k, label]) => (
                <Field key={k} label={t(label)}>
                  <Input type="number" value={macroShown(rec.data.macros[k])} onChange={(e) => setMacro(k, e.target.value)} />
                </Field>
              ))}
            </div>
            {rec.data.meals.map((m, i) => (
              <div key={i} className="grid gap-2 rounded-xl border bg-card/50 p-3 sm:grid-cols-[1fr_1fr_2fr_auto]">
                <Input
                  value={m.title}
                  placeholder={t('الوجبة')}
                  onChange={(e) => setRec((r) => ({ ...r, data: { ...r.data, meals: r.data.meals.map((x, k) => (k === i ? { ...x, title: e.target.value } : x)) } }))}
                />
                <Input
                  value={m.time}
                  placeholder={t('الميعاد')}
                  onChange={(e) => setRec((r) => ({ ...r, data: { ...r.data, meals: r.data.meals.map((x, k) => (k === i ? { ...x, time: e.target.value } : x)) } }))}
                />
                <TextArea
                  value={m.options.join('\n')}
                  placeholder={t('كل اختيار في سطر')}
                  onChange={(e) =>
                    setRec((r) => ({ ...r, data: { ...r.data, meals: r.data.meals.map((x, k) => (k === i ? { ...x, options: e.target.value.split('\n') } : x)) } }))
                  }
                />
                <Button
                  size="icon"
                  variant="ghost"
                  className="text-destructive"
                  aria-label={t('حذف')}
                  onClick={() => setRec((r) => ({ ...r, data: { ...r.data, meals: r.data.meals.filter((_, k) => k !== i) } }))}
                >
                  <Trash2 className="size-4" />
                </Button>
              </div>
            ))}
            <Button
              variant="outline"
              className="self-start"
              onClick={() => setRec((r) => ({ ...r, data: { ...r.data, meals: [...r.data.meals, { title: t('وجبة'), time: '', options: [''] }] } }))}
            >
              <Plus className="size-4" />
              {t('ضيف وجبة')}
            </Button>
          </Tabs.Content>

          <Tabs.Content value="tips" className="flex flex-col gap-3">
            <Field label={t('نصايح للعضو (كل نصيحة في سطر)')}>
              <TextArea
                className="min-h-32"
                value={rec.data.tips.join('\n')}
                onChange={(e) => setRec((r) => ({ ...r, data: { ...r.data, tips: e.target.value.split('\n') } }))}
              />
            </Field>
            <Field label={t('ملاحظات المدرب')}>
              <TextArea value={rec.notes} placeholder={t('إصابات، تعليمات خاصة، أهداف الشهر…')} onChange={(e) => patch({ notes: e.target.value })} />
            </Field>
          </Tabs.Content>
        </Tabs.Root>

        <div className="flex justify-end gap-2 border-t pt-4">
          <Button variant="outline" onClick={onClose}>
            {t('إلغاء')}
          </Button>
          <Button onClick={save} disabled={saving}>
            {saving && <Loader2 className="size-4 animate-spin" />}
            {t('حفظ البرنامج')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

export default ProgramEditor;
