// Registering a member or editing one: the person, the period, the card, a gift
// code, the referrer and the money taken, with the bill beside them. The card
// stock is asked when the form opens (no free code: the card starts off) and
// again on saving, so a member is never registered with a card that cannot be
// bound.
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { Camera, Gift, ImagePlus, Pencil, RefreshCw, Trash2, UserPlus, X } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtMoney, GOALS, PAYMENT_METHODS, todayStr } from '../lib/format';
import { cn } from '../lib/utils';
import type { Member } from '../lib/types';
import type { Gift as GiftRecord } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import type { MemberFormProps } from '../frame/mounts';
import { MemberAvatar } from '../components/MemberAvatar';
import { NumberInput } from '../components/form';
import { OptionTabs } from '../components/OptionTabs';
import { toast, toastInTurn, type Notice } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { attachStream, cameraErrorMessage, listCameras, openCamera, saveCameraId, stopStream, switchCamera } from '../lib/camera';
import { openChat } from '../messaging/whatsapp';
import { bill, duplicateOf, firstActivePackage, memberFormProblem, paymentStatus, plusDays, QUICK_DURATIONS, referralThanks, referrerMatches, textNumber } from './formLogic';

const fieldLabel = 'mb-1.5 block text-sm font-medium';
const selectClass = 'h-10 w-full rounded-lg border border-input bg-background px-3 text-sm';
const fail = (title: string, e?: unknown) =>
  toast({ title: t(title), description: e === undefined ? undefined : errorMessage(e), variant: 'destructive' });

export default function MemberForm({ open, onOpenChange, member, prefill, onSaved }: MemberFormProps) {
  if (!open) return null;
  return <MemberFormDialog key={member?.id ?? 'new'} onOpenChange={onOpenChange} member={member ?? null} prefill={prefill ?? null} onSaved={onSaved} />;
}

function MemberFormDialog({ onOpenChange, member, prefill, onSaved }: Omit<MemberFormProps, 'open'> & { member: Member | null }) {
  const { user, isSuperAdmin } = useAuth();
  const { packages, offers, packagesById, offersById, qrCardFee, members, settings, wa } = useData();
  const scope = isSuperAdmin ? 'all' : user?.genderScope || 'all';
  const editing = member !== null;

  const [fullName, setFullName] = useState(member?.fullName ?? prefill?.fullName ?? '');
  const [phone, setPhone] = useState(member?.phoneNumber ?? prefill?.phone ?? '');
  const [gender, setGender] = useState<string>(member?.gender ?? (scope === 'all' ? prefill?.gender : scope) ?? 'male');
  const [birthDate, setBirthDate] = useState(member?.birthDate ?? '');
  const [goal, setGoal] = useState(member?.goal ?? '');
  const [notes, setNotes] = useState(member?.notes ?? prefill?.notes ?? '');
  const [photo, setPhoto] = useState<string | null>(member?.photo ?? null);
  const [packageId, setPackageId] = useState<string>(() =>
    member ? member.packageId ?? 'none' : firstActivePackage(packages)?.id ?? 'none',
  );
  const [offerId, setOfferId] = useState<string>(member?.offerId ?? 'none');
  const [priceText, setPriceText] = useState(member ? String(member.subscriptionPrice) : '');
  const [start, setStart] = useState(member?.subscriptionStartDate ?? todayStr());
  const [end, setEnd] = useState(() => {
    if (member) return member.subscriptionEndDate;
    const p = firstActivePackage(packages);
    return plusDays(todayStr(), p ? p.durationDays : 30);
  });
  const [card, setCardState] = useState(member ? !!member.qrCode : true);
  // Set when the stock asked on opening has no free code; the switch then starts off.
  const [noCodes, setNoCodes] = useState(false);
  const cardTouched = useRef(false);
  const setCard = (on: boolean) => {
    cardTouched.current = true;
    setCardState(on);
  };
  const [paidText, setPaidText] = useState(member ? String(member.paidAmount) : '');
  const [method, setMethod] = useState<string>('cash');
  const [referrer, setReferrer] = useState<Member | null>(null);
  const [refSearch, setRefSearch] = useState('');
  const [giftCode, setGiftCode] = useState('');
  const [gift, setGift] = useState<GiftRecord | null>(null);
  const [busy, setBusy] = useState(false);

  const pkg = packageId === 'none' ? null : packagesById.get(packageId) ?? null;
  const offer = offerId === 'none' ? null : offersById.get(offerId) ?? null;
  const price = pkg ? pkg.price : textNumber(priceText);
  const b = bill({
    price,
    offer,
    card,
    cardFee: qrCardFee,
    existingCode: member?.qrCode ?? null,
    existingFee: member?.qrCardFee ?? 0,
    paidText,
    gift: gift !== null,
  });
  const duplicate = useMemo(() => duplicateOf(phone, members, member?.id ?? null), [phone, members, member]);
  const suggestions = useMemo(() => referrerMatches(refSearch, members, member?.id ?? null), [refSearch, members, member]);
  const rewardDays = settings.referral_reward_days?.trim() ? settings.referral_reward_days : '7';

  useEffect(() => {
    if (editing) return;
    let live = true;
    call('check_qr_stock')
      .then((free) => {
        if (!live || free > 0) return;
        setNoCodes(true);
        // What the user chose before the answer came stands.
        if (!cardTouched.current) setCardState(false);
      })
      .catch(() => {
        /* unknown stock: the save asks again */
      });
    return () => {
      live = false;
    };
  }, [editing]);

  const choosePackage = (id: string) => {
    setPackageId(id);
    const p = packagesById.get(id);
    if (p) setEnd(plusDays(start || todayStr(), p.durationDays));
  };
  // A new member's form opened before the packages arrived (a link followed right after
  // sign-in) takes the first package once they do, as it would have at opening, unless a
  // custom price was started meanwhile.
  const awaitingPackages = useRef(!member && packages.length === 0);
  useEffect(() => {
    if (!awaitingPackages.current || packages.length === 0) return;
    awaitingPackages.current = false;
    const p = firstActivePackage(packages);
    if (p && packageId === 'none' && priceText === '') choosePackage(p.id);
    // Only the packages' arrival matters here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [packages]);
  const changeStart = (s: string) => {
    setStart(s);
    if (pkg && s) setEnd(plusDays(s, pkg.durationDays));
  };
  const quick = (days: number) => {
    const s = start || todayStr();
    if (!start) setStart(s);
    setEnd(plusDays(s, days));
  };

  const checkGift = async () => {
    try {
      const g = await call('check_gift', { code: giftCode.trim() });
      setGift(g);
      if (g.packageId && packagesById.has(g.packageId)) choosePackage(g.packageId);
      toast({ title: t('كارت هدية صالح 🎁'), description: t('من {buyerName} — هيتسجل مدفوع بالكامل', { buyerName: g.buyerName }) });
    } catch (e) {
      setGift(null);
      fail('خطأ', e);
    }
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    const problem = memberFormProblem({ fullName, phone, price, paid: b.paid, start, end });
    if (problem) return fail(problem);
    setBusy(true);
    const record: Member = {
      ...(member ?? {}),
      id: member ? member.id : String(Date.now()),
      fullName: fullName.trim(),
      phoneNumber: phone.trim(),
      gender,
      subscriptionPrice: price,
      subscriptionStartDate: start,
      subscriptionEndDate: end,
      packageId: pkg ? pkg.id : null,
      offerId: offer ? offer.id : null,
      qrCode: member && card ? member.qrCode ?? null : null,
      qrCardFee: b.cardFee,
      vipStatus: member?.vipStatus ?? 0,
      totalLoyaltyPoints: member?.totalLoyaltyPoints ?? 0,
      paidAmount: b.paid,
      remainingAmount: b.remaining,
      paymentStatus: paymentStatus(b.paid, b.remaining),
      photo,
      birthDate: birthDate || null,
      goal: goal || null,
      notes: notes || null,
      discountAmount: b.discount,
    } as Member;
    try {
      let reward = null;
      if (member) {
        await call('update_member', { member: record, paymentMethod: method });
      } else {
        if (card && (await call('check_qr_stock')) <= 0) {
          throw new Error(t('لا توجد أكواد متاحة. أنشئ دفعة أكواد من صفحة الأكواد أو ألغِ خيار الكارت.'));
        }
        reward = await call('add_member', {
          member: record,
          paymentMethod: method,
          referredBy: referrer?.id ?? null,
          leadId: prefill?.leadId ?? null,
          giftCode: gift?.code ?? null,
        });
      }
      // One notice at a time: a card that could not be bound, then the save, then the reward.
      const notices: Notice[] = [];
      if (card && !record.qrCode) {
        try {
          record.qrCode = await call('generate_unique_qr_for_member', { memberId: record.id });
        } catch (err) {
          notices.push({ title: t('تم الحفظ بدون كارت'), description: errorMessage(err), variant: 'destructive' });
        }
      }
      notices.push({
        title: t(member ? 'تم تحديث بيانات العضو' : 'تم تسجيل العضو بنجاح 🎉'),
        description: record.qrCode ? t('كود العضوية: {qrCode}', { qrCode: record.qrCode }) : undefined,
      });
      if (reward) {
        const rewarded = reward;
        notices.push({
          title: t('🤝 {referrerName} كسب {days} أيام هدية', { referrerName: reward.referrerName, days: reward.days }),
          description: t('اشتراكه اتمد لحد {newEndDate}', { newEndDate: reward.newEndDate }),
          action: {
            label: t('ابعتله شكر'),
            onClick: () => void openChat(rewarded.referrerPhone, referralThanks(rewarded, record.fullName, t), wa),
          },
        });
      }
      toastInTurn(notices);
      onSaved?.(record);
      onOpenChange(false);
    } catch (err) {
      fail('تعذر الحفظ', err);
    } finally {
      setBusy(false);
    }
  };

  const genders = [
    { value: 'male', label: t('ذكر') },
    { value: 'female', label: t('أنثى') },
  ].filter((g) => scope === 'all' || g.value === scope);
  const listedPackages = packages.filter((p) => p.active !== 0 || p.id === packageId);
  const listedOffers = offers.filter((o) => o.active || o.id === offerId);

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent className="max-w-5xl" data-testid="member-form">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            {editing ? <Pencil className="size-5 text-primary" aria-hidden /> : <UserPlus className="size-5 text-primary" aria-hidden />}
            {editing ? t('تعديل بيانات {fullName}', { fullName: member.fullName }) : t('تسجيل عضو جديد')}
          </DialogTitle>
          <DialogDescription className="sr-only">{t('الاشتراك')}</DialogDescription>
        </DialogHeader>
        <form onSubmit={submit} noValidate className="grid gap-5 lg:grid-cols-[1fr_300px]">
          <div className="flex min-w-0 flex-col gap-5">
            <section className="flex flex-col gap-4 sm:flex-row">
              <PhotoCapture photo={photo} onPhoto={setPhoto} />
              <div className="grid flex-1 gap-3 sm:grid-cols-2">
                <label>
                  <span className={fieldLabel}>{t('الاسم بالكامل *')}</span>
                  <Input name="fullName" required autoFocus value={fullName} onChange={(e) => setFullName(e.target.value)} />
                </label>
                <label>
                  <span className={fieldLabel}>{t('رقم الموبايل (واتساب) *')}</span>
                  <Input name="phone" required dir="ltr" placeholder="01xxxxxxxxx" value={phone} onChange={(e) => setPhone(e.target.value)} />
                  {duplicate && (
                    <span className="mt-1 block text-xs font-medium text-warning" data-testid="duplicate-phone">
                      {t('⚠️ الرقم مسجل باسم: {fullName}', { fullName: duplicate.fullName })}
                    </span>
                  )}
                </label>
                <div>
                  <span className={fieldLabel}>{t('النوع')}</span>
                  <OptionTabs value={gender} onChange={setGender} options={genders} />
                </div>
                <label>
                  <span className={fieldLabel}>{t('تاريخ الميلاد (لتهنئة عيد الميلاد)')}</span>
                  <Input name="birthDate" type="date" value={birthDate} onChange={(e) => setBirthDate(e.target.value)} />
                </label>
                <label>
                  <span className={fieldLabel}>{t('الهدف من التمرين')}</span>
                  <select name="goal" className={selectClass} value={goal} onChange={(e) => setGoal(e.target.value)}>
                    <option value="">{t('غير محدد')}</option>
                    {GOALS.map((g) => (
                      <option key={g.value} value={g.value}>
                        {g.label}
                      </option>
                    ))}
                  </select>
                </label>
                {!editing && (
                  <div className="sm:col-span-2">
                    <span className={fieldLabel}>{t('عنده كارت هدية؟')}</span>
                    {gift ? (
                      <div className="flex items-center gap-2 rounded-lg border border-success/40 bg-success/10 px-3 py-2 text-sm">
                        <Gift className="size-4 text-success" aria-hidden />
                        <span className="min-w-0 flex-1 truncate">
                          {t('🎁 هدية من')} <bdi>{gift.buyerName}</bdi> — <span dir="ltr">{gift.code}</span> {t('(مدفوعة)')}
                        </span>
                        <Button variant="ghost" size="sm" onClick={() => (setGift(null), setGiftCode(''))}>
                          {t('إلغاء')}
                        </Button>
                      </div>
                    ) : (
                      <div className="flex gap-2">
                        <Input
                          name="giftCode"
                          dir="ltr"
                          placeholder={t('GIFT-XXXX-XXXX (اختياري)')}
                          value={giftCode}
                          onChange={(e) => setGiftCode(e.target.value.toUpperCase())}
                        />
                        <Button variant="outline" disabled={giftCode.trim().length < 8} onClick={() => void checkGift()}>
                          {t('تحقق')}
                        </Button>
                      </div>
                    )}
                  </div>
                )}
                {!editing && (
                  <div className="relative sm:col-span-2">
                    <span className={fieldLabel}>{t('مين رشّحه؟ (هات صاحبك)')}</span>
                    {referrer ? (
                      <div className="flex items-center gap-2 rounded-lg border bg-muted/40 px-3 py-2">
                        <MemberAvatar name={referrer.fullName} photo={referrer.photo} size={30} />
                        <div className="min-w-0 flex-1">
                          <p className="truncate text-sm font-medium">{referrer.fullName}</p>
                          <p className="text-xs text-muted-foreground">{t('هياخد {v0} أيام هدية على اشتراكه تلقائيًا 🎁', { v0: rewardDays })}</p>
                        </div>
                        <Button variant="ghost" size="icon-sm" aria-label={t('إزالة')} onClick={() => setReferrer(null)}>
                          <X className="size-4" aria-hidden />
                        </Button>
                      </div>
                    ) : (
                      <>
                        <Input
                          name="referrer"
                          placeholder={t('اكتب اسم أو موبايل العضو اللي جابه (اختياري)')}
                          value={refSearch}
                          onChange={(e) => setRefSearch(e.target.value)}
                        />
                        {suggestions.length > 0 && (
                          <ul className="absolute inset-x-0 top-full z-10 mt-1 overflow-hidden rounded-xl border bg-popover shadow-elegant">
                            {suggestions.map((m) => (
                              <li key={m.id}>
                                <button
                                  type="button"
                                  className="flex w-full items-center gap-2 px-3 py-2 text-start text-sm hover:bg-accent"
                                  onClick={() => (setReferrer(m), setRefSearch(''))}
                                >
                                  <MemberAvatar name={m.fullName} photo={m.photo} size={26} />
                                  <span className="min-w-0 flex-1 truncate">{m.fullName}</span>
                                  <span className="num text-xs text-muted-foreground" dir="ltr">
                                    {m.phoneNumber}
                                  </span>
                                </button>
                              </li>
                            ))}
                          </ul>
                        )}
                      </>
                    )}
                  </div>
                )}
              </div>
            </section>
            <section className="flex flex-col gap-3 rounded-2xl border p-4">
              <h3 className="text-base font-bold">{t('الاشتراك')}</h3>
              <div className="grid grid-cols-2 gap-2 md:grid-cols-3" role="group" aria-label={t('الباقات')}>
                {listedPackages.map((p) => (
                  <button
                    key={p.id}
                    type="button"
                    aria-pressed={packageId === p.id}
                    onClick={() => choosePackage(p.id)}
                    className={cn(
                      'rounded-xl border p-3 text-start transition-colors hover:border-primary/60',
                      packageId === p.id && 'border-primary bg-primary/10 ring-1 ring-primary',
                    )}
                  >
                    <span className="block truncate text-sm font-bold">{p.name}</span>
                    <span className="num block text-sm text-primary">{fmtMoney(p.price)}</span>
                    <span className="block text-xs text-muted-foreground">
                      {p.sessions > 0
                        ? t('{sessions} حصة / {durationDays} يوم', { sessions: p.sessions, durationDays: p.durationDays })
                        : t('{durationDays} يوم', { durationDays: p.durationDays })}
                    </span>
                  </button>
                ))}
                <button
                  type="button"
                  aria-pressed={packageId === 'none'}
                  onClick={() => setPackageId('none')}
                  className={cn(
                    'rounded-xl border border-dashed p-3 text-start transition-colors hover:border-primary/60',
                    packageId === 'none' && 'border-primary bg-primary/10 ring-1 ring-primary',
                  )}
                >
                  <span className="block text-sm font-bold">{t('اشتراك مخصص')}</span>
                  <span className="block text-xs text-muted-foreground">{t('سعر ومدة يدوي')}</span>
                </button>
              </div>
              <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-4">
                {packageId === 'none' && (
                  <label>
                    <span className={fieldLabel}>{t('السعر')}</span>
                    <NumberInput name="customPrice" min={0} value={priceText} onValueChange={setPriceText} />
                  </label>
                )}
                <label>
                  <span className={fieldLabel}>{t('من')}</span>
                  <Input name="startDate" type="date" value={start} onChange={(e) => changeStart(e.target.value)} />
                </label>
                <label>
                  <span className={fieldLabel}>{t('إلى')}</span>
                  <Input name="endDate" type="date" value={end} onChange={(e) => setEnd(e.target.value)} />
                </label>
                <label>
                  <span className={fieldLabel}>{t('العرض')}</span>
                  <select name="offer" className={selectClass} value={offerId} onChange={(e) => setOfferId(e.target.value)}>
                    <option value="none">{t('بدون عرض')}</option>
                    {listedOffers.map((o) => (
                      <option key={o.id} value={o.id}>
                        {o.name} ({o.offerType === 'percent' ? `${o.value}%` : fmtMoney(o.value)})
                      </option>
                    ))}
                  </select>
                </label>
              </div>
              <div className="flex flex-wrap items-center gap-1.5">
                <span className="text-xs text-muted-foreground">{t('مدة سريعة:')}</span>
                {QUICK_DURATIONS.map(([days, label]) => {
                  const on = !!start && end === plusDays(start, days);
                  return (
                    <Button key={days} size="sm" variant={on ? 'primary' : 'outline'} aria-pressed={on} onClick={() => quick(days)}>
                      {t(label)}
                    </Button>
                  );
                })}
              </div>
              <label className="flex items-center justify-between gap-3 rounded-xl bg-muted/50 px-3 py-2">
                <span>
                  <span className="block text-sm font-medium">
                    {t('كارت عضوية بكود {v0}', { v0: member?.qrCode ? `(${member.qrCode})` : '' })}
                  </span>
                  <span className="block text-xs text-muted-foreground">{t('رسوم الكارت: {qrCardFee}', { qrCardFee: fmtMoney(qrCardFee) })}</span>
                  {noCodes && (
                    <span className="mt-0.5 block text-xs font-medium text-warning" data-testid="no-codes-hint">
                      {t('مفيش أكواد فاضية — اعمل دفعة أكواد من صفحة الأكواد عشان تربط كارت')}
                    </span>
                  )}
                </span>
                <Switch name="card" checked={card} onCheckedChange={setCard} aria-label={t('كارت عضوية بكود {v0}', { v0: '' })} />
              </label>
              <label>
                <span className={fieldLabel}>{t('ملاحظات (إصابات، مواعيد مفضلة...)')}</span>
                <textarea
                  name="notes"
                  rows={2}
                  value={notes}
                  onChange={(e) => setNotes(e.target.value)}
                  className="w-full rounded-lg border border-input bg-background px-3 py-2 text-sm"
                />
              </label>
            </section>
          </div>
          <aside className="flex h-fit flex-col gap-3 rounded-2xl border bg-muted/30 p-4" data-testid="member-bill">
            <h3 className="text-base font-bold">{t('الحساب')}</h3>
            <BillRow label={t('سعر الاشتراك')} value={fmtMoney(b.price)} />
            {b.discount > 0 && <BillRow label={t('خصم {v0}', { v0: offer?.name ?? '' })} value={`- ${fmtMoney(b.discount)}`} tone="text-success" />}
            {b.cardFee > 0 && <BillRow label={t('رسوم الكارت')} value={fmtMoney(b.cardFee)} />}
            <div className="border-t pt-2">
              <BillRow label={t('الإجمالي')} value={fmtMoney(b.total)} strong testId="bill-total" />
            </div>
            <label>
              <span className={fieldLabel}>{t(editing ? 'إجمالي المدفوع' : 'المدفوع الآن')}</span>
              <div className="flex gap-2">
                <NumberInput name="paid" value={gift ? String(b.paid) : paidText} disabled={!!gift} onValueChange={setPaidText} />
                <Button variant="outline" onClick={() => setPaidText(String(b.total))}>
                  {t('كامل')}
                </Button>
              </div>
            </label>
            {editing && b.paid !== member.paidAmount && (
              <p className="text-xs text-muted-foreground">
                {t('الفرق ({v0}) هيتسجل في الخزنة باسمك', { v0: fmtMoney(b.paid - member.paidAmount) })}
              </p>
            )}
            <div>
              <span className={fieldLabel}>{t('طريقة الدفع')}</span>
              <OptionTabs value={method} onChange={setMethod} options={PAYMENT_METHODS.slice(0, 4).map((m) => ({ value: m.value, label: m.label }))} />
            </div>
            <div
              data-testid="bill-remaining"
              className={cn(
                'rounded-xl p-3 text-center',
                b.remaining > 0 ? 'bg-destructive/10 text-destructive' : 'bg-success/10 text-success',
              )}
            >
              <p className="text-xs font-medium">{t(b.remaining > 0 ? 'المتبقي على العضو' : 'خالص السداد')}</p>
              <p className="num text-xl font-bold">{fmtMoney(b.remaining)}</p>
            </div>
            <Button type="submit" className="w-full" disabled={busy}>
              {t(editing ? 'حفظ التعديلات' : 'تسجيل العضو')}
            </Button>
          </aside>
        </form>
      </DialogContent>
    </Dialog>
  );
}

function BillRow({ label, value, strong, tone, testId }: { label: string; value: string; strong?: boolean; tone?: string; testId?: string }) {
  return (
    <div className={cn('flex items-center justify-between gap-2 text-sm', strong && 'text-base font-bold', tone)}>
      <span>{label}</span>
      <span className="num" data-testid={testId}>
        {value}
      </span>
    </div>
  );
}

/** The largest centred square, 480², JPEG 0.82; camera shots are mirrored like the preview. */
function encodePhoto(source: CanvasImageSource, w: number, h: number, mirror: boolean): string {
  const side = Math.min(w, h);
  const canvas = document.createElement('canvas');
  canvas.width = 480;
  canvas.height = 480;
  const ctx = canvas.getContext('2d')!;
  if (mirror) {
    ctx.translate(480, 0);
    ctx.scale(-1, 1);
  }
  ctx.drawImage(source, (w - side) / 2, (h - side) / 2, side, side, 0, 0, 480, 480);
  return canvas.toDataURL('image/jpeg', 0.82);
}

function PhotoCapture({ photo, onPhoto }: { photo: string | null; onPhoto: (p: string | null) => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const file = useRef<HTMLInputElement>(null);
  const [on, setOn] = useState(false);
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState('');
  const [cams, setCams] = useState(0);
  const [deviceId, setDeviceId] = useState('');
  const [live, setLive] = useState<MediaStream | null>(null);   // the stream the preview shows

  const stop = () => {
    stopStream(stream.current);
    stream.current = null;
    setOn(false);
    setLive(null);
  };
  useEffect(() => () => stopStream(stream.current), []);

  // The preview exists once `on` is drawn, which a busy machine may put off past the next
  // frame: the stream goes to it from an effect of that draw, not after one frame.
  useEffect(() => {
    if (live && video.current) void attachStream(video.current, live);
  }, [live]);
  const attach = async (s: MediaStream) => {
    stream.current = s;
    const id = s.getVideoTracks()[0]?.getSettings().deviceId ?? '';
    setDeviceId(id);
    saveCameraId(id);
    setOn(true);
    setLive(s);
    setCams((await listCameras()).length);
  };
  const start = async () => {
    stopStream(stream.current);
    setOpening(true);
    setError('');
    try {
      await attach(await openCamera());
    } catch (e) {
      const msg = cameraErrorMessage(e);
      setError(msg);
      toast({ title: t('الكاميرا مش شغالة'), description: msg, variant: 'destructive' });
      stop();
    } finally {
      setOpening(false);
    }
  };
  const next = async () => {
    try {
      const r = await switchCamera(deviceId);
      if (r) {
        stopStream(stream.current);
        await attach(r.stream);
      }
    } catch (e) {
      toast({ title: t('الكاميرا مش شغالة'), description: cameraErrorMessage(e), variant: 'destructive' });
      stop();
    }
  };
  const capture = () => {
    const v = video.current;
    if (!v || !v.videoWidth) {
      toast({ title: t('استنى ثانية'), description: t('الكاميرا لسه بتفتح') });
      return;
    }
    onPhoto(encodePhoto(v, v.videoWidth, v.videoHeight, true));
    stop();
  };
  const upload = (f: File | undefined) => {
    if (file.current) file.current.value = '';
    if (!f) return;
    const url = URL.createObjectURL(f);
    const img = new Image();
    img.onload = () => {
      onPhoto(encodePhoto(img, img.naturalWidth, img.naturalHeight, false));
      URL.revokeObjectURL(url);
    };
    img.onerror = () => {
      toast({ title: t('الصورة دي مش مدعومة'), variant: 'destructive' });
      URL.revokeObjectURL(url);
    };
    img.src = url;
  };

  return (
    <div className="flex shrink-0 flex-col items-center gap-2" data-testid="photo-capture">
      <div className="relative flex size-32 items-center justify-center overflow-hidden rounded-full border-2 bg-muted sm:size-40">
        {on ? (
          <video ref={video} className="size-full -scale-x-100 object-cover" muted playsInline />
        ) : photo ? (
          <img src={photo} alt="" className="size-full object-cover" />
        ) : (
          <Camera className="size-10 text-muted-foreground" aria-hidden />
        )}
        {opening && <div className="absolute inset-0 flex items-center justify-center bg-background/60"><RefreshCw className="size-6 animate-spin" aria-hidden /></div>}
      </div>
      {!on && error && <p className="max-w-40 text-center text-xs text-destructive">{error}</p>}
      <div className="flex flex-wrap justify-center gap-1">
        {on ? (
          <>
            <Button size="sm" onClick={capture}>
              {t('التقاط')}
            </Button>
            {cams >= 2 && (
              <Button size="icon-sm" variant="outline" title={t('تبديل الكاميرا')} aria-label={t('تبديل الكاميرا')} onClick={() => void next()}>
                <RefreshCw className="size-4" aria-hidden />
              </Button>
            )}
            <Button size="sm" variant="outline" onClick={stop}>
              {t('إلغاء')}
            </Button>
          </>
        ) : (
          <>
            <Button size="sm" variant="outline" onClick={() => void start()}>
              <Camera className="size-3.5" aria-hidden />
              {t(error ? 'جرّب تاني' : 'كاميرا')}
            </Button>
            <Button size="sm" variant="outline" onClick={() => file.current?.click()}>
              <ImagePlus className="size-3.5" aria-hidden />
              {t('رفع صورة')}
            </Button>
            {photo && (
              <Button size="sm" variant="ghost" className="text-destructive" onClick={() => onPhoto(null)}>
                <Trash2 className="size-3.5" aria-hidden />
                {t('حذف')}
              </Button>
            )}
          </>
        )}
      </div>
      <input ref={file} type="file" accept="image/*" className="hidden" aria-hidden tabIndex={-1} onChange={(e) => upload(e.target.files?.[0])} />
    </div>
  );
}
