// The three dialogs that act on one member from the list and the profile:
// renew, collect a balance, freeze (or end a freeze early).
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtDate, fmtMoney, PAYMENT_METHODS, todayStr } from '../lib/format';
import { cn } from '../lib/utils';
import type { FreezeQuota, Member } from '../lib/contract';
import { isCalendarDate } from '../lib/members';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { MemberAvatar } from '../components/MemberAvatar';
import { MoneyInput, NumberInput, refuseOverLimit } from '../components/form';
import { OptionTabs } from '../components/OptionTabs';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { appliedAmount, plusDays, renewalDiscount, renewalStart, textNumber } from './formLogic';

const fieldLabel = 'mb-1.5 block text-sm font-medium';
const selectClass = 'h-10 w-full rounded-lg border border-input bg-background px-3 text-sm';
const fail = (title: string, e?: unknown) =>
  toast({ title: t(title), description: e === undefined ? undefined : errorMessage(e), variant: 'destructive' });

export interface MemberDialogProps {
  member: Member;
  onOpenChange: (open: boolean) => void;
}

function Shell({ title, member, sub, onOpenChange, children, testId }: MemberDialogProps & { title: string; sub: ReactNode; children: ReactNode; testId: string }) {
  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent data-testid={testId}>
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
          <DialogDescription className="sr-only">{member.fullName}</DialogDescription>
        </DialogHeader>
        <div className="flex items-center gap-3 rounded-xl bg-muted/50 p-3">
          <MemberAvatar name={member.fullName} photo={member.photo} size={40} />
          <div className="min-w-0 flex-1">
            <p className="truncate font-bold">{member.fullName}</p>
            <div className="text-xs text-muted-foreground">{sub}</div>
          </div>
        </div>
        {children}
      </DialogContent>
    </Dialog>
  );
}

export function RenewDialog({ member, onOpenChange, onDone }: MemberDialogProps & { onDone: () => void }) {
  const { packages, packagesById, offers, offersById } = useData();
  const known = member.packageId && packagesById.has(member.packageId) ? member.packageId : 'none';
  const [start, setStart] = useState(() => renewalStart(member.subscriptionEndDate));
  const [packageId, setPackageId] = useState<string>(known);
  const [priceText, setPriceText] = useState(() => String(packagesById.get(known)?.price ?? member.subscriptionPrice));
  const [end, setEnd] = useState(() => plusDays(renewalStart(member.subscriptionEndDate), packagesById.get(known)?.durationDays ?? 30));
  const [offerId, setOfferId] = useState('none');
  const [paidText, setPaidText] = useState('');
  const [method, setMethod] = useState('cash');
  const [carry, setCarry] = useState(member.remainingAmount > 0);
  const [family, setFamily] = useState<{ percent: number; name: string } | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let live = true;
    call('get_member_family_discount', { memberId: member.id })
      .then(([percent, name]) => live && setFamily(percent > 0 && name ? { percent, name } : null))
      .catch(() => live && setFamily(null));
    return () => {
      live = false;
    };
  }, [member.id]);

  const pkg = packageId === 'none' ? null : packagesById.get(packageId) ?? null;
  const offer = offerId === 'none' ? null : offersById.get(offerId) ?? null;
  const base = pkg ? pkg.price : textNumber(priceText);
  const d = renewalDiscount(base, offer, family?.percent ?? 0);
  const total = Math.max(0, base - d.discount) + (carry ? member.remainingAmount : 0);
  const paid = textNumber(paidText);
  const remaining = Math.max(0, total - paid);

  const choose = (id: string) => {
    setPackageId(id);
    const p = packagesById.get(id);
    if (p) {
      setPriceText(String(p.price));
      setEnd(plusDays(start, p.durationDays));
    }
  };
  const changeStart = (s: string) => {
    setStart(s);
    if (pkg && s) setEnd(plusDays(s, pkg.durationDays));
  };

  const send = async () => {
    if (refuseOverLimit(pkg ? base : priceText, paidText)) return;
    if (paid < 0) return fail('السعر والمدفوع مينفعش يكونوا بالسالب');
    setBusy(true);
    try {
      await call('renew_member', {
        req: {
          memberId: member.id,
          packageId: pkg?.id ?? null,
          offerId: offer?.id ?? null,
          basePrice: base,
          discount: d.discount,
          startDate: start,
          endDate: end,
          paidAmount: paid,
          paymentMethod: method,
          carryDebt: carry,
        },
      });
      toast({ title: t('تم تجديد الاشتراك ✅'), description: t('{fullName} حتى {end}', { fullName: member.fullName, end: fmtDate(end) }) });
      onDone();
      onOpenChange(false);
    } catch (e) {
      fail('تعذر التجديد', e);
    } finally {
      setBusy(false);
    }
  };

  const listed = packages.filter((p) => p.active !== 0 || p.id === packageId);
  return (
    <Shell
      testId="renew-dialog"
      title={t('تجديد اشتراك')}
      member={member}
      onOpenChange={onOpenChange}
      sub={
        <span className="flex flex-wrap items-center gap-2">
          {t('ينتهي الاشتراك الحالي: {subscriptionEndDate}', { subscriptionEndDate: fmtDate(member.subscriptionEndDate) })}
          {member.remainingAmount > 0 && <span className="chip-danger">{t('عليه {remainingAmount}', { remainingAmount: fmtMoney(member.remainingAmount) })}</span>}
        </span>
      }
    >
      <div className="grid gap-3 sm:grid-cols-2">
        <label className="sm:col-span-2">
          <span className={fieldLabel}>{t('الباقة')}</span>
          <select name="renewPackage" className={selectClass} value={packageId} onChange={(e) => (e.target.value === 'none' ? setPackageId('none') : choose(e.target.value))}>
            <option value="none">{t('اشتراك مخصص')}</option>
            {listed.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name} — {fmtMoney(p.price)}
                {p.sessions > 0 ? t(' ({sessions} حصة)', { sessions: p.sessions }) : ''}
              </option>
            ))}
          </select>
        </label>
        {packageId === 'none' && (
          <label>
            <span className={fieldLabel}>{t('السعر')}</span>
            <MoneyInput name="renewPrice" value={priceText} onValueChange={setPriceText} />
          </label>
        )}
        <label>
          <span className={fieldLabel}>{t('العرض')}</span>
          <select name="renewOffer" className={selectClass} value={offerId} onChange={(e) => setOfferId(e.target.value)}>
            <option value="none">{t('بدون')}</option>
            {offers
              .filter((o) => o.active)
              .map((o) => (
                <option key={o.id} value={o.id}>
                  {o.name}
                </option>
              ))}
          </select>
        </label>
        <label>
          <span className={fieldLabel}>{t('من')}</span>
          <Input name="renewStart" type="date" value={start} onChange={(e) => changeStart(e.target.value)} />
        </label>
        <label>
          <span className={fieldLabel}>{t('إلى')}</span>
          <Input name="renewEnd" type="date" value={end} onChange={(e) => setEnd(e.target.value)} />
        </label>
      </div>
      {member.remainingAmount > 0 && (
        <label className="flex items-center justify-between gap-3 rounded-xl bg-warning/10 px-3 py-2 text-sm">
          <span>
            {t('ترحيل المديونية القديمة (')}
            {fmtMoney(member.remainingAmount)}
            {t(') على الاشتراك الجديد')}
          </span>
          <Switch name="carry" checked={carry} onCheckedChange={setCarry} aria-label={t('ترحيل المديونية القديمة (')} />
        </label>
      )}
      <label>
        <span className={fieldLabel}>{t('المدفوع الآن')}</span>
        <div className="flex gap-2">
          <MoneyInput name="renewPaid" placeholder="0" value={paidText} onValueChange={setPaidText} />
          <Button variant="outline" onClick={() => setPaidText(String(total))}>
            {t('كامل')}
          </Button>
        </div>
      </label>
      <div>
        <span className={fieldLabel}>{t('طريقة الدفع')}</span>
        <OptionTabs value={method} onChange={setMethod} options={PAYMENT_METHODS.slice(0, 3)} />
      </div>
      <div className="grid grid-cols-3 gap-2 rounded-xl border p-3 text-center text-sm">
        <Figure label={t('الإجمالي')} value={fmtMoney(total)} testId="renew-total" />
        <Figure label={t('الخصم')} value={fmtMoney(d.discount)} tone="text-success" />
        <Figure label={t('المتبقي')} value={fmtMoney(remaining)} tone={remaining > 0 ? 'text-destructive' : 'text-success'} />
        {family && (
          <p className="col-span-3 border-t pt-2 text-xs" data-testid="family-line">
            {t('خصم عائلي')} {family.percent}% ({family.name}){t(d.familyApplied ? ' — مطبّق' : ' — العرض أكبر فاتطبّق العرض')}
          </p>
        )}
      </div>
      <Button className="w-full" disabled={busy || !(base > 0) || !isCalendarDate(start) || !isCalendarDate(end) || end < start} onClick={() => void send()}>
        {t('تأكيد التجديد')}
      </Button>
    </Shell>
  );
}

function Figure({ label, value, tone, testId }: { label: string; value: string; tone?: string; testId?: string }) {
  return (
    <div>
      <p className="text-xs text-muted-foreground">{label}</p>
      <p className={cn('num font-bold', tone)} data-testid={testId}>
        {value}
      </p>
    </div>
  );
}

export function PaymentDialog({ member, onOpenChange, onDone }: MemberDialogProps & { onDone: () => void }) {
  const [amountText, setAmountText] = useState(String(member.remainingAmount));
  const [method, setMethod] = useState('cash');
  const [note, setNote] = useState('');
  const [busy, setBusy] = useState(false);
  const amount = textNumber(amountText);

  const send = async () => {
    if (refuseOverLimit(amountText)) return;
    setBusy(true);
    try {
      const after = await call('collect_member_payment', { memberId: member.id, amount, method, note: note || null });
      // The core takes at most the balance; the notice names what it took.
      const applied = appliedAmount(member.remainingAmount, after.remainingAmount);
      toast({ title: t('تم تسجيل السداد ✅'), description: t('{v0} من {fullName}', { v0: fmtMoney(applied), fullName: member.fullName }) });
      onDone();
      onOpenChange(false);
    } catch (e) {
      fail('تعذر التسجيل', e);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Shell
      testId="payment-dialog"
      title={t('تحصيل مبلغ متبقي')}
      member={member}
      onOpenChange={onOpenChange}
      sub={
        <span>
          {t('المتبقي عليه')} <span className="num font-bold text-destructive">{fmtMoney(member.remainingAmount)}</span>
        </span>
      }
    >
      <label>
        <span className={fieldLabel}>{t('المبلغ المحصّل')}</span>
        <MoneyInput name="amount" className="h-12 text-lg" min={1} max={member.remainingAmount} value={amountText} onValueChange={setAmountText} />
      </label>
      <div>
        <span className={fieldLabel}>{t('طريقة الدفع')}</span>
        <OptionTabs value={method} onChange={setMethod} options={PAYMENT_METHODS.slice(0, 4)} />
      </div>
      <Input name="note" placeholder={t('ملاحظة (اختياري)')} aria-label={t('ملاحظة (اختياري)')} value={note} onChange={(e) => setNote(e.target.value)} />
      <Button className="w-full" disabled={busy || !(amount > 0)} onClick={() => void send()}>
        {t('تسجيل في الخزنة')}
      </Button>
    </Shell>
  );
}

const FREEZE_STATUS: Readonly<Record<string, [string, string]>> = {
  active: ['شغال', 'chip-info'],
  scheduled: ['مجدول', 'chip-warning'],
  completed: ['انتهى', 'chip-muted'],
  cancelled: ['اتلغى', 'chip-muted'],
};

export function FreezeDialog({ member, onOpenChange, onDone }: MemberDialogProps & { onDone: (frozen: Member | null, notify: boolean) => void }) {
  const [start, setStart] = useState(todayStr());
  const [daysText, setDaysText] = useState('7');
  const [reason, setReason] = useState('');
  const [quota, setQuota] = useState<FreezeQuota | null>(null);
  const [busy, setBusy] = useState(false);
  const days = textNumber(daysText);

  const load = useCallback(async () => {
    try {
      setQuota(await call('get_member_freezes', { memberId: member.id }));
    } catch {
      /* the allowance stays unknown */
    }
  }, [member.id]);
  useEffect(() => {
    void load();
  }, [load]);

  const today = todayStr();
  const current = quota?.freezes.find((f) => (f.status === 'active' || f.status === 'scheduled') && f.endDate >= today) ?? null;
  const lastDay = days > 0 && start ? plusDays(start, days - 1) : start;
  const newEnd = days > 0 ? plusDays(member.subscriptionEndDate, days) : member.subscriptionEndDate;
  const blocked = busy || !(days > 0) || (quota !== null && days > quota.remainingDays);

  const freeze = async (notify: boolean) => {
    setBusy(true);
    try {
      const m = await call('freeze_member', { memberId: member.id, startDate: start, days, reason: reason || null });
      toast({ title: t('تم تجميد الاشتراك ❄️'), description: t('الانتهاء الجديد: {newEnd}', { newEnd: fmtDate(newEnd) }) });
      onDone({ ...m, frozenUntil: lastDay }, notify);
      onOpenChange(false);
    } catch (e) {
      fail('تعذر التجميد', e);
    } finally {
      setBusy(false);
    }
  };
  const unfreeze = async (id: string) => {
    try {
      await call('unfreeze_member', { freezeId: id });
      toast({ title: t('تم إنهاء التجميد'), description: t('الأيام اللي ما اتستخدمتش اتشالت من تاريخ الانتهاء') });
      await load();
      onDone(null, false);
    } catch (e) {
      fail('تعذر', e);
    }
  };

  return (
    <Shell
      testId="freeze-dialog"
      title={t('تجميد الاشتراك')}
      member={member}
      onOpenChange={onOpenChange}
      sub={t('ينتهي حاليًا: {subscriptionEndDate}', { subscriptionEndDate: fmtDate(member.subscriptionEndDate) })}
    >
      {quota && (
        <div className="rounded-xl border p-3" data-testid="freeze-quota">
          <div className="flex items-center justify-between text-sm">
            <span>{t('رصيد التجميد في الاشتراك الحالي')}</span>
            <span className="num font-bold">{t('{remainingDays} من {maxDays} يوم', { remainingDays: quota.remainingDays, maxDays: quota.maxDays })}</span>
          </div>
          <div className="mt-2 h-2 overflow-hidden rounded-full bg-muted">
            <div className="h-full bg-info" style={{ width: `${quota.maxDays ? Math.min(100, (quota.usedDays / quota.maxDays) * 100) : 0}%` }} />
          </div>
        </div>
      )}
      {current ? (
        <div className="flex flex-col gap-3 rounded-xl bg-info/10 p-3 text-sm" data-testid="current-freeze">
          <p>
            {t('العضو مجمّد من')} <b>{fmtDate(current.startDate)}</b> {t('حتى')} <b>{fmtDate(current.endDate)}</b> ({current.days} {t('يوم)')}
            {current.reason ? ` — ${current.reason}` : ''}
          </p>
          <Button variant="outline" onClick={() => void unfreeze(current.id)}>
            {t('إنهاء التجميد الآن (رجوع العضو)')}
          </Button>
          <p className="text-xs text-muted-foreground">{t('ملحوظة: لو العضو جه ومسح الكارت أثناء التجميد، التجميد بينتهي لوحده.')}</p>
        </div>
      ) : (
        <>
          <div className="grid gap-3 sm:grid-cols-2">
            <label>
              <span className={fieldLabel}>{t('يبدأ من')}</span>
              <Input name="freezeStart" type="date" min={today} value={start} onChange={(e) => setStart(e.target.value)} />
            </label>
            <label>
              <span className={fieldLabel}>{t('عدد الأيام')}</span>
              <NumberInput name="freezeDays" min={1} max={quota?.remainingDays} value={daysText} onValueChange={setDaysText} />
            </label>
          </div>
          <div className="flex flex-wrap gap-1.5">
            {[3, 7, 14, 21, 30]
              .filter((n) => !quota || n <= quota.remainingDays)
              .map((n) => (
                <Button key={n} size="sm" variant={days === n ? 'primary' : 'outline'} aria-pressed={days === n} onClick={() => setDaysText(String(n))}>
                  {t('{d} يوم', { d: n })}
                </Button>
              ))}
          </div>
          <Input name="reason" placeholder={t('السبب (سفر، إصابة، امتحانات...)')} aria-label={t('السبب (سفر، إصابة، امتحانات...)')} value={reason} onChange={(e) => setReason(e.target.value)} />
          {days > 0 && (
            <p className="rounded-xl bg-info/10 p-3 text-sm" data-testid="freeze-preview">
              {t('❄️ مجمّد من')} {fmtDate(start)} {t('حتى')} {fmtDate(lastDay)} {t('— الانتهاء الجديد للاشتراك:')} <b>{fmtDate(newEnd)}</b>
            </p>
          )}
          <div className="grid gap-2 sm:grid-cols-2">
            <Button disabled={blocked} onClick={() => void freeze(false)}>
              {t('تأكيد التجميد')}
            </Button>
            {MOUNTS.WhatsAppComposer && (
              <Button disabled={blocked} className="bg-[#25D366] text-white" onClick={() => void freeze(true)}>
                {t('تأكيد + إبلاغ العضو')}
              </Button>
            )}
          </div>
        </>
      )}
      {quota && quota.freezes.length > 0 && (
        <div>
          <h3 className="mb-2 text-sm font-bold">{t('سجل التجميد')}</h3>
          <ul className="flex flex-col gap-1.5 text-xs">
            {quota.freezes.map((f) => {
              const [label, cls] = FREEZE_STATUS[f.status] ?? [f.status, 'chip-muted'];
              return (
                <li key={f.id} className="flex items-center justify-between gap-2 rounded-lg bg-muted/50 px-2 py-1.5">
                  <span>
                    {t('{startDate} ← {endDate} • {days} يوم {v3}', {
                      startDate: fmtDate(f.startDate),
                      endDate: fmtDate(f.endDate),
                      days: f.days,
                      v3: f.reason ? `• ${f.reason}` : '',
                    })}
                  </span>
                  <span className={cls}>{t(label)}</span>
                </li>
              );
            })}
          </ul>
        </div>
      )}
    </Shell>
  );
}
