// The start page: greeting, today's work at the desk, the setup checklist and
// the widgets the user's roles grant, refreshed every two minutes.
import { useEffect, useMemo, useState } from 'react';
import { Link } from 'react-router-dom';
import { useQuery } from '@tanstack/react-query';
import {
  AlertTriangle,
  BarChart3,
  CalendarClock,
  CalendarX,
  CheckCircle2,
  Circle,
  Clock,
  Coins,
  Gift,
  HandCoins,
  LayoutDashboard,
  RefreshCw,
  Rocket,
  ShoppingCart,
  Target,
  TrendingUp,
  UserCheck,
  UserPlus,
  Users,
  UserX,
  Wallet,
  X,
} from 'lucide-react';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { PageHeader } from '../components/PageHeader';
import { StatCard } from '../components/StatCard';
import { TitledPanel } from '../components/TitledPanel';
import { Button, buttonClass } from '../components/ui/button';
import { useAuth } from '../frame/auth';
import { useAppName, useBranding } from '../frame/branding';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Dashboard, MiniMember } from '../lib/contract';
import type { Member } from '../lib/types';
import { daysUntil, fmtDateTime, fmtMoney, fmtNumber, fmtRelative, fmtShortDate, fmtTime, toDateStr, todayStr, tzOffset, weekdayName } from '../lib/format';
import { readKey, writeKey } from '../lib/storage';
import { cn } from '../lib/utils';
import { CheckinsChart, PackagesChart, PeakGrid, RevenueChart } from './DashboardCharts';
import { DetailChip, Leaderboard, ListCard, LowStock, MemberRow, TopProducts, type Compose } from './DashboardLists';
import { OwnerReportButton } from './parts';
import { DASHBOARD_REFRESH_MS, endChip, endingOn, firstWord, greetingKey, loadedMembers, monthlyGoal, sessionsLeftOf, SETUP_STEPS, setupDone, tileTrend } from './dashboard';

const HIDDEN_KEY = 'setup_checklist_hidden';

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

  const tiles = [
    has.has('kpi_revenue_today') && (
      <StatCard
        key="rt"
        label={t('إيراد اليوم')}
        value={fmtMoney(d.revenueToday)}
        icon={Wallet}
        tone="green"
        trend={tileTrend(d.revenueToday, d.revenueYesterday)}
        hint={t('مقارنة بأمس')}
        to={link('cashbox', '/cashbox')}
      />
    ),
    has.has('kpi_revenue_month') && (
      <StatCard
        key="rm"
        label={t('إيراد الشهر')}
        value={fmtMoney(d.revenueMonth)}
        icon={TrendingUp}
        tone="primary"
        trend={tileTrend(d.revenueMonth, d.revenueLastMonth)}
        hint={t('صافي بعد المصروفات {v0}', { v0: fmtMoney((d.revenueMonth ?? 0) - (d.expensesMonth ?? 0)) })}
        to={link('reports', '/reports')}
      />
    ),
    has.has('kpi_checkins') && (
      <StatCard
        key="ci"
        label={t('حضور اليوم')}
        value={fmtNumber(d.checkinsToday)}
        icon={UserCheck}
        tone="blue"
        trend={tileTrend(d.checkinsToday, d.checkinsYesterday)}
        hint={t('{checkinsWeek} هذا الأسبوع', { checkinsWeek: fmtNumber(d.checkinsWeek) })}
        to={link('attendance', '/attendance')}
      />
    ),
    has.has('kpi_members') && (
      <StatCard
        key="mb"
        label={t('الاشتراكات النشطة')}
        value={fmtNumber(d.activeMembers)}
        icon={Users}
        tone="purple"
        hint={t('من {totalMembers} عضو • {expiredMembers} منتهي{v2}', {
          totalMembers: fmtNumber(d.totalMembers),
          expiredMembers: fmtNumber(d.expiredMembers),
          v2: d.frozenNow ? t(' • {frozenNow} مجمد', { frozenNow: fmtNumber(d.frozenNow) }) : '',
        })}
        to={link('members', '/members')}
      />
    ),
    has.has('kpi_new_members') && (
      <StatCard
        key="nm"
        label={t('مشتركين جدد هذا الشهر')}
        value={fmtNumber(d.newMembersMonth)}
        icon={UserPlus}
        tone="green"
        hint={t('{newMembersToday} اليوم • {renewalsMonth} تجديد', { newMembersToday: fmtNumber(d.newMembersToday), renewalsMonth: fmtNumber(d.renewalsMonth) })}
      />
    ),
    has.has('kpi_expiring') && (
      <StatCard
        key="ex"
        label={t('ينتهي خلال 7 أيام')}
        value={fmtNumber(d.expiring7)}
        icon={CalendarClock}
        tone="amber"
        hint={t('يشمل اللي بينتهي النهارده')}
        to={link('members', '/members?audience=expiring')}
      />
    ),
    has.has('kpi_pos_today') && (
      <StatCard
        key="pos"
        label={t('مبيعات المتجر اليوم')}
        value={fmtMoney(d.posToday)}
        icon={ShoppingCart}
        tone="blue"
        hint={t('{posMonth} هذا الشهر', { posMonth: fmtMoney(d.posMonth) })}
        to={link('sales', '/sales')}
      />
    ),
    has.has('kpi_debts') && (
      <StatCard
        key="db"
        label={t('مديونيات الأعضاء')}
        value={fmtMoney(d.debtsTotal)}
        icon={HandCoins}
        tone="red"
        hint={t('على {debtors} عضو', { debtors: fmtNumber(d.debtors) })}
      />
    ),
  ].filter(Boolean);

  const endDetail = (m: MiniMember) => {
    const c = endChip(daysUntil(m.endDate));
    if (c.kind === 'expired') return <DetailChip tone="danger">{t('منتهي منذ {v0} يوم', { v0: c.days })}</DetailChip>;
    if (c.kind === 'today') return <DetailChip tone="danger">{t('اليوم')}</DetailChip>;
    return <DetailChip tone="warning">{t('باقي {days} يوم', { days: c.days })}</DetailChip>;
  };
  const expiredDetail = (m: MiniMember) => <DetailChip tone="danger">{t('منتهي منذ {v0} يوم', { v0: -daysUntil(m.endDate) })}</DetailChip>;
  const sessionsDetail = (m: MiniMember) => {
    const left = sessionsLeftOf(byId.get(m.id));
    return left <= 0 ? <DetailChip tone="danger">{t('خلصت')}</DetailChip> : <DetailChip tone="warning">{t('باقي {left}', { left })}</DetailChip>;
  };
  const common = { canOpen: canMembers, compose, byId };

  const lists = [
    has.has('list_expiring') && d.expiring && (
      <ListCard
        key="exp"
        testId="list-expiring"
        title={t('اشتراكات تنتهي خلال 7 أيام')}
        icon={CalendarClock}
        list={d.expiring}
        total={d.expiring7}
        link={link('members', '/members?audience=expiring')}
        category="renewal"
        detail={endDetail}
        {...common}
      />
    ),
    has.has('list_expiring') && d.recentlyExpired && d.recentlyExpired.length > 0 && (
      <ListCard
        key="rex"
        testId="list-recently-expired"
        title={t('اشتراكات انتهت آخر 3 أيام')}
        icon={CalendarX}
        list={d.recentlyExpired}
        link={link('members', '/members?audience=recently_expired')}
        category="expired"
        detail={expiredDetail}
        {...common}
      />
    ),
    has.has('list_expiring') && d.lowSessions && d.lowSessions.length > 0 && (
      <ListCard
        key="ls"
        testId="list-low-sessions"
        title={t('حصص قربت تخلص')}
        icon={Clock}
        list={d.lowSessions}
        category="renewal"
        templateTitle={t('حصصك قربت تخلص')}
        detail={sessionsDetail}
        {...common}
      />
    ),
    has.has('list_at_risk') && d.atRisk && (
      <ListCard
        key="risk"
        testId="list-at-risk"
        title={t('مهددين بالانقطاع')}
        hint={t('أعضاء اشتراكهم شغال بس مش بيحضروا — كلمهم قبل ما يمشوا')}
        icon={UserX}
        list={d.atRisk}
        category="absence"
        detail={(m) => <DetailChip>{fmtRelative(m.lastVisit)}</DetailChip>}
        {...common}
      />
    ),
    has.has('list_debts') && d.debts && (
      <ListCard
        key="debts"
        testId="list-debts"
        title={t('مديونيات')}
        icon={Coins}
        list={d.debts}
        category="debt"
        detail={(m) => <DetailChip tone="danger">{fmtMoney(m.remaining)}</DetailChip>}
        {...common}
      />
    ),
    has.has('list_birthdays') && d.birthdays && d.birthdays.length > 0 && (
      <ListCard
        key="bd"
        testId="list-birthdays"
        title={t('أعياد ميلاد اليوم 🎂')}
        icon={Gift}
        list={d.birthdays}
        category="birthday"
        detail={() => <DetailChip tone="success">{t('كل سنة وهو طيب')}</DetailChip>}
        {...common}
      />
    ),
    has.has('list_recent_checkins') && d.recentCheckins && (
      <ListCard
        key="rc"
        testId="list-recent-checkins"
        title={t('آخر من دخل')}
        icon={UserCheck}
        list={d.recentCheckins}
        detail={(m) => <DetailChip>{m.lastVisit ? fmtTime(m.lastVisit) : '—'}</DetailChip>}
        {...common}
      />
    ),
  ].filter(Boolean);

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

          {tiles.length > 0 && (
            <div className="grid grid-cols-2 gap-3 sm:gap-4 xl:grid-cols-4" data-testid="dashboard-tiles">
              {tiles}
            </div>
          )}

          {goal && <GoalPanel goal={goal} revenue={d.revenueMonth ?? 0} />}

          {charts && (
            <div className="grid gap-5 lg:grid-cols-2">
              {has.has('chart_revenue') && d.revenueSeries && <RevenueChart series={d.revenueSeries} />}
              {has.has('packages_split') && d.packagesSplit && <PackagesChart split={d.packagesSplit} />}
              {has.has('chart_checkins') && d.checkinsSeries && <CheckinsChart series={d.checkinsSeries} wide={!has.has('heatmap_peak')} />}
              {has.has('heatmap_peak') && d.heatmap && <PeakGrid heatmap={d.heatmap} />}
            </div>
          )}

          {lists.length > 0 && <div className="grid gap-5 md:grid-cols-2 xl:grid-cols-3">{lists}</div>}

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
        </>
      )}
    </div>
  );
}

function TodaySection({ d, dataDate, canMembers }: { d: Dashboard; dataDate: string; canMembers: boolean }) {
  const { hasPermission } = useAuth();
  const canCheckin = hasPermission('checkin', 'view') && hasPermission('checkin', 'create');
  const hasCount = d.expiringToday != null;
  if (!canCheckin && !hasCount) return null;
  const fresh = dataDate === todayStr();
  const ending = hasCount ? endingOn(d.expiring ?? [], dataDate) : [];
  return (
    <TitledPanel title={t('شغل النهارده')} icon={Rocket} className="min-w-0">
      <div className="flex flex-wrap items-start gap-x-6 gap-y-4" data-testid="today-section">
        {canCheckin && (
          <Link to="/checkin" className={buttonClass('primary', 'lg')}>
            <UserCheck className="size-5" />
            {t('تسجيل حضور عضو')}
          </Link>
        )}
        {hasCount && (
          <div className="min-w-[min(100%,16rem)] flex-1">
            <div className="flex flex-wrap items-center gap-2">
              <h4 className="font-semibold" data-testid="today-heading">
                {fresh ? t('اشتراكات تنتهي اليوم') : t('اشتراكات تنتهي يوم {updatedAt}', { updatedAt: fmtShortDate(dataDate) })}
              </h4>
              <span className="num rounded-full bg-amber-500/12 px-2 py-0.5 text-xs font-bold text-amber-400" data-testid="today-count">
                {fmtNumber(d.expiringToday)}
              </span>
              {canMembers && fresh && (d.expiringToday ?? 0) > 0 && (
                <Link to="/members?audience=expiring&due=today" className="text-sm font-medium text-primary hover:underline">
                  {t('عرض القائمة')}
                </Link>
              )}
            </div>
            {ending.length > 0 && (
              <ul className="mt-2 flex flex-wrap gap-2">
                {ending.map((m) => (
                  <li key={m.id}>
                    <MemberRow memberId={m.id} canOpen={canMembers} className="flex items-center gap-2 rounded-full border px-1.5 py-1 pe-3">
                      <MemberAvatar name={m.name} photo={m.photo} size={26} />
                      <bdi className="max-w-[12rem] truncate text-sm">{m.name}</bdi>
                    </MemberRow>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
    </TitledPanel>
  );
}

function GoalPanel({ goal, revenue }: { goal: ReturnType<typeof monthlyGoal>; revenue: number }) {
  return (
    <TitledPanel title={t('هدف الشهر')} icon={Target}>
      {goal.target > 0 ? (
        <div data-testid="goal">
          <p className="text-sm">
            <b className="num">{fmtMoney(revenue)}</b> {t('من')} <span className="num">{fmtMoney(goal.target)}</span>
            {' • '}
            {t('المتوقع بنهاية الشهر:')}{' '}
            <b className={cn('num', goal.reached ? 'text-emerald-400' : 'text-amber-400')} data-testid="goal-forecast">
              {fmtMoney(goal.forecast)}
            </b>
          </p>
          <div className="mt-3 flex items-center gap-3">
            <div className="h-2.5 flex-1 overflow-hidden rounded-full bg-muted">
              <div className="h-full rounded-full bg-primary" style={{ width: `${goal.progress}%` }} />
            </div>
            <span className="num text-sm font-bold">{Math.round(goal.progress)}%</span>
          </div>
        </div>
      ) : (
        <Link to="/settings" className={buttonClass('outline')}>
          <Target className="size-4" />
          {t('حدد هدف شهري من الإعدادات')}
        </Link>
      )}
    </TitledPanel>
  );
}

function SetupChecklist() {
  const { loaded, packages, members, settings } = useData();
  const { shown } = useBranding();
  const [hidden, setHidden] = useState(() => readKey(HIDDEN_KEY) === '1');
  const [users, setUsers] = useState<number | null>(null);
  const show = loaded && !hidden;
  useEffect(() => {
    if (!show || users !== null) return;
    let live = true;
    call('get_users')
      .then((u) => live && setUsers(Array.isArray(u) ? u.length : 0))
      .catch(() => live && setUsers(0));
    return () => {
      live = false;
    };
  }, [show, users]);
  if (!show || users === null) return null;
  const done = setupDone({
    branded: !!(shown.logo || shown.appName),
    packages: packages.length,
    users,
    members: members.length,
    ownerPhone: settings.owner_phone,
    kioskTried: readKey('kiosk_tried') === '1',
  });
  const count = SETUP_STEPS.filter((s) => done[s.key]).length;
  if (count === SETUP_STEPS.length) return null;
  const hide = () => {
    writeKey(HIDDEN_KEY, '1');
    setHidden(true);
  };
  return (
    <section className="surface mb-5 p-4 sm:p-5" data-testid="setup-checklist">
      <div className="flex items-start justify-between gap-3">
        <div className="min-w-0">
          <h2 className="section-title">
            <Rocket className="size-4 text-primary" />
            {t('ابدأ هنا — جهّز الجيم في دقايق')}
          </h2>
          <p className="mt-1 text-sm text-muted-foreground">{t('خلصت {done} من {total} خطوات', { done: count, total: SETUP_STEPS.length })}</p>
        </div>
        <Button variant="ghost" size="sm" onClick={hide}>
          <X className="size-3.5" />
          {t('إخفاء')}
        </Button>
      </div>
      <div className="mt-3 h-2 overflow-hidden rounded-full bg-muted">
        <div className="h-full rounded-full bg-primary" style={{ width: `${Math.round((count / SETUP_STEPS.length) * 100)}%` }} />
      </div>
      <ol className="mt-4 grid gap-2 sm:grid-cols-2 xl:grid-cols-3">
        {SETUP_STEPS.map((s) => (
          <li key={s.key}>
            <Link to={s.to} className="flex items-start gap-2.5 rounded-xl border p-3 hover:bg-accent/50">
              {done[s.key] ? <CheckCircle2 className="mt-0.5 size-4 shrink-0 text-emerald-400" /> : <Circle className="mt-0.5 size-4 shrink-0 text-muted-foreground" />}
              <span className="min-w-0">
                <span className={cn('block text-sm font-semibold', done[s.key] && 'text-muted-foreground line-through')}>{t(s.title)}</span>
                <span className="block text-xs text-muted-foreground">{t(s.text)}</span>
              </span>
            </Link>
          </li>
        ))}
      </ol>
    </section>
  );
}
