// The leads as a list: each lead's status, contact details and next follow-up,
// with its message, sign-up and follow-up actions.
import { memo, useLayoutEffect, useRef, useState } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { AlertTriangle, MessageCircle, MoreVertical, UserPlus } from 'lucide-react';
import { Button, Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from '../components';
import { t } from '../i18n';
import type { Lead } from '../lib/contract';
import { fmtRelative, fmtShortDate } from '../lib/format';
import { cn } from '../lib/utils';
import { FOLLOW_UPS, isDue, isOverdue, LEAD_STATUS, localDatePlus, memberWithPhone, signUpAddress } from './leadsModel';

const TONES: Readonly<Record<string, string>> = {
  info: 'bg-sky-500/15 text-sky-600 dark:text-sky-400',
  primary: 'bg-primary/15 text-primary',
  warning: 'bg-amber-500/15 text-amber-600 dark:text-amber-400',
  success: 'bg-emerald-500/15 text-emerald-600 dark:text-emerald-400',
  danger: 'bg-red-500/15 text-red-600 dark:text-red-400',
};

function StatusChip({ status }: { status: string }) {
  const s = LEAD_STATUS[status];
  return <span className={cn('rounded-full px-2 py-0.5 text-xs', TONES[s?.tone ?? 'info'])}>{s ? t(s.label) : status}</span>;
}

export interface RowCtx {
  today: string;
  members: readonly { phoneNumber: string; fullName: string }[];
  packagesById: ReadonlyMap<string, { name: string }>;
  navigate: (to: string) => void;
  hasPermission: (resource: string, action?: string) => boolean;
  setMessaging: (l: Lead) => void;
  setForm: (l: Lead) => void;
  quickSave: (l: Lead, patch: Partial<Lead>) => Promise<void>;
  setDeleting: (l: Lead) => void;
}

// One row; memoised so a search keystroke re-renders only rows that come or go.
const LeadRow = memo(function LeadRow({ l, ctx, first }: { l: Lead; ctx: RowCtx; first: boolean }) {
  const { today, members, packagesById, navigate, hasPermission, setMessaging, setForm, quickSave, setDeleting } = ctx;
  const won = l.status === 'won';
  const twin = won ? undefined : memberWithPhone(l.phone, members);
  const pkg = l.interest ? packagesById.get(l.interest) : undefined;
  const overdue = isOverdue(l, today);
  const dueToday = isDue(l, today) && !overdue;
  return (
    <div className={cn('flex flex-wrap items-center gap-3 p-4', !first && 'border-t')} data-testid="lead-row" data-lead={l.name}>
      <div className="min-w-[12rem] flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-semibold">{l.name}</span>
          <StatusChip status={l.status} />
          {l.source && <span className="text-xs text-muted-foreground">• {l.source}</span>}
        </div>
        <div className="text-sm text-muted-foreground">
          <span dir="ltr">{l.phone}</span>
          {pkg && ` ${t('• مهتم بـ {interest}', { interest: pkg.name })}`}
          {l.note && ` • ${l.note}`}
          {l.status === 'lost' && l.lostReason && ` ${t('• السبب: {lostReason}', { lostReason: l.lostReason })}`}
        </div>
        {twin && (
          <div className="mt-0.5 flex items-center gap-1 text-xs text-amber-600">
            <AlertTriangle className="size-3.5" />
            {t('⚠️ الرقم ده مسجل كعضو: {fullName}', { fullName: twin.fullName }).replace(/^⚠️\s*/, '')}
          </div>
        )}
      </div>
      <div className="w-48 text-sm" data-testid="lead-follow-up">
        {won ? (
          <Button size="sm" variant="link" className="px-0" onClick={() => l.memberId && navigate(`/members?member=${encodeURIComponent(l.memberId)}`)}>
            {t('فتح ملف العضو')}
          </Button>
        ) : l.nextFollowUp ? (
          <span className={cn(overdue && 'font-medium text-red-600', dueToday && 'font-medium text-amber-600')}>
            {overdue ? t('متأخر — ') : dueToday ? t('النهارده — ') : ''}
            {fmtShortDate(l.nextFollowUp)}
          </span>
        ) : (
          <span className="text-muted-foreground">{t('بدون ميعاد')}</span>
        )}
        <div className="text-xs text-muted-foreground">
          {l.contacts > 0
            ? t('اتواصلنا {contacts} مرة • {lastContact}', { contacts: l.contacts, lastContact: fmtRelative(l.lastContact) })
            : t('اتسجل {createdAt}', { createdAt: fmtRelative(l.createdAt) })}
        </div>
      </div>
      <div className="flex items-center gap-1.5">
        {!won && hasPermission('messages', 'create') && (
          <Button size="sm" variant="outline" onClick={() => setMessaging(l)}>
            <MessageCircle className="size-4" />
            {t('رسالة')}
          </Button>
        )}
        {!won && hasPermission('members', 'create') && (
          <Button size="sm" onClick={() => navigate(signUpAddress(l))}>
            <UserPlus className="size-4" />
            {t('اشترك')}
          </Button>
        )}
        {hasPermission('leads', 'edit') && (
          <Menu>
            <MenuTrigger asChild>
              <Button size="icon-sm" variant="ghost" aria-label={t('المزيد')}>
                <MoreVertical className="size-4" />
              </Button>
            </MenuTrigger>
            <MenuContent align="end">
              <MenuItem onSelect={() => setForm(l)}>{t('تعديل')}</MenuItem>
              {l.status !== 'trial' && !won && (
                <MenuItem onSelect={() => void quickSave(l, { status: 'trial', nextFollowUp: localDatePlus(1) })}>{t('جه حصة تجريبية')}</MenuItem>
              )}
              {FOLLOW_UPS.map(([d, label]) => (
                <MenuItem key={d} onSelect={() => void quickSave(l, { nextFollowUp: localDatePlus(d) })}>
                  {t('تابع')} {t(label)}
                </MenuItem>
              ))}
              <MenuSeparator />
              {l.status !== 'lost' ? (
                <MenuItem onSelect={() => setForm({ ...l, status: 'lost', nextFollowUp: null })}>{t('مش مهتم')}</MenuItem>
              ) : (
                <MenuItem onSelect={() => void quickSave(l, { status: 'contacted', nextFollowUp: localDatePlus(1), lostReason: null })}>
                  {t('رجّعه للمتابعة')}
                </MenuItem>
              )}
              {hasPermission('leads', 'delete') && (
                <MenuItem className="text-destructive" onSelect={() => setDeleting(l)}>
                  {t('حذف')}
                </MenuItem>
              )}
            </MenuContent>
          </Menu>
        )}
      </div>
    </div>
  );
});

const ROW_ESTIMATE = 92;

// Thousands of leads: only the rows near the view are drawn, so a search
// keystroke adds and removes a screenful of rows rather than the whole list.
// The page scrolls in the frame's <main>, so the list measures its own place
// in it.
export function LeadList({ rows, ctx }: { rows: readonly Lead[]; ctx: RowCtx }) {
  const listRef = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  useLayoutEffect(() => {
    const el = listRef.current;
    if (!el) return;
    const main = el.closest('main') ?? (document.scrollingElement as HTMLElement | null);
    if (!main) return;
    const top = Math.round(el.getBoundingClientRect().top - main.getBoundingClientRect().top + main.scrollTop);
    if (main !== scroller) setScroller(main);
    if (top !== margin) setMargin(top);
  });
  const virt = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller,
    estimateSize: () => ROW_ESTIMATE,
    getItemKey: (i) => rows[i].id,
    overscan: 6,
    scrollMargin: margin,
    // Before the scroller is known, draw the first screenful as if at the top.
    initialRect: { width: 1200, height: 900 },
  });
  return (
    <div ref={listRef} className="relative rounded-2xl border bg-card/60" style={{ height: virt.getTotalSize() }} data-testid="lead-list">
      {virt.getVirtualItems().map((v) => (
        <div key={v.key} data-index={v.index} ref={virt.measureElement} className="absolute inset-x-0 top-0" style={{ transform: `translateY(${v.start - margin}px)` }}>
          <LeadRow l={rows[v.index]} ctx={ctx} first={v.index === 0} />
        </div>
      ))}
    </div>
  );
}
