// Work for when the page has nothing else to do. Chromium has requestIdleCallback;
// WebKitGTK does not by default, so there a short timer stands in for it.

type IdleWindow = Window & {
  requestIdleCallback?: (cb: () => void, opts?: { timeout: number }) => number;
  cancelIdleCallback?: (id: number) => void;
};

/** Delay of the stand-in timer: after the current frame and what it queued. */
export const IDLE_FALLBACK_MS = 50;

/** Runs `fn` at the next idle moment, at the latest after `timeoutMs`; returns a cancel. */
export function whenIdle(fn: () => void, timeoutMs = 2000): () => void {
  const w = window as IdleWindow;
  if (typeof w.requestIdleCallback === 'function' && typeof w.cancelIdleCallback === 'function') {
    const id = w.requestIdleCallback(fn, { timeout: timeoutMs });
    return () => w.cancelIdleCallback!(id);
  }
  const id = window.setTimeout(fn, IDLE_FALLBACK_MS);
  return () => window.clearTimeout(id);
}

/**
 * Runs the tasks one after another, each at an idle moment, so that loading them never
 * stands in the way of what the user is doing. `onStarted` follows the start of the last
 * task, `onDone` its end. A task that fails does not stop the others. The returned
 * function stops the run.
 */
export function runWhenIdle(
  tasks: readonly (() => Promise<unknown>)[],
  { onStarted, onDone }: { onStarted?: () => void; onDone?: () => void } = {},
): () => void {
  let stopped = false;
  let cancel = () => {};
  const step = (i: number) => {
    if (stopped) return;
    if (i >= tasks.length) {
      if (i === 0) onStarted?.();
      onDone?.();
      return;
    }
    cancel = whenIdle(() => {
      if (stopped) return;
      // A task that throws counts as one that failed.
      const run = new Promise((resolve) => resolve(tasks[i]()));
      if (i === tasks.length - 1) onStarted?.();
      run.then(
        () => step(i + 1),
        () => step(i + 1),
      );
    });
  };
  step(0);
  return () => {
    stopped = true;
    cancel();
  };
}
