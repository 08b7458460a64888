// /trainers: the training team's roster and its form; the trainer pay panel
// sits at the foot of the page.
import { useCallback, useEffect, useState } from 'react';
import { Pencil, Phone, Plus, Trash2, UserRound, Users } from 'lucide-react';
import {
  Button,
  ConfirmDialog,
  Dialog,
  DialogContent,
  DialogHeader,
  DialogTitle,
  EmptyState,
  Input,
  initials,
  PageHeader,
  Switch,
  toast,
} from '../components';
import { useAuth } from '../frame/auth';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Trainer } from '../lib/contract';
import { TrainerPayPanel } from './TrainerPay';
import { errorText, Field, TextArea } from './ui';

interface TrainerForm {
  id?: string;
  fullName: string;
  specialty: string;
  phone: string;
  bio: string;
  active: number;
  createdAt?: number;
}

const EMPTY: TrainerForm = { fullName: '', specialty: '', phone: '', bio: '', active: 1 };

/** The record sent: defaults overlaid with the form, a new id and creation time only for a new trainer. */
export function trainerRecord(f: TrainerForm, now: number = Date.now()) {
  return { ...EMPTY, ...f, id: f.id ?? `TRN-${now}`, createdAt: f.createdAt ?? now };
}

export default function TrainersPage() {
  const { hasPermission } = useAuth();
  const [trainers, setTrainers] = useState<Trainer[]>([]);
  const [form, setForm] = useState<TrainerForm | null>(null);
  const [deleting, setDeleting] = useState<Trainer | null>(null);

  const load = useCallback(async () => {
    try {
      setTrainers(await call('get_trainers'));
    } catch {
      setTrainers([]);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  async function save() {
    if (!form || !form.fullName) return;
    try {
      const trainer = trainerRecord(form);
      if (form.id) await call('update_trainer', { trainer });
      else await call('add_trainer', { trainer });
      toast({ title: t('تم الحفظ') });
      setForm(null);
      await load();
    } catch (e) {
      toast({ title: t('تعذر الحفظ'), description: errorText(e), variant: 'destructive' });
    }
  }

  async function remove(tr: Trainer) {
    try {
      await call('delete_trainer', { id: tr.id });
      await load();
    } catch (e) {
      toast({ title: t('خطأ'), description: errorText(e), variant: 'destructive' });
    }
  }

  return (
    <div className="flex flex-col gap-5">
      <PageHeader
        title={t('المدربين')}
        description={t('فريق التدريب في الصالة')}
        icon={Users}
        actions={
          hasPermission('trainers', 'create') && (
            <Button onClick={() => setForm({ ...EMPTY })}>
              <Plus className="size-4" />
              {t('مدرب جديد')}
            </Button>
          )
        }
      />
      {trainers.length === 0 ? (
        <EmptyState icon={UserRound} title={t('لا يوجد مدربين')} />
      ) : (
        <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
          {trainers.map((tr) => (
            <div key={tr.id} className="flex flex-col gap-2 rounded-2xl border bg-card/60 p-4" data-testid="trainer-card">
              <div className="flex items-center gap-3">
                <span className="grid size-12 place-items-center rounded-full bg-primary/15 font-bold text-primary">{initials(tr.fullName)}</span>
                <div className="min-w-0 flex-1">
                  <div className="truncate font-semibold">{tr.fullName}</div>
                  <div className="text-sm text-muted-foreground">{tr.specialty || t('مدرب')}</div>
                </div>
                <span
                  className={
                    tr.active
                      ? 'rounded-full bg-emerald-500/15 px-2 py-0.5 text-xs text-emerald-600 dark:text-emerald-400'
                      : 'rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground'
                  }
                >
                  {t(tr.active ? 'نشط' : 'متوقف')}
                </span>
              </div>
              {tr.phone && (
                <div className="flex items-center gap-1.5 text-sm text-muted-foreground">
                  <Phone className="size-3.5" />
                  <span dir="ltr">{tr.phone}</span>
                </div>
              )}
              {tr.bio && <p className="line-clamp-3 text-sm">{tr.bio}</p>}
              <div className="mt-auto flex gap-1.5 pt-1">
                {hasPermission('trainers', 'edit') && (
                  <Button
                    size="sm"
                    variant="outline"
                    onClick={() =>
                      setForm({
                        id: tr.id,
                        fullName: tr.fullName,
                        specialty: tr.specialty ?? '',
                        phone: tr.phone ?? '',
                        bio: tr.bio ?? '',
                        active: tr.active ? 1 : 0,
                        createdAt: tr.createdAt,
                      })
                    }
                  >
                    <Pencil className="size-4" />
                    {t('تعديل')}
                  </Button>
                )}
                {hasPermission('trainers', 'delete') && (
                  <Button size="icon-sm" variant="ghost" className="ms-auto text-destructive" aria-label={t('حذف')} onClick={() => setDeleting(tr)}>
                    <Trash2 className="size-4" />
                  </Button>
                )}
              </div>
            </div>
          ))}
        </div>
      )}

      <TrainerPayPanel trainers={trainers} />

      <Dialog open={form !== null} onOpenChange={(o) => !o && setForm(null)}>
        <DialogContent data-testid="trainer-form" closeLabel={t('إغلاق')}>
          <DialogHeader>
            <DialogTitle>{t(form?.id ? 'تعديل مدرب' : 'مدرب جديد')}</DialogTitle>
          </DialogHeader>
          {form && (
            <div className="flex flex-col gap-3">
              <Field label={t('الاسم')}>
                <Input name="fullName" value={form.fullName} onChange={(e) => setForm({ ...form, fullName: e.target.value })} />
              </Field>
              <Field label={t('التخصص')}>
                <Input
                  name="specialty"
                  value={form.specialty}
                  placeholder={t('كمال أجسام، لياقة، كروس فيت...')}
                  onChange={(e) => setForm({ ...form, specialty: e.target.value })}
                />
              </Field>
              <Field label={t('الموبايل')}>
                <Input name="phone" dir="ltr" value={form.phone} onChange={(e) => setForm({ ...form, phone: e.target.value })} />
              </Field>
              <Field label={t('نبذة')}>
                <TextArea name="bio" value={form.bio} onChange={(e) => setForm({ ...form, bio: e.target.value })} />
              </Field>
              <label className="flex items-center gap-3 text-sm">
                <Switch checked={form.active !== 0} onCheckedChange={(on: boolean) => setForm({ ...form, active: on ? 1 : 0 })} aria-label={t('نشط')} />
                {t('نشط')}
              </label>
              <Button onClick={() => void save()}>{t('حفظ')}</Button>
            </div>
          )}
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={deleting ? t('حذف {fullName}؟', { fullName: deleting.fullName }) : ''}
        confirmText={t('حذف')}
        destructive
        onConfirm={() => {
          if (deleting) void remove(deleting);
          setDeleting(null);
        }}
      />
    </div>
  );
}
