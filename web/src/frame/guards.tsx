// Route wrappers, the page guard, and the pages the frame shows in place of
// a screen: loading, permission refused, not found, and a crashed page.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { Compass, Lock, TriangleAlert } from 'lucide-react';
import { Navigate, Outlet, useNavigate } from 'react-router-dom';
import { t } from '../i18n';
import { EmptyState } from '../components/EmptyState';
import { Button } from '../components/ui/button';
import { useAuth } from './auth';
import { BrandLogo } from './branding';
import { DataProvider } from './data';
import { dashboardFallback } from './resources';

export function LoadingScreen() {
  return (
    <div className="flex min-h-full flex-col items-center justify-center gap-5" role="status" aria-label={t('جاري التحميل')}>
      <BrandLogo size={80} className="animate-pulse rounded-2xl" />
      <span className="size-5 animate-spin rounded-full border-2 border-primary border-t-transparent" aria-hidden />
    </div>
  );
}

/** In the main area while the first page's code arrives (later pages keep the old one up). */
export function PageFallback() {
  return (
    <div className="flex justify-center py-20" data-testid="page-fallback">
      <span className="size-6 animate-spin rounded-full border-2 border-primary border-t-transparent" aria-hidden />
    </div>
  );
}

export function PermissionPage() {
  return (
    <EmptyState
      icon={Lock}
      level={1}
      title={t('ليس لديك صلاحية لعرض هذه الصفحة')}
      description={t('اطلب من المدير إضافة الصلاحية لدورك من صفحة الأدوار والصلاحيات.')}
    />
  );
}

export function NotFoundPage() {
  const navigate = useNavigate();
  return (
    <EmptyState
      icon={Compass}
      level={1}
      title={t('الصفحة دي مش موجودة')}
      description={t('ممكن الرابط اتغير أو الصفحة مش ضمن صلاحياتك. ارجع للرئيسية وكمّل من هناك.')}
      action={<Button onClick={() => navigate('/')}>{t('ارجع للرئيسية')}</Button>}
    />
  );
}

/** Shows the page only to holders of its view permission; "/" without the
 *  dashboard moves on to the first page the user may open. */
export function PageGuard({ resource, children }: { resource: string; children: ReactNode }) {
  const { hasPermission } = useAuth();
  if (resource === 'dashboard' && !hasPermission('dashboard', 'view')) {
    const to = dashboardFallback(hasPermission);
    if (to && to !== '/') return <Navigate to={to} replace />;
    return (
      <div className="p-6">
        <PermissionPage />
      </div>
    );
  }
  return hasPermission(resource, 'view') ? <>{children}</> : <PermissionPage />;
}

export function SignInRoute({ children }: { children: ReactNode }) {
  const { user, loading } = useAuth();
  if (loading) return <LoadingScreen />;
  if (user) return <Navigate to="/" replace />;
  return <>{children}</>;
}

export function KioskRoute({ children }: { children: ReactNode }) {
  const { user, loading, hasPermission } = useAuth();
  if (loading) return <LoadingScreen />;
  if (!user) return <Navigate to="/login" replace />;
  if (!hasPermission('checkin', 'create')) return <Navigate to="/" replace />;
  return <DataProvider>{children}</DataProvider>;
}

export function LayoutRoute({ layout: Layout }: { layout: (p: { children: ReactNode }) => ReactNode }) {
  const { user, loading } = useAuth();
  if (loading) return <LoadingScreen />;
  if (!user) return <Navigate to="/login" replace />;
  return (
    <DataProvider>
      <Layout>
        <Outlet />
      </Layout>
    </DataProvider>
  );
}

interface BoundaryState {
  error: Error | null;
}

/** Contains a page that throws while rendering; the rest of the layout stays usable. */
export class PageErrorBoundary extends Component<{ children: ReactNode }, BoundaryState> {
  state: BoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error: error instanceof Error ? error : new Error(String(error)) };
  }

  componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('Page crashed:', error, info.componentStack);
  }

  render(): ReactNode {
    const { error } = this.state;
    if (!error) return this.props.children;
    return (
      <div className="surface mx-auto mt-8 flex max-w-xl flex-col items-center gap-3 p-8 text-center">
        <span className="flex size-14 items-center justify-center rounded-2xl bg-destructive/10 text-destructive">
          <TriangleAlert className="size-6" />
        </span>
        <h2 className="text-lg font-bold">{t('حصلت مشكلة في عرض الصفحة دي')}</h2>
        <p className="text-sm text-muted-foreground">{t('بياناتك محفوظة. جرّب تفتح الصفحة تاني، أو انتقل لصفحة تانية من القائمة.')}</p>
        <p dir="ltr" title={error.message} className="w-full truncate rounded-md bg-muted px-3 py-1.5 font-mono text-xs text-muted-foreground">
          {error.message}
        </p>
        <Button onClick={() => this.setState({ error: null })}>{t('إعادة المحاولة')}</Button>
      </div>
    );
  }
}
