// A page whose code is fetched on first use, or earlier through `preload` (the frame
// fetches the pages the user may open at idle). Once its code is there the page
// draws at once: React's own lazy suspends on its first render even when the module
// has long arrived, and the suspended page would wait for the reveal of its boundary.
import { createElement, lazy, type ComponentType, type FunctionComponent } from 'react';

export type LazyScreen = FunctionComponent & {
  /** Fetches the page's code; resolves once it is there. A failed fetch may be tried again. */
  preload(): Promise<void>;
};

export function lazyScreen(load: () => Promise<{ default: ComponentType }>): LazyScreen {
  let loaded: ComponentType | null = null;
  let pending: Promise<{ default: ComponentType }> | null = null;
  const fetchCode = () =>
    (pending ??= load().then(
      (m) => {
        loaded = m.default;
        return m;
      },
      (e: unknown) => {
        pending = null;
        throw e;
      },
    ));
  const Suspending = lazy(fetchCode);
  const Screen: LazyScreen = () => createElement(loaded ?? Suspending);
  Screen.preload = () => fetchCode().then(() => undefined);
  return Screen;
}

/** The page's preload, when it has one. */
export function preloadOf(screen: ComponentType | undefined): (() => Promise<void>) | null {
  const p = (screen as Partial<LazyScreen> | undefined)?.preload;
  return typeof p === 'function' ? p : null;
}
