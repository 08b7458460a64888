// The attendance log of one local day: figures, visits by hour, the visit
// table with delete, a manual check-in list, export and WhatsApp.
import * as Popover from '@radix-ui/react-popover';
import { ChevronLeft, ChevronRight, ClipboardList, Clock, Download, Hand, MessageCircle, Trash2, UserCheck, Users } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Button, ConfirmDialog, EmptyState, exportToExcel, MemberAvatar, PageHeader, StatCard, toast } from '../components';
import { Ltr } from '../components/bidi';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { t } from '../i18n';
import { call, toCodedError } from '../lib/command';
import type { AttendanceWithMember, Member } from '../lib/contract';
import { addDays, fmtDate, fmtTime, hourLabel, parseDate, toDateStr, todayStr, weekdayName } from '../lib/format';
import { isMemberActive } from '../lib/members';
import { cn } from '../lib/utils';
import { barHeight, barHourLabel, dayFigures, dayRange, manualCandidates } from './attendance';

const methodLabel = (method: string) => (method === 'manual' ? t('يدوي') : t('كارت'));
const HOURS = Array.from({ length: 18 }, (_, i) => i + 6);

function ManualCheckin({ members, onPick }: { members: readonly Member[]; onPick: (m: Member) => void }) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const hits = useMemo(() => (open ? manualCandidates(members, query) : []), [members, query, open]);
  return (
    <Popover.Root
      open={open}
      onOpenChange={(v) => {
        setOpen(v);
        if (!v) setQuery('');
      }}
    >
      <Popover.Trigger asChild>
        <Button>
          <UserCheck className="size-4" />
          {t('تسجيل حضور يدوي')}
        </Button>
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content align="end" sideOffset={6} className="z-50 w-[360px] max-w-[calc(100vw-2rem)] rounded-xl border bg-popover p-2 text-popover-foreground shadow-elegant">
          <input
            autoFocus
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            placeholder={t('ابحث عن عضو...')}
            aria-label={t('ابحث عن عضو...')}
            className="mb-2 h-10 w-full rounded-lg border border-input bg-background px-3 text-sm outline-none focus:border-primary"
          />
          <div role="listbox" className="max-h-80 overflow-y-auto">
            {hits.length === 0 ? (
              <p className="py-6 text-center text-sm text-muted-foreground">{t('لا يوجد')}</p>
            ) : (
              hits.map((m) => (
                <button
                  key={m.id}
                  type="button"
                  role="option"
                  aria-selected={false}
                  onClick={() => {
                    setOpen(false);
                    setQuery('');
                    onPick(m);
                  }}
                  className="flex w-full items-center gap-2 rounded-lg px-2 py-1.5 text-start hover:bg-accent"
                >
                  <MemberAvatar name={m.fullName} photo={m.photo} size={26} />
                  <span className="min-w-0 flex-1 truncate text-sm">{m.fullName}</span>
                  <span className="num text-xs text-muted-foreground" dir="ltr">
                    {m.phoneNumber}
                  </span>
                </button>
              ))
            )}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}

export default function AttendancePage() {
  const { members, membersById, reloadMembers } = useData();
  const { hasPermission } = useAuth();
  const Composer = MOUNTS.WhatsAppComposer;
  const [day, setDay] = useState(todayStr);
  const [visits, setVisits] = useState<AttendanceWithMember[]>([]);
  const [toDelete, setToDelete] = useState<AttendanceWithMember | null>(null);
  const [composeFor, setComposeFor] = useState<Member[] | null>(null);
  const dayRef = useRef(day);
  dayRef.current = day;

  const load = useCallback(async (date: string) => {
    const { start, end } = dayRange(date);
    try {
      const list = await call('get_daily_attendance', { startTimestamp: start, endTimestamp: end });
      if (dayRef.current === date) setVisits(list);
    } catch (e) {
      toast({ title: t('خطأ'), description: toCodedError(e).message, variant: 'destructive' });
    }
  }, []);

  useEffect(() => {
    void load(day);
  }, [day, load]);

  const fig = useMemo(() => dayFigures(visits), [visits]);
  const today = todayStr();
  const canMessage = hasPermission('messages', 'create') && Composer !== null;

  const step = (n: number) => setDay((d) => toDateStr(addDays(parseDate(d), n)));

  const manual = async (m: Member) => {
    try {
      const r = await call('log_checkin', { memberId: m.id, method: 'manual' });
      toast({
        title: r.duplicate ? t('مسجل بالفعل منذ قليل') : t('تم تسجيل الحضور ✅'),
        description: t('إجمالي الزيارات: {totalVisits}', { totalVisits: r.totalVisits }),
      });
      if (dayRef.current !== todayStr()) setDay(todayStr());
      else await load(dayRef.current);
      void reloadMembers();
    } catch (e) {
      toast({ title: t('تعذر التسجيل'), description: toCodedError(e).message, variant: 'destructive' });
    }
  };

  const remove = async (v: AttendanceWithMember) => {
    try {
      await call('delete_attendance', { id: v.id });
      await load(dayRef.current);
    } catch (e) {
      toast({ title: t('خطأ'), description: toCodedError(e).message, variant: 'destructive' });
    }
  };

  const exportDay = () =>
    void exportToExcel(
      visits,
      [
        { header: t('الوقت'), value: (v) => v.timestamp, kind: 'datetime' },
        { header: t('العضو'), value: (v) => v.memberName },
        { header: t('الموبايل'), value: (v) => v.memberPhone },
        { header: t('الطريقة'), value: (v) => methodLabel(v.method) },
        { header: t('بواسطة'), value: (v) => v.userName ?? '' },
      ],
      t('حضور-{date}', { date: day }),
    );

  const dayMembers = () => {
    const seen = new Set<string>();
    const out: Member[] = [];
    for (const v of visits) {
      const m = membersById.get(v.memberId);
      if (m && !seen.has(m.id)) {
        seen.add(m.id);
        out.push(m);
      }
    }
    return out;
  };

  const selected = parseDate(day);
  return (
    <div>
      <PageHeader
        icon={ClipboardList}
        title={t('سجل الحضور')}
        description={`${weekdayName(selected.getDay())} ${fmtDate(day)}`}
        actions={
          <>
            <div className="flex items-center gap-1">
              <Button variant="outline" size="icon" onClick={() => step(-1)} aria-label={t('اليوم السابق')}>
                <ChevronRight className="size-4 ltr:rotate-180" />
              </Button>
              <input
                type="date"
                value={day}
                aria-label={t('اليوم')}
                onChange={(e) => e.target.value && setDay(e.target.value)}
                className="num h-9 rounded-lg border border-input bg-background px-2 text-sm"
              />
              <Button variant="outline" size="icon" onClick={() => step(1)} disabled={day >= today} aria-label={t('اليوم التالي')}>
                <ChevronLeft className="size-4 ltr:rotate-180" />
              </Button>
            </div>
            {hasPermission('reports', 'export') && visits.length > 0 && (
              <Button variant="outline" onClick={exportDay}>
                <Download className="size-4" />
                Excel
              </Button>
            )}
            {hasPermission('checkin', 'create') && <ManualCheckin members={members} onPick={(m) => void manual(m)} />}
          </>
        }
      />

      <div className="mb-6 grid grid-cols-2 gap-4 lg:grid-cols-4">
        <StatCard label={t('مرات الحضور')} value={fig.count} icon={ClipboardList} tone="blue" />
        <StatCard label={t('أعضاء مختلفين')} value={fig.distinct} icon={Users} tone="purple" />
        <StatCard label={t('ساعة الذروة')} value={fig.peakHour === null ? '—' : hourLabel(fig.peakHour)} icon={Clock} tone="amber" />
        <StatCard label={t('يدوي / كارت')} value={`${fig.manual} / ${fig.card}`} icon={Hand} tone="green" />
      </div>

      {visits.length > 0 && (
        <section className="surface mb-6 p-5">
          <div dir="ltr" className="flex items-end justify-between gap-1" data-testid="hour-bars">
            {HOURS.map((h) => {
              const n = fig.perHour[h];
              return (
                <div key={h} className="flex flex-1 flex-col items-center gap-1">
                  <div
                    title={String(n)}
                    className={cn('w-full max-w-8 rounded-t-md bg-primary', n === 0 && 'opacity-15')}
                    style={{ height: barHeight(n, fig.perHour) }}
                  />
                  <span className="num text-[10px] text-muted-foreground">{barHourLabel(h)}</span>
                </div>
              );
            })}
          </div>
        </section>
      )}

      <section className="surface overflow-hidden">
        {visits.length === 0 ? (
          <EmptyState icon={ClipboardList} title={t('لا يوجد حضور في هذا اليوم')} />
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full text-sm">
              <thead className="bg-muted/40 text-xs text-muted-foreground">
                <tr>
                  <th className="px-4 py-3 text-start font-medium">{t('الوقت')}</th>
                  <th className="px-4 py-3 text-start font-medium">{t('العضو')}</th>
                  <th className="px-4 py-3 text-start font-medium">{t('الاشتراك')}</th>
                  <th className="px-4 py-3 text-start font-medium">{t('الطريقة')}</th>
                  <th className="px-4 py-3 text-start font-medium">{t('سجّله')}</th>
                  <th className="px-4 py-3" />
                </tr>
              </thead>
              <tbody>
                {visits.map((v) => {
                  const active = !v.subscriptionEndDate || isMemberActive(v);
                  const known = membersById.get(v.memberId);
                  return (
                    <tr key={v.id} className="border-t">
                      <td className="num whitespace-nowrap px-4 py-2.5">{fmtTime(v.timestamp)}</td>
                      <td className="px-4 py-2.5">
                        <div className="flex items-center gap-2.5">
                          <MemberAvatar name={v.memberName} photo={v.memberPhoto} size={34} />
                          <div className="min-w-0">
                            <div className="truncate font-medium">{v.memberName}</div>
                            <div className="num text-xs text-muted-foreground">
                              <Ltr>{v.memberPhone}</Ltr>
                            </div>
                          </div>
                        </div>
                      </td>
                      <td className="px-4 py-2.5">
                        <span className={active ? 'chip-success' : 'chip-danger'}>{active ? t('نشط') : t('منتهي')}</span>
                      </td>
                      <td className="px-4 py-2.5">
                        <span className="chip-muted">{methodLabel(v.method)}</span>
                      </td>
                      <td className="px-4 py-2.5">{v.userName ?? '—'}</td>
                      <td className="px-4 py-2.5">
                        <div className="flex justify-end gap-1">
                          {canMessage && known && (
                            <Button variant="ghost" size="icon-sm" aria-label={t('واتساب')} onClick={() => setComposeFor([known])}>
                              <MessageCircle className="size-4 text-emerald-400" />
                            </Button>
                          )}
                          {hasPermission('attendance', 'delete') && (
                            <Button variant="ghost" size="icon-sm" aria-label={t('حذف')} onClick={() => setToDelete(v)}>
                              <Trash2 className="size-4 text-red-400" />
                            </Button>
                          )}
                        </div>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </section>

      {canMessage && visits.length > 0 && (
        <div className="mt-4">
          <Button className="bg-[#25D366] text-emerald-950 hover:opacity-90" onClick={() => setComposeFor(dayMembers())}>
            <MessageCircle className="size-4" />
            {t('رسالة لكل حضور اليوم')}
          </Button>
        </div>
      )}

      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف تسجيل الحضور؟')}
        destructive
        confirmText={t('حذف')}
        onConfirm={() => toDelete && void remove(toDelete)}
      />

      {Composer && composeFor && (
        <Composer open onOpenChange={(o) => !o && setComposeFor(null)} members={composeFor} defaultCategory="motivation" />
      )}
    </div>
  );
}
