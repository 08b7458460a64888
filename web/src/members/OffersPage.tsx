// Discounts picked at registration or renewal: the form beside the table.
// The page gates nothing itself; the core refuses what the user may not do.
import { useState, type FormEvent } from 'react';
import { Gift, Pencil, Trash2 } from 'lucide-react';
import { isEnglish, t } from '../i18n';
import { call } from '../lib/command';
import type { Offer } from '../lib/types';
import { useData } from '../frame/data';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { OFFER_DEFAULTS, offerRecord, type OfferForm } from './packageLogic';

const fieldLabel = 'mb-1.5 block text-sm font-medium';
// The dictionary gives this word as "Gender" (the member's); here it is the offer's type.
const typeLabel = () => (isEnglish() ? 'Type' : 'النوع');
const fail = (text: string) => toast({ title: t('خطأ'), description: t(text), variant: 'destructive' });

export default function OffersPage() {
  const { offers, reload } = useData();
  const [form, setForm] = useState<OfferForm>(OFFER_DEFAULTS);
  const edited = form.id ? offers.find((o) => o.id === form.id) ?? null : null;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (refuseOverLimit(form.value)) return;
    const checked = offerRecord(form, edited, Date.now());
    if (!checked.ok) {
      fail(checked.error);
      return;
    }
    try {
      if (edited) await call('update_offer', { offer: checked.offer });
      else await call('add_offer', { offer: checked.offer });
      toast({ title: t('تم'), description: t(edited ? 'تم تحديث العرض' : 'تم إنشاء العرض') });
      setForm(OFFER_DEFAULTS);
      await reload();
    } catch {
      fail('فشل حفظ العرض');
    }
  };

  const remove = async (o: Offer) => {
    try {
      await call('delete_offer', { id: o.id });
      toast({ title: t('تم'), description: t('تم حذف العرض') });
      await reload();
    } catch {
      fail('فشل حذف العرض');
    }
  };

  const load = (o: Offer) =>
    setForm({ id: o.id, name: o.name, offerType: o.offerType === 'fixed' ? 'fixed' : 'percent', value: String(o.value), active: o.active });

  return (
    <div>
      <PageHeader icon={Gift} title={t('العروض')} description={t('خصومات بنسبة أو بمبلغ ثابت تختارها وقت تسجيل أو تجديد العضو')} />
      <div className="grid gap-4 lg:grid-cols-[340px_1fr]">
        <form onSubmit={submit} noValidate className="flex h-fit flex-col gap-4 rounded-2xl border bg-card p-5 shadow-sm" data-testid="offer-form">
          <div className="flex items-center justify-between gap-2">
            <h2 className="text-base font-bold">{t(edited ? 'تعديل عرض' : 'إنشاء عرض')}</h2>
            {edited && (
              <Button variant="outline" size="sm" onClick={() => setForm(OFFER_DEFAULTS)}>
                {t('جديد')}
              </Button>
            )}
          </div>
          <label>
            <span className={fieldLabel}>{t('الاسم')}</span>
            <Input name="offerName" value={form.name} onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))} />
          </label>
          <label>
            <span className={fieldLabel}>{typeLabel()}</span>
            <select
              name="offerType"
              value={form.offerType}
              onChange={(e) => setForm((f) => ({ ...f, offerType: e.target.value === 'fixed' ? 'fixed' : 'percent' }))}
              className="h-10 w-full rounded-lg border border-input bg-background px-3 text-sm"
            >
              <option value="percent">{t('نسبة %')}</option>
              <option value="fixed">{t('مبلغ ثابت')}</option>
            </select>
          </label>
          <label>
            <span className={fieldLabel}>{t(form.offerType === 'percent' ? 'القيمة (%)' : 'القيمة')}</span>
            <MoneyInput name="offerValue" value={form.value} onValueChange={(value) => setForm((f) => ({ ...f, value }))} />
          </label>
          <label className="flex items-center justify-between gap-3">
            <span>
              <span className="block text-sm font-medium">{t('تفعيل العرض')}</span>
              <span className="block text-xs text-muted-foreground">{t('يمكن إيقافه مؤقتاً')}</span>
            </span>
            <Switch checked={form.active} onCheckedChange={(active) => setForm((f) => ({ ...f, active }))} />
          </label>
          <Button type="submit" className="w-full">
            {t(edited ? 'حفظ التعديل' : 'إنشاء العرض')}
          </Button>
        </form>
        <section className="overflow-hidden rounded-2xl border bg-card shadow-sm">
          <h2 className="border-b px-5 py-3 text-base font-bold">{t('العروض')}</h2>
          <div className="overflow-x-auto">
            <table className="w-full text-sm" data-testid="offers-table">
              <thead className="bg-muted/50 text-muted-foreground">
                <tr>
                  <th className="px-4 py-2.5 text-start font-medium">{t('الاسم')}</th>
                  <th className="px-4 py-2.5 text-start font-medium">{typeLabel()}</th>
                  <th className="px-4 py-2.5 text-start font-medium">{t('القيمة')}</th>
                  <th className="px-4 py-2.5 text-start font-medium">{t('الحالة')}</th>
                  <th className="px-4 py-2.5 text-end font-medium">{t('إجراءات')}</th>
                </tr>
              </thead>
              <tbody>
                {offers.length === 0 ? (
                  <tr>
                    <td colSpan={5} className="px-4 py-10 text-center text-muted-foreground">
                      {t('لا توجد عروض حالياً')}
                    </td>
                  </tr>
                ) : (
                  offers.map((o) => (
                    <tr key={o.id} data-offer={o.id} className="border-t">
                      <td className="px-4 py-2.5 font-medium [overflow-wrap:anywhere]">{o.name}</td>
                      <td className="px-4 py-2.5">{t(o.offerType === 'percent' ? 'نسبة مئوية' : 'مبلغ ثابت')}</td>
                      <td className="num px-4 py-2.5">{o.offerType === 'percent' ? `${o.value}%` : String(o.value)}</td>
                      <td className="px-4 py-2.5">
                        <span className={o.active ? 'chip-success' : 'chip-danger'}>{t(o.active ? 'نشط' : 'متوقف')}</span>
                      </td>
                      <td className="px-4 py-2.5">
                        <div className="flex justify-end gap-1">
                          <Button variant="ghost" size="icon-sm" aria-label={t('تعديل')} onClick={() => load(o)}>
                            <Pencil className="size-4" aria-hidden />
                          </Button>
                          <Button variant="ghost" size="icon-sm" className="text-destructive" aria-label={t('حذف')} onClick={() => void remove(o)}>
                            <Trash2 className="size-4" aria-hidden />
                          </Button>
                        </div>
                      </td>
                    </tr>
                  ))
                )}
              </tbody>
            </table>
          </div>
        </section>
      </div>
    </div>
  );
}
