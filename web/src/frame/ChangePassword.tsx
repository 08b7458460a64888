// Change password, from the account menu or forced after a sign-in with the
// default password. The forced form cannot be dismissed; it goes away only
// when the change succeeds.
import { useId, useRef, useState, type FormEvent } from 'react';
import { KeyRound } from 'lucide-react';
import { t } from '../i18n';
import { FieldError, focusFirstError, formErrors, invalidProps, type FieldErrors } from '../components/form';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { inputClass } from '../components/ui/input';
import { call } from '../lib/command';
import { cn } from '../lib/utils';
import { useAuth } from './auth';
import { useData } from './data';

/** Refuses the default password before anything reaches the core. */
export function refuseDefault(newPassword: string, defaultPassword: string): string | null {
  if (defaultPassword && newPassword === defaultPassword) return t('اختار كلمة مرور غير {password}', { password: defaultPassword });
  return null;
}

export function ChangePasswordDialog({ open, onOpenChange, forced }: { open: boolean; onOpenChange?: (o: boolean) => void; forced?: boolean }) {
  const { passwordChanged } = useAuth();
  const { settings } = useData();
  const defaultPassword = settings.default_password ?? '';
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [errors, setErrors] = useState<FieldErrors>({});
  const formRef = useRef<HTMLFormElement>(null);
  const uid = useId();

  const save = async (e: FormEvent) => {
    e.preventDefault();
    const found = formErrors([
      ...(forced ? [] : [{ name: 'current', value: current, required: true }]),
      { name: 'new', value: next, required: true, min: 6 },
      { name: 'confirm', value: confirm, required: true, min: 6 },
    ]);
    setErrors(found);
    if (Object.keys(found).length > 0) {
      focusFirstError(formRef.current, found);
      return;
    }
    if (next !== confirm) {
      toast({ title: t('كلمتا المرور غير متطابقتين'), variant: 'destructive' });
      return;
    }
    setBusy(true);
    try {
      const refusal = refuseDefault(next, defaultPassword);
      if (refusal) throw new Error(refusal);
      await call('change_my_password', { oldPassword: forced ? defaultPassword : current, newPassword: next });
      passwordChanged();
      toast({ title: t('تم تغيير كلمة المرور') });
      setCurrent('');
      setNext('');
      setConfirm('');
      onOpenChange?.(false);
    } catch (err) {
      toast({ title: t('تعذر التغيير'), description: err instanceof Error ? err.message : String(err), variant: 'destructive' });
    } finally {
      setBusy(false);
    }
  };

  const block = forced ? (e: Event) => e.preventDefault() : undefined;
  const field = (name: string, label: string, value: string, set: (v: string) => void, min?: number, autoFocus?: boolean) => (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={`${uid}-${name}`} className="text-sm font-medium">
        {label}
      </label>
      <input
        id={`${uid}-${name}`}
        name={name}
        type="password"
        dir="ltr"
        aria-required
        data-min={min}
        value={value}
        autoFocus={autoFocus}
        onChange={(e) => set(e.target.value)}
        className={cn(inputClass, 'text-start')}
        {...invalidProps(name, errors)}
      />
      <FieldError name={name} errors={errors} />
    </div>
  );

  return (
    <Dialog open={open} onOpenChange={forced ? undefined : onOpenChange}>
      <DialogContent
        hideClose={forced}
        className="max-w-md"
        onEscapeKeyDown={block}
        onPointerDownOutside={block}
        onInteractOutside={block}
        data-forced={forced ? '1' : undefined}
      >
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <KeyRound className="size-5 text-primary" />
            {forced ? t('اختار كلمة مرور خاصة بيك') : t('تغيير كلمة المرور')}
          </DialogTitle>
          {forced ? (
            <DialogDescription className="rounded-lg border border-amber-500/30 bg-amber-500/10 p-3 text-amber-200">
              {t('الحساب ده اتفتح بكلمة المرور الافتراضية ({password})، وأي حد ممكن يعرفها. اختار كلمة مرور جديدة عشان محدش غيرك يقدر يدخل على حساب المدير.', {
                password: defaultPassword,
              })}
            </DialogDescription>
          ) : (
            <DialogDescription className="sr-only">{t('تغيير كلمة المرور')}</DialogDescription>
          )}
        </DialogHeader>
        <form ref={formRef} onSubmit={save} noValidate className="flex flex-col gap-4">
          {!forced && field('current', t('كلمة المرور الحالية'), current, setCurrent, undefined, true)}
          {field('new', t('كلمة المرور الجديدة'), next, setNext, 6, forced)}
          {field('confirm', t('تأكيد كلمة المرور'), confirm, setConfirm, 6)}
          <Button type="submit" size="lg" disabled={busy} className="w-full">
            {t('حفظ')}
          </Button>
        </form>
      </DialogContent>
    </Dialog>
  );
}
