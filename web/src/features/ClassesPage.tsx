// Group classes: one week, Saturday to Friday; classes repeated weekly, bookings
// with a waiting list, attendance marks.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { CalendarDays, ChevronLeft, ChevronRight, Check, Pencil, Plus, Trash2, X } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { addDays, fmtMoney, fmtShortDate, fmtTime, toDateStr, todayStr, weekdayName } from '../lib/format';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { PageHeader } from '../components/PageHeader';
import { MoneyInput, NumberInput, refuseOverLimit } from '../components/form';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input, inputClass } from '../components/ui/input';
import type { ReplyOf } from '../lib/contract';
import { hhmm, localInstant, promotionText, weekStart } from './logic';
import { EditDialog, fail, Field, MemberSearch, useWhatsApp, whileBusy } from './shared';

type GymClass = ReplyOf<'get_classes'>[number];
type Trainer = ReplyOf<'get_trainers'>[number];
const WEEK_MS = 7 * 86_400_000;

interface ClassForm {
  id: string | null;
  title: string;
  date: string;
  time: string;
  durationMin: string;
  capacity: string;
  trainerId: string;
  price: string;
  note: string | null;
  repeatWeeks: number;
}

const newForm = (): ClassForm => ({
  id: null,
  title: '',
  date: todayStr(),
  time: '18:00',
  durationMin: '60',
  capacity: '15',
  trainerId: '',
  price: '0',
  note: null,
  repeatWeeks: 0,
});

const formOf = (c: GymClass): ClassForm => ({
  id: c.id,
  title: c.title,
  date: toDateStr(c.startTs),
  time: hhmm(new Date(c.startTs)),
  durationMin: String(c.durationMin),
  capacity: String(c.capacity),
  trainerId: c.trainerId ?? '',
  price: String(c.price),
  note: c.note ?? null,
  repeatWeeks: 0,
});

export default function ClassesPage() {
  const { hasPermission } = useAuth();
  const [start, setStart] = useState(() => weekStart(new Date()));
  const [classes, setClasses] = useState<GymClass[]>([]);
  const [trainers, setTrainers] = useState<Trainer[]>([]);
  const [form, setForm] = useState<ClassForm | null>(null);
  const [openId, setOpenId] = useState<string | null>(null);

  const load = useCallback(async () => {
    const from = start.getTime();
    try {
      setClasses(await call('get_classes', { from, to: from + WEEK_MS }));
    } catch (e) {
      fail(e);
    }
  }, [start]);
  useEffect(() => {
    void load();
  }, [load]);
  useEffect(() => {
    call('get_trainers').then(setTrainers, () => setTrainers([]));
  }, []);

  const days = useMemo(() => Array.from({ length: 7 }, (_, i) => addDays(start, i)), [start]);
  const today = todayStr();
  const current = classes.find((c) => c.id === openId) ?? null;

  return (
    <div>
      <PageHeader
        icon={CalendarDays}
        title={t('الحصص الجماعية')}
        description={t('حصص بعدد أماكن محدود — لما الحصة تتملي الحجز بيروح لقايمة الانتظار، ولو حد اعتذر أول واحد في الانتظار ياخد مكانه')}
        actions={
          hasPermission('classes', 'create') && (
            <Button onClick={() => setForm(newForm())}>
              <Plus className="size-4" /> {t('حصة جديدة')}
            </Button>
          )
        }
      />
      <div className="mb-4 flex flex-wrap items-center gap-2">
        <Button variant="outline" size="icon" aria-label={t('الأسبوع اللي فات')} onClick={() => setStart(addDays(start, -7))}>
          <ChevronRight className="size-4 rtl:rotate-0 ltr:rotate-180" />
        </Button>
        <span className="num min-w-40 text-center text-sm font-semibold" data-testid="week-range">
          {fmtShortDate(start)} — {fmtShortDate(days[6])}
        </span>
        <Button variant="outline" size="icon" aria-label={t('الأسبوع الجاي')} onClick={() => setStart(addDays(start, 7))}>
          <ChevronLeft className="size-4 rtl:rotate-0 ltr:rotate-180" />
        </Button>
        <Button variant="ghost" size="sm" onClick={() => setStart(weekStart(new Date()))}>
          {t('الأسبوع ده')}
        </Button>
      </div>
      <div className="grid gap-3 md:grid-cols-7">
        {days.map((d) => {
          const key = toDateStr(d);
          const isToday = key === today;
          const list = classes.filter((c) => toDateStr(c.startTs) === key);
          return (
            <section
              key={key}
              data-testid={`day-${key}`}
              className={cn('surface @container min-h-32 p-2.5', isToday && 'ring-2 ring-primary')}
            >
              {/* A narrow column (seven of them at 1100 px) puts the date under the day's name. */}
              <h2 className={cn('mb-2 flex flex-col items-start text-sm font-bold @[6.5rem]:flex-row @[6.5rem]:items-baseline @[6.5rem]:justify-between @[6.5rem]:gap-1.5', isToday && 'text-primary')}>
                <span>{weekdayName(d.getDay())}</span>
                <span className="num text-xs font-medium text-muted-foreground">{d.getDate()}</span>
              </h2>
              {list.length === 0 ? (
                <div className="py-4 text-center text-muted-foreground">—</div>
              ) : (
                <div className="space-y-2">
                  {list.map((c) => {
                    const full = c.booked.length >= c.capacity;
                    const pct = Math.min(100, c.capacity > 0 ? (c.booked.length / c.capacity) * 100 : 100);
                    return (
                      <button
                        key={c.id}
                        type="button"
                        onClick={() => setOpenId(c.id)}
                        className="w-full rounded-xl border border-border bg-background/50 p-2 text-start hover:bg-muted"
                      >
                        <div className="truncate text-sm font-semibold">{c.title}</div>
                        <div className="truncate text-[11px] text-muted-foreground">
                          <span className="num">{fmtTime(c.startTs)}</span>
                          {c.trainerName ? ` • ${c.trainerName}` : ''}
                        </div>
                        <div className="mt-1.5 h-1.5 overflow-hidden rounded-full bg-muted">
                          <div className={cn('h-full rounded-full', full ? 'bg-red-500' : 'bg-primary')} style={{ width: `${pct}%` }} data-full={full || undefined} />
                        </div>
                        <div className="mt-1 flex items-center justify-between text-[11px]">
                          <span className="num">
                            {c.booked.length}/{c.capacity}
                          </span>
                          {c.waitlist.length > 0 && <span className="text-amber-400">{t('{length} في الانتظار', { length: c.waitlist.length })}</span>}
                        </div>
                      </button>
                    );
                  })}
                </div>
              )}
            </section>
          );
        })}
      </div>
      {classes.length === 0 && (
        <div className="surface mt-4">
          <EmptyState icon={CalendarDays} title={t('مفيش حصص الأسبوع ده')} description={t('اعمل حصة وكررها كل أسبوع بضغطة')} />
        </div>
      )}
      {form && <ClassFormDialog form={form} trainers={trainers} onClose={() => setForm(null)} onDone={load} />}
      {current && !form && (
        <ClassDialog
          klass={current}
          onClose={() => setOpenId(null)}
          onDone={load}
          onEdit={() => setForm(formOf(current))}
        />
      )}
    </div>
  );
}

function ClassFormDialog({ form: initial, trainers, onClose, onDone }: { form: ClassForm; trainers: Trainer[]; onClose: () => void; onDone: () => void }) {
  const [f, setF] = useState(initial);
  const [busy, setBusy] = useState(false);
  const set = <K extends keyof ClassForm>(k: K, v: ClassForm[K]) => setF((x) => ({ ...x, [k]: v }));
  const save = () =>
    refuseOverLimit(f.price) ||
    whileBusy(setBusy, async () => {
      await call('save_class', {
        class: {
          id: f.id,
          title: f.title.trim(),
          trainerId: f.trainerId || null,
          startTs: localInstant(f.date, f.time),
          durationMin: Number(f.durationMin) || 0,
          capacity: Number(f.capacity) || 0,
          price: Number(f.price) || 0,
          note: f.note,
          repeatWeeks: f.repeatWeeks,
        },
      });
      toast({ title: t('اتحفظت الحصة ✅') });
      onClose();
      onDone();
    });
  return (
    <EditDialog
      title={f.id ? t('تعديل الحصة') : t('حصة جديدة')}
      description={t('زومبا، كروس فيت، يوجا، سبينينج…')}
      width="max-w-lg"
      canSave={!busy && !!f.title.trim()}
      onSave={save}
      onClose={onClose}
    >
        <div className="grid grid-cols-2 gap-3">
          <div className="col-span-2">
            <Field label={t('اسم الحصة')}>
              <Input value={f.title} onChange={(e) => set('title', e.target.value)} autoFocus />
            </Field>
          </div>
          <Field label={t('اليوم')}>
            <Input type="date" value={f.date} onChange={(e) => set('date', e.target.value)} />
          </Field>
          <Field label={t('الساعة')}>
            <Input type="time" value={f.time} onChange={(e) => set('time', e.target.value)} />
          </Field>
          <Field label={t('المدة (دقيقة)')}>
            <NumberInput value={f.durationMin} onValueChange={(v) => set('durationMin', v)} />
          </Field>
          <Field label={t('عدد الأماكن')}>
            <NumberInput value={f.capacity} onValueChange={(v) => set('capacity', v)} />
          </Field>
          <Field label={t('المدرب')}>
            <select className={inputClass} value={f.trainerId} onChange={(e) => set('trainerId', e.target.value)}>
              <option value="">{t('بدون')}</option>
              {trainers.map((tr) => (
                <option key={tr.id} value={tr.id}>
                  {tr.fullName}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t('السعر (0 = مجاني للأعضاء)')}>
            <MoneyInput value={f.price} onValueChange={(v) => set('price', v)} />
          </Field>
          {!f.id && (
            <div className="col-span-2">
              <Field label={t('كررها كل أسبوع لمدة')}>
                <select className={inputClass} value={f.repeatWeeks} onChange={(e) => set('repeatWeeks', Number(e.target.value))}>
                  <option value={0}>{t('مرة واحدة')}</option>
                  {[4, 8, 12].map((n) => (
                    <option key={n} value={n - 1}>
                      {t('{v0} أسابيع', { v0: n })}
                    </option>
                  ))}
                </select>
              </Field>
            </div>
          )}
        </div>
    </EditDialog>
  );
}

function ClassDialog({ klass: c, onClose, onDone, onEdit }: { klass: GymClass; onClose: () => void; onDone: () => Promise<void> | void; onEdit: () => void }) {
  const { hasPermission } = useAuth();
  const { wa } = useData();
  const send = useWhatsApp();
  const canEdit = hasPermission('classes', 'edit') || hasPermission('classes', 'create');
  const canDelete = hasPermission('classes', 'delete');
  const full = c.booked.length >= c.capacity;
  const taken = useMemo(() => new Set([...c.booked, ...c.waitlist].map((b) => b.memberId)), [c]);
  const start = new Date(c.startTs);

  const book = async (memberId: string) => {
    try {
      const r = await call('book_class', { classId: c.id, memberId });
      toast({ title: r.status === 'booked' ? t('اتحجز ✅') : t('الحصة مليانة — دخل الانتظار رقم {position}', { position: r.position }) });
    } catch (e) {
      fail(e);
    }
    await onDone();
  };
  const cancel = async (memberId: string) => {
    try {
      const moved = await call('cancel_class_booking', { classId: c.id, memberId });
      if (moved) {
        const text = promotionText(moved.name, c.title, weekdayName(start.getDay()), fmtTime(c.startTs), wa.gymName);
        toast({
          title: t('{name} اتنقل من الانتظار للحجز ✅', { name: moved.name }),
          description: t('ابعتله يعرف إن مكانه اتأكد'),
          action: { label: t('ابعت واتساب'), onClick: () => send(moved.phone, text) },
        });
      }
    } catch (e) {
      fail(e);
    }
    await onDone();
  };
  const attend = async (memberId: string, attended: boolean) => {
    try {
      await call('mark_class_attended', { classId: c.id, memberId, attended });
    } catch (e) {
      fail(e);
    }
    await onDone();
  };
  const remove = async () => {
    try {
      await call('delete_class', { id: c.id });
      onClose();
    } catch (e) {
      fail(e);
    }
    await onDone();
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{c.title}</DialogTitle>
          <DialogDescription>
            {weekdayName(start.getDay())} • <span className="num">{fmtShortDate(start)}</span> • <span className="num">{fmtTime(c.startTs)}</span> •{' '}
            <span className="num">{c.durationMin}</span> {t('دقيقة', { n: c.durationMin })}
            {c.trainerName && <> • {t('المدرب: {trainerName}', { trainerName: c.trainerName })}</>}
            {c.price > 0 && <> • <span className="num">{fmtMoney(c.price)}</span></>}
          </DialogDescription>
        </DialogHeader>
        <div className="space-y-4">
          {canEdit && (
            <MemberSearch
              exclude={taken}
              onPick={(m) => void book(m.id)}
              placeholder={full ? t('الحصة مليانة — الحجز هيدخل الانتظار') : t('احجز لعضو — ابحث بالاسم أو الموبايل')}
            />
          )}
          <div>
            <h3 className="mb-2 text-sm font-bold">
              {t('المحجوزين')} <span className="num text-muted-foreground">{c.booked.length}/{c.capacity}</span>
            </h3>
            {c.booked.length === 0 ? (
              <p className="rounded-xl bg-muted/40 py-4 text-center text-sm text-muted-foreground">{t('لسه محدش حجز')}</p>
            ) : (
              <ul className="space-y-1.5" data-testid="booked">
                {c.booked.map((b) => {
                  const attended = b.status === 'attended';
                  return (
                    <li key={b.memberId} className="flex items-center gap-2 rounded-xl border border-border p-2">
                      <MemberAvatar name={b.name} size={30} />
                      <span className="min-w-0 flex-1 truncate text-sm font-medium">{b.name}</span>
                      {canEdit && (
                        <>
                          <Button size="sm" variant={attended ? 'primary' : 'outline'} onClick={() => void attend(b.memberId, !attended)}>
                            <Check className="size-3.5" /> {attended ? t('حضر') : t('حضور')}
                          </Button>
                          <Button size="icon-sm" variant="ghost" aria-label={t('إلغاء الحجز')} onClick={() => void cancel(b.memberId)}>
                            <X className="size-4" />
                          </Button>
                        </>
                      )}
                    </li>
                  );
                })}
              </ul>
            )}
          </div>
          {c.waitlist.length > 0 && (
            <div>
              <h3 className="mb-2 text-sm font-bold text-amber-400">{t('قايمة الانتظار')}</h3>
              <ol className="space-y-1.5" data-testid="waitlist">
                {c.waitlist.map((b, i) => (
                  <li key={b.memberId} className="flex items-center gap-2 rounded-xl border border-amber-500/30 p-2">
                    <span className="num w-5 text-center text-xs font-bold text-amber-400">{i + 1}</span>
                    <span className="min-w-0 flex-1 truncate text-sm">{b.name}</span>
                    {canEdit && (
                      <Button size="icon-sm" variant="ghost" aria-label={t('شيل من الانتظار')} onClick={() => void cancel(b.memberId)}>
                        <X className="size-4" />
                      </Button>
                    )}
                  </li>
                ))}
              </ol>
            </div>
          )}
        </div>
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          {canDelete && (
            <Button variant="destructive" onClick={() => void remove()} className="me-auto">
              <Trash2 className="size-4" /> {t('حذف الحصة')}
            </Button>
          )}
          {canEdit && (
            <Button variant="outline" onClick={onEdit}>
              <Pencil className="size-4" /> {t('تعديل')}
            </Button>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}
