// The application layout: sidebar, season banner, top bar and the routed
// page, with the dialogs, the keyboard shortcuts and the day's timed work.
import { Suspense, useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useLocation, useNavigate } from 'react-router-dom';
import { Bell, Clock, Keyboard, KeyRound, LogOut, Menu as MenuIcon, Moon, Palette, Search, Sun, Sunrise, Tablet, ScanLine } from 'lucide-react';
import { getLang, t } from '../i18n';
import { toast } from '../components/toast';
import { MemberAvatar } from '../components/MemberAvatar';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, SheetContent } from '../components/ui/dialog';
import { Menu, MenuContent, MenuItem, MenuSeparator, MenuTrigger } from '../components/ui/menu';
import { Tip } from '../components/ui/tooltip';
import { badgeText } from '../lib/alerts';
import { announceClockChange } from '../lib/clockEvents';
import { autoWaKey, autoWaReady, ownerReminderDue, ownerReportKey, seasonHideKey } from '../lib/daily';
import { fmtTime, tzOffset } from '../lib/format';
import { keyAction } from '../lib/keyboard';
import { call } from '../lib/command';
import { commandExists } from '../lib/planned';
import { readKey, writeKey } from '../lib/storage';
import { cn } from '../lib/utils';
import { AlertsPanel, useAlerts } from './alerts';
import { useAuth } from './auth';
import { seasonForSetting, setPageTitle, useAppName, useBranding } from './branding';
import { ChangePasswordDialog } from './ChangePassword';
import { useData } from './data';
import { DisplayPrefsDialog } from './DisplayPrefs';
import { PageErrorBoundary, PageFallback } from './guards';
import { MOUNTS, REGISTERED_SCREENS } from './mounts';
import { CommandPalette } from './Palette';
import { allowedQuickActions, ownerReportAllowed, QuickActionsMenu, ShortcutList, type QuickRun } from './QuickActions';
import { documentTitle } from './resources';
import { DesktopSidebar, SidebarContent } from './Sidebar';

const SIDEBAR_KEY = 'sidebar_collapsed';

// Controls whose subsystem has not landed are left out rather than shown dead: each
// appears by itself once its command is in the core's table and its screen registered.
const CLOCK_READY = commandExists('clock_in_out') && commandExists('my_clock_state');
const KIOSK_READY = commandExists('log_checkin') && REGISTERED_SCREENS.kiosk != null;
const REMINDER_MS = 60_000;

function roleLine(user: { isSuperAdmin: boolean; roles: string[] }, isSuperAdmin: boolean): string {
  if (isSuperAdmin || user.isSuperAdmin) return t('مدير عام');
  if (!user.roles || user.roles.length === 0) return t('بدون دور');
  return user.roles.join(getLang() === 'ar' ? '، ' : ', ');
}

function SeasonBanner() {
  const { settings, loaded } = useData();
  const { hasPermission } = useAuth();
  const navigate = useNavigate();
  const [hidden, setHidden] = useState(() => readKey(seasonHideKey(new Date())) === '1');
  const season = loaded ? seasonForSetting(settings.season_mode) : null;
  if (!season || hidden) return null;
  const hours = settings.season_hours;
  return (
    <div
      className="no-print flex min-h-9 flex-wrap items-center justify-center gap-x-3 gap-y-1 px-10 py-1.5 text-center text-sm text-white relative"
      style={{ backgroundImage: `linear-gradient(to right, ${season.colors[0]}, ${season.colors[1]})` }}
      data-season={season.key}
    >
      <strong>{season.greeting}</strong>
      {hours && <span className="opacity-90">{t('مواعيد الموسم: {season_hours}', { season_hours: hours })}</span>}
      {hasPermission('messages', 'create') && (
        <button type="button" className="font-semibold underline underline-offset-2" onClick={() => navigate('/messages')}>
          {t('ابعت تهنئة للأعضاء')}
        </button>
      )}
      <button
        type="button"
        aria-label={t('إخفاء')}
        className="absolute end-2 top-1/2 -translate-y-1/2 rounded px-2 text-white/90 hover:bg-white/15"
        onClick={() => {
          writeKey(seasonHideKey(new Date()), '1');
          setHidden(true);
        }}
      >
        ✕
      </button>
    </div>
  );
}

/** Tells once that the boundary it sits in has shown its content (the first page drew). */
function OnFirstDraw({ onDrawn }: { onDrawn: (drawn: true) => void }) {
  useEffect(() => onDrawn(true), [onDrawn]);
  return null;
}

export function Layout({ children }: { children: ReactNode }) {
  const auth = useAuth();
  const { user, hasPermission, mustChangePassword, logout, isSuperAdmin } = auth;
  const data = useData();
  const { settings, loaded, packagesById, wa } = data;
  const { prefs, setPrefs, mode } = useBranding();
  const navigate = useNavigate();
  const location = useLocation();
  const appName = useAppName(settings.gym_name);

  const [collapsed, setCollapsed] = useState(() => readKey(SIDEBAR_KEY) === '1');
  const [mobileOpen, setMobileOpen] = useState(false);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [alertsOpen, setAlertsOpen] = useState(false);
  const [pwOpen, setPwOpen] = useState(false);
  const [prefsOpen, setPrefsOpen] = useState(false);
  const [shortcutsOpen, setShortcutsOpen] = useState(false);
  const [quickOpen, setQuickOpen] = useState(false);
  const [ownerOpen, setOwnerOpen] = useState(false);
  const [expenseOpen, setExpenseOpen] = useState(false);
  const [incomeOpen, setIncomeOpen] = useState(false);
  const [todayOpen, setTodayOpen] = useState(false);
  const [clockedIn, setClockedIn] = useState<number | null>(null);
  const [pageDrawn, setPageDrawn] = useState(false);
  const focusReturn = useRef<Element | null>(null);

  const alerts = useAlerts();
  const brief = MOUNTS.useTodaysMessages();
  const canMessage = hasPermission('messages', 'create');
  const todayAvailable = canMessage && MOUNTS.TodaysMessagesPanel !== null;
  const pendingMessages = Math.max(0, brief.total - brief.done);

  // Entries whose dialog has not landed yet are left out rather than shown dead.
  const quickActions = useMemo(
    () =>
      allowedQuickActions(hasPermission).filter((a) => {
        if (a.run.kind === 'expense') return MOUNTS.ExpenseDialog !== null;
        if (a.run.kind === 'income') return MOUNTS.IncomeDialog !== null;
        if (a.run.kind === 'ownerReport') return MOUNTS.OwnerReportDialog !== null;
        return true;
      }),
    [hasPermission],
  );

  useEffect(() => {
    writeKey(SIDEBAR_KEY, collapsed ? '1' : '0');
  }, [collapsed]);

  useEffect(() => {
    setPageTitle(documentTitle(location.pathname, appName));
  }, [location.pathname, appName]);
  useEffect(() => () => setPageTitle(null), []);

  useEffect(() => {
    if (!CLOCK_READY) return;
    let live = true;
    call('my_clock_state', { tzOffset: tzOffset() })
      .then((v) => live && setClockedIn(typeof v === 'number' ? v : null))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);

  const openToday = useCallback(
    (from?: Element | null) => {
      if (!todayAvailable) return;
      focusReturn.current = from ?? document.activeElement;
      void brief.refresh();
      setTodayOpen(true);
    },
    [todayAvailable, brief],
  );

  useEffect(() => {
    if (!todayAvailable) setTodayOpen(false);
  }, [todayAvailable]);

  const todayOpenRef = useRef(todayOpen);
  todayOpenRef.current = todayOpen;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const a = keyAction(e, hasPermission);
      if (!a) return;
      if (a.kind === 'todaysMessages' && !todayAvailable) return;
      e.preventDefault();
      switch (a.kind) {
        case 'togglePalette':
          setPaletteOpen((o) => !o);
          break;
        case 'navigate':
          navigate(a.to);
          break;
        case 'todaysMessages':
          if (!todayOpenRef.current) openToday(e.target instanceof Element ? e.target : null);
          break;
        case 'quickActions':
          if (quickActions.length > 0) setQuickOpen(true);
          break;
        case 'shortcuts':
          setShortcutsOpen(true);
          break;
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [hasPermission, navigate, openToday, quickActions.length, todayAvailable]);

  // Owner report reminder: once a day per computer, after the report time.
  const reminderOn = ownerReportAllowed(hasPermission) && !!(settings.owner_phone ?? '').trim() && MOUNTS.OwnerReportDialog !== null;
  const reportTime = settings.owner_report_time;
  useEffect(() => {
    if (!reminderOn) return;
    const check = () => {
      const now = new Date();
      if (!ownerReminderDue(now, reportTime, (k) => readKey(k) !== null)) return;
      writeKey(`${ownerReportKey(now)}_nag`, '1');
      toast({
        title: t('📊 وقت تقرير آخر اليوم'),
        description: t('ابعت ملخص النهارده للمالك على واتساب'),
        action: { label: t('جهّز التقرير'), onClick: () => setOwnerOpen(true) },
      });
    };
    check();
    const id = window.setInterval(check, REMINDER_MS);
    return () => window.clearInterval(id);
  }, [reminderOn, reportTime]);

  // Automatic daily WhatsApp: the day marker is written before anything is
  // sent, so a failed or interrupted run is not repeated that day.
  const runner = MOUNTS.runAutoWhatsApp;
  useEffect(() => {
    if (!runner) return;
    if (!autoWaReady({ loaded, canMessage, apiMode: settings.wa_api_mode, autoDaily: settings.auto_whatsapp_daily, total: brief.total })) return;
    const key = autoWaKey(new Date());
    if (readKey(key) !== null) return;
    writeKey(key, '1');
    void runner(brief, packagesById, wa)
      .then((r) => {
        void brief.refresh();
        if (r.sent + r.failed > 0) {
          toast({
            title: t('واتساب التلقائي: اتبعت {sent} رسالة النهارده', { sent: r.sent }),
            description: r.failed > 0 ? t('{failed} فشلوا — {lastErr}', { failed: r.failed, lastErr: r.lastErr }) : undefined,
          });
        }
      })
      .catch(() => undefined);
  }, [runner, loaded, canMessage, settings.wa_api_mode, settings.auto_whatsapp_daily, brief, packagesById, wa]);

  const runQuick = (r: QuickRun) => {
    setQuickOpen(false);
    if (r.kind === 'navigate') navigate(r.to);
    else if (r.kind === 'palette') setPaletteOpen(true);
    else if (r.kind === 'expense') setExpenseOpen(true);
    else if (r.kind === 'income') setIncomeOpen(true);
    else setOwnerOpen(true);
  };

  const clock = async () => {
    try {
      const r = await call('clock_in_out', { tzOffset: tzOffset() });
      const now = Date.now();
      if (r === 'in') {
        setClockedIn(now);
        toast({ title: t('اتسجل حضورك ✅'), description: fmtTime(now) });
      } else {
        setClockedIn(null);
        toast({ title: t('اتسجل انصرافك 👋'), description: fmtTime(now) });
      }
      announceClockChange();
    } catch (e) {
      toast({ title: e instanceof Error ? e.message : String(e), variant: 'destructive' });
    }
  };

  const signOut = async () => {
    await logout();
    navigate('/login');
  };

  if (!user) return null;
  const badge = badgeText(alerts.total);
  const { IncomeDialog, ExpenseDialog, OwnerReportDialog, TodaysMessagesPanel } = MOUNTS;

  return (
    <div className="flex h-full">
      <DesktopSidebar collapsed={collapsed} onToggle={() => setCollapsed((c) => !c)} prefetch={pageDrawn} />
      <Dialog open={mobileOpen} onOpenChange={setMobileOpen}>
        <SheetContent side="start" className="w-72 bg-sidebar lg:hidden">
          <DialogTitle className="sr-only">{t('فتح القائمة')}</DialogTitle>
          <DialogDescription className="sr-only">{appName}</DialogDescription>
          <SidebarContent collapsed={false} onNavigate={() => setMobileOpen(false)} />
        </SheetContent>
      </Dialog>

      <div className="flex min-w-0 flex-1 flex-col">
        <SeasonBanner />
        <header className="app-topbar no-print sticky top-0 z-30 flex h-16 shrink-0 items-center gap-2 border-b bg-background/70 px-3 backdrop-blur-md sm:px-4 lg:px-6">
          <Button variant="ghost" size="icon" className="lg:hidden" aria-label={t('فتح القائمة')} onClick={() => setMobileOpen(true)}>
            <MenuIcon className="size-5" />
          </Button>
          <button
            type="button"
            onClick={() => setPaletteOpen(true)}
            aria-keyshortcuts="Control+K"
            className="flex h-10 min-w-10 shrink-0 items-center justify-center gap-2 rounded-xl border bg-card/60 px-3 text-sm text-muted-foreground transition-colors hover:border-primary/30 hover:text-foreground sm:min-w-0 sm:max-w-md sm:flex-1 sm:shrink sm:justify-start"
          >
            <Search className="size-4 shrink-0" aria-hidden />
            {/* The visible text is the button's name; on a phone it stays for screen readers only. */}
            <span className="sr-only flex-1 truncate text-start sm:not-sr-only">{t('ابحث عن عضو، صفحة، أو إجراء...')}</span>
            <kbd dir="ltr" aria-hidden className="kbd hidden sm:inline">
              Ctrl K
            </kbd>
          </button>

          <div className="ms-auto flex shrink-0 items-center gap-1 sm:gap-1.5 xl:gap-2">
            {hasPermission('checkin', 'view') && (
              <Button variant="secondary" className="hidden md:inline-flex" onClick={() => navigate('/checkin')}>
                <ScanLine className="size-4" />
                {t('تسجيل دخول')}
                <kbd className="kbd">F2</kbd>
              </Button>
            )}
            {todayAvailable && (
              <Tip label={t('رسائل النهارده')}>
                <Button
                  variant="ghost"
                  size="icon"
                  className="relative"
                  aria-label={t('رسائل النهارده{v0}', { v0: pendingMessages > 0 ? t(' — {briefPending} مستنية', { briefPending: pendingMessages }) : '' })}
                  onClick={(e) => openToday(e.currentTarget)}
                >
                  <Sunrise className="size-5" />
                  {pendingMessages > 0 && (
                    <span className="num absolute -end-0.5 -top-0.5 min-w-4.5 rounded-full bg-emerald-700 px-1 text-[10px] font-bold leading-4.5 text-white" data-testid="messages-badge">
                      {pendingMessages}
                    </span>
                  )}
                </Button>
              </Tip>
            )}
            {KIOSK_READY && hasPermission('checkin', 'create') && (
              <Tip label={t('شاشة الدخول للأعضاء (كشك)')}>
                <Button variant="ghost" size="icon" className="hidden sm:inline-flex" aria-label={t('شاشة الدخول للأعضاء (كشك)')} onClick={() => navigate('/kiosk')}>
                  <Tablet className="size-5" />
                </Button>
              </Tip>
            )}
            <QuickActionsMenu actions={quickActions} open={quickOpen} onOpenChange={setQuickOpen} onRun={runQuick} />
            <Tip label={mode === 'dark' ? t('الوضع الفاتح') : t('الوضع الغامق')}>
              <Button
                variant="ghost"
                size="icon"
                className="hidden sm:inline-flex"
                aria-label={mode === 'dark' ? t('التحويل للوضع الفاتح') : t('التحويل للوضع الغامق')}
                onClick={() => setPrefs({ ...prefs, mode: mode === 'dark' ? 'light' : 'dark' })}
              >
                {mode === 'dark' ? <Sun className="size-5" /> : <Moon className="size-5" />}
              </Button>
            </Tip>
            <Button
              variant="ghost"
              size="icon"
              className="relative"
              aria-label={t('التنبيهات{v0}', { v0: alerts.total > 0 ? ` — ${alerts.total}` : '' })}
              onClick={() => setAlertsOpen(true)}
            >
              <Bell className="size-5" />
              {badge && (
                <span className="num absolute -end-1 -top-1 min-w-5 rounded-full bg-red-600 px-1 text-[10px] font-bold leading-5 text-white" data-testid="alerts-badge">
                  {badge}
                </span>
              )}
            </Button>
            <Menu>
              <MenuTrigger asChild>
                <button type="button" className="flex items-center gap-2.5 rounded-xl p-1 transition-colors hover:bg-accent md:pe-3" data-testid="account-button">
                  <span className="relative">
                    <MemberAvatar name={user.fullName} size={34} />
                    {clockedIn !== null && (
                      <span title={t('حاضر')} className="absolute -bottom-0.5 -end-0.5 size-3 rounded-full bg-emerald-500 ring-2 ring-background" />
                    )}
                  </span>
                  <span className="hidden min-w-0 text-start md:block">
                    <span className="block max-w-40 truncate text-sm font-semibold leading-tight [text-align:match-parent]" dir="auto" title={user.fullName}>
                      {user.fullName}
                    </span>
                    <span className="block max-w-40 truncate text-xs text-muted-foreground [text-align:match-parent]" dir="auto">{roleLine(user, isSuperAdmin)}</span>
                  </span>
                </button>
              </MenuTrigger>
              <MenuContent align="end" className="w-56">
                <div className="px-2.5 py-2">
                  <div className="truncate text-sm font-semibold [text-align:match-parent]" dir="auto" title={user.fullName}>
                    {user.fullName}
                  </div>
                  <div dir="ltr" className="truncate text-start text-xs text-muted-foreground">
                    {user.email}
                  </div>
                </div>
                <MenuSeparator />
                {CLOCK_READY && (
                  <>
                    <MenuItem onSelect={() => void clock()}>
                      <Clock className={cn(clockedIn !== null && 'text-emerald-400')} />
                      {clockedIn !== null ? t('تسجيل انصرافي (حاضر من {clockedIn})', { clockedIn: fmtTime(clockedIn) }) : t('تسجيل حضوري للشغل')}
                    </MenuItem>
                    <MenuSeparator />
                  </>
                )}
                {/* On a phone the bar has no room for these two: they fold into the menu. */}
                {KIOSK_READY && hasPermission('checkin', 'create') && (
                  <MenuItem className="sm:hidden" onSelect={() => navigate('/kiosk')}>
                    <Tablet />
                    {t('شاشة الدخول للأعضاء (كشك)')}
                  </MenuItem>
                )}
                <MenuItem className="sm:hidden" onSelect={() => setPrefs({ ...prefs, mode: mode === 'dark' ? 'light' : 'dark' })}>
                  {mode === 'dark' ? <Sun /> : <Moon />}
                  {mode === 'dark' ? t('الوضع الفاتح') : t('الوضع الغامق')}
                </MenuItem>
                <MenuItem onSelect={() => setPrefsOpen(true)}>
                  <Palette />
                  {t('تفضيلات العرض')}
                </MenuItem>
                <MenuItem onSelect={() => setShortcutsOpen(true)}>
                  <Keyboard />
                  <span className="flex-1">{t('اختصارات الكيبورد')}</span>
                  <kbd className="kbd">?</kbd>
                </MenuItem>
                <MenuItem onSelect={() => setPwOpen(true)}>
                  <KeyRound />
                  {t('تغيير كلمة المرور')}
                </MenuItem>
                <MenuItem onSelect={() => void signOut()} className="text-red-400 data-[highlighted]:text-red-400">
                  <LogOut />
                  {t('تسجيل الخروج')}
                </MenuItem>
              </MenuContent>
            </Menu>
          </div>
        </header>

        <main className="flex-1 overflow-y-auto">
          {/* One boundary for every page, above the page's remount: a navigation (a
              transition) that meets a page whose code has not arrived keeps the shown
              page until the new one can draw, instead of a spinner in a new boundary. */}
          <Suspense fallback={<PageFallback />}>
            <div key={location.pathname} className="app-page mx-auto w-full max-w-[1600px] p-4 lg:p-6">
              <PageErrorBoundary>{children}</PageErrorBoundary>
            </div>
            <OnFirstDraw onDrawn={setPageDrawn} />
          </Suspense>
        </main>
      </div>

      <CommandPalette open={paletteOpen} onOpenChange={setPaletteOpen} />
      <AlertsPanel open={alertsOpen} onOpenChange={setAlertsOpen} summary={alerts} />
      <ShortcutList open={shortcutsOpen} onOpenChange={setShortcutsOpen} />
      <DisplayPrefsDialog open={prefsOpen} onOpenChange={setPrefsOpen} />
      {!mustChangePassword && <ChangePasswordDialog open={pwOpen} onOpenChange={setPwOpen} />}
      {mustChangePassword && <ChangePasswordDialog open forced />}
      {todayAvailable && TodaysMessagesPanel && (
        <Dialog open={todayOpen} onOpenChange={setTodayOpen}>
          <DialogContent
            className="max-w-3xl"
            onCloseAutoFocus={(e) => {
              const el = focusReturn.current;
              if (el instanceof HTMLElement && el.isConnected) {
                e.preventDefault();
                el.focus();
              }
            }}
          >
            <DialogHeader>
              <DialogTitle className="flex items-center gap-2">
                <Sunrise className="size-5 text-primary" />
                {t('رسائل النهارده')}
              </DialogTitle>
              <DialogDescription>{t('راجع الرسائل الجاهزة قبل الإرسال.')}</DialogDescription>
            </DialogHeader>
            <TodaysMessagesPanel brief={brief} />
          </DialogContent>
        </Dialog>
      )}
      {ownerOpen && OwnerReportDialog && <OwnerReportDialog open onOpenChange={setOwnerOpen} />}
      {expenseOpen && ExpenseDialog && <ExpenseDialog open onOpenChange={setExpenseOpen} onDone={() => setExpenseOpen(false)} />}
      {incomeOpen && IncomeDialog && <IncomeDialog open onOpenChange={setIncomeOpen} onDone={() => setIncomeOpen(false)} />}
    </div>
  );
}
