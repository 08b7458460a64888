// Attendance challenges: dated contests with a target of visit days; the
// leader board and messages to the winners and to those close to winning.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Flag, Gift, Pencil, Plus, Sparkles, Trash2, Trophy } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { addDays, fmtShortDate, monthName, toDateStr, todayStr } from '../lib/format';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { PageHeader } from '../components/PageHeader';
import { NumberInput } from '../components/form';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import type { Member } from '../lib/types';
import type { ReplyOf } from '../lib/contract';
import { challengePhase, closeOf, congratsText, encourageText, winnersOf, type Phase } from './logic';
import { EditDialog, fail, Field, whileBusy } from './shared';

type Challenge = ReplyOf<'get_challenges'>[number];

interface Form {
  id: string | null;
  title: string;
  startDate: string;
  endDate: string;
  target: string;
  prize: string;
}

const monthEnd = () => {
  const d = new Date();
  return toDateStr(new Date(d.getFullYear(), d.getMonth() + 1, 0));
};

const PRESETS: ReadonlyArray<{ label: string; end: () => string }> = [
  { label: 'الشهر ده', end: monthEnd },
  { label: 'أسبوعين', end: () => toDateStr(addDays(new Date(), 13)) },
  { label: '30 يوم', end: () => toDateStr(addDays(new Date(), 29)) },
];

const PHASES: Readonly<Record<Phase, { label: string; cls: string }>> = {
  running: { label: 'شغال', cls: 'bg-emerald-500/15 text-emerald-400' },
  ended: { label: 'خلص', cls: 'bg-slate-500/15 text-slate-300' },
  upcoming: { label: 'قريب', cls: 'bg-sky-500/15 text-sky-400' },
};

const newForm = (): Form => ({
  id: null,
  title: t('تحدي {v0}', { v0: monthName(new Date().getMonth()) }),
  startDate: todayStr(),
  endDate: monthEnd(),
  target: '20',
  prize: t('أسبوع مجاني + شيكر هدية'),
});

interface Compose {
  members: Member[];
  text: string;
}

export default function ChallengesPage() {
  const { hasPermission } = useAuth();
  const canCreate = hasPermission('challenges', 'create');
  const [list, setList] = useState<Challenge[]>([]);
  const [form, setForm] = useState<Form | null>(null);
  const [compose, setCompose] = useState<Compose | null>(null);

  const load = useCallback(async () => {
    try {
      setList(await call('get_challenges'));
    } catch (e) {
      fail(e);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const remove = async (id: string) => {
    try {
      await call('delete_challenge', { id });
    } catch (e) {
      fail(e);
    }
    await load();
  };

  const Composer = MOUNTS.WhatsAppComposer;
  return (
    <div>
      <PageHeader
        icon={Flag}
        title={t('التحديات')}
        description={t('تحدي شهري (مثلاً 20 يوم حضور) — كل عضو بيشوف تقدمه على شاشة الكشك، واللي يكمّل ياخد الجايزة')}
        actions={
          canCreate && (
            <Button onClick={() => setForm(newForm())}>
              <Plus className="size-4" /> {t('تحدي جديد')}
            </Button>
          )
        }
      />
      {list.length === 0 ? (
        <div className="surface">
          <EmptyState
            icon={Trophy}
            title={t('مفيش تحديات لسه')}
            description={t('التحديات بتزوّد الحضور جدًا — جرّب تحدي الشهر ده')}
            action={
              canCreate && (
                <Button onClick={() => setForm(newForm())}>
                  <Plus className="size-4" /> {t('ابدأ تحدي')}
                </Button>
              )
            }
          />
        </div>
      ) : (
        <div className="grid gap-4 lg:grid-cols-2">
          {list.map((c) => (
            <ChallengeCard
              key={c.id}
              c={c}
              canCreate={canCreate}
              canCompose={Composer !== null}
              onEdit={() =>
                setForm({ id: c.id, title: c.title, startDate: c.startDate, endDate: c.endDate, target: String(c.target), prize: c.prize ?? '' })
              }
              onDelete={() => void remove(c.id)}
              onCompose={setCompose}
            />
          ))}
        </div>
      )}
      {form && <ChallengeDialog form={form} onClose={() => setForm(null)} onDone={load} />}
      {Composer && compose && (
        <Composer
          open
          onOpenChange={(o) => !o && setCompose(null)}
          members={compose.members}
          defaultCategory="milestone"
          initialText={compose.text}
        />
      )}
    </div>
  );
}

function ChallengeCard({
  c,
  canCreate,
  canCompose,
  onEdit,
  onDelete,
  onCompose,
}: {
  c: Challenge;
  canCreate: boolean;
  canCompose: boolean;
  onEdit: () => void;
  onDelete: () => void;
  onCompose: (x: Compose) => void;
}) {
  const { membersById } = useData();
  const phase = challengePhase(c, todayStr());
  const toMembers = (rows: readonly { memberId: string }[]) =>
    rows.map((r) => membersById.get(r.memberId)).filter((m): m is Member => !!m);
  const winners = useMemo(() => toMembers(winnersOf(c.leaders, c.target)), [c, membersById]); // eslint-disable-line react-hooks/exhaustive-deps
  const close = useMemo(() => toMembers(closeOf(c.leaders, c.target)), [c, membersById]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <section className="surface p-4" data-testid="challenge">
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h2 className="flex flex-wrap items-center gap-2 text-lg font-bold">
            {c.title}
            <span className={cn('rounded-full px-2 py-0.5 text-[11px] font-semibold', PHASES[phase].cls)} data-phase={phase}>
              {t(PHASES[phase].label)}
            </span>
          </h2>
          <p className="num mt-0.5 text-xs text-muted-foreground">
            {fmtShortDate(c.startDate)} — {fmtShortDate(c.endDate)}
          </p>
        </div>
        {canCreate && (
          <div className="flex shrink-0 gap-1">
            <Button size="icon-sm" variant="ghost" aria-label={t('تعديل')} onClick={onEdit}>
              <Pencil className="size-4" />
            </Button>
            <Button size="icon-sm" variant="ghost" aria-label={t('حذف')} onClick={onDelete}>
              <Trash2 className="size-4 text-red-400" />
            </Button>
          </div>
        )}
      </div>
      <div className="mt-3 grid grid-cols-3 gap-2 text-center">
        {(
          [
            [c.target, 'يوم حضور'],
            [c.participants, 'مشاركين'],
            [c.completed, 'كمّلوا'],
          ] as const
        ).map(([n, label]) => (
          <div key={label} className="rounded-xl bg-muted/50 py-2">
            <div className="num text-xl font-bold">{n}</div>
            <div className="text-[11px] text-muted-foreground">{t(label)}</div>
          </div>
        ))}
      </div>
      {c.prize && (
        <div className="mt-3 flex items-center gap-2 rounded-xl bg-amber-500/10 px-3 py-2 text-sm text-amber-300">
          <Gift className="size-4 shrink-0" /> <span className="truncate">{c.prize}</span>
        </div>
      )}
      <div className="mt-3 space-y-1.5" data-testid="leaders">
        {c.leaders.length === 0 ? (
          <p className="py-3 text-center text-sm text-muted-foreground">{t('لسه محدش حضر في فترة التحدي')}</p>
        ) : (
          c.leaders.slice(0, 20).map((l, i) => {
            const done = l.progress >= c.target;
            return (
              <div key={l.memberId} className="flex items-center gap-2">
                {i < 3 ? (
                  <span className="flex size-6 shrink-0 items-center justify-center rounded-full bg-amber-500/20 text-amber-400" role="img" aria-label={String(i + 1)}>
                    <Trophy className="size-3.5" />
                  </span>
                ) : (
                  <span className="num w-6 shrink-0 text-center text-xs text-muted-foreground">{i + 1}</span>
                )}
                <MemberAvatar name={l.name} photo={membersById.get(l.memberId)?.photo} size={26} />
                <span className="w-28 min-w-0 truncate text-sm">{l.name}</span>
                <div className="h-2 flex-1 overflow-hidden rounded-full bg-muted">
                  <div
                    className={cn('h-full rounded-full', done ? 'bg-emerald-500' : 'bg-primary')}
                    style={{ width: `${Math.min(100, (l.progress / c.target) * 100)}%` }}
                  />
                </div>
                <span className="num w-12 shrink-0 text-end text-xs" dir="ltr">
                  {l.progress}/{c.target}
                </span>
              </div>
            );
          })
        )}
      </div>
      {canCompose && (winners.length > 0 || (phase === 'running' && close.length > 0)) && (
        <div className="mt-3 flex flex-wrap gap-2 border-t border-border pt-3">
          {winners.length > 0 && (
            <Button size="sm" onClick={() => onCompose({ members: winners, text: congratsText(c.title, c.target, c.prize) })}>
              <Trophy className="size-4" /> {t('هنّي الفايزين')}
            </Button>
          )}
          {phase === 'running' && close.length > 0 && (
            <Button size="sm" variant="outline" onClick={() => onCompose({ members: close, text: encourageText(c.title, c.prize) })}>
              <Sparkles className="size-4" /> {t('شجّع القريبين ({length})', { length: close.length })}
            </Button>
          )}
        </div>
      )}
    </section>
  );
}

function ChallengeDialog({ form: initial, onClose, onDone }: { form: Form; onClose: () => void; onDone: () => void }) {
  const [f, setF] = useState(initial);
  const [busy, setBusy] = useState(false);
  const set = <K extends keyof Form>(k: K, v: Form[K]) => setF((x) => ({ ...x, [k]: v }));
  const save = () =>
    whileBusy(setBusy, async () => {
      await call('save_challenge', {
        id: f.id,
        title: f.title,
        target: Number(f.target) || 0,
        startDate: f.startDate,
        endDate: f.endDate,
        prize: f.prize.trim() ? f.prize : null,
      });
      onClose();
      onDone();
    });
  return (
    <EditDialog
      title={f.id ? t('تعديل التحدي') : t('تحدي جديد')}
      description={t('التقدم بيتحسب لوحده من أيام الحضور')}
      width="max-w-md"
      canSave={!busy}
      onSave={() => void save()}
      onClose={onClose}
    >
        <div className="space-y-3">
          <Field label={t('الاسم')}>
            <Input value={f.title} onChange={(e) => set('title', e.target.value)} />
          </Field>
          <div className="flex flex-wrap gap-1.5">
            {PRESETS.map((p) => (
              <button
                key={p.label}
                type="button"
                className="rounded-full border border-border px-3 py-1 text-xs font-medium hover:bg-muted"
                onClick={() => setF((x) => ({ ...x, startDate: todayStr(), endDate: p.end() }))}
              >
                {t(p.label)}
              </button>
            ))}
          </div>
          <div className="grid grid-cols-2 gap-3">
            <Field label={t('من')}>
              <Input type="date" value={f.startDate} onChange={(e) => set('startDate', e.target.value)} />
            </Field>
            <Field label={t('لحد')}>
              <Input type="date" value={f.endDate} onChange={(e) => set('endDate', e.target.value)} />
            </Field>
          </div>
          <Field label={t('عدد أيام الحضور المطلوبة')}>
            <NumberInput value={f.target} onValueChange={(v) => set('target', v)} />
          </Field>
          <Field label={t('الجايزة')}>
            <Input value={f.prize} onChange={(e) => set('prize', e.target.value)} />
          </Field>
        </div>
    </EditDialog>
  );
}
