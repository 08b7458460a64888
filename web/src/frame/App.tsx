// Root of the main interface: providers, the router and the route tree.
import { Suspense, type ComponentType } from 'react';
import { DirectionProvider } from '@radix-ui/react-direction';
import { matchPath, Navigate, Route, Routes } from 'react-router-dom';
import { textDir } from '../i18n';
import { ToastHost } from '../components/toast';
import { TooltipProvider } from '../components/ui/tooltip';
import { AuthProvider } from './auth';
import { applyCachedTheme, BrandingProvider } from './branding';
import { KioskRoute, LayoutRoute, LoadingScreen, NotFoundPage, PageGuard, SignInRoute } from './guards';
import { Layout } from './Layout';
import { readyOf } from './lazyScreen';
import { REGISTERED_SCREENS } from './mounts';
import Placeholder from './Placeholder';
import { RESOURCES } from './resources';
import { AppRouter } from './router';
import SignIn from './SignIn';
import './frame.css';

// Brand the window from the cache before the first render.
applyCachedTheme();

function screenFor(key: string): ComponentType {
  return REGISTERED_SCREENS[key] ?? (() => <Placeholder resource={key} />);
}

const PAGES = RESOURCES.filter((r) => !r.hidden).map((r) => ({ key: r.key, path: r.path, Screen: screenFor(r.key) }));
const Kiosk = REGISTERED_SCREENS.kiosk ?? null;

/** Whether the page at `pathname` can draw at once: its code is here (or it has none to fetch). */
function drawsAtOnce(pathname: string): boolean {
  if (pathname === '/kiosk') return readyOf(Kiosk ?? undefined);
  const page = PAGES.find((p) => matchPath({ path: p.path, end: true }, pathname));
  return page ? readyOf(page.Screen) : true;
}

export default function App() {
  return (
    <DirectionProvider dir={textDir()}>
      <TooltipProvider delayDuration={300}>
        <BrandingProvider>
          <AuthProvider>
            <ToastHost />
            <AppRouter drawsAtOnce={drawsAtOnce}>
              <Routes>
                <Route
                  path="/login"
                  element={
                    <SignInRoute>
                      <SignIn />
                    </SignInRoute>
                  }
                />
                <Route path="/landing" element={<Navigate to="/login" replace />} />
                <Route path="/admin/dashboard" element={<Navigate to="/users" replace />} />
                <Route path="/super-admin/dashboard" element={<Navigate to="/" replace />} />
                <Route
                  path="/kiosk"
                  element={
                    <KioskRoute>
                      <Suspense fallback={<LoadingScreen />}>{Kiosk ? <Kiosk /> : <Navigate to="/" replace />}</Suspense>
                    </KioskRoute>
                  }
                />
                <Route element={<LayoutRoute layout={Layout} />}>
                  {PAGES.map(({ key, path, Screen }) => (
                    <Route
                      key={key}
                      path={path}
                      element={
                        // The layout holds the one boundary the pages suspend in, above the
                        // page's own remount, so a navigation keeps the old page up until
                        // the new one can draw.
                        <PageGuard resource={key}>
                          <Screen />
                        </PageGuard>
                      }
                    />
                  ))}
                  <Route path="*" element={<NotFoundPage />} />
                </Route>
              </Routes>
            </AppRouter>
          </AuthProvider>
        </BrandingProvider>
      </TooltipProvider>
    </DirectionProvider>
  );
}
