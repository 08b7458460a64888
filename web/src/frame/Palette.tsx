// The command palette (Ctrl+K): members, quick actions and pages, each gated
// by its permission, filtered by a fuzzy in-order match of the query.
import { useMemo, useState } from 'react';
import { Command } from 'cmdk';
import { useNavigate } from 'react-router-dom';
import { MessageCircle, ScanLine, Search, ShoppingCart, UserPlus, UserSearch, Wallet, type LucideIcon } from 'lucide-react';
import { t, textDir } from '../i18n';
import { MemberAvatar } from '../components/MemberAvatar';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '../components/ui/dialog';
import { isMemberActive } from '../lib/members';
import { fuzzyScore, matchMembers, memberSearchValue } from '../lib/palette';
import { useAuth } from './auth';
import { useData } from './data';
import { visibleResources } from './resources';

export interface PaletteAction {
  label: string;
  icon: LucideIcon;
  to: string;
  resource: string;
  action: string;
}

export const PALETTE_ACTIONS: readonly PaletteAction[] = [
  { label: t('تسجيل عضو جديد'), icon: UserPlus, to: '/members?new=1', resource: 'members', action: 'create' },
  { label: t('تسجيل دخول عضو'), icon: ScanLine, to: '/checkin', resource: 'checkin', action: 'view' },
  { label: t('عميل محتمل جديد (سأل عن الأسعار)'), icon: UserSearch, to: '/leads?new=1', resource: 'leads', action: 'create' },
  { label: t('بيع من المتجر'), icon: ShoppingCart, to: '/pos', resource: 'pos', action: 'create' },
  { label: t('تقفيل الوردية / الجرد'), icon: Wallet, to: '/cashbox', resource: 'cashbox', action: 'view' },
  { label: t('إرسال رسائل واتساب'), icon: MessageCircle, to: '/messages', resource: 'messages', action: 'view' },
];

const groupHeading =
  '[&_[cmdk-group-heading]]:px-2 [&_[cmdk-group-heading]]:pb-1 [&_[cmdk-group-heading]]:pt-2 [&_[cmdk-group-heading]]:text-xs [&_[cmdk-group-heading]]:font-semibold [&_[cmdk-group-heading]]:text-muted-foreground';
const itemClass =
  'flex cursor-pointer items-center gap-3 rounded-lg px-2.5 py-2 text-sm outline-none data-[selected=true]:bg-accent data-[selected=true]:text-accent-foreground';

export function CommandPalette({ open, onOpenChange }: { open: boolean; onOpenChange: (o: boolean) => void }) {
  const navigate = useNavigate();
  const { hasPermission } = useAuth();
  const { members } = useData();
  const [query, setQuery] = useState('');
  const canMembers = hasPermission('members', 'view');
  const found = useMemo(() => (canMembers ? matchMembers(members, query) : []), [canMembers, members, query]);
  const actions = PALETTE_ACTIONS.filter((a) => hasPermission(a.resource, a.action));
  const pages = visibleResources(hasPermission);

  const choose = (to: string) => {
    onOpenChange(false);
    setQuery('');
    navigate(to);
  };
  const change = (o: boolean) => {
    if (!o) setQuery('');
    onOpenChange(o);
  };

  return (
    <Dialog open={open} onOpenChange={change}>
      <DialogContent hideClose className="top-[12vh] max-w-xl translate-y-0 gap-0 overflow-hidden p-0">
        <DialogTitle className="sr-only">{t('ابحث عن عضو، صفحة، أو إجراء')}</DialogTitle>
        <DialogDescription className="sr-only">{t('بحث سريع عن عضو أو صفحة أو إجراء')}</DialogDescription>
        <Command filter={(value, search) => fuzzyScore(value, search)} dir={textDir()} loop label={t('ابحث عن عضو، صفحة، أو إجراء')}>
          <div className="flex items-center gap-2 border-b px-4">
            <Search className="size-4 shrink-0 text-muted-foreground" />
            <Command.Input
              value={query}
              onValueChange={setQuery}
              autoFocus
              placeholder={t('اكتب اسم عضو، رقم تليفون، كود، أو اسم صفحة...')}
              className="h-13 w-full bg-transparent text-sm outline-none placeholder:text-muted-foreground"
            />
          </div>
          <Command.List className="max-h-[420px] overflow-y-auto p-2" label={t('النتائج')}>
            <Command.Empty className="py-10 text-center text-sm text-muted-foreground">{t('لا توجد نتائج')}</Command.Empty>
            {found.length > 0 && (
              <Command.Group heading={t('الأعضاء')} className={groupHeading}>
                {found.map((m) => (
                  <Command.Item key={m.id} value={memberSearchValue(m)} onSelect={() => choose(`/members?member=${encodeURIComponent(m.id)}`)} className={itemClass}>
                    <MemberAvatar name={m.fullName} photo={m.photo} size={30} />
                    <span className="min-w-0 flex-1">
                      <span className="block truncate font-medium">{m.fullName}</span>
                      <span dir="ltr" className="num block truncate text-start text-xs text-muted-foreground">
                        {m.phoneNumber}
                      </span>
                    </span>
                    {isMemberActive(m) ? <span className="chip-success">{t('نشط')}</span> : <span className="chip-danger">{t('منتهي')}</span>}
                  </Command.Item>
                ))}
              </Command.Group>
            )}
            {actions.length > 0 && (
              <Command.Group heading={t('إجراءات سريعة')} className={groupHeading}>
                {actions.map((a) => (
                  <Command.Item key={a.to} value={a.label} onSelect={() => choose(a.to)} className={itemClass}>
                    <a.icon className="size-4 text-primary" />
                    <span className="flex-1 truncate">{a.label}</span>
                  </Command.Item>
                ))}
              </Command.Group>
            )}
            <Command.Separator className="my-1 h-px bg-border" />
            {pages.length > 0 && (
              <Command.Group heading={t('الصفحات')} className={groupHeading}>
                {pages.map((r) => (
                  <Command.Item key={r.key} value={`${r.label} ${r.description}`} onSelect={() => choose(r.path)} className={itemClass}>
                    <r.icon className="size-4 text-muted-foreground" />
                    <span className="shrink-0">{r.label}</span>
                    <span className="min-w-0 flex-1 truncate text-end text-xs text-muted-foreground">{r.description}</span>
                  </Command.Item>
                ))}
              </Command.Group>
            )}
          </Command.List>
        </Command>
      </DialogContent>
    </Dialog>
  );
}


