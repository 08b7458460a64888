// Registering a member or editing one: the person, the period, the card, a gift
// code, the referrer and the money taken, with the bill beside them. The card
// stock is asked when the form opens (no free code: the card starts off) and
// again on saving, so a member is never registered with a card that cannot be
// bound.
import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { Pencil, UserPlus } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { fmtMoney, GOALS, todayStr } from '../lib/format';
import type { Member } from '../lib/types';
import type { Gift as GiftRecord } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import type { MemberFormProps } from '../frame/mounts';
import { MoneyInput, refuseOverLimit } from '../components/form';
import { OptionTabs } from '../components/OptionTabs';
import { toastInTurn, type Notice } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { openChat } from '../messaging/whatsapp';
import { bill, duplicateOf, firstActivePackage, memberFormProblem, paymentStatus, plusDays, QUICK_DURATIONS, referralThanks, textNumber } from './formLogic';
import { fail, fieldLabel, selectClass } from './formParts';
import { GiftCodeField } from './GiftCodeField';
import { MemberBill } from './MemberBill';
import { PackageChooser } from './PackageChooser';
import { PhotoCapture } from './PhotoCapture';
import { ReferrerPicker } from './ReferrerPicker';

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

  const acceptGift = (g: GiftRecord) => {
    setGift(g);
    if (g.packageId && packagesById.has(g.packageId)) choosePackage(g.packageId);
  };

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (busy) return;
    if (refuseOverLimit(pkg ? pkg.price : priceText, gift ? b.paid : paidText)) return;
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
                {!editing && <GiftCodeField gift={gift} onValid={acceptGift} onClear={() => setGift(null)} />}
                {!editing && <ReferrerPicker referrer={referrer} onReferrer={setReferrer} members={members} rewardDays={rewardDays} />}
              </div>
            </section>
            <section className="flex flex-col gap-3 rounded-2xl border p-4">
              <h3 className="text-base font-bold">{t('الاشتراك')}</h3>
              <PackageChooser packages={listedPackages} packageId={packageId} onPackage={choosePackage} onCustom={() => setPackageId('none')} />
              <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-4">
                {packageId === 'none' && (
                  <label>
                    <span className={fieldLabel}>{t('السعر')}</span>
                    <MoneyInput name="customPrice" min={0} value={priceText} onValueChange={setPriceText} />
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
          <MemberBill
            b={b}
            offerName={offer?.name}
            editing={editing}
            paidBefore={member?.paidAmount ?? 0}
            gift={gift !== null}
            paidText={paidText}
            onPaidText={setPaidText}
            method={method}
            onMethod={setMethod}
            busy={busy}
          />
        </form>
      </DialogContent>
    </Dialog>
  );
}
