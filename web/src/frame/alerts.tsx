// The alerts behind the bell: the computation the layout runs while mounted
// (with its five-minute low-stock check) and the side panel that shows it.
import { useEffect, useMemo, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import {
  BellRing,
  Cake,
  CalendarClock,
  CreditCard,
  MessageCircle,
  PackageX,
  TriangleAlert,
  UserMinus,
  type LucideIcon,
} from 'lucide-react';
import { t } from '../i18n';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { Dialog, DialogDescription, DialogTitle, SheetContent } from '../components/ui/dialog';
import { Button } from '../components/ui/button';
import { computeAlerts, lowStockOf, riskDays as riskDaysOf, type AlertKey, type AlertSummaryData } from '../lib/alerts';
import { call } from '../lib/command';
import { fmtMoney, fmtRelative } from '../lib/format';
import type { Member } from '../lib/types';
import type { ProductLite } from '../lib/planned';
import { cn } from '../lib/utils';
import { useAuth } from './auth';
import { useData } from './data';
import { MOUNTS } from './mounts';

const LOW_STOCK_MS = 300_000;

interface GroupLook {
  label: (riskDays: number) => string;
  icon: LucideIcon;
  tone: string;
  category: string;
  detail: (value: number | null, m: Member) => string;
}

export const GROUP_LOOKS: Readonly<Record<AlertKey, GroupLook>> = {
  today: { label: () => t('اشتراكات تنتهي اليوم'), icon: CalendarClock, tone: 'text-red-400', category: 'renewal', detail: () => t('ينتهي اليوم') },
  soon: {
    label: () => t('تنتهي خلال 3 أيام'),
    icon: TriangleAlert,
    tone: 'text-amber-400',
    category: 'renewal',
    detail: (v) => t('باقي {subscriptionEndDate} يوم', { subscriptionEndDate: v }),
  },
  expired: {
    label: () => t('انتهت آخر 7 أيام'),
    icon: UserMinus,
    tone: 'text-slate-300',
    category: 'expired',
    detail: (v) => t('منتهي منذ {v0} يوم', { v0: v }),
  },
  debts: {
    label: () => t('عليهم مبالغ متبقية'),
    icon: CreditCard,
    tone: 'text-orange-400',
    category: 'debt',
    detail: (v) => t('متبقي {remainingAmount}', { remainingAmount: fmtMoney(v) }),
  },
  risk: {
    label: (r) => t('غائبين أكثر من {riskDays} يوم', { riskDays: r }),
    icon: BellRing,
    tone: 'text-sky-400',
    category: 'absence',
    detail: (v) => t('آخر زيارة: {lastVisit}', { lastVisit: fmtRelative(v) }),
  },
  birthday: { label: () => t('أعياد ميلاد اليوم'), icon: Cake, tone: 'text-pink-400', category: 'birthday', detail: () => t('🎂 عيد ميلاده النهارده') },
};

/** Products running low, checked now and every five minutes while the user may see the inventory. */
function useLowStock(enabled: boolean): ProductLite[] {
  const [list, setList] = useState<ProductLite[]>([]);
  useEffect(() => {
    if (!enabled) {
      setList([]);
      return;
    }
    let live = true;
    const check = () =>
      call('get_products')
        .then((ps) => {
          if (live && Array.isArray(ps)) setList(lowStockOf(ps));
        })
        .catch(() => {
          /* keep the previous list; the shop may not exist yet */
        });
    void check();
    const id = window.setInterval(check, LOW_STOCK_MS);
    return () => {
      live = false;
      window.clearInterval(id);
    };
  }, [enabled]);
  return list;
}

export function useAlerts(): AlertSummaryData {
  const { hasPermission } = useAuth();
  const { members, settings } = useData();
  const lowStock = useLowStock(hasPermission('inventory', 'view'));
  const canViewMembers = hasPermission('members', 'view');
  const atRisk = settings.at_risk_days;
  return useMemo(
    () => computeAlerts(members, { canViewMembers, atRiskDays: atRisk, lowStock }),
    [members, canViewMembers, atRisk, lowStock],
  );
}

interface ComposerState {
  members: Member[];
  category: string;
}

// The panel's lists, built only while it is open: the top bar draws again at every page
// change, and the closed panel built every group's fifty entries each time.
function AlertGroups({
  summary,
  riskDays,
  canMessage,
  go,
  compose,
}: {
  summary: AlertSummaryData;
  riskDays: number;
  canMessage: boolean;
  go: (to: string) => void;
  compose: (c: ComposerState) => void;
}) {
  const empty = summary.groups.length === 0 && summary.lowStock.length === 0;
  return (
    <div className="flex flex-col gap-4 p-4">
      {empty && <EmptyState icon={BellRing} title={t('كل شيء تمام 👌')} description={t('لا توجد تنبيهات حالياً')} />}
      {summary.groups.map((g) => {
        const look = GROUP_LOOKS[g.key];
        const Icon = look.icon;
        const members = g.entries.map((e) => e.member);
        return (
          <section key={g.key} className="surface overflow-hidden" data-alert-group={g.key}>
            <div className="flex items-center gap-2 border-b px-4 py-3">
              <Icon className={cn('size-4.5 shrink-0', look.tone)} />
              <h3 className="min-w-0 flex-1 truncate text-sm font-semibold">{look.label(riskDays)}</h3>
              <span className="chip-muted num">{g.entries.length}</span>
              {canMessage && (
                <Button variant="outline" size="sm" className="text-emerald-400" onClick={() => compose({ members, category: look.category })}>
                  <MessageCircle className="size-3.5" />
                  {t('للكل')}
                </Button>
              )}
            </div>
            <ul className="max-h-64 overflow-y-auto">
              {g.entries.slice(0, 50).map(({ member: m, value }) => (
                <li key={m.id} className="flex items-center gap-3 px-4 py-2.5 hover:bg-accent/40">
                  <MemberAvatar name={m.fullName} photo={m.photo} size={32} />
                  <button type="button" className="min-w-0 flex-1 text-start" onClick={() => go(`/members?member=${encodeURIComponent(m.id)}`)}>
                    <span className="block truncate text-sm font-medium hover:text-primary">{m.fullName}</span>
                    <span className="block truncate text-xs text-muted-foreground">{look.detail(value, m)}</span>
                  </button>
                  {canMessage && (
                    <Button
                      variant="ghost"
                      size="icon-sm"
                      className="text-emerald-400"
                      aria-label={t('رسائل واتساب')}
                      onClick={() => compose({ members: [m], category: look.category })}
                    >
                      <MessageCircle className="size-4" />
                    </Button>
                  )}
                </li>
              ))}
            </ul>
          </section>
        );
      })}
      {summary.lowStock.length > 0 && (
        <section className="surface overflow-hidden" data-alert-group="lowStock">
          <div className="flex items-center gap-2 border-b px-4 py-3">
            <PackageX className="size-4.5 shrink-0 text-red-400" />
            <h3 className="min-w-0 flex-1 truncate text-sm font-semibold">{t('منتجات قاربت على النفاد')}</h3>
            <span className="chip-muted num">{summary.lowStock.length}</span>
            <Button variant="outline" size="sm" onClick={() => go('/inventory')}>
              {t('المخزن')}
            </Button>
          </div>
          <ul>
            {summary.lowStock.map((p) => (
              <li key={p.id} className="flex items-center justify-between gap-3 px-4 py-2.5">
                <span className="truncate text-sm">{p.name}</span>
                {p.stockQuantity <= 0 ? (
                  <span className="chip-danger">{t('نفد')}</span>
                ) : (
                  <span className="chip-warning">{t('متبقي {stockQuantity}', { stockQuantity: p.stockQuantity })}</span>
                )}
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}

export function AlertsPanel({ open, onOpenChange, summary }: { open: boolean; onOpenChange: (o: boolean) => void; summary: AlertSummaryData }) {
  const navigate = useNavigate();
  const { hasPermission } = useAuth();
  const { settings } = useData();
  const [composer, setComposer] = useState<ComposerState | null>(null);
  const canMessage = hasPermission('messages', 'create') && MOUNTS.WhatsAppComposer !== null;
  const riskDays = riskDaysOf(settings.at_risk_days);
  const go = (to: string) => {
    onOpenChange(false);
    navigate(to);
  };
  const Composer = MOUNTS.WhatsAppComposer;

  return (
    <>
      <Dialog open={open} onOpenChange={onOpenChange}>
        <SheetContent side="end" className="w-full overflow-y-auto sm:w-[420px]">
          <div className="border-b p-5 pe-12">
            <DialogTitle className="flex items-center gap-2 text-lg font-bold">
              <BellRing className="size-5 text-primary" />
              {t('التنبيهات الذكية')}
            </DialogTitle>
            <DialogDescription className="mt-1 text-sm text-muted-foreground">{t('متابعة يومية لكل حاجة محتاجة تتعمل النهارده')}</DialogDescription>
          </div>
          <AlertGroups summary={summary} riskDays={riskDays} canMessage={canMessage} go={go} compose={setComposer} />
        </SheetContent>
      </Dialog>
      {composer && Composer && (
        <Composer open onOpenChange={(o) => !o && setComposer(null)} members={composer.members} defaultCategory={composer.category} />
      )}
    </>
  );
}
