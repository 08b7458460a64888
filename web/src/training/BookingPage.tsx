// /booking: personal-training appointments and the form that records one.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { CalendarClock, CalendarPlus } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, EmptyState, Input, PageHeader, toast } from '../components';
import { MemberPicker } from '../components/MemberPicker';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Booking, Trainer } from '../lib/contract';
import { fmtTime, weekdayName } from '../lib/format';
import { errorText, Field, Select } from './ui';

const NO_TRAINER = '__none__';

/** A local date-time field's value as milliseconds since 1970, or null when empty. */
export function localInstant(value: string): number | null {
  if (!value) return null;
  const ms = new Date(value).getTime();
  return Number.isFinite(ms) ? ms : null;
}

export default function BookingPage() {
  const { membersById, members } = useData();
  const [bookings, setBookings] = useState<Booking[]>([]);
  const [trainers, setTrainers] = useState<Trainer[]>([]);
  const [open, setOpen] = useState(false);
  const [memberId, setMemberId] = useState('');
  const [trainerId, setTrainerId] = useState('');
  const [start, setStart] = useState<number | null>(null);
  const [end, setEnd] = useState<number | null>(null);
  const trainersById = useMemo(() => new Map(trainers.map((x) => [x.id, x])), [trainers]);

  const load = useCallback(async () => {
    try {
      const [b, tr] = await Promise.all([call('get_bookings'), call('get_trainers')]);
      setBookings(b);
      setTrainers(tr);
    } catch {
      // the screen stays empty
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  async function confirm() {
    if (!memberId || start == null || end == null) return;
    const now = Date.now();
    try {
      await call('add_booking', {
        booking: {
          id: `BKG-${now}`,
          memberId,
          trainerId: trainerId && trainerId !== NO_TRAINER ? trainerId : null,
          bookingType: 'PT',
          status: 'confirmed',
          startTime: start,
          endTime: end,
          createdAt: now,
        },
      });
      toast({ title: t('تم الحجز'), description: t('تم تسجيل الحجز بنجاح') });
      setOpen(false);
      await load();
    } catch (e) {
      toast({ title: t('خطأ في الحجز'), description: errorText(e), variant: 'destructive' });
    }
  }

  return (
    <div className="flex flex-col gap-5">
      <PageHeader
        title={t('المواعيد')}
        description={t('حجوزات التدريب الشخصي والحصص الجماعية')}
        icon={CalendarClock}
        actions={
          <Button onClick={() => setOpen(true)}>
            <CalendarPlus className="size-4" />
            {t('حجز جديد')}
          </Button>
        }
      />
      {bookings.length === 0 ? (
        <EmptyState icon={CalendarClock} title={t('لا توجد حجوزات مجدولة')} description={t('ابدأ بإضافة حجوزات لتنظيم عمل الصالة بشكل احترافي وسلس')} />
      ) : (
        <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
          {bookings.map((b) => {
            const tr = b.trainerId ? trainersById.get(b.trainerId) : undefined;
            return (
              <div key={b.id} className="flex flex-col gap-2 rounded-2xl border bg-card/60 p-4" data-testid="booking-card">
                <div className="flex items-start justify-between gap-2">
                  <div>
                    <div className="font-semibold">{membersById.get(b.memberId)?.fullName ?? t('عضو غير معروف')}</div>
                    <div className="text-xs text-muted-foreground">{b.bookingType}</div>
                  </div>
                  <span
                    className={
                      b.status === 'confirmed'
                        ? 'rounded-full bg-emerald-500/15 px-2 py-0.5 text-xs text-emerald-600 dark:text-emerald-400'
                        : 'rounded-full bg-amber-500/15 px-2 py-0.5 text-xs text-amber-600'
                    }
                  >
                    {t(b.status === 'confirmed' ? 'مؤكد' : 'غير مؤكد')}
                  </span>
                </div>
                <div className="text-sm">
                  {weekdayName(new Date(b.startTime).getDay())} •{' '}
                  <span className="tabular-nums">
                    {fmtTime(b.startTime)} – {fmtTime(b.endTime)}
                  </span>
                </div>
                <div className="flex items-center gap-2 text-sm text-muted-foreground">
                  <span className="grid size-7 place-items-center rounded-full bg-primary/15 text-xs font-bold text-primary">
                    {tr ? tr.fullName.trim().charAt(0) : 'TR'}
                  </span>
                  {tr ? tr.fullName : t('بدون مدرب')}
                </div>
              </div>
            );
          })}
        </div>
      )}
      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent data-testid="booking-form" closeLabel={t('إغلاق')}>
          <DialogHeader>
            <DialogTitle>{t('تسجيل حجز جديد')}</DialogTitle>
            <DialogDescription>{t('أدخل تفاصيل الموعد والمدرب المسؤول')}</DialogDescription>
          </DialogHeader>
          <Field label={t('اختيار العضو')}>
            <MemberPicker name="member" members={members} value={memberId} onChange={setMemberId} emptyLabel={t('من هو العضو؟')} emptySelectable={false} />
          </Field>
          <Field label={t('المدرب (اختياري)')}>
            <Select name="trainer" value={trainerId} onChange={(e) => setTrainerId(e.target.value)}>
              <option value="" disabled>
                {t('اختر مدرباً...')}
              </option>
              <option value={NO_TRAINER}>{t('بدون مدرب')}</option>
              {trainers.map((x) => (
                <option key={x.id} value={x.id}>
                  {x.fullName}
                </option>
              ))}
            </Select>
          </Field>
          <div className="grid grid-cols-2 gap-3">
            <Field label={t('وقت البدء')}>
              <Input name="start" type="datetime-local" onChange={(e) => setStart(localInstant(e.target.value))} />
            </Field>
            <Field label={t('وقت الانتهاء')}>
              <Input name="end" type="datetime-local" onChange={(e) => setEnd(localInstant(e.target.value))} />
            </Field>
          </div>
          <Button onClick={() => void confirm()}>{t('تأكيد حجز الموعد')}</Button>
        </DialogContent>
      </Dialog>
    </div>
  );
}
