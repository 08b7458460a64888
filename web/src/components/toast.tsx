// Toast notices: one on screen at a time; a new notice takes the place of the
// one shown. Failures use the destructive (red) variant.
import { useEffect, useState, type ReactNode } from 'react';
import { toast as sonner, Toaster } from 'sonner';
import { getLang, t } from '../i18n';

export interface Notice {
  title: ReactNode;
  description?: ReactNode;
  variant?: 'default' | 'destructive';
  action?: { label: string; onClick: () => void };
}

// Bumped by every new notice, so a sequence stops once something else takes its place.
let generation = 0;

function show(n: Notice, onClose?: () => void): void {
  sonner.dismiss();
  sonner(n.title, {
    description: n.description,
    duration: 5000,
    className: n.variant === 'destructive' ? 'gym-toast gym-toast-destructive' : 'gym-toast',
    action: n.action ? { label: n.action.label, onClick: n.action.onClick } : undefined,
    onAutoClose: onClose,
    onDismiss: onClose,
  });
}

export function toast(n: Notice): void {
  generation++;
  show(n);
}

/** Notices shown one after the other: each waits until the one before it has closed
 *  (timed out or closed by the user). A notice shown meanwhile ends the sequence. */
export function toastInTurn(notices: readonly Notice[]): void {
  const mine = ++generation;
  const step = (i: number) => {
    if (i >= notices.length || generation !== mine) return;
    let done = false;
    show(notices[i], () => {
      if (done) return;
      done = true;
      step(i + 1);
    });
  };
  step(0);
}

function useWide(): boolean {
  const query = '(min-width: 640px)';
  const [wide, setWide] = useState(() => typeof window.matchMedia === 'function' && window.matchMedia(query).matches);
  useEffect(() => {
    if (typeof window.matchMedia !== 'function') return;
    const mq = window.matchMedia(query);
    const on = () => setWide(mq.matches);
    mq.addEventListener('change', on);
    return () => mq.removeEventListener('change', on);
  }, []);
  return wide;
}

/** The host of the notices, mounted once at the root. */
export function ToastHost() {
  const wide = useWide();
  return (
    <Toaster
      visibleToasts={1}
      closeButton
      dir={getLang() === 'ar' ? 'rtl' : 'ltr'}
      position={wide ? 'bottom-right' : 'top-center'}
      customAriaLabel={t('الإشعارات')}
      toastOptions={{ unstyled: false, closeButtonAriaLabel: t('إغلاق') }}
    />
  );
}
