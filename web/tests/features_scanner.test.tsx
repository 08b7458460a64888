// The face scanner as its hosts use it: each scanner keeps its own holds; a scanner kept
// mounted all day sees prints enrolled after it loaded, without closing its camera, and
// reads them all again only when their version moved.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { HOLD_MS, PRINT_LENGTH, PRINTS_RELOAD_MS, SCAN_PERIOD_MS, announcePrintsChanged } from '../src/features/face/logic';

const printOf = (x: number) => Array.from({ length: PRINT_LENGTH }, () => x);
const print = printOf(0.1);
const row = (memberId: string, name: string, p: number[]) => ({ memberId, name, descriptor: JSON.stringify(p) });

// The fake core: the enrolled prints with their change counter, the print of the face
// before the camera, and the calls the scanners made.
const gym = { enrolled: [row('m1', 'Karim Adel', print)], counter: 1, live: print, calls: [] as string[] };
const enrol = (...rows: ReturnType<typeof row>[]) => {
  gym.enrolled = [...gym.enrolled, ...rows];
  gym.counter++;
};

vi.mock('../src/lib/command', () => ({
  call: async (name: string) => {
    gym.calls.push(name);
    if (name === 'get_face_descriptors') return gym.enrolled;
    if (name === 'get_face_descriptors_version') return { count: gym.enrolled.length, counter: gym.counter };
    throw new Error('unexpected ' + name);
  },
}));
const reads = () => gym.calls.filter((c) => c === 'get_face_descriptors').length;
const looks = () => gym.calls.filter((c) => c === 'get_face_descriptors_version').length;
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
  gym.enrolled = [row('m1', 'Karim Adel', print)];
  gym.counter = 1;
  gym.live = print;
  gym.calls = [];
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

describe('face scanner holds, per scanner', () => {
  it('two scanners before the same face report the member once each, again after their hold', async () => {
    let now = 5_000_000;
    const clock = () => now;
    const seen: string[][] = [[], []];
    render(
      <>
        <FaceScanner onMatch={(id) => seen[0].push(id)} now={clock} />
        <FaceScanner onMatch={(id) => seen[1].push(id)} now={clock} />
      </>,
    );
    await run(SCAN_PERIOD_MS * 3);
    // The second is not held by the first's report.
    expect(seen).toEqual([['m1'], ['m1']]);
    now += HOLD_MS - 1;
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual([['m1'], ['m1']]);
    now += 1;
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual([['m1', 'm1'], ['m1', 'm1']]);
  });

  it('a scanner mounted again starts with no holds: the member is reported at once', async () => {
    const now = 5_000_000;
    const seen: string[] = [];
    const mount = () => render(<FaceScanner onMatch={(id) => seen.push(id)} now={() => now} />);
    const first = mount();
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m1']);
    first.unmount();
    mount();
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m1', 'm1']);
  });
});

describe('face scanner prints kept fresh', () => {
  it.each([
    ['a print saved on this page', () => announcePrintsChanged(), 0],
    ['the version moved: the periodic look', () => undefined, PRINTS_RELOAD_MS],
  ])('a member enrolled after the scanner loaded is recognised after %s, the camera staying open', async (_, signal, wait) => {
    const seen: string[] = [];
    const { getByTestId } = render(<FaceScanner onMatch={(id) => seen.push(id)} />);
    // Someone else before the camera: no enrolled print is near hers.
    gym.live = printOf(0.2);
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual([]);

    enrol(row('m2', 'Mona Samir', printOf(0.2)));
    signal();
    await run(wait);
    await run(SCAN_PERIOD_MS * 3);
    expect(seen).toEqual(['m2']);
    expect(getByTestId('face-scanner').dataset.prints).toBe('2');
    expect(cameraOn.slice(cameraOn.indexOf(true))).not.toContain(false);
  });

  it('every few minutes asks the version, and reads the prints again only when it differs', async () => {
    const { getByTestId } = render(<FaceScanner onMatch={() => undefined} />);
    await run(0);
    expect([looks(), reads()]).toEqual([1, 1]);

    // Nothing changed: each look is one small call.
    await run(PRINTS_RELOAD_MS * 3);
    expect([looks(), reads()]).toEqual([4, 1]);

    // Each read asks the version first, so a look that finds a change counts twice.
    // A print changed in place (the count stays, the counter moves): read once.
    gym.enrolled = [row('m1', 'Karim Adel', printOf(0.3))];
    gym.counter++;
    await run(PRINTS_RELOAD_MS);
    expect([looks(), reads()]).toEqual([6, 2]);
    await run(PRINTS_RELOAD_MS);
    expect([looks(), reads()]).toEqual([7, 2]);

    // The last print removed at another desk: read again, and the scanner has none left.
    gym.enrolled = [];
    gym.counter++;
    await run(PRINTS_RELOAD_MS);
    expect(reads()).toBe(3);
    expect(getByTestId('face-scanner').dataset.state).toBe('empty');
  });
});
