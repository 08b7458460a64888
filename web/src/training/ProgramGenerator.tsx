// The personal program generator dialog: body data in, workouts and food out;
// prints, sends on WhatsApp and hands the result to the program editor.
import { useMemo, useState } from 'react';
import { Dumbbell, MessageCircle, Pencil, Printer, Salad } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogHeader, DialogTitle, Input, printDocument } from '../components';
import { useAuth } from '../frame/auth';
import { logoSrc, useAppName, useBranding } from '../frame/branding';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { absoluteImageUrl } from '../lib/print';
import type { Member } from '../lib/types';
import { editorRecordFromGenerated, generateProgram, initialInput, programMessage, programPrintout, type GeneratorInput } from './generator';
import { ACTIVITY_LABELS, GOAL_LABELS, LEVEL_LABELS } from './labels';
import { ProgramEditor } from './ProgramEditor';
import { Field, Select } from './ui';
import { openChat } from '../messaging/whatsapp';
import type { EditorRecord } from './editorModel';

export interface ProgramGeneratorProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  member: Member | null;
  onSaved?: (id: string) => void;
}

function Figure({ label, value }: { label: string; value: string | number }) {
  return (
    <div className="rounded-xl border bg-card/60 p-3 text-center">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="mt-1 text-xl font-bold tabular-nums text-primary" dir="auto">
        {value}
      </div>
    </div>
  );
}

export function ProgramGenerator({ open, onOpenChange, member, onSaved }: ProgramGeneratorProps) {
  const { members, settings, wa } = useData();
  const { hasPermission } = useAuth();
  const { shown } = useBranding();
  const gymName = useAppName(settings.gym_name);
  const [input, setInput] = useState<GeneratorInput>(() => initialInput(member));
  const [editing, setEditing] = useState<EditorRecord | null>(null);
  const g = useMemo(() => generateProgram(input), [input]);
  const set = (p: Partial<GeneratorInput>) => setInput((i) => ({ ...i, ...p }));
  const num = (k: 'age' | 'weight' | 'height') => (e: React.ChangeEvent<HTMLInputElement>) => set({ [k]: Number(e.target.value) });

  function print() {
    const p = programPrintout(g, gymName, absoluteImageUrl(logoSrc(shown)));
    printDocument(p.title, p.body, `:root{--brand:${shown.primary}}`);
  }

  return (
    <>
      <Dialog open={open && !editing} onOpenChange={onOpenChange}>
        <DialogContent className="max-w-6xl!" data-testid="program-generator" closeLabel={t('إغلاق')}>
          <DialogHeader>
            <DialogTitle className="flex items-center gap-2">
              <Dumbbell className="size-5 text-primary" />
              {t('مولّد برنامج تمرين وتغذية')}
            </DialogTitle>
          </DialogHeader>
          <div className="grid gap-5 lg:grid-cols-[320px_1fr]">
            <div className="flex flex-col gap-3">
              <Field label={t('الاسم')}>
                <Input name="name" value={input.name} onChange={(e) => set({ name: e.target.value })} />
              </Field>
              <div className="grid grid-cols-2 gap-2" role="radiogroup">
                {(
                  [
                    ['male', 'ذكر'],
                    ['female', 'أنثى'],
                  ] as const
                ).map(([k, label]) => (
                  <Button key={k} variant={input.gender === k ? 'primary' : 'outline'} role="radio" aria-checked={input.gender === k} onClick={() => set({ gender: k })}>
                    {t(label)}
                  </Button>
                ))}
              </div>
              <div className="grid grid-cols-3 gap-2">
                <Field label={t('السن')}>
                  <Input name="age" type="number" value={input.age} onChange={num('age')} />
                </Field>
                <Field label={t('الوزن')}>
                  <Input name="weight" type="number" value={input.weight} onChange={num('weight')} />
                </Field>
                <Field label={t('الطول')}>
                  <Input name="height" type="number" value={input.height} onChange={num('height')} />
                </Field>
              </div>
              <Field label={t('الهدف')}>
                <Select name="goal" value={input.goal} onChange={(e) => set({ goal: e.target.value })}>
                  {Object.entries(GOAL_LABELS).map(([k, v]) => (
                    <option key={k} value={k}>
                      {t(v)}
                    </option>
                  ))}
                </Select>
              </Field>
              <Field label={t('المستوى')}>
                <Select name="level" value={input.level} onChange={(e) => set({ level: e.target.value })}>
                  {Object.entries(LEVEL_LABELS).map(([k, v]) => (
                    <option key={k} value={k}>
                      {t(v)}
                    </option>
                  ))}
                </Select>
              </Field>
              <Field label={t('أيام التمرين في الأسبوع')}>
                <Select name="days" value={input.days} onChange={(e) => set({ days: Number(e.target.value) })}>
                  {[3, 4, 5, 6].map((d) => (
                    <option key={d} value={d}>
                      {d}
                    </option>
                  ))}
                </Select>
              </Field>
              <Field label={t('النشاط اليومي برا الجيم')}>
                <Select name="activity" value={input.activity} onChange={(e) => set({ activity: e.target.value })}>
                  {Object.entries(ACTIVITY_LABELS).map(([k, v]) => (
                    <option key={k} value={k}>
                      {t(v)}
                    </option>
                  ))}
                </Select>
              </Field>
            </div>

            <div className="flex min-w-0 flex-col gap-4">
              <div className="grid grid-cols-2 gap-2 sm:grid-cols-4" data-testid="generator-figures">
                <Figure label={t('السعرات')} value={g.calories} />
                <Figure label={t('بروتين')} value={t('{protein} جم', { protein: g.protein })} />
                <Figure label={t('كارب')} value={t('{carbs} جم', { carbs: g.carbs })} />
                <Figure label={t('دهون')} value={t('{fat} جم', { fat: g.fat })} />
              </div>
              <p className="text-sm text-muted-foreground" data-testid="generator-line">
                BMI <b className="tabular-nums text-foreground">{g.bmi}</b> {t('• الاحتياج اليومي')} <b className="tabular-nums text-foreground">{g.tdee}</b>{' '}
                {t('سعر • مياه')} <b className="tabular-nums text-foreground">{g.water}</b> {t('لتر')}
              </p>
              <section>
                <h3 className="mb-2 flex items-center gap-2 font-semibold">
                  <Dumbbell className="size-4 text-primary" />
                  {t('التمارين')}
                </h3>
                <div className="grid gap-2 md:grid-cols-2">
                  {g.week.map((d, i) => (
                    <div key={i} className="rounded-xl border bg-card/50 p-3" data-testid="generator-day">
                      <div className="font-semibold">
                        {d.day} — {d.title}
                      </div>
                      <ul className="mt-1 space-y-0.5 text-sm">
                        {d.exercises.map((e, j) => (
                          <li key={j} className="flex justify-between gap-2">
                            <span>{e.name}</span>
                            <span className="tabular-nums text-muted-foreground" dir="ltr">
                              {`\u2066${e.sets}\u2069`}
                            </span>
                          </li>
                        ))}
                      </ul>
                      {d.cardio && <div className="mt-1 text-xs text-primary">{d.cardio}</div>}
                    </div>
                  ))}
                </div>
              </section>
              <section>
                <h3 className="mb-2 flex items-center gap-2 font-semibold">
                  <Salad className="size-4 text-primary" />
                  {t('الأكل')}
                </h3>
                <ul className="space-y-1.5 text-sm">
                  {g.meals.map((m, i) => (
                    <li key={i}>
                      <b>{m.title}</b> <span className="text-muted-foreground">({m.time})</span>: {m.options.join(t(' • أو • '))}
                    </li>
                  ))}
                </ul>
              </section>
            </div>
          </div>
          <div className="flex flex-wrap justify-end gap-2 border-t pt-4">
            {member && (
              <Button variant="outline" onClick={() => void openChat(member.phoneNumber, programMessage(g, gymName), wa)}>
                <MessageCircle className="size-4" />
                {t('ابعته واتساب')}
              </Button>
            )}
            <Button variant="outline" onClick={print}>
              <Printer className="size-4" />
              {t('طباعة / PDF')}
            </Button>
            {hasPermission('workouts', 'create') && (
              <Button onClick={() => setEditing(editorRecordFromGenerated(g, member?.id ?? null))}>
                <Pencil className="size-4" />
                {t('تعديل وحفظ للعضو')}
              </Button>
            )}
          </div>
        </DialogContent>
      </Dialog>
      {open && editing && (
        <ProgramEditor
          initial={editing}
          members={members}
          onClose={() => setEditing(null)}
          onSaved={(id) => {
            onSaved?.(id);
            onOpenChange(false);
          }}
        />
      )}
    </>
  );
}

export default ProgramGenerator;
