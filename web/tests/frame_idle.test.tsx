// The idle runner the frame fetches the pages' code with, in Chromium (requestIdleCallback)
// and in WebKitGTK (none: a timer stands in), and a page that draws at once once its code
// has been fetched ahead.
import { Suspense } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { IDLE_FALLBACK_MS, runWhenIdle } from '../src/frame/idle';
import { lazyScreen } from '../src/frame/lazyScreen';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

/** A task that stays open until the test settles it. */
function gate(log: string[], name: string) {
  let settle!: (ok: boolean) => void;
  const task = () => {
    log.push(`start ${name}`);
    return new Promise<void>((resolve, reject) => {
      settle = (ok) => (ok ? resolve() : reject(new Error(name)));
    });
  };
  return { task, settle: (ok: boolean) => settle(ok) };
}

const flush = () => act(async () => {
  await vi.advanceTimersByTimeAsync(IDLE_FALLBACK_MS);
});

describe.each([
  [
    'requestIdleCallback (Chromium)',
    () => {
      const ric = vi.fn((cb: () => void) => setTimeout(cb, 1) as unknown as number);
      vi.stubGlobal('requestIdleCallback', ric);
      vi.stubGlobal('cancelIdleCallback', (id: number) => clearTimeout(id));
      return ric;
    },
  ],
  ['a timer (WebKitGTK, no requestIdleCallback)', () => null],
])('runWhenIdle with %s', (_, install) => {
  it('runs the tasks one at a time in order, past a failure, and tells when the last started and ended', async () => {
    vi.useFakeTimers();
    const ric = install();
    const log: string[] = [];
    const a = gate(log, 'a');
    const b = gate(log, 'b');
    const c = gate(log, 'c');
    const started = vi.fn();
    const done = vi.fn();
    runWhenIdle([a.task, b.task, c.task], { onStarted: started, onDone: done });
    expect(log).toEqual([]);
    await flush();
    expect(log).toEqual(['start a']);
    await flush();
    expect(log).toEqual(['start a']);
    a.settle(false);
    await flush();
    expect(log).toEqual(['start a', 'start b']);
    b.settle(true);
    await flush();
    expect(log).toEqual(['start a', 'start b', 'start c']);
    expect(started).toHaveBeenCalledTimes(1);
    expect(done).not.toHaveBeenCalled();
    c.settle(true);
    await flush();
    expect(done).toHaveBeenCalledTimes(1);
    if (ric) expect(ric).toHaveBeenCalledWith(expect.any(Function), { timeout: 2000 });
  });

  it('stopped, starts nothing more', async () => {
    vi.useFakeTimers();
    install();
    const log: string[] = [];
    const a = gate(log, 'a');
    const b = gate(log, 'b');
    const done = vi.fn();
    const stop = runWhenIdle([a.task, b.task], { onDone: done });
    await flush();
    stop();
    a.settle(true);
    await flush();
    await flush();
    expect(log).toEqual(['start a']);
    expect(done).not.toHaveBeenCalled();
  });
});

describe('a page fetched ahead', () => {
  it('draws in the first render once preloaded; a failed fetch is tried again', async () => {
    let fail = true;
    const load = vi.fn(async () => {
      if (fail) throw new Error('offline');
      return { default: () => <h1>Leads</h1> };
    });
    const Page = lazyScreen(load);
    await expect(Page.preload()).rejects.toThrow('offline');
    fail = false;
    await Page.preload();
    expect(load).toHaveBeenCalledTimes(2);
    render(
      <Suspense fallback={<p>waiting</p>}>
        <Page />
      </Suspense>,
    );
    // No suspension: the page, not the fallback, is there straight away.
    expect(screen.getByRole('heading', { name: 'Leads' })).toBeTruthy();
    expect(screen.queryByText('waiting')).toBeNull();
    await Page.preload();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
