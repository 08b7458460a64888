// The face scanner as its hosts use it: a scanner mounted again (the check-in screen and
// the kiosk opened in turn) keeps the member's hold; a scanner kept mounted all day sees
// prints enrolled after it loaded, without closing its camera.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { HOLD_MS, PRINT_LENGTH, PRINTS_RELOAD_MS, SCAN_PERIOD_MS, announcePrintsChanged, clearScannerHolds } from '../src/features/face/logic';

const printOf = (x: number) => Array.from({ length: PRINT_LENGTH }, () => x);
const print = printOf(0.1);
const row = (memberId: string, name: string, p: number[]) => ({ memberId, name, descriptor: JSON.stringify(p) });

// What get_face_descriptors answers, and the print of the face before the camera.
const gym = { enrolled: [row('m1', 'Karim Adel', print)], live: print };

vi.mock('../src/lib/command', () => ({
  call: async (name: string) => {
    if (name !== 'get_face_descriptors') throw new Error('unexpected ' + name);
    return gym.enrolled;
  },
}));
vi.mock('../src/features/face/matcher', () => ({
  loadModels: async () => ({}),
  printOf: async () => Float32Array.from(gym.live),
}));
// A camera with a frame at all times; the <video> React hands to the ref is ignored.
// Every `on` it was asked for is kept: the camera closes when one turns false.
const frame = { readyState: 4 };
const video = {
  get current() {
    return frame;
  },
  set current(_v: unknown) {},
};
const cameraOn: boolean[] = [];
vi.mock('../src/features/face/useCamera', () => ({
  useCamera: (on: boolean) => {
    cameraOn.push(on);
    return {
      video,
      state: 'ready',
      message: '',
      cams: 1,
      retry: () => undefined,
      next: async () => undefined,
      another: async () => undefined,
    };
  },
}));

const { FaceScanner } = await import('../src/features/face/FaceScanner');

beforeEach(() => {
  clearScannerHolds();
  gym.enrolled = [row('m1', 'Karim Adel', print)];
  gym.live = print;
  cameraOn.length = 0;
  vi.useFakeTimers();
});

// Lets the prints and models load (React commits the scan interval when an act ends),
// then runs the clock on.
async function run(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(0);
  });
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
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

describe('face scanner prints kept fresh', () => {
  it.each([
    ['a print saved on this page', () => announcePrintsChanged(), 0],
    ['nothing said: the periodic read', () => undefined, PRINTS_RELOAD_MS],
  ])('a member enrolled after the scanner loaded is recognised after %s, the camera staying open', async (_, signal, wait) => {
    const seen: string[] = [];
    const { getByTestId } = render(<FaceScanner onMatch={(id) => seen.push(id)} />);
    // Someone else before the camera: no enrolled print is near hers.
    gym.live = printOf(0.2);
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual([]);

    gym.enrolled = [...gym.enrolled, row('m2', 'Mona Samir', printOf(0.2))];
    signal();
    await run(wait);
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m2']);
    expect(getByTestId('face-scanner').dataset.prints).toBe('2');
    expect(cameraOn.slice(cameraOn.indexOf(true))).not.toContain(false);
  });
});
