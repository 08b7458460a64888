// Staff attendance at the foot of the users page: per-user totals with the
// shift start, the clock records of the period, and the printed sheet.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Clock, Printer } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { addDays, fmtShortDate, fmtTime, toDateStr, todayStr, tzOffset } from '../lib/format';
import { onClockChange } from '../lib/clockEvents';
import { escapeHtml, printDocument } from '../lib/print';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import type { ReplyOf } from '../lib/contract';
import type { StaffAttendancePanelProps } from '../admin/staffPanel';
import { durationText, sumStaff, type StaffSum } from './logic';

type Day = ReplyOf<'get_staff_attendance'>[number];

/** The printed sheet's body; every inserted text is escaped. */
export function staffSheetHtml(
  from: string,
  to: string,
  users: StaffAttendancePanelProps['users'],
  rows: readonly Day[],
  sums: ReadonlyMap<string, StaffSum>,
): string {
  const e = escapeHtml;
  const names = new Map<string, string>(users.map((u) => [u.id, u.fullName]));
  for (const r of rows) if (!names.has(r.userId)) names.set(r.userId, r.name);
  const summary = [...sums]
    .map(
      ([id, s]) =>
        `<tr><td>${e(names.get(id) ?? '')}</td><td>${s.days}</td><td>${e(durationText(s.minutes))}</td><td>${s.lateDays}</td><td>${e(durationText(s.late))}</td></tr>`,
    )
    .join('');
  const details = rows
    .map(
      (r) =>
        `<tr><td>${e(r.date)}</td><td>${e(r.name)}</td><td>${e(fmtTime(r.checkIn))}</td><td>${r.checkOut != null ? e(fmtTime(r.checkOut)) : '—'}</td><td>${e(durationText(r.minutes))}</td><td>${r.lateMin > 0 ? e(t('{lateMin} د', { lateMin: r.lateMin })) : '—'}</td></tr>`,
    )
    .join('');
  const th = (cols: string[]) => `<tr>${cols.map((c) => `<th>${e(t(c))}</th>`).join('')}</tr>`;
  return (
    `<h1>${e(t('حضور الموظفين'))}</h1><p>${e(fmtShortDate(from))} — ${e(fmtShortDate(to))}</p>` +
    `<table>${th(['الموظف', 'أيام الحضور', 'ساعات الشغل', 'مرات التأخير', 'إجمالي التأخير'])}${summary}</table>` +
    `<h2>${e(t('التفاصيل'))}</h2>` +
    `<table>${th(['اليوم', 'الموظف', 'حضور', 'انصراف', 'المدة', 'تأخير'])}${details}</table>`
  );
}

const SHEET_CSS = 'table{width:100%;border-collapse:collapse;margin:8px 0 16px}th,td{border:1px solid #ccc;padding:4px 6px;text-align:start;font-size:12px}th{background:#f3f3f3}';

export function StaffAttendancePanel({ users }: StaffAttendancePanelProps) {
  const { hasPermission } = useAuth();
  const canEdit = hasPermission('users', 'edit');
  const [from, setFrom] = useState(() => toDateStr(addDays(new Date(), -6)));
  const [to, setTo] = useState(() => todayStr());
  const [rows, setRows] = useState<Day[]>([]);
  const [shifts, setShifts] = useState<Record<string, string>>({});

  const load = useCallback(async () => {
    const [a, s] = await Promise.allSettled([
      call('get_staff_attendance', { fromDate: from, toDate: to, tzOffset: tzOffset() }),
      call('get_user_shifts'),
    ]);
    setRows(a.status === 'fulfilled' ? a.value : []);
    if (s.status === 'fulfilled') setShifts(s.value);
  }, [from, to]);
  useEffect(() => {
    void load();
  }, [load]);
  useEffect(() => onClockChange(() => void load()), [load]);

  const sums = useMemo(() => sumStaff(rows), [rows]);

  const setShift = async (userId: string, value: string) => {
    setShifts((x) => ({ ...x, [userId]: value }));
    try {
      await call('set_user_shift', { userId, shiftStart: value || null });
    } catch (e) {
      toast({ title: e instanceof Error ? e.message : String(e), variant: 'destructive' });
    }
    await load();
  };

  const print = () => printDocument(t('حضور الموظفين'), staffSheetHtml(from, to, users, rows, sums), SHEET_CSS);

  return (
    <TitledPanel
      className="mt-6"
      title={t('حضور الموظفين')}
      icon={Clock}
      actions={
        <div className="flex flex-wrap items-center gap-2">
          <Input type="date" value={from} onChange={(e) => setFrom(e.target.value)} aria-label={t('من')} className="w-40" />
          <Input type="date" value={to} onChange={(e) => setTo(e.target.value)} aria-label={t('لحد')} className="w-40" />
          <Button variant="outline" size="sm" onClick={print}>
            <Printer className="size-4" /> {t('طباعة')}
          </Button>
        </div>
      }
    >
      <div data-testid="staff-attendance">
        <p className="mb-4 text-xs text-muted-foreground">
          {t('كل موظف يسجّل حضوره وانصرافه من قايمة حسابه (فوق على الشمال). حدّد ميعاد بداية الوردية عشان التأخير يتحسب.')}
        </p>
        <div className="grid grid-cols-[minmax(0,1fr)] gap-4 lg:grid-cols-[minmax(0,2fr)_minmax(0,3fr)]">
          <ul className="space-y-2" data-testid="staff-sums">
            {users.map((u) => {
              const s = sums.get(u.id);
              return (
                <li key={u.id} className="flex items-center gap-3 rounded-xl border border-border p-2.5" data-user={u.id}>
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-sm font-semibold">{u.fullName}</div>
                    <div className="text-xs text-muted-foreground">
                      {s
                        ? t('{size} يوم • {minutes}{v2}', {
                            size: s.days,
                            minutes: durationText(s.minutes),
                            v2: s.lateDays > 0 ? t(' • اتأخر {lateDays} مرة', { lateDays: s.lateDays }) : '',
                          })
                        : t('مفيش حضور في الفترة')}
                    </div>
                  </div>
                  <label className="flex shrink-0 items-center gap-1.5 text-xs text-muted-foreground">
                    {t('الوردية')}
                    <Input
                      type="time"
                      className="w-28"
                      value={shifts[u.id] ?? ''}
                      disabled={!canEdit}
                      onChange={(e) => void setShift(u.id, e.target.value)}
                    />
                  </label>
                </li>
              );
            })}
          </ul>
          <div data-testid="staff-rows">
            {rows.length === 0 ? (
              <p className="rounded-xl bg-muted/40 py-6 text-center text-sm text-muted-foreground">{t('مفيش تسجيلات')}</p>
            ) : (
              <ul className="divide-y divide-border rounded-xl border border-border">
                {rows.map((r, i) => (
                  <li key={`${r.userId}-${r.checkIn}-${i}`} className="flex flex-wrap items-center gap-x-3 gap-y-1 px-3 py-2 text-sm">
                    <span className="num w-16 shrink-0 text-xs text-muted-foreground">{fmtShortDate(r.date)}</span>
                    <span className="min-w-0 flex-1 truncate font-medium">{r.name}</span>
                    <span className="num text-xs">{fmtTime(r.checkIn)}</span>
                    <span className="inline-block text-muted-foreground rtl:-scale-x-100" aria-hidden>→</span>
                    {r.checkOut != null ? (
                      <span className="num text-xs">{fmtTime(r.checkOut)}</span>
                    ) : (
                      <span className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-[11px] font-semibold text-emerald-400">{t('لسه موجود')}</span>
                    )}
                    {r.checkOut != null && <span className="num text-xs text-muted-foreground">{durationText(r.minutes)}</span>}
                    {r.lateMin > 0 && (
                      <span
                        data-late={r.lateMin > 15 ? 'red' : 'amber'}
                        className={cn(
                          'rounded-full px-2 py-0.5 text-[11px] font-semibold',
                          r.lateMin > 15 ? 'bg-red-500/15 text-red-400' : 'bg-amber-500/15 text-amber-400',
                        )}
                      >
                        {t('تأخير {lateMin} د', { lateMin: r.lateMin })}
                      </span>
                    )}
                  </li>
                ))}
              </ul>
            )}
          </div>
        </div>
      </div>
    </TitledPanel>
  );
}
