// The layout's keyboard rules as a pure decision, so each rule can be checked
// without a page: the handler asks what a key press means and acts on it.

export type KeyAction =
  | { kind: 'togglePalette' }
  | { kind: 'navigate'; to: string }
  | { kind: 'todaysMessages' }
  | { kind: 'quickActions' }
  | { kind: 'shortcuts' };

export interface KeyLike {
  key: string;
  /** Physical key, so the Arabic keyboard layout still gives Ctrl+K and Alt+N. */
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  target: EventTarget | null;
}

type Can = (resource: string, action?: string) => boolean;

/** Whether the key press comes from a place where "?" is a typed character. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!target || typeof (target as HTMLElement).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true;
}

/** What a key press asks for, or null (then the default action is left alone). */
export function keyAction(e: KeyLike, can: Can): KeyAction | null {
  const key = e.key;
  if ((e.ctrlKey || e.metaKey) && (key === 'k' || key === 'K' || e.code === 'KeyK')) return { kind: 'togglePalette' };
  switch (key) {
    case 'F2':
      return can('checkin', 'view') ? { kind: 'navigate', to: '/checkin' } : null;
    case 'F3':
      return can('members', 'create') ? { kind: 'navigate', to: '/members?new=1' } : null;
    case 'F4':
      return can('pos', 'view') ? { kind: 'navigate', to: '/pos' } : null;
    case 'F6':
      return can('checkin', 'create') ? { kind: 'navigate', to: '/kiosk' } : null;
    case 'F7':
      return can('messages', 'create') ? { kind: 'todaysMessages' } : null;
  }
  if (e.altKey && (key === 'n' || key === 'N' || e.code === 'KeyN')) return { kind: 'quickActions' };
  if (key === '?' && !isTypingTarget(e.target)) return { kind: 'shortcuts' };
  return null;
}
