// The face scanner as its hosts use it: the kiosk and the check-in screen take it away
// while a result shows and mount a new one; the member's hold must survive that.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { HOLD_MS, PRINT_LENGTH, SCAN_PERIOD_MS, clearScannerHolds } from '../src/features/face/logic';

const print = Array.from({ length: PRINT_LENGTH }, () => 0.1);

vi.mock('../src/lib/command', () => ({
  call: async (name: string) => {
    if (name !== 'get_face_descriptors') throw new Error('unexpected ' + name);
    return [{ memberId: 'm1', name: 'Karim Adel', descriptor: JSON.stringify(print) }];
  },
}));
vi.mock('../src/features/face/matcher', () => ({
  loadModels: async () => ({}),
  printOf: async () => Float32Array.from(print),
}));
// A camera with a frame at all times; the <video> React hands to the ref is ignored.
const frame = { readyState: 4 };
const video = {
  get current() {
    return frame;
  },
  set current(_v: unknown) {},
};
vi.mock('../src/features/face/useCamera', () => ({
  useCamera: () => ({
    video,
    state: 'ready',
    message: '',
    cams: 1,
    retry: () => undefined,
    next: async () => undefined,
    another: async () => undefined,
  }),
}));

const { FaceScanner } = await import('../src/features/face/FaceScanner');

beforeEach(() => {
  clearScannerHolds();
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('face scanner holds across mounts', () => {
  it('a scanner mounted again reports the same member only after the hold', async () => {
    let now = 5_000_000;
    const clock = () => now;
    const seen: string[] = [];
    const mount = () => render(<FaceScanner onMatch={(id) => seen.push(id)} now={clock} />);
    // Lets the prints and models load (React commits the scan interval when an act ends),
    // then runs a few scan ticks.
    const run = async (ms: number) => {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(0);
      });
      await act(async () => {
        await vi.advanceTimersByTimeAsync(ms);
      });
    };

    const first = mount();
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m1']);

    // The host shows the result, then brings a new scanner back within the hold.
    first.unmount();
    now += 4_000;
    const second = mount();
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m1']);
    second.unmount();

    // Mounted again once the hold has passed: reported again, once.
    now += HOLD_MS;
    mount();
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m1', 'm1']);
  });
});
