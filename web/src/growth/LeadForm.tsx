// Registering a lead or editing one: who they are, how they heard of the gym,
// the package they asked about, and when to follow up (or why they said no).
import { useState } from 'react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, Input, toast } from '../components';
import { FieldError, focusFirstError, formErrors, invalidProps, type FieldErrors } from '../components/form';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Lead } from '../lib/contract';
import { errorText, Field, Select, TextArea } from '../training/ui';
import { FOLLOW_UPS, LEAD_SOURCES, LEAD_STATUS, localDatePlus, LOST_REASONS, memberWithPhone } from './leadsModel';

export function LeadForm({ initial, onClose, onSaved }: { initial: Lead; onClose: () => void; onSaved: () => void }) {
  const { members, packages } = useData();
  const [l, setL] = useState<Lead>(initial);
  const [errors, setErrors] = useState<FieldErrors>({});
  const set = (p: Partial<Lead>) => setL((x) => ({ ...x, ...p }));
  const twin = memberWithPhone(l.phone, members, 8);
  const sources = LEAD_SOURCES.map((s) => t(s));
  const statuses = Object.keys(LEAD_STATUS).filter((s) => s !== 'won' || initial.status === 'won');

  async function save(e: React.FormEvent<HTMLFormElement>) {
    e.preventDefault();
    const found = formErrors([
      { name: 'name', value: l.name, required: true },
      { name: 'phone', value: l.phone, required: true },
    ]);
    setErrors(found);
    if (Object.keys(found).length > 0) return focusFirstError(e.currentTarget, found);
    try {
      await call('save_lead', { lead: l });
      if (l.id) toast({ title: t('تم التحديث') });
      else toast({ title: t('تم تسجيل العميل ✅'), description: t('هيظهرلك في متابعات النهارده في ميعاده') });
      onSaved();
      onClose();
    } catch (err) {
      toast({ title: t('تعذر الحفظ'), description: errorText(err), variant: 'destructive' });
    }
  }

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-xl!" data-testid="lead-form" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>{l.id ? t('تعديل {name}', { name: initial.name }) : t('عميل محتمل جديد')}</DialogTitle>
          <DialogDescription>{t('سجّل أي حد سأل عن الأسعار — والبرنامج هيفكرك تتابعه')}</DialogDescription>
        </DialogHeader>
        <form className="flex flex-col gap-3" noValidate onSubmit={save}>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label={t('الاسم *')}>
              <Input name="name" required value={l.name} onChange={(e) => set({ name: e.target.value })} {...invalidProps('name', errors)} />
              <FieldError name="name" errors={errors} />
            </Field>
            <Field label={t('الموبايل (واتساب) *')}>
              <Input name="phone" required dir="ltr" placeholder="01xxxxxxxxx" value={l.phone} onChange={(e) => set({ phone: e.target.value })} {...invalidProps('phone', errors)} />
              <FieldError name="phone" errors={errors} />
            </Field>
          </div>
          {twin && (
            <p className="flex items-center gap-1.5 text-sm text-amber-600" data-testid="member-twin">
              {t('⚠️ مسجل كعضو: {fullName}', { fullName: twin.fullName })}
            </p>
          )}
          <div className="grid gap-3 sm:grid-cols-2">
            <Field label={t('عرفنا منين؟')}>
              <Select value={l.source ?? t('أخرى')} onChange={(e) => set({ source: e.target.value })}>
                {!sources.includes(l.source ?? t('أخرى')) && <option value={l.source ?? ''}>{l.source}</option>}
                {sources.map((s) => (
                  <option key={s} value={s}>
                    {s}
                  </option>
                ))}
              </Select>
            </Field>
            <Field label={t('مهتم بأنهي باقة؟')}>
              <Select value={l.interest ?? ''} onChange={(e) => set({ interest: e.target.value || null })}>
                <option value="">{t('لسه مش محدد')}</option>
                {packages
                  .filter((p) => Boolean(p.active))
                  .map((p) => (
                    <option key={p.id} value={p.id}>
                      {p.name}
                    </option>
                  ))}
              </Select>
            </Field>
          </div>
          <Field label={t('الحالة')}>
            <Select name="status" value={l.status} onChange={(e) => set({ status: e.target.value })}>
              {statuses.map((s) => (
                <option key={s} value={s}>
                  {t(LEAD_STATUS[s].label)}
                </option>
              ))}
            </Select>
          </Field>
          {l.status === 'lost' ? (
            <Field label={t('ليه مش مهتم؟')}>
              <div className="flex flex-wrap gap-1.5">
                {LOST_REASONS.map((r) => (
                  <Button key={r} size="sm" variant={l.lostReason === t(r) ? 'primary' : 'outline'} onClick={() => set({ lostReason: t(r) })}>
                    {t(r)}
                  </Button>
                ))}
              </div>
            </Field>
          ) : (
            <Field label={t('ميعاد المتابعة الجاية')}>
              <div className="flex flex-wrap items-center gap-1.5">
                {FOLLOW_UPS.map(([d, label]) => (
                  <Button key={d} size="sm" variant={l.nextFollowUp === localDatePlus(d) ? 'primary' : 'outline'} onClick={() => set({ nextFollowUp: localDatePlus(d) })}>
                    {t(label)}
                  </Button>
                ))}
                <Input
                  name="nextFollowUp"
                  type="date"
                  className="h-8 w-44!"
                  value={l.nextFollowUp ?? ''}
                  onChange={(e) => set({ nextFollowUp: e.target.value || null })}
                />
              </div>
            </Field>
          )}
          <Field label={t('ملاحظات')}>
            <TextArea
              name="note"
              value={l.note ?? ''}
              placeholder={t('مثلاً: عايز يخس 10 كيلو، بيشتغل لحد 6')}
              onChange={(e) => set({ note: e.target.value || null })}
            />
          </Field>
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={onClose}>
              {t('إلغاء')}
            </Button>
            <Button type="submit">{t('حفظ')}</Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
