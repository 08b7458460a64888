// Modal dialogs and side sheets on Radix Dialog. Sheets slide in from the
// start or end edge, which mirrors with the document direction.
import * as D from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import type { ComponentPropsWithoutRef, ReactNode } from 'react';
import { t } from '../../i18n';
import { cn } from '../../lib/utils';

export const Dialog = D.Root;
export const DialogTrigger = D.Trigger;
export const DialogClose = D.Close;

function Overlay() {
  return <D.Overlay className="fixed inset-0 z-50 bg-black/40 data-[state=open]:animate-[fade-in_150ms_ease-out]" />;
}

type ContentProps = ComponentPropsWithoutRef<typeof D.Content> & { hideClose?: boolean; closeLabel?: string };

export function DialogContent({ className, children, hideClose, closeLabel, ...rest }: ContentProps) {
  return (
    <D.Portal>
      <Overlay />
      <D.Content
        {...rest}
        className={cn(
          'fixed start-1/2 top-1/2 z-50 flex max-h-[92vh] w-[calc(100vw-2rem)] max-w-lg -translate-y-1/2 flex-col gap-4 overflow-y-auto rounded-2xl border bg-popover p-6 text-popover-foreground shadow-elegant outline-none ltr:-translate-x-1/2 rtl:translate-x-1/2',
          'data-[state=open]:animate-[dialog-in_180ms_ease-out]',
          className,
        )}
      >
        {children}
        {!hideClose && (
          <D.Close
            aria-label={closeLabel ?? t('إغلاق')}
            className="absolute end-3 top-3 rounded-md p-1.5 text-muted-foreground transition-colors hover:bg-accent hover:text-foreground"
          >
            <X className="size-4" aria-hidden />
          </D.Close>
        )}
      </D.Content>
    </D.Portal>
  );
}

export function DialogHeader({ className, ...rest }: { className?: string; children: ReactNode }) {
  return <div className={cn('flex min-w-0 flex-col gap-1.5 pe-6 text-start', className)} {...rest} />;
}

export function DialogTitle({ className, ...rest }: ComponentPropsWithoutRef<typeof D.Title>) {
  return <D.Title className={cn('text-lg font-semibold leading-tight [overflow-wrap:anywhere]', className)} {...rest} />;
}

export function DialogDescription({ className, ...rest }: ComponentPropsWithoutRef<typeof D.Description>) {
  return <D.Description className={cn('text-sm text-muted-foreground', className)} {...rest} />;
}

type SheetProps = ComponentPropsWithoutRef<typeof D.Content> & { side: 'start' | 'end'; closeLabel?: string };

export function SheetContent({ side, className, children, closeLabel, ...rest }: SheetProps) {
  return (
    <D.Portal>
      <Overlay />
      <D.Content
        {...rest}
        className={cn(
          'fixed inset-y-0 z-50 flex h-full flex-col border-border bg-popover text-popover-foreground shadow-elegant outline-none',
          side === 'start'
            ? 'start-0 border-e data-[state=open]:animate-[sheet-in-start_220ms_ease-out]'
            : 'end-0 border-s data-[state=open]:animate-[sheet-in-end_220ms_ease-out]',
          className,
        )}
      >
        {children}
        <D.Close
          aria-label={closeLabel ?? t('إغلاق')}
          className="absolute end-3 top-3 rounded-md p-1.5 text-muted-foreground transition-colors hover:bg-accent hover:text-foreground"
        >
          <X className="size-4" aria-hidden />
        </D.Close>
      </D.Content>
    </D.Portal>
  );
}
