// The chosen member's quick workout plans: a name, a goal and exercise rows.
import { useCallback, useEffect, useState } from 'react';
import { ListChecks, Plus, Trash2 } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogHeader, DialogTitle, EmptyState, Input, TitledPanel, toast } from '../components';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { WorkoutPlan } from '../lib/contract';
import { fmtDate } from '../lib/format';
import type { Member } from '../lib/types';
import { errorText, Field, Select } from './ui';

interface Row {
  exerciseName: string;
  sets: string;
  reps: string;
  weightKg: string;
}

const PLAN_GOALS: ReadonlyArray<readonly [string, string]> = [
  ['muscle_gain', 'ضخامة عضلية'],
  ['weight_loss', 'إنقاص وزن'],
  ['endurance', 'تحمل ولياقة'],
];

const emptyRow = (): Row => ({ exerciseName: '', sets: '', reps: '', weightKg: '' });
const chip = (goal: string | null) => t(goal === 'muscle_gain' ? 'ضخامة' : goal === 'weight_loss' ? 'تنشيف' : 'لياقة');
const whole = (s: string) => (s.trim() === '' || !Number.isFinite(Number(s)) ? null : Math.trunc(Number(s)));
const decimal = (s: string) => (s.trim() === '' || !Number.isFinite(Number(s)) ? null : Number(s));

export function QuickPlans({ member, formOpen, onFormOpenChange }: { member: Member; formOpen: boolean; onFormOpenChange: (o: boolean) => void }) {
  const [plans, setPlans] = useState<WorkoutPlan[]>([]);
  const [name, setName] = useState('');
  const [goal, setGoal] = useState('muscle_gain');
  const [rows, setRows] = useState<Row[]>([emptyRow()]);

  const load = useCallback(async () => {
    try {
      setPlans(await call('get_workout_plans', { memberId: member.id }));
    } catch {
      // a failed reload keeps the list as it was
    }
  }, [member.id]);

  useEffect(() => {
    void load();
  }, [load]);

  async function save() {
    if (!name.trim()) return;
    const now = Date.now();
    try {
      await call('add_workout_plan', {
        plan: {
          id: `WKT-${now}`,
          memberId: member.id,
          name,
          goal,
          createdAt: now,
          exercises: rows.map((r) => ({ exerciseName: r.exerciseName, sets: whole(r.sets), reps: whole(r.reps), weightKg: decimal(r.weightKg) })),
        },
      });
      toast({ title: t('تم الحفظ'), description: t('تم حفظ الخطة بنجاح') });
      onFormOpenChange(false);
      setName('');
      setGoal('muscle_gain');
      setRows([]);
      await load();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }

  async function remove(id: string) {
    try {
      await call('delete_workout_plan', { id });
      await load();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }

  const setRow = (i: number, p: Partial<Row>) => setRows((rs) => rs.map((r, k) => (k === i ? { ...r, ...p } : r)));

  return (
    <TitledPanel title={t('الخطط السريعة')} icon={ListChecks}>
      {plans.length === 0 && !formOpen ? (
        <EmptyState icon={ListChecks} title={t('لا توجد خطط لهذا العضو بعد')} description={t('ابدأ بإنشاء أول خطة تمرين لمساعدة العضو على تحقيق أهدافه')} />
      ) : (
        <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
          {plans.map((p) => (
            <div key={p.id} className="rounded-xl border bg-card/60 p-4" data-testid="quick-plan">
              <div className="flex items-center justify-between gap-2">
                <div className="font-semibold">{p.name}</div>
                <div className="flex items-center gap-1">
                  <span className="rounded-full bg-primary/15 px-2 py-0.5 text-xs text-primary">{chip(p.goal)}</span>
                  <Button size="icon-sm" variant="ghost" className="text-destructive" aria-label={t('حذف')} onClick={() => void remove(p.id)}>
                    <Trash2 className="size-4" />
                  </Button>
                </div>
              </div>
              <ol className="mt-2 space-y-1 text-sm">
                {p.exercises.map((e, i) => (
                  <li key={i} className="flex flex-wrap gap-x-3">
                    <span className="font-medium">
                      {i + 1}. {e.exerciseName}
                    </span>
                    <span className="text-muted-foreground">
                      {t('جولات:')} {e.sets ?? '—'}
                    </span>
                    <span className="text-muted-foreground">
                      {t('تكرار:')} {e.reps ?? '—'}
                    </span>
                    <span className="text-muted-foreground">
                      {t('وزن:')} {e.weightKg ?? '—'}
                    </span>
                  </li>
                ))}
              </ol>
              <div className="mt-2 text-xs text-muted-foreground">
                {t('تاريخ الإنشاء: {v0}', { v0: fmtDate(p.createdAt) })}
              </div>
            </div>
          ))}
        </div>
      )}
      <Dialog open={formOpen} onOpenChange={onFormOpenChange}>
        <DialogContent className="max-w-2xl!" data-testid="plan-form" closeLabel={t('إغلاق')}>
          <DialogHeader>
            <DialogTitle>{t('إنشاء خطة تدريبية')}</DialogTitle>
          </DialogHeader>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label={t('اسم الخطة')}>
              <Input name="plan-name" value={name} placeholder={t('مثال: تضخيم عضلات الصدر...')} onChange={(e) => setName(e.target.value)} />
            </Field>
            <Field label={t('الهدف من الخطة')}>
              <Select value={goal} onChange={(e) => setGoal(e.target.value)}>
                {PLAN_GOALS.map(([k, v]) => (
                  <option key={k} value={k}>
                    {t(v)}
                  </option>
                ))}
              </Select>
            </Field>
          </div>
          <div className="flex items-center justify-between">
            <span className="font-medium">{t('التمارين والمجموعات')}</span>
            <Button size="sm" variant="outline" onClick={() => setRows((rs) => [...rs, emptyRow()])}>
              <Plus className="size-4" />
              {t('إضافة تمرين')}
            </Button>
          </div>
          {rows.map((r, i) => (
            <div key={i} className="grid grid-cols-[2fr_1fr_1fr_1fr] gap-2">
              <Input value={r.exerciseName} placeholder={t('اسم التمرين...')} onChange={(e) => setRow(i, { exerciseName: e.target.value })} />
              <Input type="number" step={1} value={r.sets} placeholder={t('الجولات')} onChange={(e) => setRow(i, { sets: e.target.value })} />
              <Input type="number" step={1} value={r.reps} placeholder={t('التكرارات')} onChange={(e) => setRow(i, { reps: e.target.value })} />
              <Input type="number" step={0.5} value={r.weightKg} placeholder={t('الوزن (كجم)')} onChange={(e) => setRow(i, { weightKg: e.target.value })} />
            </div>
          ))}
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => onFormOpenChange(false)}>
              {t('إلغاء')}
            </Button>
            <Button onClick={() => void save()}>{t('حفظ الخطة')}</Button>
          </div>
        </DialogContent>
      </Dialog>
    </TitledPanel>
  );
}
