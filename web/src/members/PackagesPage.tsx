// What the gym sells by time or by sessions: a card per package, one dialog to
// add or edit, a confirmation to delete. Changes reload the shared lists so the
// member form and the renewal dialog see them at once.
import { useMemo, useState, type FormEvent } from 'react';
import { Gift, Package as PackageIcon, Pencil, Plus, Trash2, Users } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtMoney } from '../lib/format';
import { cn } from '../lib/utils';
import type { Package } from '../lib/types';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { EmptyState } from '../components/EmptyState';
import { MoneyInput, NumberInput, refuseOverLimit } from '../components/form';
import { OptionTabs } from '../components/OptionTabs';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import {
  canSavePackage,
  formOfPackage,
  freezeLimit,
  numberOf,
  PACKAGE_DEFAULTS,
  packageMode,
  packageRecord,
  sessionPrice,
  withMode,
  type PackageForm,
} from './packageLogic';

const fieldLabel = 'mb-1.5 block text-sm font-medium';

export default function PackagesPage() {
  const { hasPermission } = useAuth();
  const { packages, members, settings, reload } = useData();
  const [editing, setEditing] = useState<Package | null>(null);
  const [open, setOpen] = useState(false);
  const [giftsOpen, setGiftsOpen] = useState(false);
  const [toDelete, setToDelete] = useState<Package | null>(null);
  const Gifts = MOUNTS.GiftCardsDialog;

  const counts = useMemo(() => {
    const c = new Map<string, number>();
    for (const m of members) if (m.packageId) c.set(m.packageId, (c.get(m.packageId) ?? 0) + 1);
    return c;
  }, [members]);

  const openNew = () => {
    setEditing(null);
    setOpen(true);
  };
  const openEdit = (p: Package) => {
    setEditing(p);
    setOpen(true);
  };

  const remove = async () => {
    const p = toDelete;
    if (!p) return;
    try {
      await call('delete_package', { id: p.id });
      await reload();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  return (
    <div>
      <PageHeader
        icon={PackageIcon}
        title={t('الباقات')}
        description={t('باقات بالمدة (شهر، 3 شهور...) أو بعدد حصص (10 حصص، 12 تدريب خاص...)')}
        actions={
          <>
            {Gifts && (
              <Button variant="outline" onClick={() => setGiftsOpen(true)}>
                <Gift className="size-4" aria-hidden />
                {t('اشتراكات الهدايا')}
              </Button>
            )}
            {hasPermission('packages', 'create') && (
              <Button onClick={openNew}>
                <Plus className="size-4" aria-hidden />
                {t('باقة جديدة')}
              </Button>
            )}
          </>
        }
      />
      {packages.length === 0 ? (
        <div className="rounded-2xl border bg-card">
          <EmptyState icon={PackageIcon} title={t('لا توجد باقات')} />
        </div>
      ) : (
        <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 xl:grid-cols-4" data-testid="package-grid">
          {packages.map((p) => (
            <article
              key={p.id}
              data-package={p.id}
              className={cn('flex flex-col gap-3 rounded-2xl border bg-card p-5 shadow-sm', p.active === 0 && 'opacity-50')}
            >
              <div className="flex flex-wrap items-start justify-between gap-2">
                <h2 className="min-w-0 text-lg font-bold [overflow-wrap:anywhere]">{p.name}</h2>
                <div className="flex flex-wrap gap-1">
                  <span className={p.sessions > 0 ? 'chip-info' : 'chip-muted'}>
                    {p.sessions > 0 ? t('{sessions} حصة', { sessions: p.sessions }) : t('بالمدة')}
                  </span>
                  {p.active === 0 && <span className="chip-warning">{t('موقوفة')}</span>}
                </div>
              </div>
              <p className="num text-2xl font-bold text-primary">{fmtMoney(p.price)}</p>
              <dl className="space-y-1.5 text-sm">
                <Fact label={t('صلاحية')} value={`${p.durationDays} ${t('يوم', { n: p.durationDays })}`} />
                {p.sessions > 0 && <Fact label={t('سعر الحصة')} value={fmtMoney(sessionPrice(p))} />}
                <Fact label={t('تجميد حتى')} value={`${freezeLimit(p, settings.max_freeze_days)} ${t('يوم', { n: freezeLimit(p, settings.max_freeze_days) })}`} />
              </dl>
              <p className="flex items-center gap-1.5 text-sm text-muted-foreground">
                <Users className="size-4" aria-hidden />
                <span className="num font-medium text-foreground">{counts.get(p.id) ?? 0}</span> {t('عضو', { n: counts.get(p.id) ?? 0 })}
              </p>
              {p.notes && <p className="text-xs text-muted-foreground [overflow-wrap:anywhere]">{p.notes}</p>}
              <div className="mt-auto flex items-center gap-2 border-t pt-3">
                {hasPermission('packages', 'edit') && (
                  <Button variant="outline" size="sm" className="flex-1" onClick={() => openEdit(p)}>
                    <Pencil className="size-3.5" aria-hidden />
                    {t('تعديل')}
                  </Button>
                )}
                {hasPermission('packages', 'delete') && (
                  <Button
                    variant="ghost"
                    size="icon-sm"
                    className="text-destructive"
                    aria-label={t('حذف باقة {name}؟', { name: p.name })}
                    onClick={() => setToDelete(p)}
                  >
                    <Trash2 className="size-4" aria-hidden />
                  </Button>
                )}
              </div>
            </article>
          ))}
        </div>
      )}
      {open && <PackageDialog pkg={editing} onOpenChange={setOpen} onSaved={reload} />}
      {Gifts && giftsOpen && <Gifts open={giftsOpen} onOpenChange={setGiftsOpen} />}
      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => !o && setToDelete(null)}
        title={t('حذف باقة {name}؟', { name: toDelete?.name ?? '' })}
        description={t('الأعضاء المشتركين فيها هيتحولوا لاشتراك مخصص. الأفضل توقفها بدل الحذف.')}
        destructive
        confirmText={t('حذف')}
        onConfirm={() => void remove()}
      />
    </div>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="flex items-center justify-between gap-2">
      <dt className="text-muted-foreground">{label}</dt>
      <dd className="num font-medium">{value}</dd>
    </div>
  );
}

function PackageDialog({ pkg, onOpenChange, onSaved }: { pkg: Package | null; onOpenChange: (o: boolean) => void; onSaved: () => Promise<void> }) {
  const [form, setForm] = useState<PackageForm>(() => (pkg ? formOfPackage(pkg) : PACKAGE_DEFAULTS));
  // Number fields keep the typed text; the form holds its value.
  const [texts, setTexts] = useState(() => ({
    price: String(form.price),
    durationDays: String(form.durationDays),
    sessions: String(form.sessions),
    maxFreezeDays: String(form.maxFreezeDays),
  }));
  const [saving, setSaving] = useState(false);
  const mode = packageMode(form);

  const setNumber = (key: keyof typeof texts) => (text: string) => {
    setTexts((x) => ({ ...x, [key]: text }));
    setForm((f) => ({ ...f, [key]: numberOf(text) }));
  };
  const setModeTo = (m: 'sessions' | 'time') => {
    const next = withMode(form, m);
    setForm(next);
    setTexts((x) => ({ ...x, sessions: String(next.sessions) }));
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || refuseOverLimit(texts.price) || !canSavePackage(form)) return;
    setSaving(true);
    try {
      const record = packageRecord(form, pkg, Date.now());
      if (pkg) await call('update_package', { package: record });
      else await call('add_package', { package: record });
      toast({ title: t('تم حفظ الباقة') });
      onOpenChange(false);
      await onSaved();
    } catch (err) {
      toast({ title: t('تعذر الحفظ'), description: errorMessage(err), variant: 'destructive' });
    } finally {
      setSaving(false);
    }
  };

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent>
        <DialogHeader>
          <DialogTitle>{t(pkg ? 'تعديل باقة' : 'باقة جديدة')}</DialogTitle>
          <DialogDescription className="sr-only">{t('الباقات')}</DialogDescription>
        </DialogHeader>
        <form onSubmit={submit} noValidate className="flex flex-col gap-4">
          <OptionTabs
            value={mode}
            onChange={setModeTo}
            options={[
              { value: 'time', label: t('باقة بالمدة') },
              { value: 'sessions', label: t('باقة بعدد حصص') },
            ]}
          />
          <label>
            <span className={fieldLabel}>{t('اسم الباقة')}</span>
            <Input name="packageName" autoFocus value={form.name} onChange={(e) => setForm((f) => ({ ...f, name: e.target.value }))} />
          </label>
          <div className="grid grid-cols-2 gap-3">
            <label>
              <span className={fieldLabel}>{t('السعر')}</span>
              <MoneyInput name="price" value={texts.price} onValueChange={setNumber('price')} />
            </label>
            <label>
              <span className={fieldLabel}>{t(mode === 'sessions' ? 'الصلاحية (يوم)' : 'المدة (يوم)')}</span>
              <NumberInput name="durationDays" value={texts.durationDays} onValueChange={setNumber('durationDays')} />
            </label>
            {mode === 'sessions' && (
              <label>
                <span className={fieldLabel}>{t('عدد الحصص')}</span>
                <NumberInput name="sessions" min={1} value={texts.sessions} onValueChange={setNumber('sessions')} />
              </label>
            )}
            <label>
              <span className={fieldLabel}>{t('أقصى تجميد (يوم)')}</span>
              <NumberInput name="maxFreezeDays" min={0} value={texts.maxFreezeDays} onValueChange={setNumber('maxFreezeDays')} />
              <span className="mt-1 block text-xs text-muted-foreground">{t('0 = الافتراضي من الإعدادات')}</span>
            </label>
          </div>
          {mode === 'sessions' && (
            <p className="rounded-xl bg-muted p-3 text-xs text-muted-foreground">
              {t('كل مرة العضو يسجل دخول بتتخصم حصة. لما الحصص تخلص الماسح هيرفض الدخول ويطلب تجديد.')}
            </p>
          )}
          <Input name="notes" placeholder={t('ملاحظات')} aria-label={t('ملاحظات')} value={form.notes} onChange={(e) => setForm((f) => ({ ...f, notes: e.target.value }))} />
          {pkg && (
            <label className="flex items-center justify-between gap-3">
              <span className="text-sm font-medium">{t('متاحة للتسجيل')}</span>
              <Switch checked={form.active === 1} onCheckedChange={(on) => setForm((f) => ({ ...f, active: on ? 1 : 0 }))} />
            </label>
          )}
          <Button type="submit" className="w-full" disabled={!canSavePackage(form) || saving}>
            {t('حفظ')}
          </Button>
        </form>
      </DialogContent>
    </Dialog>
  );
}
