// The start page: greeting, today's work at the desk, the setup checklist and
// the widgets the user's roles grant, refreshed every two minutes.
import { useMemo, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { AlertTriangle, BarChart3, LayoutDashboard, RefreshCw } from 'lucide-react';
import { EmptyState } from '../components/EmptyState';
import { PageHeader } from '../components/PageHeader';
import { Button } from '../components/ui/button';
import { useAuth } from '../frame/auth';
import { useAppName } from '../frame/branding';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Dashboard } from '../lib/contract';
import type { Member } from '../lib/types';
import { fmtDateTime, fmtNumber, fmtShortDate, toDateStr, tzOffset, weekdayName } from '../lib/format';
import { cn } from '../lib/utils';
import { CheckinsChart, PackagesChart, PeakGrid, RevenueChart, useAfterFirstPaint } from './DashboardCharts';
import { Leaderboard, LowStock, TopProducts, type Compose } from './DashboardLists';
import { DashboardMemberLists } from './DashboardMemberLists';
import { DashboardTiles } from './DashboardTiles';
import { GoalPanel } from './GoalPanel';
import { OwnerReportButton } from './parts';
import { SetupChecklist } from './SetupChecklist';
import { TodaySection } from './TodaySection';
import { DASHBOARD_REFRESH_MS, firstWord, greetingKey, loadedMembers, monthlyGoal } from './dashboard';

export default function DashboardPage() {
  const { user, permissions, isSuperAdmin } = useAuth();
  // A change of user, scope or rights starts a fresh page (and a fresh query).
  const key = [user?.id ?? '', user?.genderScope ?? '', isSuperAdmin ? '1' : '0', [...permissions].sort().join(',')].join('|');
  return <DashboardBody key={key} pageKey={key} />;
}

interface ComposeRequest {
  members: Member[];
  category: string;
  title?: string;
}

function DashboardBody({ pageKey }: { pageKey: string }) {
  const { user, hasPermission, isSuperAdmin } = useAuth();
  const { membersById, settings } = useData();
  const appName = useAppName(settings.gym_name);
  const q = useQuery({
    queryKey: ['get_dashboard', pageKey],
    queryFn: () => call('get_dashboard', { tzOffset: tzOffset() }),
    refetchInterval: DASHBOARD_REFRESH_MS,
    refetchIntervalInBackground: true,
    refetchOnWindowFocus: false,
    refetchOnReconnect: false,
    retry: false,
  });
  const [ownerOpen, setOwnerOpen] = useState(false);
  const [composing, setComposing] = useState<ComposeRequest | null>(null);

  const Composer = MOUNTS.WhatsAppComposer;
  const OwnerReportDialog = MOUNTS.OwnerReportDialog;
  const compose: Compose =
    Composer && hasPermission('messages', 'create') ? (members, category, title) => setComposing({ members, category, title }) : null;

  const data = q.data;
  const failed = q.isError;
  const updatedAt = q.dataUpdatedAt;
  const now = new Date();
  const canOwner = OwnerReportDialog !== null && (hasPermission('cashbox', 'view_all') || hasPermission('reports', 'view'));

  const refreshLabel = q.isFetching ? t('جاري التحديث…') : failed ? t('إعادة المحاولة') : t('تحديث');
  const refresh = () => {
    if (q.isFetching) return;
    void q.refetch({ cancelRefetch: false });
  };

  const subtitle = (
    <>
      <bdi>{appName}</bdi> • {weekdayName(now.getDay())} {fmtShortDate(now)}
      {data && !failed && (
        <>
          {' • '}
          {t('آخر تحديث ')}
          <span className="num">{fmtDateTime(updatedAt)}</span>
        </>
      )}
    </>
  );

  return (
    <div>
      <PageHeader
        icon={LayoutDashboard}
        title={t('{v0} يا {v1}', { v0: t(greetingKey(now.getHours())), v1: firstWord(user?.fullName) })}
        description={subtitle}
        actions={
          <>
            {canOwner && <OwnerReportButton onClick={() => setOwnerOpen(true)} />}
            <Button variant="outline" onClick={refresh} aria-busy={q.isFetching} data-testid="dashboard-refresh">
              <RefreshCw className={cn('size-4', q.isFetching && 'animate-spin')} />
              {refreshLabel}
            </Button>
          </>
        }
      />

      {data && failed && (
        <div role="alert" className="mb-5 flex flex-wrap items-center gap-x-2 gap-y-1 rounded-xl border border-amber-500/40 bg-amber-500/10 px-4 py-3 text-sm text-amber-700 dark:text-amber-300" data-testid="refresh-failed">
          <AlertTriangle className="size-4 shrink-0" />
          <b>{t('تعذر تحديث لوحة التحكم.')}</b>
          <span>
            {t('البيانات المعروضة من ')}
            <span className="num">{fmtDateTime(updatedAt)}</span>
          </span>
        </div>
      )}

      {isSuperAdmin && <SetupChecklist />}

      {!data && failed ? (
        <div className="surface">
          <EmptyState
            icon={AlertTriangle}
            title={t('تعذر تحميل لوحة التحكم')}
            action={
              <Button onClick={refresh} disabled={q.isFetching}>
                <RefreshCw className="size-4" />
                {t('إعادة المحاولة')}
              </Button>
            }
          />
        </div>
      ) : !data ? (
        <Placeholders />
      ) : (
        <Widgets d={data} updatedAt={updatedAt} compose={compose} byId={membersById} />
      )}

      {ownerOpen && OwnerReportDialog && <OwnerReportDialog open onOpenChange={setOwnerOpen} />}
      {composing && Composer && (
        <Composer
          open
          onOpenChange={(o) => !o && setComposing(null)}
          members={composing.members}
          defaultCategory={composing.category}
          defaultTemplateTitle={composing.title}
        />
      )}
    </div>
  );
}

function Placeholders() {
  return (
    <div className="space-y-5" aria-hidden data-testid="dashboard-loading">
      <div className="grid grid-cols-2 gap-4 lg:grid-cols-4">
        {[0, 1, 2, 3].map((i) => (
          <div key={i} className="surface h-24 animate-pulse" />
        ))}
      </div>
      <div className="grid gap-5 lg:grid-cols-3">
        <div className="surface h-72 animate-pulse lg:col-span-2" />
        <div className="surface h-72 animate-pulse" />
      </div>
    </div>
  );
}

function Widgets({ d, updatedAt, compose, byId }: { d: Dashboard; updatedAt: number; compose: Compose; byId: ReadonlyMap<string, Member> }) {
  const { hasPermission } = useAuth();
  const has = useMemo(() => new Set(d.widgets), [d.widgets]);
  const may = (r: string) => hasPermission(r, 'view');
  const link = (r: string, to: string) => (may(r) ? to : undefined);
  const canMembers = may('members');
  const dataDate = toDateStr(updatedAt);
  const CrowdMeter = MOUNTS.CrowdMeterWidget;
  const ChurnRadar = MOUNTS.ChurnRadarWidget;
  // The figures come first: the charts' drawing, the peak grid and everything below
  // them follow in the next frame.
  const rest = useAfterFirstPaint();

  const goal = has.has('goal_progress') ? monthlyGoal(d.revenueMonth, d.monthlyTarget) : null;
  const charts = has.has('chart_revenue') || has.has('packages_split') || has.has('chart_checkins') || has.has('heatmap_peak');

  return (
    <div className="space-y-5">
      <TodaySection d={d} dataDate={dataDate} canMembers={canMembers} />

      {d.widgets.length === 0 ? (
        <div className="surface">
          <EmptyState icon={BarChart3} title={t('مفيش إحصائيات مفعّلة لدورك')} description={t('يمكن للمدير تفعيلها من صفحة الأدوار والصلاحيات.')} />
        </div>
      ) : (
        <>
          {(d.insideNow != null || (d.birthdays && d.birthdays.length > 0)) && (
            <div className="flex flex-wrap gap-2 text-sm" data-testid="dashboard-notices">
              {d.insideNow != null && (
                <span className="rounded-full bg-emerald-500/12 px-3 py-1 text-emerald-400">
                  {t('تقريبًا')} <b className="num">{fmtNumber(d.insideNow)}</b> {t('عضو داخل الجيم وقت التحديث', { n: d.insideNow })}
                </span>
              )}
              {d.birthdays && d.birthdays.length > 0 && (
                <span className="rounded-full bg-pink-500/12 px-3 py-1 text-pink-400">
                  {t('{count} عيد ميلاد يوم {date}', { count: d.birthdays.length, date: fmtShortDate(updatedAt) })}
                </span>
              )}
            </div>
          )}

          <DashboardTiles d={d} has={has} link={link} />

          {goal && <GoalPanel goal={goal} revenue={d.revenueMonth ?? 0} />}

          {charts && (
            <div className="grid gap-5 lg:grid-cols-2">
              {has.has('chart_revenue') && d.revenueSeries && <RevenueChart series={d.revenueSeries} draw={rest} />}
              {has.has('packages_split') && d.packagesSplit && <PackagesChart split={d.packagesSplit} draw={rest} />}
              {has.has('chart_checkins') && d.checkinsSeries && <CheckinsChart series={d.checkinsSeries} wide={!has.has('heatmap_peak')} draw={rest} />}
              {has.has('heatmap_peak') && d.heatmap && <PeakGrid heatmap={d.heatmap} draw={rest} />}
            </div>
          )}

          {rest && <DashboardMemberLists d={d} has={has} link={link} canMembers={canMembers} compose={compose} byId={byId} />}

          {rest && (
          <div className="grid gap-5 lg:grid-cols-2">
            {/* Panels of other areas: held to their column, scrolling inside it on a narrow screen. */}
            {has.has('crowd_meter') && CrowdMeter && (
              <div className="min-w-0 overflow-x-auto">
                <CrowdMeter />
              </div>
            )}
            {has.has('churn_radar') && ChurnRadar && (
              <div className="min-w-0 overflow-x-auto">
                <ChurnRadar
                  onWhatsApp={(ids) => {
                    const found = loadedMembers(ids, byId);
                    if (compose && found.length > 0) compose(found, 'absence', t('وحشتنا — رجّعناك بعرض'));
                  }}
                />
              </div>
            )}
            {has.has('leaderboard') && d.leaderboard && <Leaderboard rows={d.leaderboard} canOpen={canMembers} compose={compose} byId={byId} />}
            {has.has('top_products') && d.topProducts && <TopProducts rows={d.topProducts} />}
            {has.has('list_low_stock') && d.lowStock && d.lowStock.length > 0 && <LowStock rows={d.lowStock} />}
          </div>
          )}
        </>
      )}
    </div>
  );
}
