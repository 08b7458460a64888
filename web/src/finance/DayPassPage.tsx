// The day-pass desk: single-visit guests, their money, second visits, the
// WhatsApp invitation to subscribe, and deleting a wrong pass.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode, type Ref } from 'react';
import { MessageCircle, Plus, Repeat, Ticket, Trash2, UserCheck, UserPlus } from 'lucide-react';
import { Link } from 'react-router-dom';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtMoney, fmtNumber, fmtShortDate, fmtTime, todayStr } from '../lib/format';
import { cn } from '../lib/utils';
import type { DayPassRow } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import type { Member } from '../lib/contract';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { EmptyState } from '../components/EmptyState';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { methodLabel } from './logic';
import { cheapestPackage, dayFigures, dayPeriod, defaultPrice, invitationText, quickPrices, type DayPeriod } from './daypass';
import { tableClass } from './parts';
import { SpacerRow, usePrinting, useTableWindow } from './windowing';
import { openChat } from '../messaging/whatsapp';

const ALL_METHODS = ['cash', 'wallet', 'instapay', 'card', 'transfer'];
const label = 'mb-1 block text-sm font-medium';

export default function DayPassPage() {
  const { user, isSuperAdmin, hasPermission } = useAuth();
  const { settings, packages, wa, reloadMembers } = useData();
  const canCreate = hasPermission('daypass', 'create');
  const MemberForm = MOUNTS.MemberForm;
  const canConvert = hasPermission('members', 'create') && MemberForm !== null;
  const canDelete = hasPermission('daypass', 'delete');
  const scope = isSuperAdmin ? 'all' : (user?.genderScope ?? 'all') || 'all';
  const defPrice = defaultPrice(settings.day_pass_price);
  const gym = settings.gym_name || t('الجيم');
  const pkg = useMemo(() => cheapestPackage(packages), [packages]);

  const [period, setPeriod] = useState<DayPeriod>('today');
  const [search, setSearch] = useState('');
  const [rows, setRows] = useState<DayPassRow[]>([]);
  const [loading, setLoading] = useState(false);
  const [adding, setAdding] = useState(false);
  const [again, setAgain] = useState<DayPassRow | null>(null);
  const [toDelete, setToDelete] = useState<DayPassRow | null>(null);
  const [converting, setConverting] = useState<DayPassRow | null>(null);
  const [tick, setTick] = useState(0);
  const seq = useRef(0);

  // Typing asks once, 250 ms after the last key; opening the page, a period or a
  // change of the rows asks at once. An older reply never wins.
  const asked = useRef(search);
  useEffect(() => {
    const mine = ++seq.current;
    const typed = asked.current !== search;
    asked.current = search;
    const timer = setTimeout(async () => {
      const { from, to } = dayPeriod(period);
      setLoading(true);
      try {
        const r = await call('get_day_passes', { from, to, q: search.trim() || null });
        if (mine === seq.current) setRows(r);
      } catch (e) {
        toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
      } finally {
        if (mine === seq.current) setLoading(false);
      }
    }, typed ? 250 : 0);
    return () => clearTimeout(timer);
  }, [period, search, tick]);

  const reloadToday = useCallback(() => {
    setPeriod('today');
    setTick((x) => x + 1);
  }, []);

  const fig = dayFigures(rows);
  const today = todayStr();

  // The member exists once the form reports it: a failed link only leaves the row unlinked.
  const converted = async (r: DayPassRow, m: Member) => {
    try {
      await call('mark_day_pass_converted', { id: r.id, memberId: m.id });
    } catch {
      /* the row keeps its subscribe action */
    }
    void reloadMembers();
    setTick((x) => x + 1);
    toast({ title: t('تم تسجيله عضو 🎉'), description: t('{fullName} بقى مشترك', { fullName: m.fullName }) });
  };

  const remove = async (r: DayPassRow) => {
    try {
      await call('delete_day_pass', { id: r.id });
      toast({ title: t('تم الحذف'), description: t('واتشال المبلغ من الخزنة') });
      setTick((x) => x + 1);
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  return (
    <div className="print-area">
      <PageHeader
        title={t('الحصص اليومية')}
        description={t('زائر جاي يلعب حصة واحدة بسعر محدد من غير اشتراك — الحصة صالحة اليوم بس')}
        icon={Ticket}
        actions={
          canCreate && (
            <Button onClick={() => setAdding(true)}>
              <Plus className="size-4" />
              {t('تسجيل حصة جديدة')}
            </Button>
          )
        }
      />
      <div className="mb-5 grid gap-4 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-5" data-testid="daypass-cards">
        <StatCard label={t('عدد الحصص')} value={fmtNumber(fig.sessions)} tone="primary" />
        <StatCard label={t('الإيراد')} value={fmtMoney(fig.revenue)} tone="green" />
        <StatCard label={t('زوار مختلفين')} value={fmtNumber(fig.unique)} tone="blue" />
        <StatCard label={t('زوار راجعين تاني')} value={fmtNumber(fig.returning)} tone="amber" hint={t('فرصة تقنعهم يشتركوا')} />
        <StatCard label={t('اشتركوا كأعضاء')} value={fmtNumber(fig.converted)} tone="purple" />
      </div>
      <TitledPanel>
        <div className="no-print mb-4 flex flex-wrap items-center gap-2">
          <OptionTabs
            value={period}
            onChange={setPeriod}
            options={[
              { value: 'today', label: t('النهارده') },
              { value: 'week', label: t('آخر 7 أيام') },
              { value: 'month', label: t('الشهر ده') },
            ]}
          />
          <Input className="min-w-60 flex-1" name="daypassSearch" dir="auto" value={search} onChange={(e) => setSearch(e.target.value)} placeholder={t('دوّر بالاسم أو الموبايل…')} aria-label={t('دوّر بالاسم أو الموبايل…')} />
        </div>
        {rows.length === 0 ? (
          loading ? (
            <div className="flex justify-center py-10" role="status"><span className="size-6 animate-spin rounded-full border-2 border-primary border-t-transparent" /></div>
          ) : (
            <EmptyState
              title={search.trim() ? t('مفيش نتايج') : t('مفيش حصص في الفترة دي')}
              description={t('سجّل أي زائر جاي يلعب حصة واحدة وهيتحسب فلوسها في الخزنة تلقائي')}
              action={canCreate ? <Button onClick={() => setAdding(true)}>{t('تسجيل حصة')}</Button> : undefined}
            />
          )
        ) : (
          <PassTable
            rows={rows}
            foot={
              <tr className="border-t-2 font-bold [&_td]:px-3 [&_td]:py-2">
                <td colSpan={2}>{t('الإجمالي ({count} حصة)', { count: fig.sessions })}</td>
                <td className={XL_ONLY} />
                <td />
                <td className="num whitespace-nowrap">{fmtMoney(fig.revenue)}</td>
                <td colSpan={2} />
                <td className={XL_ONLY} />
                <td className="no-print" />
              </tr>
            }
            row={(r, index, ref) => (
              <PassRowView
                key={r.id}
                r={r}
                index={index}
                ref={ref}
                today={today}
                actions={{ canCreate, canConvert, canDelete, onAgain: setAgain, onConvert: setConverting, onDelete: setToDelete, onInvite: (x) => void openChat(x.phone ?? '', invitationText(x, gym, pkg), wa) }}
              />
            )}
          />
        )}
      </TitledPanel>

      {adding && <AddDialog scope={scope} defPrice={defPrice} onClose={() => setAdding(false)} onDone={() => { setAdding(false); reloadToday(); }} />}
      {again && <AgainDialog row={again} defPrice={defPrice} pkg={pkg} onClose={() => setAgain(null)} onDone={() => { setAgain(null); reloadToday(); }} />}
      {converting && MemberForm && (
        <MemberForm
          open
          onOpenChange={(o) => !o && setConverting(null)}
          member={null}
          prefill={{
            fullName: converting.fullName,
            phone: converting.phone ?? '',
            gender: converting.gender,
            notes: t('جه حصص يومية {visits} مرة قبل الاشتراك', { visits: converting.visits }),
          }}
          onSaved={(m) => void converted(converting, m)}
        />
      )}
      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف الحصة؟')}
        description={toDelete ? t('هتتمسح حصة {fullName} وهيتشال {v1} من الخزنة.', { fullName: toDelete.fullName, v1: fmtMoney(toDelete.price) }) : undefined}
        confirmText={t('حذف')}
        destructive
        onConfirm={() => {
          if (toDelete) void remove(toDelete);
          setToDelete(null);
        }}
      />
    </div>
  );
}

type RowActions = {
  canCreate: boolean;
  canConvert: boolean;
  canDelete: boolean;
  onAgain: (r: DayPassRow) => void;
  onConvert: (r: DayPassRow) => void;
  onDelete: (r: DayPassRow) => void;
  onInvite: (r: DayPassRow) => void;
};
type DrawRow = (r: DayPassRow, index: number | undefined, ref: Ref<HTMLTableRowElement> | undefined) => ReactNode;

// A busy day's passes run past a thousand rows, and drawing them all holds the
// browser for seconds: past this many the table draws only the rows in view,
// inside its own scroll box.
const VIRTUAL_FROM = 100;
const PASS_ROW_PX = 53;
const COLS = 9;
// The row's second and third actions show their words only where the table has room
// for them; elsewhere their icons, named for screen readers and on hover.
const WIDE_ONLY = 'hidden 2xl:inline';
// Who recorded a pass and the visitor's gender give way first on a narrow window (the
// foot keeps one cell per column, so its total stays under the prices); paper has them all.
const XL_ONLY = 'hidden xl:table-cell print:table-cell';

function PassHead({ className }: { className?: string }) {
  return (
    <thead className={className}>
      <tr>
        <th>{t('الزائر')}</th>
        <th>{t('الموبايل')}</th>
        <th className={XL_ONLY}>{t('النوع')}</th>
        <th>{t('التاريخ')}</th>
        <th>{t('السعر')}</th>
        <th>{t('الدفع')}</th>
        <th>{t('الزيارات')}</th>
        <th className={XL_ONLY}>{t('سجّلها')}</th>
        <th className="no-print">{t('إجراءات')}</th>
      </tr>
    </thead>
  );
}

// The scroll boxes are isolated: a right-to-left scroll box under the panel's
// backdrop blur otherwise costs the compositor time that grows with the square
// of the rows (ten seconds for a thousand).
function PassTable({ rows, foot, row }: { rows: DayPassRow[]; foot: ReactNode; row: DrawRow }) {
  const printing = usePrinting();
  if (rows.length > VIRTUAL_FROM && !printing) return <WindowedPasses rows={rows} foot={foot} row={row} />;
  return (
    <div className="isolate overflow-x-auto">
      <table className={tableClass} data-testid="daypasses">
        <PassHead />
        <tbody>{rows.map((r) => row(r, undefined, undefined))}</tbody>
        <tfoot>{foot}</tfoot>
      </table>
    </div>
  );
}

function WindowedPasses({ rows, foot, row }: { rows: DayPassRow[]; foot: ReactNode; row: DrawRow }) {
  const { box, items, before, after, measure } = useTableWindow(rows.length, PASS_ROW_PX, { overscan: 10, key: (i) => rows[i].id });
  return (
    <div ref={box} className="isolate max-h-[70vh] overflow-auto" data-testid="daypasses-scroll">
      <table className={tableClass} data-testid="daypasses">
        <PassHead className="sticky top-0 z-[1] bg-card" />
        <tbody>
          <SpacerRow height={before} cols={COLS} />
          {items.map((v) => row(rows[v.index], v.index, measure))}
          <SpacerRow height={after} cols={COLS} />
        </tbody>
        <tfoot className="sticky bottom-0 z-[1] bg-card">{foot}</tfoot>
      </table>
    </div>
  );
}

function PassRowView({ r, index, ref, today, actions: a }: { r: DayPassRow; index?: number; ref?: Ref<HTMLTableRowElement>; today: string; actions: RowActions }) {
  return (
    <tr data-pass={r.id} data-index={index} ref={ref}>
      <td>
        <bdi className="font-medium">{r.fullName}</bdi>
        {r.notes && <span className="block text-xs text-muted-foreground"><bdi>{r.notes}</bdi></span>}
      </td>
      <td className="num" dir="ltr">{r.phone || '—'}</td>
      <td className={XL_ONLY}>{r.gender === 'female' ? t('أنثى') : t('ذكر')}</td>
      <td>
        <span className="whitespace-nowrap text-muted-foreground">{fmtShortDate(r.createdAt)} {fmtTime(r.createdAt)}</span>{' '}
        <span className={cn('whitespace-nowrap rounded-full px-2 py-0.5 text-xs', r.visitDate === today ? 'bg-emerald-500/12 text-emerald-400' : 'bg-muted text-muted-foreground')}>
          {r.visitDate === today ? t('صالحة النهارده') : t('انتهت')}
        </span>
      </td>
      <td className="num whitespace-nowrap">{fmtMoney(r.price)}</td>
      <td>{methodLabel(r.method)}</td>
      <td className={cn('num', r.visits > 1 && 'font-bold text-amber-400')}>{r.visits}×</td>
      <td className={XL_ONLY}><bdi>{r.userName ?? '—'}</bdi></td>
      <td className="no-print">
        {/* The actions wrap rather than push the table past its box on a laptop. */}
        <div className="flex flex-wrap items-center gap-1">
          {a.canCreate && (
            <Button variant="outline" size="sm" title={t('جه تاني — سجّل حصة جديدة')} onClick={() => a.onAgain(r)}>
              <Repeat className="size-3.5" />
              {t('حصة تانية')}
            </Button>
          )}
          {r.phone && (
            <Button variant="ghost" size="sm" className="text-emerald-400" aria-label={t('دعوة للاشتراك')} title={t('دعوة للاشتراك')} onClick={() => a.onInvite(r)}>
              <MessageCircle className="size-3.5" />
              <span className={WIDE_ONLY}>{t('دعوة للاشتراك')}</span>
            </Button>
          )}
          {r.memberId ? (
            <Link to={`/members?member=${encodeURIComponent(r.memberId)}`} className="inline-flex items-center gap-1 px-2 text-sm text-primary">
              <UserCheck className="size-3.5" />
              {t('عضو')}
            </Link>
          ) : (
            a.canConvert && (
              <Button variant="ghost" size="sm" className="text-primary" aria-label={t('اشترك في باقة')} title={t('اشترك في باقة')} onClick={() => a.onConvert(r)}>
                <UserPlus className="size-3.5" />
                <span className={WIDE_ONLY}>{t('اشترك في باقة')}</span>
              </Button>
            )
          )}
          {a.canDelete && (
            <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} className="text-red-400" onClick={() => a.onDelete(r)}>
              <Trash2 className="size-4" />
            </Button>
          )}
        </div>
      </td>
    </tr>
  );
}

function MethodPick({ value, onChange }: { value: string; onChange: (m: string) => void }) {
  return <OptionTabs value={value} onChange={onChange} options={ALL_METHODS.map((m) => ({ value: m, label: methodLabel(m) }))} />;
}

function AddDialog({ scope, defPrice, onClose, onDone }: { scope: string; defPrice: number; onClose: () => void; onDone: () => void }) {
  const [name, setName] = useState('');
  const [phone, setPhone] = useState('');
  const [gender, setGender] = useState(scope === 'female' ? 'female' : 'male');
  const [price, setPrice] = useState(String(defPrice));
  const [method, setMethod] = useState('cash');
  const [notes, setNotes] = useState('');
  const [busy, setBusy] = useState(false);
  const genders = scope === 'female' ? ['female'] : scope === 'male' ? ['male'] : ['male', 'female'];
  const n = Number(price);
  const shown = Number.isFinite(n) ? n : 0;

  const submit = async () => {
    if (!name.trim()) return void toast({ title: t('اكتب اسم الزائر'), variant: 'destructive' });
    if (refuseOverLimit(price)) return;
    if (price.trim() === '' || !Number.isFinite(n) || n < 0) return void toast({ title: t('السعر غير صحيح'), variant: 'destructive' });
    setBusy(true);
    try {
      await call('add_day_pass', {
        pass: { fullName: name.trim(), phone: phone.trim() || null, gender, price: n, method, visitDate: todayStr(), notes: notes.trim() || null },
      });
      toast({ title: t('تم تسجيل الحصة'), description: t('{fullName} • {price} — اتسجلت في الخزنة', { fullName: name.trim(), price: fmtMoney(n) }) });
      onDone();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-lg">
        <DialogHeader>
          <DialogTitle>{t('تسجيل حصة يومية')}</DialogTitle>
          <DialogDescription>{t('الحصة صالحة النهارده بس ({v0}) — المبلغ هيدخل الخزنة', { v0: fmtShortDate(new Date()) })}</DialogDescription>
        </DialogHeader>
        <div className="space-y-3" data-testid="daypass-form">
          <label className="block"><span className={label}>{t('الاسم *')}</span><Input name="fullName" dir="auto" maxLength={100} value={name} onChange={(e) => setName(e.target.value)} autoFocus /></label>
          <label className="block"><span className={label}>{t('الموبايل (واتساب)')}</span><Input name="phone" dir="ltr" maxLength={30} placeholder="01xxxxxxxxx" value={phone} onChange={(e) => setPhone(e.target.value)} /></label>
          <div>
            <span className={label}>{t('النوع')}</span>
            <OptionTabs value={gender} onChange={setGender} options={genders.map((g) => ({ value: g, label: g === 'female' ? t('أنثى') : t('ذكر') }))} />
          </div>
          <label className="block"><span className={label}>{t('سعر الحصة')}</span><MoneyInput name="price" value={price} onValueChange={setPrice} /></label>
          <div className="flex flex-wrap gap-1.5" data-testid="quick-prices">
            {quickPrices(defPrice).map((p) => (
              <button key={p} type="button" aria-pressed={String(p) === price.trim()} onClick={() => setPrice(String(p))}
                className={cn('num rounded-full border px-3 py-1 text-sm', String(p) === price.trim() ? 'border-primary bg-primary text-primary-foreground' : 'bg-muted hover:bg-accent')}>
                {p}
              </button>
            ))}
          </div>
          <div><span className={label}>{t('طريقة الدفع')}</span><MethodPick value={method} onChange={setMethod} /></div>
          <label className="block"><span className={label}>{t('ملاحظات')}</span><Input name="notes" dir="auto" maxLength={300} placeholder={t('جاي مع مين، عرف الجيم منين…')} value={notes} onChange={(e) => setNotes(e.target.value)} /></label>
          <div className="flex gap-2 pt-1">
            <Button className="flex-1" disabled={busy} onClick={submit}>{t('تسجيل (')}{fmtMoney(shown)})</Button>
            <Button variant="outline" onClick={onClose}>{t('إلغاء')}</Button>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function AgainDialog({ row, defPrice, pkg, onClose, onDone }: { row: DayPassRow; defPrice: number; pkg: ReturnType<typeof cheapestPackage>; onClose: () => void; onDone: () => void }) {
  const [price, setPrice] = useState(String(row.price || defPrice));
  const [method, setMethod] = useState(row.method);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (refuseOverLimit(price)) return;
    setBusy(true);
    const n = Number(price);
    try {
      await call('repeat_day_pass', { id: row.id, visitDate: todayStr(), price: price.trim() && Number.isFinite(n) ? n : 0, method });
      toast({ title: t('تم تسجيل حصة جديدة'), description: t('{fullName} — زيارة رقم {v1}', { fullName: row.fullName, v1: row.visits + 1 }) });
      onDone();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{t('حصة تانية لـ')} <bdi>{row.fullName}</bdi></DialogTitle>
          <DialogDescription>{t('جه قبل كده {visits} مرة — هتتسجل حصة جديدة النهارده', { visits: row.visits })}</DialogDescription>
        </DialogHeader>
        <div className="space-y-3" data-testid="again-form">
          <label className="block"><span className={label}>{t('السعر')}</span><MoneyInput name="price" value={price} onValueChange={setPrice} /></label>
          <div><span className={label}>{t('الدفع')}</span><MethodPick value={method} onChange={setMethod} /></div>
          {row.visits >= 2 && pkg && (
            <p className="rounded-lg bg-amber-500/10 p-2 text-sm text-amber-300">
              {t('💡 دفع لحد دلوقتي حوالي {v0} — باقة {name} بـ {price}. اعرض عليه يشترك!', { v0: fmtMoney(row.price * row.visits), name: pkg.name, price: fmtMoney(pkg.price) })}
            </p>
          )}
          <div className="flex gap-2">
            <Button className="flex-1" disabled={busy} onClick={submit}>{t('سجّل الحصة')}</Button>
            <Button variant="outline" onClick={onClose}>{t('إلغاء')}</Button>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}
