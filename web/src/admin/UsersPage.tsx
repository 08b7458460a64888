// Staff accounts: the table with roles, visibility, last sign-in and the
// active switch; one dialog to add or edit; a confirmation to delete. The page
// hides or disables what the core would refuse; the core still decides.
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { Crown, Eye, EyeOff, Pencil, Plus, Trash2, UserCog } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fmtRelative } from '../lib/format';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { tNodes } from '../components/bidi';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { FieldError, focusFirstError, formErrors, invalidProps, NAME_MAX, type FieldErrors } from '../components/form';
import { MemberAvatar } from '../components/MemberAvatar';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import {
  emptyForm,
  formOf,
  passwordTooShort,
  roleLabel,
  rowControls,
  SCOPE_MARKS,
  scopeChoices,
  scopeLabel,
  submittedForm,
  SUPER_ADMIN_ROLE,
  toggleInput,
  type Caller,
} from './logic';
import { StaffAttendancePanel } from './staffPanel';
import type { RoleRow, Scope, UserInput, UserRow } from './types';

const SCOPE_HINTS: Readonly<Record<Scope, string>> = {
  female: 'الموظف ده هيشوف ويتعامل مع بيانات العضوات البنات بس (الأعضاء، الحضور، التقارير، الحصص اليومية).',
  male: 'الموظف ده هيشوف ويتعامل مع بيانات الأعضاء الرجالة بس.',
  all: 'هيشوف كل الأعضاء رجالة وبنات.',
};

const fail = (title: string, e: unknown) =>
  toast({ title: t(title), description: e instanceof Error ? e.message : String(e), variant: 'destructive' });

export default function UsersPage() {
  const { user, isSuperAdmin, hasPermission } = useAuth();
  const [users, setUsers] = useState<UserRow[]>([]);
  const [roles, setRoles] = useState<RoleRow[]>([]);
  const [open, setOpen] = useState(false);
  const [editing, setEditing] = useState<UserRow | null>(null);
  const [form, setForm] = useState<UserInput | null>(null);
  const [showPassword, setShowPassword] = useState(false);
  const [saving, setSaving] = useState(false);
  const [toDelete, setToDelete] = useState<UserRow | null>(null);
  const [errors, setErrors] = useState<FieldErrors>({});
  const formRef = useRef<HTMLFormElement>(null);

  const caller: Caller = useMemo(
    () => ({ id: user?.id ?? null, isSuperAdmin, genderScope: user?.genderScope, can: hasPermission }),
    [user, isSuperAdmin, hasPermission],
  );

  const load = useCallback(async () => {
    // Both at once; a failed one keeps what the page had and is reported.
    const [u, r] = await Promise.allSettled([call('get_users'), call('get_roles')]);
    if (u.status === 'fulfilled' && Array.isArray(u.value)) setUsers(u.value);
    if (r.status === 'fulfilled' && Array.isArray(r.value)) setRoles(r.value);
    const failed = [u, r].find((x) => x.status === 'rejected');
    if (failed) fail('خطأ', failed.reason);
  }, []);

  useEffect(() => {
    void load();
  }, [load]);

  const openAdd = () => {
    setEditing(null);
    setForm(emptyForm(caller));
    setShowPassword(false);
    setErrors({});
    setOpen(true);
  };
  const openEdit = (u: UserRow) => {
    setEditing(u);
    setForm(formOf(u));
    setShowPassword(false);
    setErrors({});
    setOpen(true);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!form || saving) return;
    const found = formErrors([
      { name: 'fullName', value: form.fullName, required: true, max: NAME_MAX },
      { name: 'email', value: form.email, required: true, email: true },
      { name: 'password', value: form.password, required: !editing, min: 6 },
    ]);
    setErrors(found);
    if (Object.keys(found).length > 0) {
      focusFirstError(formRef.current, found);
      return;
    }
    if (!editing && passwordTooShort(form.password)) return;
    setSaving(true);
    try {
      const sent = submittedForm(form);
      if (editing) await call('update_user', { userId: editing.id, user: sent });
      else await call('add_user', { user: sent });
      toast({ title: t(editing ? 'تم تحديث المستخدم' : 'تم إضافة المستخدم') });
      setOpen(false);
      await load();
    } catch (err) {
      fail('تعذر الحفظ', err);
    } finally {
      setSaving(false);
    }
  };

  const toggleActive = async (u: UserRow) => {
    try {
      await call('update_user', { userId: u.id, user: toggleInput(u) });
      await load();
    } catch (e) {
      fail('تعذر التغيير', e);
    }
  };

  const confirmDelete = async () => {
    const u = toDelete;
    setToDelete(null);
    if (!u) return;
    try {
      await call('delete_user', { userId: u.id });
      toast({ title: t('تم حذف المستخدم') });
      await load();
    } catch (e) {
      fail('تعذر الحذف', e);
    }
  };

  const offeredRoles = roles.filter((r) => r.name !== SUPER_ADMIN_ROLE || isSuperAdmin);
  const activeStaff = users.filter((u) => u.active).map((u) => ({ id: u.id, fullName: u.fullName }));
  const set = (patch: Partial<UserInput>) => setForm((f) => (f ? { ...f, ...patch } : f));
  const passwordShort = !editing && !!form && passwordTooShort(form.password);

  return (
    <div className="space-y-6">
      <PageHeader
        title={t('المستخدمين')}
        description={t('حسابات الموظفين وأدوارهم — الصفحات اللي تظهر لكل موظف بتتحدد من دوره')}
        icon={UserCog}
        actions={
          hasPermission('users', 'create') && (
            <Button onClick={openAdd}>
              <Plus className="size-4" />
              {t('مستخدم جديد')}
            </Button>
          )
        }
      />

      <div className="surface overflow-x-auto">
        <table className="w-full min-w-[760px] text-sm" data-testid="users-table">
          <thead>
            <tr className="border-b text-xs text-muted-foreground">
              {['المستخدم', 'الأدوار', 'آخر دخول', 'الحالة', 'إجراءات'].map((h) => (
                <th key={h} className="px-4 py-3 text-start font-medium">
                  {t(h)}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {users.map((u) => {
              const c = rowControls(u, caller);
              const scope = u.genderScope || 'all';
              return (
                <tr key={u.id} data-user={u.email} className="border-b last:border-0 hover:bg-accent/30">
                  <td className="px-4 py-3">
                    <div className="flex items-center gap-3">
                      <MemberAvatar name={u.fullName} size={38} />
                      <div className="min-w-0 max-w-[12rem] xl:max-w-[18rem]">
                        <div className="flex min-w-0 items-center gap-1.5 font-bold">
                          <span className="truncate" dir="auto" title={u.fullName} data-testid="user-name">
                            {u.fullName}
                          </span>
                          {u.isSuperAdmin && <Crown className="size-4 shrink-0 text-amber-400" aria-hidden />}
                          {c.own && <span className="chip-primary shrink-0">{t('أنت')}</span>}
                        </div>
                        <div dir="ltr" className="truncate text-start text-xs text-muted-foreground" title={u.email}>
                          {u.email}
                        </div>
                      </div>
                    </div>
                  </td>
                  <td className="px-4 py-3">
                    <div className="flex flex-wrap gap-1.5">
                      {u.isSuperAdmin && <span className="chip-primary">{t('مدير عام')}</span>}
                      {u.roles.map((r) => (
                        <span key={r} className="chip-muted" dir="auto">
                          {roleLabel(r)}
                        </span>
                      ))}
                      {!u.isSuperAdmin && scope !== 'all' && (
                        <span className={scope === 'female' ? 'chip-danger' : 'chip-info'}>{t('يشوف {v0}', { v0: scopeLabel(scope) })}</span>
                      )}
                      {!u.isSuperAdmin && u.roles.length === 0 && <span className="chip-danger">{t('بدون دور — لن يرى أي صفحة')}</span>}
                    </div>
                  </td>
                  <td className="whitespace-nowrap px-4 py-3 text-xs text-muted-foreground">
                    {u.lastLogin != null ? fmtRelative(u.lastLogin) : t('لم يسجل دخول')}
                  </td>
                  <td className="px-4 py-3">
                    <Switch
                      checked={u.active}
                      disabled={c.switchDisabled}
                      aria-label={t('الحالة')}
                      onCheckedChange={() => void toggleActive(u)}
                    />
                  </td>
                  <td className="px-4 py-3">
                    <div className="flex items-center gap-1">
                      {c.canEdit && (
                        <Button variant="ghost" size="icon-sm" aria-label={t('تعديل')} title={t('تعديل')} onClick={() => openEdit(u)}>
                          <Pencil className="size-4" />
                        </Button>
                      )}
                      {c.canDelete && (
                        <Button
                          variant="ghost"
                          size="icon-sm"
                          aria-label={t('حذف')}
                          title={t('حذف')}
                          className="text-destructive hover:bg-destructive/10 hover:text-destructive"
                          onClick={() => setToDelete(u)}
                        >
                          <Trash2 className="size-4" />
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

      {StaffAttendancePanel && <StaffAttendancePanel users={activeStaff} />}

      <Dialog open={open} onOpenChange={setOpen}>
        <DialogContent className="max-w-xl">
          <DialogHeader>
            <DialogTitle>{editing ? tNodes('تعديل {fullName}', { fullName: <bdi>{editing.fullName}</bdi> }) : t('مستخدم جديد')}</DialogTitle>
            <DialogDescription className="sr-only">{t('المستخدمين')}</DialogDescription>
          </DialogHeader>
          {form && (
            <form ref={formRef} onSubmit={submit} noValidate className="space-y-5" data-testid="user-form">
              <div className="grid gap-4 sm:grid-cols-2">
                <Field label={t('الاسم')}>
                  <Input
                    name="fullName"
                    dir="auto"
                    aria-required
                    value={form.fullName}
                    onChange={(e) => set({ fullName: e.target.value })}
                    {...invalidProps('fullName', errors)}
                  />
                  <FieldError name="fullName" errors={errors} />
                </Field>
                <Field label={t('الموبايل')}>
                  <Input name="phone" type="tel" dir="ltr" className="text-start" value={form.phone ?? ''} onChange={(e) => set({ phone: e.target.value })} />
                </Field>
                <Field label={t('البريد الإلكتروني (اسم الدخول)')} wide>
                  <Input
                    name="email"
                    type="email"
                    dir="ltr"
                    className="text-start"
                    aria-required
                    value={form.email}
                    onChange={(e) => set({ email: e.target.value })}
                    {...invalidProps('email', errors)}
                  />
                  <FieldError name="email" errors={errors} />
                </Field>
                <Field label={editing ? t('كلمة مرور جديدة (اتركها فارغة لعدم التغيير)') : t('كلمة المرور')} wide>
                  {/* Left to right as a whole, so the eye button and the padding that
                      keeps it off the typed text sit on the same side in both languages. */}
                  <div className="relative" dir="ltr">
                    <Input
                      name="password"
                      dir="ltr"
                      type={showPassword ? 'text' : 'password'}
                      autoComplete="new-password"
                      aria-required={!editing}
                      value={form.password ?? ''}
                      onChange={(e) => set({ password: e.target.value })}
                      className="pe-11 text-start"
                      aria-invalid={(passwordShort && !!form.password) || !!errors.password}
                      aria-describedby={errors.password ? 'err-password' : undefined}
                    />
                    <button
                      type="button"
                      onClick={() => setShowPassword((s) => !s)}
                      className="absolute inset-y-0 end-0 flex w-11 items-center justify-center text-muted-foreground hover:text-foreground"
                      aria-label={showPassword ? t('إخفاء كلمة المرور') : t('إظهار كلمة المرور')}
                      data-testid="password-eye"
                    >
                      {showPassword ? <EyeOff className="size-4" /> : <Eye className="size-4" />}
                    </button>
                  </div>
                  <FieldError name="password" errors={errors} />
                </Field>
              </div>

              {isSuperAdmin && (
                <label
                  className={cn(
                    'flex cursor-pointer items-center justify-between gap-3 rounded-xl border p-3 transition-colors',
                    form.isSuperAdmin ? 'border-amber-500/50 bg-amber-500/10' : 'hover:bg-accent/40',
                  )}
                >
                  <span className="flex items-center gap-2 text-sm font-medium">
                    <Crown className="size-4 text-amber-400" />
                    {t('مدير عام (كل الصلاحيات)')}
                  </span>
                  <Switch checked={form.isSuperAdmin} onCheckedChange={(v) => set({ isSuperAdmin: v })} aria-label={t('مدير عام (كل الصلاحيات)')} />
                </label>
              )}

              {!form.isSuperAdmin && (
                <>
                  <div className="space-y-2">
                    <div className="field-label">{t('ظهور الأعضاء وبياناتهم')}</div>
                    <div className="flex flex-wrap gap-2">
                      {scopeChoices(caller).map((s) => (
                        <button
                          key={s}
                          type="button"
                          aria-pressed={form.genderScope === s}
                          onClick={() => set({ genderScope: s })}
                          className={cn(
                            'flex items-center gap-2 rounded-xl border px-3 py-2 text-sm transition-colors',
                            form.genderScope === s ? 'border-primary bg-primary/10 font-semibold text-primary-ink' : 'hover:bg-accent/40',
                          )}
                        >
                          <span aria-hidden>{SCOPE_MARKS[s]}</span>
                          {scopeLabel(s)}
                        </button>
                      ))}
                    </div>
                    <p className="text-xs text-muted-foreground">
                      {t(SCOPE_HINTS[(form.genderScope as Scope) in SCOPE_HINTS ? (form.genderScope as Scope) : 'all'])} {t('المدير العام بيشوف الكل دايمًا.')}
                    </p>
                  </div>

                  <div className="space-y-2">
                    <div className="field-label">{t('الأدوار')}</div>
                    <div className="grid gap-2 sm:grid-cols-2">
                      {offeredRoles.map((r) => {
                        const on = form.roleIds.includes(r.id);
                        return (
                          <label
                            key={r.id}
                            className={cn(
                              'flex cursor-pointer items-center gap-2.5 rounded-xl border p-2.5 text-sm transition-colors',
                              on ? 'border-primary/60 bg-primary/5' : 'hover:bg-accent/40',
                            )}
                          >
                            <input
                              type="checkbox"
                              className="size-4 accent-primary"
                              checked={on}
                              onChange={(e) =>
                                set({ roleIds: e.target.checked ? [...form.roleIds, r.id] : form.roleIds.filter((id) => id !== r.id) })
                              }
                            />
                            <span className="min-w-0 flex-1">
                              <span className="block truncate font-medium">{roleLabel(r.name)}</span>
                              <span className="block text-xs text-muted-foreground">{t('{permissionCount} صلاحية', { permissionCount: r.permissionCount })}</span>
                            </span>
                          </label>
                        );
                      })}
                    </div>
                  </div>
                </>
              )}

              <Button type="submit" className="w-full" disabled={saving}>
                {editing ? t('حفظ') : t('إضافة')}
              </Button>
            </form>
          )}
        </DialogContent>
      </Dialog>

      <ConfirmDialog
        open={toDelete !== null}
        onOpenChange={(o) => {
          if (!o) setToDelete(null);
        }}
        title={toDelete ? tNodes('حذف {fullName}؟', { fullName: <bdi>{toDelete.fullName}</bdi> }) : ''}
        destructive
        confirmText={t('حذف')}
        onConfirm={() => void confirmDelete()}
      />
    </div>
  );
}

function Field({ label, wide, children }: { label: string; wide?: boolean; children: ReactNode }) {
  return (
    <label className={cn('block space-y-1.5', wide && 'sm:col-span-2')}>
      <span className="field-label">{label}</span>
      {children}
    </label>
  );
}
