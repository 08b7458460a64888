// The account menu's clock-in/out and the staff attendance panel meet here:
// the menu announces a change, the panel (when it is on screen) reloads.
const CLOCK_CHANGED = 'gym:clock-changed';

export function announceClockChange(): void {
  window.dispatchEvent(new Event(CLOCK_CHANGED));
}

/** Calls `fn` after every clock-in or -out; returns the unsubscribe. */
export function onClockChange(fn: () => void): () => void {
  window.addEventListener(CLOCK_CHANGED, fn);
  return () => window.removeEventListener(CLOCK_CHANGED, fn);
}
