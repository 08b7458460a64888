// The sidebar: brand header and the pages the user may view, by group.
import { useEffect, useMemo, useState } from 'react';
import { ChevronLeft, ChevronRight } from 'lucide-react';
import { NavLink } from 'react-router-dom';
import { getLang, t } from '../i18n';
import { Tip } from '../components/ui/tooltip';
import { cn } from '../lib/utils';
import { useAuth } from './auth';
import { BrandLogo, useAppName, useBranding } from './branding';
import { useData } from './data';
import { runWhenIdle } from './idle';
import { preloadOf } from './lazyScreen';
import { REGISTERED_SCREENS } from './mounts';
import { GROUPS, visibleResources } from './resources';

type Prefetch = 'waiting' | 'requested' | 'loaded';

/**
 * Once `start` is set (the first page has drawn), fetches at idle, one after another,
 * the code of every page the user may open from the sidebar and of the kiosk, so that
 * no later first visit waits for it. The heavy libraries some pages load themselves
 * (face, barcode, zip) stay out. Tells how far it got.
 */
function usePrefetchScreens(start: boolean): Prefetch {
  const { hasPermission } = useAuth();
  const [state, setState] = useState<Prefetch>('waiting');
  const loads = useMemo(() => {
    const keys = visibleResources(hasPermission).map((r) => r.key);
    if (hasPermission('checkin', 'create')) keys.push('kiosk');
    return keys.map((k) => preloadOf(REGISTERED_SCREENS[k])).filter((p) => p !== null);
  }, [hasPermission]);
  useEffect(() => {
    if (!start) return;
    setState('waiting');
    return runWhenIdle(loads, { onStarted: () => setState('requested'), onDone: () => setState('loaded') });
  }, [start, loads]);
  return state;
}

export function SidebarContent({ collapsed, onNavigate }: { collapsed: boolean; onNavigate?: () => void }) {
  const { hasPermission } = useAuth();
  const { settings } = useData();
  const { shown } = useBranding();
  const appName = useAppName(settings.gym_name);
  const rows = visibleResources(hasPermission);
  const tipSide = getLang() === 'ar' ? 'left' : 'right';

  return (
    <div className="flex h-full flex-col">
      <div className={cn('flex h-16 shrink-0 items-center gap-3 border-b border-sidebar-border', collapsed ? 'justify-center px-2' : 'px-4')}>
        <BrandLogo size={40} framed />
        {!collapsed && (
          <div className="min-w-0">
            <div className="truncate text-sm font-bold text-foreground [text-align:match-parent]" dir="auto" title={appName} data-testid="sidebar-app-name">
              {appName}
            </div>
            {shown.tagline && (
              <div className="truncate text-xs text-muted-foreground [text-align:match-parent]" dir="auto" title={shown.tagline}>
                {shown.tagline}
              </div>
            )}
          </div>
        )}
      </div>
      <nav className="flex-1 overflow-y-auto overflow-x-hidden px-3 py-4" aria-label={appName}>
        {GROUPS.map((g) => {
          const entries = rows.filter((r) => r.group === g.key);
          if (entries.length === 0) return null;
          return (
            <div key={g.key} className="mb-4" data-group={g.key}>
              {!collapsed && <div className="mb-1.5 px-3 text-[11px] font-semibold uppercase tracking-wide text-muted-foreground dark:text-muted-foreground/80">{g.label}</div>}
              <ul className="flex flex-col gap-0.5">
                {entries.map((r) => {
                  const link = (
                    <NavLink
                      to={r.path}
                      end={r.path === '/'}
                      onClick={onNavigate}
                      aria-label={collapsed ? r.label : undefined}
                      className={({ isActive }) =>
                        cn(
                          'relative flex h-10 items-center gap-3 rounded-lg text-sm font-medium transition-colors',
                          collapsed ? 'justify-center' : 'px-3',
                          isActive
                            ? 'bg-primary/12 text-primary before:absolute before:inset-y-2 before:start-0 before:w-[3px] before:rounded-full before:bg-primary'
                            : 'text-sidebar-foreground hover:bg-sidebar-accent hover:text-sidebar-accent-foreground',
                        )
                      }
                    >
                      <r.icon className="size-[18px] shrink-0" />
                      {!collapsed && <span className="truncate">{r.label}</span>}
                    </NavLink>
                  );
                  return (
                    <li key={r.key}>
                      {collapsed ? (
                        // The tooltip's trigger merges class names as text, which would turn the
                        // link's class function into garbage: it wraps the link instead.
                        <Tip label={r.label} side={tipSide} delay={0}>
                          <span className="block">{link}</span>
                        </Tip>
                      ) : (
                        link
                      )}
                    </li>
                  );
                })}
              </ul>
            </div>
          );
        })}
      </nav>
    </div>
  );
}

export function DesktopSidebar({ collapsed, onToggle, prefetch }: { collapsed: boolean; onToggle: () => void; prefetch: boolean }) {
  // Mounted at every width (hidden below 1024 px), so the pages behind the phone's sheet are fetched too.
  const screens = usePrefetchScreens(prefetch);
  const label = collapsed ? t('توسيع القائمة') : t('تصغير القائمة');
  const ar = getLang() === 'ar';
  // The arrow points to where the edge will move.
  const Icon = collapsed !== ar ? ChevronRight : ChevronLeft;
  return (
    <aside
      className={cn(
        'app-sidebar relative hidden h-full shrink-0 border-e border-sidebar-border bg-sidebar transition-[width] duration-200 lg:block',
        collapsed ? 'w-[72px]' : 'w-64',
      )}
      data-collapsed={collapsed ? '1' : '0'}
      data-screens={screens}
    >
      <SidebarContent collapsed={collapsed} />
      <Tip label={label} side={ar ? 'left' : 'right'}>
        <button
          type="button"
          onClick={onToggle}
          aria-label={label}
          className="absolute -end-3 top-20 z-10 flex size-6 items-center justify-center rounded-full border bg-card text-muted-foreground shadow hover:text-foreground"
        >
          <Icon className="size-3.5" />
        </button>
      </Tip>
    </aside>
  );
}
