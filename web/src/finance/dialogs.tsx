// The Income and Expense dialogs, opened from the cash box, the expenses page
// and the frame's quick actions.
import { useEffect, useMemo, useRef, useState, type FormEvent, type ReactNode, type RefObject } from 'react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { cn } from '../lib/utils';
import { useData } from '../frame/data';
import type { OpenProps } from '../frame/mounts';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { OptionTabs } from '../components/OptionTabs';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { DIALOG_METHODS, expenseCategories, methodLabel, parseAmount, recordable } from './logic';

type DialogProps = OpenProps & { onDone: () => void };

// The method (and the expense category) keep the last choice between openings.
const remembered = { incomeMethod: 'cash', expenseMethod: 'cash', category: null as string | null };

const fieldLabel = 'mb-1 block text-sm font-medium';

function MethodChoice({ value, onChange }: { value: string; onChange: (m: string) => void }) {
  return (
    <div>
      <span className={fieldLabel}>{t('الدفع')}</span>
      <OptionTabs value={value} onChange={onChange} options={DIALOG_METHODS.map((m) => ({ value: m, label: methodLabel(m) }))} />
    </div>
  );
}

// Both dialogs save the same way: one call, a toast, refresh the caller, close.
async function record(
  send: () => Promise<unknown>,
  done: string,
  setSaving: (v: boolean) => void,
  { onDone, onOpenChange }: DialogProps,
) {
  setSaving(true);
  try {
    await send();
    toast({ title: done });
    onDone();
    onOpenChange(false);
  } catch (err) {
    toast({ title: t('تعذر التسجيل'), description: errorMessage(err), variant: 'destructive' });
  } finally {
    setSaving(false);
  }
}

// The dialog frame both share; the amount field takes the focus on opening.
function RecordDialog({
  open,
  onOpenChange,
  title,
  width,
  amountRef,
  onSubmit,
  testId,
  children,
}: OpenProps & {
  title: string;
  width: string;
  amountRef: RefObject<HTMLInputElement | null>;
  onSubmit: (e: FormEvent) => void;
  testId: string;
  children: ReactNode;
}) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className={width} onOpenAutoFocus={(e) => { e.preventDefault(); amountRef.current?.focus(); }}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription className="sr-only">{title}</DialogDescription>
        </DialogHeader>
        <form onSubmit={onSubmit} noValidate className="space-y-4" data-testid={testId}>
          {children}
        </form>
      </DialogContent>
    </Dialog>
  );
}

function AmountField({ amountRef, value, onChange }: { amountRef: RefObject<HTMLInputElement | null>; value: string; onChange: (v: string) => void }) {
  return (
    <label className="block">
      <span className={fieldLabel}>{t('المبلغ')}</span>
      <MoneyInput ref={amountRef} name="amount" value={value} onValueChange={onChange} placeholder="0" />
    </label>
  );
}

type IncomeKind = 'day_pass' | 'pt_session' | 'other';

export function IncomeDialog({ open, onOpenChange, onDone }: DialogProps) {
  const { settings } = useData();
  const dayPassPrice = settings.day_pass_price ?? '';
  const [kind, setKind] = useState<IncomeKind>('day_pass');
  const [amount, setAmount] = useState('');
  const [customer, setCustomer] = useState('');
  const [note, setNote] = useState('');
  const [method, setMethodState] = useState(remembered.incomeMethod);
  const [saving, setSaving] = useState(false);
  const amountRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setKind('day_pass');
    setAmount(dayPassPrice);
    setCustomer('');
    setNote('');
    setMethodState(remembered.incomeMethod);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const setMethod = (m: string) => {
    remembered.incomeMethod = m;
    setMethodState(m);
  };

  const chooseKind = (k: IncomeKind) => {
    setKind(k);
    if (k === 'day_pass') setAmount(dayPassPrice);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (refuseOverLimit(amount)) return;
    const n = parseAmount(amount);
    if (n === null || n === 0 || saving) return;
    await record(
      () =>
        call('add_income', {
          kind,
          amount: n,
          method,
          note: note.trim() || null,
          customerName: customer.trim() || null,
        }),
      t('تم تسجيل الإيراد ✅'),
      setSaving,
      { open, onOpenChange, onDone },
    );
  };

  return (
    <RecordDialog open={open} onOpenChange={onOpenChange} title={t('تسجيل إيراد')} width="max-w-md" amountRef={amountRef} onSubmit={submit} testId="income-form">
          <OptionTabs
            value={kind}
            onChange={chooseKind}
            options={[
              { value: 'day_pass', label: t('زائر / حصة يومية') },
              { value: 'pt_session', label: t('تدريب خاص') },
              { value: 'other', label: t('أخرى') },
            ]}
          />
          <AmountField amountRef={amountRef} value={amount} onChange={setAmount} />
          <label className="block">
            <span className={fieldLabel}>{t('اسم العميل (اختياري)')}</span>
            <Input name="customer" dir="auto" maxLength={100} value={customer} onChange={(e) => setCustomer(e.target.value)} />
          </label>
          <MethodChoice value={method} onChange={setMethod} />
          <label className="block">
            <span className={fieldLabel}>{t('ملاحظة')}</span>
            <Input name="note" dir="auto" maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <Button type="submit" className="w-full" disabled={!recordable(amount) || saving}>
            {t('تسجيل')}
          </Button>
    </RecordDialog>
  );
}

export function ExpenseDialog({ open, onOpenChange, onDone }: DialogProps) {
  const { settings } = useData();
  const categories = useMemo(() => expenseCategories(settings.expense_categories), [settings.expense_categories]);
  const first = categories[0] ?? '';
  const [category, setCategoryState] = useState(remembered.category ?? first);
  const [typed, setTyped] = useState('');
  const [amount, setAmount] = useState('');
  const [note, setNote] = useState('');
  const [method, setMethodState] = useState(remembered.expenseMethod);
  const [saving, setSaving] = useState(false);
  const amountRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!open) return;
    setAmount('');
    setNote('');
    setMethodState(remembered.expenseMethod);
    const keep = remembered.category;
    if (keep && !categories.includes(keep)) {
      setCategoryState(keep);
      setTyped(keep);
    } else {
      setCategoryState(keep ?? first);
      setTyped('');
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const setCategory = (c: string) => {
    remembered.category = c;
    setCategoryState(c);
  };
  const setMethod = (m: string) => {
    remembered.expenseMethod = m;
    setMethodState(m);
  };

  const onTyped = (text: string) => {
    setTyped(text);
    setCategory(text.trim() ? text : first);
  };

  const chosen = category.trim();
  const ready = recordable(amount) && chosen !== '';

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (refuseOverLimit(amount)) return;
    const n = parseAmount(amount);
    if (!ready || n === null || saving) return;
    await record(
      () => call('add_expense', { category: chosen, amount: n, method, note: note.trim() || null }),
      t('تم تسجيل المصروف'),
      setSaving,
      { open, onOpenChange, onDone },
    );
  };

  return (
    <RecordDialog open={open} onOpenChange={onOpenChange} title={t('تسجيل مصروف')} width="max-w-lg" amountRef={amountRef} onSubmit={submit} testId="expense-form">
          <div className="flex flex-wrap gap-1.5">
            {categories.map((c) => {
              const on = !typed.trim() && c === category;
              return (
                <button
                  key={c}
                  type="button"
                  aria-pressed={on}
                  onClick={() => {
                    setTyped('');
                    setCategory(c);
                  }}
                  className={cn(
                    'rounded-full border px-3 py-1 text-sm transition-colors',
                    on ? 'border-primary bg-primary text-primary-foreground' : 'bg-muted hover:bg-accent',
                  )}
                >
                  {c}
                </button>
              );
            })}
          </div>
          <Input
            name="otherCategory"
            dir="auto"
            maxLength={100}
            value={typed}
            placeholder={t('أو اكتب بند آخر')}
            aria-label={t('أو اكتب بند آخر')}
            onChange={(e) => onTyped(e.target.value)}
          />
          <AmountField amountRef={amountRef} value={amount} onChange={setAmount} />
          <MethodChoice value={method} onChange={setMethod} />
          <label className="block">
            <span className={fieldLabel}>{t('تفاصيل (مثال: فاتورة كهرباء شهر 10)')}</span>
            <Input name="note" dir="auto" maxLength={300} value={note} onChange={(e) => setNote(e.target.value)} />
          </label>
          <Button type="submit" className="w-full" disabled={!ready || saving}>
            {t('تسجيل المصروف')}
          </Button>
    </RecordDialog>
  );
}
