// The start page's member lists with their WhatsApp shortcuts, the
// leaderboard, the best sellers and the products running low.
import type { ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { Award, MessageCircle, Package, ShoppingBag, type LucideIcon } from 'lucide-react';
import { MemberAvatar } from '../components/MemberAvatar';
import { TitledPanel } from '../components/TitledPanel';
import { Button, buttonClass } from '../components/ui/button';
import { t } from '../i18n';
import type { Bucket, LeaderRow, MiniMember } from '../lib/contract';
import type { Member } from '../lib/types';
import { fmtMoney, fmtNumber } from '../lib/format';
import { cn } from '../lib/utils';
import { listChip, productBar, waRecipients } from './dashboard';

/** Opens the composer for these members; absent when the user may not message. */
export type Compose = ((members: Member[], category: string, title?: string) => void) | null;

function Chip({ children, tone = 'muted' }: { children: ReactNode; tone?: 'muted' | 'primary' | 'danger' | 'warning' | 'success' }) {
  const cls = {
    muted: 'bg-muted text-muted-foreground',
    primary: 'bg-primary/12 text-primary',
    danger: 'bg-red-500/12 text-red-400',
    warning: 'bg-amber-500/12 text-amber-400',
    success: 'bg-emerald-500/12 text-emerald-400',
  }[tone];
  return <span className={cn('num inline-flex shrink-0 whitespace-nowrap rounded-full px-2 py-0.5 text-xs font-semibold', cls)}>{children}</span>;
}

/** A member's line: a link to the profile for a user who may open it, plain otherwise. */
export function MemberRow({ memberId, canOpen, className, children }: { memberId: string; canOpen: boolean; className: string; children: ReactNode }) {
  return canOpen ? (
    <Link to={`/members?member=${encodeURIComponent(memberId)}`} className={cn(className, 'hover:bg-accent/50')}>
      {children}
    </Link>
  ) : (
    <div className={className}>{children}</div>
  );
}

export interface ListCardProps {
  testId: string;
  title: string;
  hint?: string;
  icon: LucideIcon;
  list: readonly MiniMember[];
  total?: number | null;
  /** The full list's page, when the user may open it. */
  link?: string;
  category?: string;
  templateTitle?: string;
  detail: (m: MiniMember) => ReactNode;
  canOpen: boolean;
  compose: Compose;
  byId: ReadonlyMap<string, Member>;
}

export function ListCard({ testId, title, hint, icon: Icon, list, total, link, category, templateTitle, detail, canOpen, compose, byId }: ListCardProps) {
  const chip = listChip(list.length, total, !!link);
  const chipText =
    chip.kind === 'of' ? t('{length} من {total}', { length: chip.length, total: chip.total }) : chip.kind === 'showing' ? t('المعروض {length}', { length: chip.length }) : fmtNumber(chip.length);
  const recipients = category && compose ? waRecipients(list.map((m) => m.id), byId) : [];
  return (
    <section className="surface flex min-w-0 flex-col" data-testid={testId}>
      <div className="flex flex-wrap items-center justify-between gap-2 border-b px-4 py-3">
        <div className="min-w-0">
          <h3 className="section-title min-w-0">
            <Icon className="size-4 shrink-0 text-primary" />
            <span className="min-w-0 [overflow-wrap:anywhere]">{title}</span>
            <Chip tone="primary">{chipText}</Chip>
          </h3>
          {hint && <p className="mt-1 text-xs text-muted-foreground">{hint}</p>}
        </div>
        {compose && category && recipients.length > 0 && (
          <Button
            size="sm"
            variant="outline"
            className="border-emerald-500/40 text-emerald-400"
            onClick={() => compose(recipients, category, templateTitle)}
          >
            <MessageCircle className="size-3.5" />
            {t('واتساب (')}
            {recipients.length})
          </Button>
        )}
      </div>
      {list.length === 0 ? (
        <p className="px-4 py-8 text-center text-sm text-muted-foreground">{t('لا يوجد')}</p>
      ) : (
        <ul className="max-h-[340px] flex-1 divide-y overflow-y-auto">
          {list.map((m, i) => {
            return (
              // Rows scrolled out of the card's box skip layout and paint until they come into view.
              <li key={`${m.id}-${i}`} className="[contain-intrinsic-size:auto_57px] [content-visibility:auto]">
                <MemberRow memberId={m.id} canOpen={canOpen} className="flex items-center gap-3 px-4 py-2.5">
                  <MemberAvatar name={m.name} photo={m.photo} size={34} />
                  <span className="min-w-0 flex-1">
                    <bdi className="block truncate text-sm font-medium">{m.name}</bdi>
                    <span className="num block truncate text-xs text-muted-foreground" dir="ltr">
                      {m.phone}
                    </span>
                  </span>
                  {detail(m)}
                </MemberRow>
              </li>
            );
          })}
        </ul>
      )}
      {link && list.length > 0 && (
        <Link to={link} className="border-t px-4 py-2.5 text-center text-sm font-medium text-primary hover:bg-accent/50">
          {t('عرض القائمة كاملة')}
        </Link>
      )}
    </section>
  );
}

export { Chip as DetailChip };

const MEDALS = ['bg-amber-400 text-amber-950', 'bg-slate-300 text-slate-900', 'bg-orange-400 text-orange-950'];

export function Leaderboard({ rows, canOpen, compose, byId }: { rows: readonly LeaderRow[]; canOpen: boolean; compose: Compose; byId: ReadonlyMap<string, Member> }) {
  const found = rows.map((r) => byId.get(r.memberId)).filter((m): m is Member => !!m);
  return (
    <TitledPanel
      title={t('لوحة الشرف — الأكثر التزامًا هذا الشهر')}
      icon={Award}
      className="min-w-0"
      actions={
        compose && rows.length > 0 && found.length > 0 ? (
          <Button size="sm" variant="outline" onClick={() => compose(found, 'milestone', t('متصدر لوحة الشرف'))}>
            <MessageCircle className="size-3.5" />
            {t('هنّيهم')}
          </Button>
        ) : undefined
      }
    >
      {rows.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">{t('لا يوجد حضور هذا الشهر')}</p>
      ) : (
        <ol className="space-y-1" data-testid="leaderboard">
          {rows.map((r, i) => (
            <li key={r.memberId}>
              <MemberRow memberId={r.memberId} canOpen={canOpen} className="flex items-center gap-3 rounded-lg px-2 py-1.5">
                <span className={cn('num flex size-7 shrink-0 items-center justify-center rounded-full text-xs font-bold', MEDALS[i] ?? 'bg-muted text-muted-foreground')}>{i + 1}</span>
                <MemberAvatar name={r.name} photo={r.photo} size={32} />
                <bdi className="min-w-0 flex-1 truncate text-sm font-medium">{r.name}</bdi>
                <Chip tone="success">{t('{days} يوم', { days: r.days })}</Chip>
              </MemberRow>
            </li>
          ))}
        </ol>
      )}
    </TitledPanel>
  );
}

export function TopProducts({ rows }: { rows: readonly Bucket[] }) {
  const first = rows[0]?.count ?? 0;
  return (
    <TitledPanel title={t('الأكثر مبيعًا هذا الشهر')} icon={ShoppingBag} className="min-w-0">
      {rows.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">{t('لا توجد مبيعات')}</p>
      ) : (
        <ol className="space-y-3" data-testid="top-products">
          {rows.map((r, i) => (
            <li key={r.key}>
              <div className="flex items-center gap-2 text-sm">
                <span className="num w-5 shrink-0 text-muted-foreground">{i + 1}</span>
                <span className="size-2 shrink-0 rounded-full bg-primary" />
                <bdi className="min-w-0 flex-1 truncate">{r.label ?? r.key}</bdi>
                <span className="num shrink-0 text-xs text-muted-foreground">{t('{count} قطعة • {amount}', { count: fmtNumber(r.count), amount: fmtMoney(r.amount) })}</span>
              </div>
              <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-muted">
                <div className="h-full rounded-full bg-primary" style={{ width: `${productBar(r.count, first)}%` }} />
              </div>
            </li>
          ))}
        </ol>
      )}
    </TitledPanel>
  );
}

export function LowStock({ rows }: { rows: readonly Bucket[] }) {
  return (
    <TitledPanel
      title={t('منتجات قاربت على النفاد')}
      icon={Package}
      className="min-w-0"
      actions={
        <Link to="/inventory" className={buttonClass('outline', 'sm')}>
          {t('المخزن')}
        </Link>
      }
    >
      <ul className="divide-y text-sm" data-testid="low-stock">
        {rows.map((r) => (
          <li key={r.key} className="flex items-center justify-between gap-2 py-2">
            <bdi className="min-w-0 truncate">{r.label ?? r.key}</bdi>
            {r.amount <= 0 ? <Chip tone="danger">{t('نفد')}</Chip> : <Chip tone="warning">{t('متبقي {amount}', { amount: fmtNumber(r.amount) })}</Chip>}
          </li>
        ))}
      </ul>
    </TitledPanel>
  );
}
