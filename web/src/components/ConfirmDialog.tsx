// A modal yes/no question. Confirm comes first, then Cancel; Esc and Cancel
// close without calling anything.
import type { ReactNode } from 'react';
import { t } from '../i18n';
import { Button } from './ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from './ui/dialog';

export interface ConfirmDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: ReactNode;
  description?: string;
  confirmText?: string;
  destructive?: boolean;
  onConfirm: () => void;
}

export function ConfirmDialog({ open, onOpenChange, title, description, confirmText, destructive, onConfirm }: ConfirmDialogProps) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent hideClose className="max-w-md">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          {description ? <DialogDescription>{description}</DialogDescription> : <DialogDescription className="sr-only">{title}</DialogDescription>}
        </DialogHeader>
        <div className="flex flex-col gap-2 sm:flex-row sm:justify-start">
          <Button
            variant={destructive ? 'destructive' : 'primary'}
            onClick={() => {
              onConfirm();
              onOpenChange(false);
            }}
          >
            {confirmText ?? t('تأكيد')}
          </Button>
          <Button variant="outline" onClick={() => onOpenChange(false)}>
            {t('إلغاء')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
