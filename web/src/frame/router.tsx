// The window's router. React Router's own runs every navigation as a transition: that keeps
// the shown page up while a page's code is still on its way (the layout's one boundary), but
// it also draws a page whose code is already here in short slices, with the old page painted
// between them, so the new one came up a frame or two late. A navigation to such a page is
// drawn at once, in the task of the click that asked for it.
import { startTransition, useLayoutEffect, useState, type ReactNode } from 'react';
import { Router, UNSAFE_createBrowserHistory } from 'react-router-dom';

export function AppRouter({ children, drawsAtOnce }: { children: ReactNode; drawsAtOnce: (pathname: string) => boolean }) {
  const [history] = useState(() => UNSAFE_createBrowserHistory({ window, v5Compat: true }));
  const [state, setState] = useState({ action: history.action, location: history.location });
  useLayoutEffect(
    () =>
      history.listen(({ action, location }) => {
        const next = { action, location };
        if (drawsAtOnce(location.pathname)) setState(next);
        else startTransition(() => setState(next));
      }),
    [history, drawsAtOnce],
  );
  return (
    <Router location={state.location} navigationType={state.action} navigator={history}>
      {children}
    </Router>
  );
}
