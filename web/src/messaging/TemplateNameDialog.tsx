// Naming the composer's text before it is kept as a new template.
import { useState } from 'react';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { t } from '../i18n';

export function TemplateNameDialog({ initial, onCancel, onSave }: { initial: string; onCancel: () => void; onSave: (name: string) => void }) {
  const [name, setName] = useState(initial);
  return (
    <Dialog open onOpenChange={(o) => !o && onCancel()}>
      <DialogContent className="max-w-sm">
        <DialogHeader>
          <DialogTitle>{t('اسم القالب الجديد')}</DialogTitle>
          <DialogDescription className="sr-only">{t('اسم القالب الجديد')}</DialogDescription>
        </DialogHeader>
        <form
          className="space-y-3"
          noValidate
          onSubmit={(e) => {
            e.preventDefault();
            onSave(name);
          }}
        >
          <Input autoFocus value={name} onChange={(e) => setName(e.target.value)} aria-label={t('اسم القالب الجديد')} />
          <div className="flex justify-end gap-2">
            <Button variant="ghost" onClick={onCancel}>
              {t('إلغاء')}
            </Button>
            <Button type="submit">{t('حفظ')}</Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
