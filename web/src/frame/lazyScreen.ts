// A page whose code is fetched on first use, or earlier through `preload` (the frame
// fetches the pages the user may open at idle). Once its code is there the page
// draws at once: React's own lazy suspends on its first render even when the module
// has long arrived, and the suspended page would wait for the reveal of its boundary.
import { createElement, lazy, type ComponentType, type FunctionComponent } from 'react';

export type LazyScreen = FunctionComponent & {
  /** Fetches the page's code; resolves once it is there. A failed fetch may be tried again. */
  preload(): Promise<void>;
  /** Whether its code is here, so that it draws without suspending. */
  ready(): boolean;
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
  Screen.ready = () => loaded !== null;
  return Screen;
}

/** The page's preload, when it has one. */
export function preloadOf(screen: ComponentType | undefined): (() => Promise<void>) | null {
  const p = (screen as Partial<LazyScreen> | undefined)?.preload;
  return typeof p === 'function' ? p : null;
}

/** Whether the page draws without waiting for its code (a page that is not fetched always does). */
export function readyOf(screen: ComponentType | undefined): boolean {
  const ready = (screen as Partial<LazyScreen> | undefined)?.ready;
  return typeof ready === 'function' ? ready() : true;
}
