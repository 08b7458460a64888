// The trainer pay panel at the foot of /trainers: a month's payouts per
// trainer, recording a private session, the pay scheme and the printed statement.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { Banknote, Plus, Printer, Settings2 } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, Input, printDocument, TitledPanel, toast } from '../components';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Trainer, TrainerPayout } from '../lib/contract';
import { fmtMoney, monthName, paymentMethodLabel } from '../lib/format';
import { escapeHtml } from '../lib/print';
import { errorText, Field } from './ui';

/** Local midnights of a month's first day and of the next month's, `back` months before `now`'s month. */
export function monthRange(back: number, now: Date = new Date()): { from: number; to: number; month: number; year: number } {
  const first = new Date(now.getFullYear(), now.getMonth() - back, 1);
  const next = new Date(first.getFullYear(), first.getMonth() + 1, 1);
  return { from: first.getTime(), to: next.getTime(), month: first.getMonth(), year: first.getFullYear() };
}

export function schemeText(p: Pick<TrainerPayout, 'salary' | 'commissionPct' | 'ptRate'>): string {
  let s = p.salary ? t('مرتب {salary}', { salary: fmtMoney(p.salary) }) : t('بدون مرتب');
  if (p.commissionPct) s += ` + ${p.commissionPct}%`;
  if (p.ptRate) s += t(' + {ptRate}/حصة', { ptRate: p.ptRate });
  return s;
}

export const rowCommission = (p: Pick<TrainerPayout, 'commission' | 'sessions' | 'ptRate'>) => p.commission + p.sessions * p.ptRate;
export const commissionPreview = (amount: number, pct: number) => Math.floor((amount * pct) / 100);

export function statementHtml(rows: readonly TrainerPayout[], monthLabel: string): { title: string; body: string } {
  const e = escapeHtml;
  const money = (n: number, bold = false) => `<td class="num money">${bold ? `<b>${e(fmtMoney(n))}</b>` : e(fmtMoney(n))}</td>`;
  const head = ['المدرب', 'المرتب', 'حصص خاصة', 'إيراد الحصص', 'العمولة', 'حصص جماعية', 'الإجمالي', 'التوقيع'].map((h) => `<th>${e(t(h))}</th>`).join('');
  const body = rows
    .map(
      (r) =>
        `<tr><td>${e(r.name)}</td>${money(r.salary)}<td class="num">${r.sessions}</td>${money(r.revenue)}${money(rowCommission(r))}<td>${r.classes} (${r.classAttendees} ${e(t('مشترك)'))}</td>${money(r.totalDue, true)}<td style="width:120px"></td></tr>`,
    )
    .join('');
  const sum = rows.reduce((n, r) => n + r.totalDue, 0);
  return {
    title: t('مستحقات المدربين {v0}', { v0: monthLabel }),
    body: `<h1>${e(t('كشف مستحقات المدربين'))} — ${e(monthLabel)}</h1><table style="margin-top:12px"><tr>${head}</tr>${body}<tr><td colspan="6"><b>${e(t('الإجمالي'))}</b></td><td colspan="2" class="num money"><b>${e(fmtMoney(sum))}</b></td></tr></table>`,
  };
}

function SessionDialog({ row, onClose, onDone }: { row: TrainerPayout; onClose: () => void; onDone: () => void }) {
  const { members } = useData();
  const [q, setQ] = useState('');
  const [memberId, setMemberId] = useState<string | null>(null);
  const [amount, setAmount] = useState('200');
  const [method, setMethod] = useState('cash');
  const picked = members.find((m) => m.id === memberId);
  const hits = useMemo(() => {
    const s = q.trim();
    if (s.length < 2) return [];
    return members.filter((m) => m.fullName.includes(s) || m.phoneNumber.includes(s)).slice(0, 5);
  }, [q, members]);

  async function record() {
    if (refuseOverLimit(amount)) return;
    try {
      const c = await call('record_pt_session', { trainerId: row.trainerId, memberId, amount: Math.trunc(Number(amount) || 0), method, note: null });
      toast({ title: t('اتسجلت الحصة ✅'), description: c ? t('عمولة المدرب {c}', { c: fmtMoney(c) }) : undefined });
      onDone();
      onClose();
    } catch (e) {
      toast({ title: errorText(e), variant: 'destructive' });
    }
  }

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent data-testid="session-dialog" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>{t('حصة تدريب خاص — {name}', { name: row.name })}</DialogTitle>
          <DialogDescription>{t('المبلغ بيدخل الخزنة، والعمولة بتتحسب للمدرب لوحدها')}</DialogDescription>
        </DialogHeader>
        <Field label={t('العضو (اختياري)')}>
          {picked ? (
            <div className="flex items-center justify-between rounded-lg border px-3 py-2 text-sm">
              {picked.fullName}
              <Button size="sm" variant="ghost" onClick={() => setMemberId(null)}>
                {t('تغيير')}
              </Button>
            </div>
          ) : (
            <div className="flex flex-col gap-1">
              <Input value={q} placeholder={t('ابحث بالاسم')} onChange={(e) => setQ(e.target.value)} />
              {hits.map((m) => (
                <button key={m.id} type="button" className="rounded-md px-3 py-1.5 text-start text-sm hover:bg-accent" onClick={() => setMemberId(m.id)}>
                  {m.fullName} <span className="text-muted-foreground" dir="ltr">{m.phoneNumber}</span>
                </button>
              ))}
            </div>
          )}
        </Field>
        <Field label={t('المبلغ')}>
          <MoneyInput name="amount" value={amount} onValueChange={setAmount} />
        </Field>
        <div className="grid grid-cols-3 gap-2">
          {['cash', 'wallet', 'card'].map((m) => (
            <Button key={m} variant={method === m ? 'primary' : 'outline'} onClick={() => setMethod(m)}>
              {paymentMethodLabel(m)}
            </Button>
          ))}
        </div>
        {row.commissionPct > 0 && (
          <div className="text-sm text-muted-foreground" data-testid="commission-preview">
            {t('عمولة')} {row.commissionPct}% = {commissionPreview(Number(amount) || 0, row.commissionPct)}
          </div>
        )}
        <div className="flex justify-end gap-2">
          <Button variant="outline" onClick={onClose}>
            {t('إلغاء')}
          </Button>
          <Button onClick={() => void record()}>{t('تسجيل')}</Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}

function SchemeDialog({ row, onClose, onDone }: { row: TrainerPayout; onClose: () => void; onDone: () => void }) {
  const [salary, setSalary] = useState(String(row.salary));
  const [pct, setPct] = useState(String(row.commissionPct));
  const [rate, setRate] = useState(String(row.ptRate));
  const n = (s: string) => Math.trunc(Number(s) || 0);
  async function save() {
    if (refuseOverLimit(salary, rate)) return;
    try {
      await call('set_trainer_pay', { trainerId: row.trainerId, commissionPct: n(pct), ptRate: n(rate), salary: n(salary) });
      onDone();
      onClose();
    } catch (e) {
      toast({ title: errorText(e), variant: 'destructive' });
    }
  }
  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent data-testid="scheme-dialog" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>{t('نظام حساب {name}', { name: row.name })}</DialogTitle>
          <DialogDescription>{t('اختار أي مزيج: مرتب ثابت، نسبة من الحصص الخاصة، ومبلغ ثابت على كل حصة')}</DialogDescription>
        </DialogHeader>
        <Field label={t('المرتب الشهري')}>
          <MoneyInput name="salary" value={salary} onValueChange={setSalary} />
        </Field>
        <Field label={t('نسبة العمولة من الحصص الخاصة %')}>
          <Input type="number" value={pct} onChange={(e) => setPct(e.target.value)} />
        </Field>
        <Field label={t('مبلغ ثابت على كل حصة خاصة')}>
          <MoneyInput name="ptRate" value={rate} onValueChange={setRate} />
        </Field>
        <Button onClick={() => void save()}>{t('حفظ')}</Button>
      </DialogContent>
    </Dialog>
  );
}

export function TrainerPayPanel({ trainers }: { trainers: readonly Trainer[] }) {
  const { hasPermission } = useAuth();
  const [back, setBack] = useState(0);
  const [rows, setRows] = useState<TrainerPayout[]>([]);
  const [session, setSession] = useState<TrainerPayout | null>(null);
  const [scheme, setScheme] = useState<TrainerPayout | null>(null);
  const range = useMemo(() => monthRange(back), [back]);
  const label = `${monthName(range.month)} ${range.year}`;

  const load = useCallback(async () => {
    try {
      setRows(await call('get_trainer_payouts', { from: range.from, to: range.to }));
    } catch {
      setRows([]);
    }
  }, [range]);
  useEffect(() => {
    void load();
  }, [load, trainers]);

  const total = rows.reduce((n, r) => n + r.totalDue, 0);
  const print = () => {
    const s = statementHtml(rows, label);
    printDocument(s.title, s.body);
  };

  return (
    <TitledPanel
      title={t('مستحقات المدربين — {v0}', { v0: monthName(range.month) })}
      icon={Banknote}
      actions={
        <div className="flex flex-wrap gap-1.5">
          <Button size="sm" variant="outline" onClick={() => setBack((b) => b + 1)}>
            {t('الشهر اللي فات')}
          </Button>
          <Button size="sm" variant="outline" disabled={back === 0} onClick={() => setBack(0)}>
            {t('الشهر ده')}
          </Button>
          <Button size="sm" variant="outline" disabled={rows.length === 0} onClick={print}>
            <Printer className="size-4" />
            {t('كشف القبض')}
          </Button>
        </div>
      }
    >
      {rows.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">{t('ضيف مدربين الأول')}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className="w-full min-w-[46rem] text-sm" data-testid="payouts">
            <thead className="text-xs text-muted-foreground">
              <tr className="border-b">
                {['المدرب', 'النظام', 'حصص خاصة', 'العمولة', 'حصص جماعية', 'المستحق', ''].map((h, i) => (
                  <th key={i} className="p-2 text-start font-medium">
                    {h ? t(h) : ''}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((r) => (
                <tr key={r.trainerId} className="border-b last:border-0" data-testid="payout-row">
                  <td className="p-2 font-medium whitespace-nowrap">{r.name}</td>
                  <td className="p-2 text-muted-foreground">{schemeText(r)}</td>
                  <td className="p-2 whitespace-nowrap tabular-nums">
                    {r.sessions} ({fmtMoney(r.revenue)})
                  </td>
                  <td className="p-2 whitespace-nowrap tabular-nums">{fmtMoney(rowCommission(r))}</td>
                  <td className="p-2 whitespace-nowrap">
                    {r.classes} {t('• {classAttendees} مشترك', { classAttendees: r.classAttendees })}
                  </td>
                  <td className="p-2 font-bold whitespace-nowrap tabular-nums">{fmtMoney(r.totalDue)}</td>
                  <td className="p-2 whitespace-nowrap">
                    <Button size="sm" variant="outline" onClick={() => setSession(r)}>
                      <Plus className="size-4" />
                      {t('+ حصة خاصة').replace(/^\+\s*/, '')}
                    </Button>
                    {hasPermission('trainers', 'edit') && (
                      <Button size="sm" variant="ghost" className="ms-1" onClick={() => setScheme(r)}>
                        <Settings2 className="size-4" />
                        {t('نظام الحساب')}
                      </Button>
                    )}
                  </td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr>
                <td colSpan={5} className="p-2 font-semibold">
                  {t('الإجمالي')}
                </td>
                <td className="p-2 font-bold whitespace-nowrap tabular-nums" data-testid="payout-total">
                  {fmtMoney(total)}
                </td>
                <td />
              </tr>
            </tfoot>
          </table>
        </div>
      )}
      {session && <SessionDialog row={session} onClose={() => setSession(null)} onDone={() => void load()} />}
      {scheme && <SchemeDialog row={scheme} onClose={() => setScheme(null)} onDone={() => void load()} />}
    </TitledPanel>
  );
}
