// Lockers: every locker as a tile coloured by its state; add lockers, rent,
// renew and free them, and remind a renter on WhatsApp.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { AlertTriangle, Banknote, KeyRound, Lock, MessageCircle, Plus, Trash2, Unlock } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fmtDate, fmtMoney, PAYMENT_METHODS, type PaymentMethod } from '../lib/format';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { MoneyInput, NumberInput, refuseOverLimit } from '../components/form';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { inputClass } from '../components/ui/input';
import type { Member } from '../lib/types';
import type { ReplyOf } from '../lib/contract';
import { LOCKER_SIZES, lockerReminder, lockerState, MONTH_CHOICES, monthsLabel, sizeLabel, type LockerState } from './logic';
import { ChoiceField, fail, Field, MemberSearch, useWhatsApp } from './shared';

type Locker = ReplyOf<'get_lockers'>[number];
type Filter = 'all' | 'free' | 'taken' | 'late';

const STATE_COLOURS: Readonly<Record<LockerState, { tile: string; icon: string; dot: string }>> = {
  free: { tile: 'border-emerald-500/40 bg-emerald-500/8', icon: 'text-emerald-400', dot: 'bg-emerald-500' },
  taken: { tile: 'border-primary/40 bg-primary/8', icon: 'text-primary', dot: 'bg-primary' },
  soon: { tile: 'border-amber-500/50 bg-amber-500/10', icon: 'text-amber-400', dot: 'bg-amber-500' },
  late: { tile: 'border-red-500/50 bg-red-500/10', icon: 'text-red-400', dot: 'bg-red-500' },
};

const LEGEND: ReadonlyArray<[LockerState, string]> = [
  ['free', 'فاضية'],
  ['taken', 'مأجرة'],
  ['soon', 'بتخلص قريب'],
  ['late', 'متأخرة'],
];

function matches(filter: Filter, s: LockerState): boolean {
  if (filter === 'all') return true;
  if (filter === 'taken') return s === 'taken' || s === 'soon';
  return s === filter;
}

export default function LockersPage() {
  const { hasPermission } = useAuth();
  const [lockers, setLockers] = useState<Locker[]>([]);
  const [filter, setFilter] = useState<Filter>('all');
  const [adding, setAdding] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);

  const load = useCallback(async () => {
    try {
      setLockers(await call('get_lockers'));
    } catch (e) {
      fail(e);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const states = useMemo(() => new Map(lockers.map((l) => [l.id, lockerState(l)])), [lockers]);
  const count = (f: Filter) => lockers.filter((l) => matches(f, states.get(l.id)!)).length;
  const late = count('late');
  const income = lockers.reduce((s, l) => s + (l.memberId ? l.priceMonth : 0), 0);
  const shown = lockers.filter((l) => matches(filter, states.get(l.id)!));
  const current = lockers.find((l) => l.id === openId) ?? null;

  return (
    <div>
      <PageHeader
        icon={KeyRound}
        title={t('الخزائن')}
        description={t('تأجير اللوكرز للأعضاء — اضغط على أي خزنة عشان تأجرها أو تجددها أو تفضّيها')}
        actions={
          hasPermission('lockers', 'create') && (
            <Button onClick={() => setAdding(true)}>
              <Plus className="size-4" /> {t('إضافة خزائن')}
            </Button>
          )
        }
      />
      <div className="mb-5 grid grid-cols-2 gap-3 lg:grid-cols-4">
        <StatCard label={t('إجمالي الخزائن')} value={lockers.length} icon={Lock} />
        <StatCard label={t('فاضية')} value={count('free')} icon={Unlock} tone="green" onClick={() => setFilter('free')} />
        <StatCard
          label={t('متأخرين في التجديد')}
          value={late}
          icon={AlertTriangle}
          tone={late > 0 ? 'red' : 'slate'}
          hint={late > 0 ? t('كلّمهم أو فضّي الخزنة') : undefined}
          onClick={() => setFilter('late')}
        />
        <StatCard label={t('دخل شهري متوقع')} value={fmtMoney(income)} icon={Banknote} tone="amber" />
      </div>
      <div className="mb-4 flex flex-wrap items-center justify-between gap-3">
        <OptionTabs<Filter>
          value={filter}
          onChange={setFilter}
          options={[
            { value: 'all', label: t('الكل'), count: lockers.length },
            { value: 'free', label: t('فاضية'), count: count('free') },
            { value: 'taken', label: t('مأجرة'), count: count('taken') },
            { value: 'late', label: t('متأخرة'), count: late },
          ]}
        />
        <div className="flex flex-wrap items-center gap-3 text-xs text-muted-foreground">
          {LEGEND.map(([s, label]) => (
            <span key={s} className="inline-flex items-center gap-1.5">
              <span className={cn('size-2.5 rounded-full', STATE_COLOURS[s].dot)} aria-hidden />
              {t(label)}
            </span>
          ))}
        </div>
      </div>
      {lockers.length === 0 ? (
        <div className="surface">
          <EmptyState
            icon={KeyRound}
            title={t('لسه مفيش خزائن')}
            description={t('ضيف الخزائن بالأرقام اللي عندك (مثلاً من 1 لـ 40) وحدد سعر الشهر')}
          />
        </div>
      ) : (
        <div className="grid gap-3" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(92px, 1fr))' }}>
          {shown.map((l) => {
            const s = states.get(l.id)!;
            return (
              <button
                key={l.id}
                type="button"
                data-state={s}
                data-testid={`locker-${l.number}`}
                onClick={() => setOpenId(l.id)}
                className={cn(
                  'flex aspect-[3/4] flex-col items-center justify-center gap-1.5 rounded-2xl border p-2 text-center transition-transform hover:-translate-y-0.5',
                  STATE_COLOURS[s].tile,
                )}
              >
                <Lock className={cn('size-5', STATE_COLOURS[s].icon)} aria-hidden />
                <span className="num text-2xl font-bold leading-none">{l.number}</span>
                <span className="w-full truncate text-[11px] text-muted-foreground">{l.memberName ?? sizeLabel(l.size)}</span>
              </button>
            );
          })}
        </div>
      )}
      <AddLockersDialog open={adding} onOpenChange={setAdding} onDone={load} />
      {current && (
        <LockerDialog
          locker={current}
          state={states.get(current.id)!}
          onClose={() => setOpenId(null)}
          onDone={load}
          canDelete={hasPermission('lockers', 'delete')}
        />
      )}
    </div>
  );
}

function AddLockersDialog({ open, onOpenChange, onDone }: { open: boolean; onOpenChange: (o: boolean) => void; onDone: () => void }) {
  const [from, setFrom] = useState('1');
  const [to, setTo] = useState('20');
  const [size, setSize] = useState('small');
  const [price, setPrice] = useState('100');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (refuseOverLimit(price)) return;
    setBusy(true);
    try {
      const n = await call('add_lockers', { from: Number(from) || 0, to: Number(to) || 0, size, priceMonth: Number(price) || 0 });
      toast({ title: t('اتضاف {n} خزنة ✅', { n }) });
      onDone();
      onOpenChange(false);
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{t('إضافة خزائن')}</DialogTitle>
          <DialogDescription>{t('الأرقام الموجودة قبل كده مش هتتكرر')}</DialogDescription>
        </DialogHeader>
        <div className="grid grid-cols-2 gap-3">
          <Field label={t('من رقم')}>
            <NumberInput value={from} onValueChange={setFrom} />
          </Field>
          <Field label={t('لحد رقم')}>
            <NumberInput value={to} onValueChange={setTo} />
          </Field>
          <Field label={t('الحجم')}>
            <select className={inputClass} value={size} onChange={(e) => setSize(e.target.value)}>
              {LOCKER_SIZES.map((s) => (
                <option key={s.value} value={s.value}>
                  {t(s.label)}
                </option>
              ))}
            </select>
          </Field>
          <Field label={t('سعر الشهر')}>
            <MoneyInput value={price} onValueChange={setPrice} />
          </Field>
        </div>
        <div className="mt-5 flex justify-end gap-2">
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            {t('إلغاء')}
          </Button>
          <Button onClick={submit} disabled={busy}>
            {t('إضافة')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function LockerDialog({
  locker,
  state,
  onClose,
  onDone,
  canDelete,
}: {
  locker: Locker;
  state: LockerState;
  onClose: () => void;
  onDone: () => Promise<void> | void;
  canDelete: boolean;
}) {
  const { membersById } = useData();
  const wa = useWhatsApp();
  const rented = !!locker.memberId;
  const [picked, setPicked] = useState<Member | null>(null);
  const [months, setMonths] = useState<number>(1);
  const [method, setMethod] = useState<PaymentMethod>('cash');
  const [busy, setBusy] = useState(false);
  const memberId = rented ? locker.memberId! : picked?.id ?? null;
  const amount = locker.priceMonth * months;
  const methods = (['cash', 'wallet', 'card', 'instapay'] as const).map((v) => PAYMENT_METHODS.find((m) => m.value === v)!);

  const run = async (work: () => Promise<void>) => {
    setBusy(true);
    try {
      await work();
      onClose();
      await onDone();
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const assign = () =>
    run(async () => {
      if (!memberId || refuseOverLimit(amount)) return;
      const end = await call('assign_locker', { id: locker.id, memberId, months, amount, method });
      const name = membersById.get(memberId)?.fullName ?? locker.memberName ?? '';
      toast({ title: t('خزنة {number} ✅', { number: locker.number }), description: t('مع {fullName} لحد {end}', { fullName: name, end: fmtDate(end) }) });
    });
  const release = () =>
    run(async () => {
      await call('release_locker', { id: locker.id });
      toast({ title: t('خزنة {number} بقت فاضية', { number: locker.number }) });
    });
  const remove = () =>
    run(async () => {
      await call('delete_locker', { id: locker.id });
    });

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>
            {t('خزنة رقم')} <span className="num">{locker.number}</span>
          </DialogTitle>
          <DialogDescription>
            {t('{v0} • {priceMonth} في الشهر', { v0: sizeLabel(locker.size), priceMonth: fmtMoney(locker.priceMonth) })}
          </DialogDescription>
        </DialogHeader>
        <div className="space-y-4">
          {rented ? (
            <div className="flex items-center gap-3 rounded-xl border border-border bg-muted/40 p-3">
              <MemberAvatar name={locker.memberName} photo={membersById.get(locker.memberId!)?.photo} />
              <div className="min-w-0 flex-1">
                <div className="truncate font-semibold">{locker.memberName}</div>
                <div className={cn('text-xs', state === 'late' ? 'text-red-400' : 'text-muted-foreground')}>
                  {state === 'late' ? t('متأخر من {v0}', { v0: fmtDate(locker.endDate) }) : t('لحد {v0}', { v0: fmtDate(locker.endDate) })}
                </div>
              </div>
              {locker.memberPhone && (
                <Button
                  variant="outline"
                  size="sm"
                  onClick={() =>
                    wa(locker.memberPhone!, lockerReminder(locker.memberName ?? '', locker.number, locker.endDate ?? '', state === 'late'))
                  }
                >
                  <MessageCircle className="size-4 text-emerald-400" /> {t('فكّره')}
                </Button>
              )}
            </div>
          ) : (
            <ChoiceField label={t('العضو')}>
              {picked ? (
                <div className="flex items-center gap-3 rounded-xl border border-border bg-muted/40 p-2.5">
                  <MemberAvatar name={picked.fullName} photo={picked.photo} size={30} />
                  <span className="min-w-0 flex-1 truncate text-sm font-semibold">{picked.fullName}</span>
                  <Button variant="ghost" size="sm" onClick={() => setPicked(null)}>
                    {t('تغيير')}
                  </Button>
                </div>
              ) : (
                <MemberSearch onPick={setPicked} placeholder={t('ابحث بالاسم أو الموبايل')} />
              )}
            </ChoiceField>
          )}
          <ChoiceField label={rented ? t('تجديد لمدة') : t('المدة')}>
            <OptionTabs<number> value={months} onChange={setMonths} options={MONTH_CHOICES.map((n) => ({ value: n, label: monthsLabel(n) }))} />
          </ChoiceField>
          <ChoiceField label={t('الدفع')}>
            <OptionTabs<PaymentMethod> value={method} onChange={setMethod} options={methods.map((m) => ({ value: m.value, label: m.label }))} />
          </ChoiceField>
          <div className="flex items-center justify-between rounded-xl bg-primary/10 px-3 py-2.5 text-sm">
            <span>{t('المطلوب:')}</span>
            <span className="num font-bold">{fmtMoney(amount)}</span>
          </div>
        </div>
        <div className="mt-5 flex flex-wrap justify-end gap-2">
          {!rented && canDelete && (
            <Button variant="destructive" onClick={remove} disabled={busy} className="me-auto">
              <Trash2 className="size-4" /> {t('حذف')}
            </Button>
          )}
          {rented && (
            <Button variant="outline" onClick={release} disabled={busy} className="me-auto">
              <Unlock className="size-4" /> {t('فضّي الخزنة')}
            </Button>
          )}
          <Button onClick={assign} disabled={busy || !memberId}>
            {rented ? t('تجديد') : t('أجّر الخزنة')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
