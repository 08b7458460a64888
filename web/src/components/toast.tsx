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

export function toast(n: Notice): void {
  sonner.dismiss();
  sonner(n.title, {
    description: n.description,
    duration: 5000,
    className: n.variant === 'destructive' ? 'gym-toast gym-toast-destructive' : 'gym-toast',
    action: n.action ? { label: n.action.label, onClick: n.action.onClick } : undefined,
  });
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
