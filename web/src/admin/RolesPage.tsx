// Roles and their keys: the role list, and for the chosen role its name,
// description, a permission grid built from the resource table and the grid
// of dashboard widgets. Ticks stay local until saved; "Super Admin" is read-only.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Check, Copy, Eye, LayoutDashboard, Lock, Plus, Shield, ShieldCheck, Trash2, Users } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { ACTION_LABELS, GROUPS, RESOURCES, WIDGETS, type Resource } from '../frame/resources';
import { ConfirmDialog } from '../components/ConfirmDialog';
import { FieldError, formErrors, invalidProps, NAME_MAX, type FieldErrors } from '../components/form';
import { PageHeader } from '../components/PageHeader';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input, inputClass } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import {
  pickRole,
  roleLabel,
  rowAll,
  rowClear,
  rowFull,
  sameKeys,
  SUPER_ADMIN_ROLE,
  tickKey,
  tickWidgets,
  untickKey,
  visiblePages,
  widgetKey,
} from './logic';
import type { RoleRow } from './types';

const fail = (title: string, e: unknown) =>
  toast({ title: t(title), description: e instanceof Error ? e.message : String(e), variant: 'destructive' });

export default function RolesPage() {
  const { hasPermission, isSuperAdmin, permissions, checkSession } = useAuth();
  const [roles, setRoles] = useState<RoleRow[]>([]);
  const [chosenId, setChosenId] = useState<string | null>(null);
  const [working, setWorking] = useState<Set<string>>(new Set());
  const [saved, setSaved] = useState<Set<string>>(new Set());
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [newOpen, setNewOpen] = useState(false);
  const [newName, setNewName] = useState('');
  const [nameErrors, setNameErrors] = useState<FieldErrors>({});
  const [copyFrom, setCopyFrom] = useState('none');
  const [deleteOpen, setDeleteOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const chosenRef = useRef<string | null>(null);

  const role = roles.find((r) => r.id === chosenId) ?? null;
  const readOnly = !role || role.name === SUPER_ADMIN_ROLE || !hasPermission('roles', 'edit');
  const held = useMemo(() => new Set(permissions), [permissions]);
  const grantable = useCallback((k: string) => isSuperAdmin || held.has(k), [isSuperAdmin, held]);
  const changed =
    !!role && (name !== role.name || description !== (role.description ?? '') || !sameKeys(working, saved));

  /** Makes a role the chosen one: its fields, then its keys (a failed read keeps the old sets). */
  const choose = useCallback(async (r: RoleRow | null) => {
    chosenRef.current = r?.id ?? null;
    setChosenId(r?.id ?? null);
    setName(r?.name ?? '');
    setDescription(r?.description ?? '');
    if (!r) {
      setWorking(new Set());
      setSaved(new Set());
      return;
    }
    try {
      const keys = await call('get_role_permissions', { roleId: r.id });
      if (chosenRef.current !== r.id) return;
      const list = Array.isArray(keys) ? keys : [];
      setWorking(new Set(list));
      setSaved(new Set(list));
    } catch {
      /* keep the sets as they were */
    }
  }, []);

  /** Reads the role list; throws so the action that asked can report it. */
  const reload = useCallback(
    async (wanted: string | null, refreshFields = false) => {
      const list = await call('get_roles');
      const rows = Array.isArray(list) ? list : [];
      setRoles(rows);
      const id = pickRole(rows, wanted, chosenRef.current);
      const next = rows.find((r) => r.id === id) ?? null;
      if (id !== chosenRef.current) await choose(next);
      else if (refreshFields && next) {
        setName(next.name);
        setDescription(next.description ?? '');
      }
    },
    [choose],
  );

  useEffect(() => {
    reload(null).catch((e) => fail('خطأ', e));
  }, [reload]);

  const toggle = (key: string, on: boolean) => setWorking((w) => (on ? tickKey(w, key) : untickKey(w, key)));

  const save = async () => {
    if (!role || readOnly || !changed || saving) return;
    const found = formErrors([{ name: 'roleName', value: name, required: true, max: NAME_MAX }]);
    setNameErrors(found);
    if (Object.keys(found).length > 0) return;
    setSaving(true);
    try {
      if (name !== role.name || description !== (role.description ?? '')) {
        await call('update_role', { roleId: role.id, name, description: description ? description : null });
      }
      const keys = [...working];
      await call('update_role_permissions', { roleId: role.id, keys });
      toast({ title: t('تم حفظ صلاحيات الدور ✅'), description: t('تطبق على المستخدمين فورًا') });
      setSaved(new Set(keys));
      await reload(role.id, true);
      void checkSession();
    } catch (e) {
      fail('تعذر الحفظ', e);
    } finally {
      setSaving(false);
    }
  };

  const create = async () => {
    const found = formErrors([{ name: 'newRoleName', value: newName, required: true, max: NAME_MAX }]);
    setNameErrors(found);
    if (Object.keys(found).length > 0) return;
    try {
      const id = await call('add_role', { name: newName, description: null, copyFrom: copyFrom === 'none' ? null : copyFrom });
      toast({ title: t('تم إنشاء الدور') });
      setNewOpen(false);
      setNewName('');
      await reload(id);
    } catch (e) {
      fail('تعذر الإنشاء', e);
    }
  };

  const remove = async () => {
    if (!role) return;
    try {
      await call('delete_role', { roleId: role.id });
      toast({ title: t('تم حذف الدور') });
      await choose(null);
      await reload(null);
    } catch (e) {
      fail('تعذر الحذف', e);
    }
  };

  const visible = visiblePages(working);

  return (
    <div className="space-y-6">
      <PageHeader
        title={t('الأدوار والصلاحيات')}
        description={t('حدد لكل دور الصفحات اللي تظهر، والعمليات المسموحة، وإحصائيات لوحة التحكم')}
        icon={ShieldCheck}
        actions={
          hasPermission('roles', 'create') && (
            <Button onClick={() => setNewOpen(true)}>
              <Plus className="size-4" />
              {t('دور جديد')}
            </Button>
          )
        }
      />

      <div className="grid gap-6 lg:grid-cols-[280px_minmax(0,1fr)]">
        <aside className="surface h-fit space-y-1.5 p-2 lg:sticky lg:top-4" data-testid="role-list">
          {roles.map((r) => {
            const on = r.id === chosenId;
            const Mark = r.name === SUPER_ADMIN_ROLE ? Lock : Shield;
            return (
              <button
                key={r.id}
                type="button"
                data-role={r.name}
                aria-pressed={on}
                onClick={() => void choose(r)}
                className={cn(
                  'flex w-full items-start gap-3 rounded-xl px-3 py-2.5 text-start transition-colors',
                  on ? 'bg-primary/10 ring-1 ring-primary/40' : 'hover:bg-accent/50',
                )}
              >
                <Mark className={cn('mt-0.5 size-4 shrink-0', on ? 'text-primary' : 'text-muted-foreground')} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-semibold [text-align:match-parent]" dir="auto" title={roleLabel(r.name)}>
                    {roleLabel(r.name)}
                  </span>
                  <span className="mt-0.5 flex items-center gap-1 text-xs text-muted-foreground">
                    <Users className="size-3" aria-hidden />
                    <span>
                      {r.userCount} {t('مستخدم •', { n: r.userCount })} {t('{permissionCount} صلاحية', { permissionCount: r.permissionCount })}
                    </span>
                  </span>
                </span>
              </button>
            );
          })}
        </aside>

        {role && (
          <div className="min-w-0 space-y-5" data-testid="role-editor">
            <section className="surface space-y-4 p-5">
              <div className="flex flex-wrap items-end gap-3">
                <label className="min-w-48 flex-1 space-y-1.5">
                  <span className="field-label">{t('اسم الدور')}</span>
                  <Input
                    name="roleName"
                    dir="auto"
                    value={name}
                    disabled={readOnly || role.isSystem}
                    onChange={(e) => setName(e.target.value)}
                    {...invalidProps('roleName', nameErrors)}
                  />
                  <FieldError name="roleName" errors={nameErrors} />
                </label>
                <label className="min-w-48 flex-[2] space-y-1.5">
                  <span className="field-label">{t('الوصف')}</span>
                  <Input name="roleDescription" value={description} disabled={readOnly} onChange={(e) => setDescription(e.target.value)} />
                </label>
                <div className="flex gap-2">
                  {!role.isSystem && hasPermission('roles', 'delete') && (
                    <Button variant="destructive" size="icon" aria-label={t('حذف')} title={t('حذف')} onClick={() => setDeleteOpen(true)}>
                      <Trash2 className="size-4" />
                    </Button>
                  )}
                  <Button onClick={() => void save()} disabled={!changed || saving || readOnly}>
                    {t('حفظ')}
                  </Button>
                </div>
              </div>
              {role.name === SUPER_ADMIN_ROLE && (
                <p className="rounded-lg bg-amber-500/10 px-3 py-2 text-sm text-amber-400">
                  {t('🔒 دور المدير العام يملك كل الصلاحيات دائمًا ولا يمكن تعديله.')}
                </p>
              )}
              <div className="flex flex-wrap items-center gap-2 text-sm" data-testid="visible-pages">
                <Eye className="size-4 text-muted-foreground" aria-hidden />
                <span className="text-muted-foreground">{t('هيظهر لهذا الدور ({length} صفحة):', { length: visible.length })}</span>
                {visible.length === 0 ? (
                  <span className="text-muted-foreground">{t('لا شيء')}</span>
                ) : (
                  visible.map((r) => {
                    const Icon = r.icon;
                    return (
                      <span key={r.key} className="chip-muted">
                        <Icon className="size-3" aria-hidden />
                        {r.label}
                      </span>
                    );
                  })
                )}
              </div>
            </section>

            {GROUPS.map((g) => {
              const rows = RESOURCES.filter((r) => r.group === g.key);
              if (rows.length === 0) return null;
              return (
                <section key={g.key} className="surface overflow-hidden">
                  <h3 className="section-title border-b px-5 py-3">{g.label}</h3>
                  <div className="divide-y">
                    {rows.map((r) => (
                      <PermissionRow
                        key={r.key}
                        row={r}
                        keys={working}
                        readOnly={readOnly}
                        grantable={grantable}
                        onToggle={toggle}
                        onAll={() => setWorking((w) => rowAll(w, r, grantable))}
                        onClear={() => setWorking((w) => rowClear(w, r))}
                      />
                    ))}
                  </div>
                </section>
              );
            })}

            <section className="surface overflow-hidden" data-testid="widget-grid">
              <div className="flex flex-wrap items-center justify-between gap-3 border-b px-5 py-3">
                <h3 className="section-title">
                  <LayoutDashboard className="size-4 text-primary" />
                  {t('إحصائيات لوحة التحكم اللي تظهر للدور')}
                </h3>
                {!readOnly && (
                  <div className="flex gap-2">
                    <Button variant="outline" size="sm" onClick={() => setWorking((w) => tickWidgets(w, grantable, false))}>
                      {t('الكل')}
                    </Button>
                    <Button variant="outline" size="sm" onClick={() => setWorking((w) => tickWidgets(w, grantable, true))}>
                      {t('غير المالية فقط')}
                    </Button>
                  </div>
                )}
              </div>
              <div className="grid gap-2 p-4 sm:grid-cols-2 xl:grid-cols-3">
                {WIDGETS.map((w) => {
                  const k = widgetKey(w.key);
                  const on = working.has(k);
                  const disabled = readOnly || !grantable(k);
                  return (
                    <label
                      key={w.key}
                      className={cn(
                        'flex items-center gap-2.5 rounded-lg border px-3 py-2 text-sm leading-snug transition-colors',
                        on ? 'border-primary/50 bg-primary/5' : 'border-border',
                        disabled ? 'cursor-not-allowed opacity-60' : 'cursor-pointer hover:bg-accent/40',
                      )}
                    >
                      <input
                        type="checkbox"
                        data-key={k}
                        className="size-4 accent-primary"
                        checked={on}
                        disabled={disabled}
                        onChange={(e) => toggle(k, e.target.checked)}
                      />
                      <span className="min-w-0 flex-1 [overflow-wrap:anywhere]" title={w.label} data-widget-label>
                        {w.label}
                      </span>
                      {w.financial && <span className="chip-warning shrink-0">{t('مالي')}</span>}
                    </label>
                  );
                })}
              </div>
            </section>
          </div>
        )}
      </div>

      <Dialog
        open={newOpen}
        onOpenChange={(o) => {
          setNewOpen(o);
        }}
      >
        <DialogContent className="max-w-md">
          <DialogHeader>
            <DialogTitle>{t('دور جديد')}</DialogTitle>
            <DialogDescription className="sr-only">{t('دور جديد')}</DialogDescription>
          </DialogHeader>
          <form
            className="space-y-4"
            noValidate
            onSubmit={(e) => {
              e.preventDefault();
              void create();
            }}
          >
            <label className="block space-y-1.5">
              <span className="field-label">{t('اسم الدور')}</span>
              <Input
                name="newRoleName"
                autoFocus
                dir="auto"
                placeholder={t('مثال: محاسب، كاشير، مشرف')}
                value={newName}
                onChange={(e) => setNewName(e.target.value)}
                {...invalidProps('newRoleName', nameErrors)}
              />
              <FieldError name="newRoleName" errors={nameErrors} />
            </label>
            <label className="block space-y-1.5">
              <span className="field-label flex items-center gap-1.5">
                <Copy className="size-3.5" aria-hidden />
                {t('نسخ الصلاحيات من')}
              </span>
              <select name="copyFrom" className={inputClass} value={copyFrom} onChange={(e) => setCopyFrom(e.target.value)}>
                <option value="none">{t('ابدأ فارغ')}</option>
                {roles
                  .filter((r) => r.name !== SUPER_ADMIN_ROLE)
                  .map((r) => (
                    <option key={r.id} value={r.id}>
                      {roleLabel(r.name)}
                    </option>
                  ))}
              </select>
            </label>
            <Button type="submit" className="w-full" disabled={!newName.trim()}>
              {t('إنشاء')}
            </Button>
          </form>
        </DialogContent>
      </Dialog>

      <ConfirmDialog
        open={deleteOpen}
        onOpenChange={setDeleteOpen}
        title={
          role ? (
            <>
              {t('حذف دور ')}"<bdi>{role.name}</bdi>"{t('؟')}
            </>
          ) : (
            ''
          )
        }
        description={t('المستخدمين اللي عندهم الدور ده هيفقدوا صلاحياته.')}
        destructive
        confirmText={t('حذف')}
        onConfirm={() => void remove()}
      />
    </div>
  );
}

function PermissionRow({
  row,
  keys,
  readOnly,
  grantable,
  onToggle,
  onAll,
  onClear,
}: {
  row: Resource;
  keys: ReadonlySet<string>;
  readOnly: boolean;
  grantable: (k: string) => boolean;
  onToggle: (key: string, on: boolean) => void;
  onAll: () => void;
  onClear: () => void;
}) {
  const viewKey = `${row.key}:view`;
  const viewOn = keys.has(viewKey);
  const Icon = row.icon;
  const full = rowFull(keys, row);
  return (
    <div data-resource={row.key} className={cn('flex flex-wrap items-center gap-x-4 gap-y-2 px-5 py-3 transition-opacity', !viewOn && 'opacity-60')}>
      <Switch
        checked={viewOn}
        disabled={readOnly || !grantable(viewKey)}
        onCheckedChange={(v) => onToggle(viewKey, v)}
        aria-label={`${row.label}: ${ACTION_LABELS.view}`}
        data-key={viewKey}
      />
      <span className="flex size-8 shrink-0 items-center justify-center rounded-lg bg-muted text-muted-foreground">
        <Icon className="size-4" />
      </span>
      <div className="min-w-40 flex-1">
        <div className="text-sm font-semibold">{row.label}</div>
        <div className="text-xs text-muted-foreground">{row.description}</div>
      </div>
      <div className="flex flex-wrap items-center gap-x-4 gap-y-1.5">
        {row.actions
          .filter((a) => a !== 'view')
          .map((a) => {
            const k = `${row.key}:${a}`;
            const disabled = readOnly || !grantable(k);
            return (
              <label key={a} className={cn('flex items-center gap-1.5 text-xs', disabled ? 'cursor-not-allowed opacity-60' : 'cursor-pointer')}>
                <input
                  type="checkbox"
                  data-key={k}
                  className="size-3.5 accent-primary"
                  checked={keys.has(k)}
                  disabled={disabled}
                  onChange={(e) => onToggle(k, e.target.checked)}
                />
                {ACTION_LABELS[a] ?? a}
              </label>
            );
          })}
        {row.actions.length > 1 && !readOnly && (
          <Button variant="ghost" size="sm" onClick={full ? onClear : onAll}>
            {full ? (
              t('إلغاء الكل')
            ) : (
              <>
                <Check className="size-3.5" />
                {t('الكل')}
              </>
            )}
          </Button>
        )}
      </div>
    </div>
  );
}
