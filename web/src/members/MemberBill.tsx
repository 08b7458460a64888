// The member form's bill: price, discount and card fee, what is paid and how,
// what remains, and the button that saves.
import { OptionTabs } from '../components/OptionTabs';
import { MoneyInput } from '../components/form';
import { Button } from '../components/ui/button';
import { t } from '../i18n';
import { fmtMoney, PAYMENT_METHODS } from '../lib/format';
import { cn } from '../lib/utils';
import type { Bill } from './formLogic';
import { fieldLabel } from './formParts';

export function MemberBill({
  b,
  offerName,
  editing,
  paidBefore,
  gift,
  paidText,
  onPaidText,
  method,
  onMethod,
  busy,
}: {
  b: Bill;
  offerName: string | undefined;
  editing: boolean;
  /** What the member had paid before this edit; a new member has none. */
  paidBefore: number;
  /** A gift code pays the whole bill: the paid field shows it and is locked. */
  gift: boolean;
  paidText: string;
  onPaidText: (v: string) => void;
  method: string;
  onMethod: (v: string) => void;
  busy: boolean;
}) {
  return (
    <aside className="flex h-fit flex-col gap-3 rounded-2xl border bg-muted/30 p-4" data-testid="member-bill">
      <h3 className="text-base font-bold">{t('الحساب')}</h3>
      <BillRow label={t('سعر الاشتراك')} value={fmtMoney(b.price)} />
      {b.discount > 0 && <BillRow label={t('خصم {v0}', { v0: offerName ?? '' })} value={`- ${fmtMoney(b.discount)}`} tone="text-success" />}
      {b.cardFee > 0 && <BillRow label={t('رسوم الكارت')} value={fmtMoney(b.cardFee)} />}
      <div className="border-t pt-2">
        <BillRow label={t('الإجمالي')} value={fmtMoney(b.total)} strong testId="bill-total" />
      </div>
      <label>
        <span className={fieldLabel}>{t(editing ? 'إجمالي المدفوع' : 'المدفوع الآن')}</span>
        <div className="flex gap-2">
          <MoneyInput name="paid" value={gift ? String(b.paid) : paidText} disabled={gift} onValueChange={onPaidText} />
          <Button variant="outline" onClick={() => onPaidText(String(b.total))}>
            {t('كامل')}
          </Button>
        </div>
      </label>
      {editing && b.paid !== paidBefore && (
        <p className="text-xs text-muted-foreground">
          {t('الفرق ({v0}) هيتسجل في الخزنة باسمك', { v0: fmtMoney(b.paid - paidBefore) })}
        </p>
      )}
      <div>
        <span className={fieldLabel}>{t('طريقة الدفع')}</span>
        <OptionTabs value={method} onChange={onMethod} options={PAYMENT_METHODS.slice(0, 4).map((m) => ({ value: m.value, label: m.label }))} />
      </div>
      <div
        data-testid="bill-remaining"
        className={cn(
          'rounded-xl p-3 text-center',
          b.remaining > 0 ? 'bg-destructive/10 text-destructive' : 'bg-success/10 text-success',
        )}
      >
        <p className="text-xs font-medium">{t(b.remaining > 0 ? 'المتبقي على العضو' : 'خالص السداد')}</p>
        <p className="num text-xl font-bold wrap-anywhere">{fmtMoney(b.remaining)}</p>
      </div>
      <Button type="submit" className="w-full" disabled={busy}>
        {t(editing ? 'حفظ التعديلات' : 'تسجيل العضو')}
      </Button>
    </aside>
  );
}

function BillRow({ label, value, strong, tone, testId }: { label: string; value: string; strong?: boolean; tone?: string; testId?: string }) {
  return (
    <div className={cn('flex items-center justify-between gap-2 text-sm', strong && 'text-base font-bold', tone)}>
      <span>{label}</span>
      {/* A long figure (one typed past the bound) wraps inside the bill. */}
      <span className="num min-w-0 text-end wrap-anywhere" data-testid={testId}>
        {value}
      </span>
    </div>
  );
}
