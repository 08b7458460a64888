// Notices in turn: the toast host shows one at a time, so a sequence shows each
// notice once the one before it has closed, and stops when another notice comes.
import { beforeEach, describe, expect, it, vi } from 'vitest';

type Opts = { onAutoClose?: () => void; onDismiss?: () => void };
const shown: Array<{ title: unknown; opts: Opts }> = [];
vi.mock('sonner', () => ({
  toast: Object.assign((title: unknown, opts: Opts) => shown.push({ title, opts }), { dismiss: () => {} }),
  Toaster: () => null,
}));

const { toast, toastInTurn } = await import('../src/components/toast');
const titles = () => shown.map((s) => s.title);

beforeEach(() => {
  shown.length = 0;
});

describe('notices in turn', () => {
  it('shows the next notice when the one before times out or is closed, each once', () => {
    toastInTurn([{ title: 'saved' }, { title: 'reward' }, { title: 'last' }]);
    expect(titles()).toEqual(['saved']);
    shown[0].opts.onAutoClose?.();
    // sonner also reports the dismissal of a notice that timed out
    shown[0].opts.onDismiss?.();
    expect(titles()).toEqual(['saved', 'reward']);
    shown[1].opts.onDismiss?.();
    expect(titles()).toEqual(['saved', 'reward', 'last']);
    shown[2].opts.onAutoClose?.();
    expect(titles()).toEqual(['saved', 'reward', 'last']);
  });

  it('stops when another notice takes the place of the one shown', () => {
    toastInTurn([{ title: 'saved' }, { title: 'reward' }]);
    toast({ title: 'other' });
    shown[0].opts.onDismiss?.();
    shown[1].opts.onAutoClose?.();
    expect(titles()).toEqual(['saved', 'other']);
  });
});
