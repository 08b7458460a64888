// The "+" menu of the top bar and the keyboard shortcut list.
import { HandCoins, Plus, Receipt, RefreshCw, ScanLine, Send, ShoppingCart, UserPlus, UserSearch, type LucideIcon } from 'lucide-react';
import { t } from '../i18n';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Menu, MenuContent, MenuItem, MenuLabel, MenuSeparator, MenuTrigger } from '../components/ui/menu';
import { Tip } from '../components/ui/tooltip';
import type { HasPermission } from './auth';

export type QuickRun =
  | { kind: 'navigate'; to: string }
  | { kind: 'palette' }
  | { kind: 'expense' }
  | { kind: 'income' }
  | { kind: 'ownerReport' };

export interface QuickAction {
  id: string;
  label: string;
  icon: LucideIcon;
  hint?: string;
  run: QuickRun;
  allowed: (can: HasPermission, ownerReport: boolean) => boolean;
}

/** The Owner report test: the whole cashbox or the reports. */
export function ownerReportAllowed(can: HasPermission): boolean {
  return can('cashbox', 'view_all') || can('reports', 'view');
}

const perm = (resource: string, action: string) => (can: HasPermission) => can(resource, action);

export const QUICK_ACTIONS: readonly QuickAction[] = [
  { id: 'new-member', label: t('عضو جديد'), icon: UserPlus, hint: 'F3', run: { kind: 'navigate', to: '/members?new=1' }, allowed: perm('members', 'create') },
  { id: 'checkin', label: t('تسجيل دخول عضو'), icon: ScanLine, hint: 'F2', run: { kind: 'navigate', to: '/checkin' }, allowed: perm('checkin', 'view') },
  { id: 'renew', label: t('تجديد اشتراك'), icon: RefreshCw, run: { kind: 'palette' }, allowed: perm('members', 'edit') },
  { id: 'lead', label: t('عميل محتمل (سأل عن الأسعار)'), icon: UserSearch, run: { kind: 'navigate', to: '/leads?new=1' }, allowed: perm('leads', 'create') },
  { id: 'pos', label: t('بيع من المتجر'), icon: ShoppingCart, hint: 'F4', run: { kind: 'navigate', to: '/pos' }, allowed: perm('pos', 'create') },
  { id: 'expense', label: t('تسجيل مصروف'), icon: Receipt, run: { kind: 'expense' }, allowed: perm('expenses', 'create') },
  { id: 'income', label: t('إيراد إضافي للخزنة'), icon: HandCoins, run: { kind: 'income' }, allowed: perm('cashbox', 'create') },
  { id: 'owner-report', label: t('تقرير اليوم للمالك'), icon: Send, run: { kind: 'ownerReport' }, allowed: (_can, owner) => owner },
];

export function allowedQuickActions(can: HasPermission): QuickAction[] {
  const owner = ownerReportAllowed(can);
  return QUICK_ACTIONS.filter((a) => a.allowed(can, owner));
}

export function QuickActionsMenu({
  actions,
  open,
  onOpenChange,
  onRun,
}: {
  actions: readonly QuickAction[];
  open: boolean;
  onOpenChange: (o: boolean) => void;
  onRun: (r: QuickRun) => void;
}) {
  if (actions.length === 0) return null;
  return (
    <Menu open={open} onOpenChange={onOpenChange}>
      <Tip label={t('إجراء سريع (Alt+N)')}>
        <MenuTrigger asChild>
          <Button size="icon" aria-label={t('إجراء سريع')} className="rounded-xl">
            <Plus className="size-5" />
          </Button>
        </MenuTrigger>
      </Tip>
      <MenuContent align="end" className="w-60">
        <MenuLabel>{t('إجراء سريع')}</MenuLabel>
        <MenuSeparator />
        {actions.map((a) => (
          <MenuItem key={a.id} onSelect={() => onRun(a.run)}>
            <span className="flex size-7 items-center justify-center rounded-md bg-primary/12 text-primary">
              <a.icon />
            </span>
            <span className="flex-1">{a.label}</span>
            {a.hint && <kbd className="kbd">{a.hint}</kbd>}
          </MenuItem>
        ))}
      </MenuContent>
    </Menu>
  );
}

export const SHORTCUTS: ReadonlyArray<{ keys: string[]; label: string }> = [
  { keys: ['Ctrl', 'K'], label: t('بحث سريع عن عضو أو صفحة أو إجراء') },
  { keys: ['F2'], label: t('تسجيل دخول عضو') },
  { keys: ['F3'], label: t('عضو جديد') },
  { keys: ['F4'], label: t('نقطة البيع') },
  { keys: ['F6'], label: t('شاشة الكشك') },
  { keys: ['F7'], label: t('رسائل النهارده') },
  { keys: ['Alt', 'N'], label: t('قائمة الإجراءات السريعة (+)') },
  { keys: ['?'], label: t('عرض الاختصارات دي') },
  { keys: ['Esc'], label: t('قفل أي نافذة مفتوحة') },
];

export function ShortcutList({ open, onOpenChange }: { open: boolean; onOpenChange: (o: boolean) => void }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md">
        <DialogHeader>
          <DialogTitle>{t('اختصارات الكيبورد ⌨️')}</DialogTitle>
          <DialogDescription>{t('شغّل البرنامج أسرع من غير ماوس')}</DialogDescription>
        </DialogHeader>
        <ul className="divide-y rounded-xl border">
          {SHORTCUTS.map((s) => (
            <li key={s.label} className="flex items-center justify-between gap-3 px-4 py-2.5 text-sm">
              <span>{s.label}</span>
              <span dir="ltr" className="flex shrink-0 items-center gap-1">
                {s.keys.map((k) => (
                  <kbd key={k} className="kbd">
                    {k}
                  </kbd>
                ))}
              </span>
            </li>
          ))}
        </ul>
      </DialogContent>
    </Dialog>
  );
}
