// Gift cards of the packages screen: the list, a new card (printed at once),
// the printed card and the recipient's WhatsApp message.
import { useCallback, useEffect, useState } from 'react';
import { ArrowRight, Copy, Gift as GiftIcon, MessageCircle, Plus, Printer } from 'lucide-react';
import { t } from '../i18n';
import { call } from '../lib/command';
import { fmtDate, fmtMoney, PAYMENT_METHODS, type PaymentMethod } from '../lib/format';
import { absoluteImageUrl, escapeHtml, printDocument } from '../lib/print';
import { useData } from '../frame/data';
import { logoSrc, useAppName, useBranding } from '../frame/branding';
import type { OpenProps } from '../frame/mounts';
import { tNodes } from '../components/bidi';
import { EmptyState } from '../components/EmptyState';
import { OptionTabs } from '../components/OptionTabs';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input, inputClass } from '../components/ui/input';
import type { ReplyOf } from '../lib/contract';
import { giftWhatsAppText, packageChoice } from './logic';
import { ChoiceField, fail, Field, useWhatsApp } from './shared';

type Gift = ReplyOf<'get_gifts'>[number];

/** The printed card's body; every value is escaped. */
export function giftCardHtml(g: Gift, gymName: string, logo: string, primary: string): string {
  const e = escapeHtml;
  const logoImg = logo ? `<img src="${e(absoluteImageUrl(logo))}" width="64" height="64" alt="" style="border-radius:12px;object-fit:contain">` : '';
  return `<div style="max-width:640px;margin:0 auto;border:2px solid ${e(primary)};border-radius:18px;overflow:hidden">
<div style="background:#0b0f17;color:#fff;display:flex;align-items:center;gap:14px;padding:18px 22px">${logoImg}
<div><div style="font-size:26px;font-weight:700">${e(gymName)}</div><div>${e(t('كارت هدية اشتراك'))}</div></div></div>
<div style="text-align:center;padding:26px 22px">
<div style="color:#666">${e(t('مهداة إلى'))}</div>
<div style="font-size:30px;font-weight:700;margin:6px 0">${e(g.recipientName)}</div>
<div>${e(t('من'))} ${e(g.buyerName)} — ${e(g.packageName || t('اشتراك'))}</div>
${g.message ? `<p style="font-style:italic;margin:14px 0">"${e(g.message)}"</p>` : ''}
<div dir="ltr" style="display:inline-block;margin:16px 0;padding:10px 22px;border:2px dashed ${e(primary)};border-radius:12px;font-size:26px;font-weight:700;letter-spacing:2px">${e(g.code)}</div>
<div style="color:#888;font-size:12px">${e(t('قدّم الكود ده في الاستقبال'))} • ${e(t('صالح حتى'))} ${e(fmtDate(g.expiresAt))}</div>
</div></div>`;
}

interface Draft {
  packageId: string;
  buyerName: string;
  buyerPhone: string;
  recipientName: string;
  recipientPhone: string;
  message: string;
  amount: string;
  method: PaymentMethod;
}
const EMPTY: Draft = { packageId: '', buyerName: '', buyerPhone: '', recipientName: '', recipientPhone: '', message: '', amount: '0', method: 'cash' };
const METHODS = (['cash', 'wallet', 'card'] as const).map((v) => PAYMENT_METHODS.find((m) => m.value === v)!);
const orNull = (s: string) => (s.trim() ? s.trim() : null);

export function GiftCardsDialog({ open, onOpenChange }: OpenProps) {
  const { packages, wa } = useData();
  const { shown } = useBranding();
  const gymName = useAppName(wa.gymName);
  const send = useWhatsApp();
  const [gifts, setGifts] = useState<Gift[]>([]);
  const [draft, setDraft] = useState<Draft | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      setGifts(await call('get_gifts'));
    } catch {
      setGifts([]);
    }
  }, []);
  useEffect(() => {
    if (open) void load();
  }, [open, load]);

  const print = (g: Gift) => printDocument(t('هدية {recipientName}', { recipientName: g.recipientName }), giftCardHtml(g, gymName, logoSrc(shown), shown.primary));
  const set = <K extends keyof Draft>(k: K, v: Draft[K]) => setDraft((d) => (d ? { ...d, [k]: v } : d));

  const create = async () => {
    if (!draft || refuseOverLimit(draft.amount)) return;
    setBusy(true);
    try {
      const g = await call('create_gift', {
        gift: {
          packageId: draft.packageId || null,
          amount: Number(draft.amount) || 0,
          buyerName: draft.buyerName.trim(),
          buyerPhone: orNull(draft.buyerPhone),
          recipientName: draft.recipientName.trim(),
          recipientPhone: orNull(draft.recipientPhone),
          message: orNull(draft.message),
        },
        method: draft.method,
      });
      toast({ title: t('اتعمل كارت الهدية ✅'), description: g.code });
      setDraft(null);
      await load();
      print(g);
    } catch (e) {
      fail(e);
    } finally {
      setBusy(false);
    }
  };

  const copy = async (code: string) => {
    try {
      await navigator.clipboard.writeText(code);
      toast({ title: t('اتنسخ') });
    } catch (e) {
      fail(e);
    }
  };

  const active = packages.filter((p) => p.active);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl">
        <DialogHeader>
          <DialogTitle>{t('اشتراكات الهدايا')}</DialogTitle>
          <DialogDescription>{t('حد يشتري اشتراك هدية لصاحبه — بياخد كارت مطبوع بكود، واللي هياخد الهدية يكتب الكود وهو بيتسجل')}</DialogDescription>
        </DialogHeader>
        {draft ? (
          <div className="space-y-3" data-testid="gift-form">
            <Field label={t('الباقة')}>
              <select
                className={inputClass}
                value={draft.packageId}
                onChange={(e) => {
                  const p = active.find((x) => x.id === e.target.value);
                  setDraft((d) => (d ? { ...d, packageId: e.target.value, amount: p ? String(p.price) : d.amount } : d));
                }}
              >
                <option value="">—</option>
                {active.map((p) => (
                  <option key={p.id} value={p.id}>
                    {packageChoice(p.name, p.price)}
                  </option>
                ))}
              </select>
            </Field>
            <div className="grid grid-cols-2 gap-3">
              <Field label={t('اسم المشتري')}>
                <Input value={draft.buyerName} onChange={(e) => set('buyerName', e.target.value)} />
              </Field>
              <Field label={t('موبايل المشتري')}>
                <Input dir="ltr" value={draft.buyerPhone} onChange={(e) => set('buyerPhone', e.target.value)} />
              </Field>
              <Field label={t('اسم صاحب الهدية')}>
                <Input value={draft.recipientName} onChange={(e) => set('recipientName', e.target.value)} />
              </Field>
              <Field label={t('موبايله (اختياري)')}>
                <Input dir="ltr" value={draft.recipientPhone} onChange={(e) => set('recipientPhone', e.target.value)} />
              </Field>
            </div>
            <Field label={t('رسالة على الكارت')}>
              <Input value={draft.message} placeholder={t('كل سنة وانت طيب — يلا نبدأ مع بعض 💪')} onChange={(e) => set('message', e.target.value)} />
            </Field>
            <div className="grid grid-cols-2 gap-3">
              <Field label={t('المبلغ')}>
                <MoneyInput value={draft.amount} onValueChange={(v) => set('amount', v)} />
              </Field>
              <ChoiceField label={t('الدفع')}>
                <OptionTabs<PaymentMethod> value={draft.method} onChange={(v) => set('method', v)} options={METHODS} />
              </ChoiceField>
            </div>
            <div className="flex justify-end gap-2 pt-2">
              <Button variant="outline" onClick={() => setDraft(null)}>
                <ArrowRight className="size-4 ltr:rotate-180" /> {t('رجوع')}
              </Button>
              <Button onClick={() => void create()} disabled={busy || !draft.buyerName.trim() || !draft.recipientName.trim()}>
                <Printer className="size-4" /> {t('اعمل الكارت واطبعه')}
              </Button>
            </div>
          </div>
        ) : (
          <div className="space-y-3">
            <Button onClick={() => setDraft(EMPTY)}>
              <Plus className="size-4" /> {t('كارت هدية جديد')}
            </Button>
            {gifts.length === 0 ? (
              <EmptyState icon={GiftIcon} title={t('لسه مفيش هدايا')} description={t('فكرة ممتازة للمناسبات والأعياد')} />
            ) : (
              <ul className="max-h-[55vh] space-y-2 overflow-y-auto" data-testid="gift-list">
                {gifts.map((g) => (
                  <li key={g.code} className="flex flex-wrap items-center gap-3 rounded-xl border border-border p-3" data-code={g.code}>
                    <div className="min-w-0 flex-1">
                      <div className="truncate font-semibold">
                        <bdi>{g.recipientName}</bdi>{' '}
                        <span className="text-xs font-normal text-muted-foreground">{tNodes('من {buyerName}', { buyerName: <bdi>{g.buyerName}</bdi> })}</span>
                      </div>
                      <div className="mt-0.5 text-xs text-muted-foreground">
                        <span className="font-mono" dir="ltr">
                          {g.code}
                        </span>{' '}
                        • <bdi>{g.packageName || '—'}</bdi> • <bdi className="num">{fmtMoney(g.amount)}</bdi>
                      </div>
                    </div>
                    {g.status === 'redeemed' ? (
                      <span className="rounded-full bg-muted px-2 py-0.5 text-[11px] text-muted-foreground">{t('اتستخدم')}</span>
                    ) : (
                      <span className="rounded-full bg-emerald-500/15 px-2 py-0.5 text-[11px] font-semibold text-emerald-400">
                        {t('صالح حتى {v0}', { v0: fmtDate(g.expiresAt) })}
                      </span>
                    )}
                    <div className="flex gap-1">
                      <Button size="icon-sm" variant="ghost" aria-label={t('نسخ الكود')} onClick={() => void copy(g.code)}>
                        <Copy className="size-4" />
                      </Button>
                      <Button size="icon-sm" variant="ghost" aria-label={t('طباعة')} onClick={() => print(g)}>
                        <Printer className="size-4" />
                      </Button>
                      {g.status === 'active' && g.recipientPhone && (
                        <Button size="icon-sm" variant="ghost" aria-label={t('واتساب')} onClick={() => send(g.recipientPhone!, giftWhatsAppText(g, gymName))}>
                          <MessageCircle className="size-4 text-emerald-400" />
                        </Button>
                      )}
                    </div>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

export default GiftCardsDialog;
