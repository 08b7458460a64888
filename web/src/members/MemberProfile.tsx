// One member completely, in a side sheet: status, balance and block, the
// session pack, visit figures, the period, a ten-week visit map and the history
// tabs. Acting on the member is asked of the members screen, which owns the dialogs.
import { useCallback, useEffect, useState } from 'react';
import QRCode from 'qrcode';
import { Ban, CheckCircle2, MessageCircle, Minus, MoreHorizontal, Pencil, Plus, RefreshCw, ScanLine, Snowflake, Wallet } from 'lucide-react';
import { t } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { addDays, fmtDate, fmtDateTime, fmtMoney, fmtRelative, goalLabel, paymentKindLabel, paymentMethodLabel, toDateStr } from '../lib/format';
import { cn } from '../lib/utils';
import type { Member, MemberTimeline } from '../lib/contract';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { displayedAppName, logoSrc, useBranding } from '../frame/branding';
import { MemberCardDialog, printMonthlyReport } from './MemberCard';
import { ProgressPanel } from './ProgressPanel';
import { EmptyState } from '../components/EmptyState';
import { MemberAvatar } from '../components/MemberAvatar';
import { OptionTabs } from '../components/OptionTabs';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogDescription, DialogTitle, SheetContent } from '../components/ui/dialog';
import { Menu, MenuContent, MenuItem, MenuTrigger } from '../components/ui/menu';
import { commitment as commitmentChip, isFrozen, memberStatus as statusChip } from '../lib/members';

export type ProfileRequest = 'edit' | 'renew' | 'payment' | 'freeze' | 'whatsapp';

const fail = (e: unknown) => toast({ title: t('تعذر'), description: errorMessage(e), variant: 'destructive' });

export function MemberProfile({ member, onOpenChange, onRequest }: { member: Member; onOpenChange: (o: boolean) => void; onRequest: (r: ProfileRequest, text?: string) => void }) {
  const { hasPermission } = useAuth();
  const { packagesById, reloadMembers } = useData();
  const [timeline, setTimeline] = useState<MemberTimeline | null>(null);
  const [tab, setTab] = useState('subs');
  const canMeasure = hasPermission('progress', 'view');
  const canMessage = hasPermission('messages', 'create') && !!MOUNTS.WhatsAppComposer;
  const [qr, setQr] = useState('');
  const [dialog, setDialog] = useState<'face' | 'contract' | 'plan' | 'card' | null>(null);
  const status = statusChip(member);
  const commit = commitmentChip(member);
  const canEdit = hasPermission('members', 'edit');
  const left = member.sessionsTotal > 0 ? Math.max(0, member.sessionsTotal - member.sessionsUsed) : null;
  const pkg = member.packageId ? packagesById.get(member.packageId) : undefined;

  const loadTimeline = useCallback(async () => {
    setTimeline(null);
    try {
      setTimeline(await call('get_member_timeline', { memberId: member.id }));
    } catch {
      /* stays cleared */
    }
  }, [member.id]);
  useEffect(() => {
    void loadTimeline();
  }, [loadTimeline]);
  useEffect(() => {
    if (!member.qrCode) return setQr('');
    QRCode.toDataURL(member.qrCode, { margin: 1, width: 128 }).then(setQr, () => setQr(''));
  }, [member.qrCode]);

  const checkIn = async () => {
    try {
      const r = await call('log_checkin', { memberId: member.id, method: 'manual' });
      toast({ title: t(r.duplicate ? 'مسجل حضوره بالفعل' : 'تم تسجيل الحضور ✅'), description: t('إجمالي الزيارات: {totalVisits}', { totalVisits: r.totalVisits }) });
      await Promise.all([loadTimeline(), reloadMembers()]);
    } catch (e) {
      toast({ title: t('تعذر التسجيل'), description: errorMessage(e), variant: 'destructive' });
    }
  };
  const block = async () => {
    const blocking = member.blocked !== 1;
    let reason: string | null = null;
    if (blocking) {
      const typed = window.prompt(t('سبب المنع من الدخول؟'), '');
      if (typed === null) return;
      reason = typed || null;
    }
    try {
      await call('set_member_block', { memberId: member.id, blocked: blocking, reason });
      toast({ title: t(blocking ? 'تم منع العضو من الدخول ⛔' : 'تم السماح للعضو بالدخول ✅') });
      await reloadMembers();
    } catch (e) {
      fail(e);
    }
  };
  const adjust = async (delta: number) => {
    try {
      await call('adjust_sessions', { memberId: member.id, delta });
      await reloadMembers();
    } catch (e) {
      fail(e);
    }
  };

  // Ten weeks of local days, oldest first, seven to a column.
  const visited = new Set((timeline?.visits ?? []).map((v) => toDateStr(v)));
  const days = Array.from({ length: 70 }, (_, i) => toDateStr(addDays(new Date(), i - 69)));
  const Face = MOUNTS.FaceEnrolmentDialog;
  const Contract = MOUNTS.ContractSigningDialog;
  const Plan = MOUNTS.ProgramGeneratorDialog;
  const Achievements = MOUNTS.AchievementsAndReferralsPanel;
  const hasMenu = canEdit;
  const { shown } = useBranding();
  const { settings } = useData();

  return (
    <Dialog open onOpenChange={onOpenChange}>
      <SheetContent side="end" className="w-[560px] max-w-full gap-4 overflow-y-auto p-5" data-testid="member-profile">
        <div className="flex items-start gap-3 pe-8">
          <MemberAvatar name={member.fullName} photo={member.photo} size={72} className="rounded-2xl" />
          <div className="min-w-0 flex-1">
            <DialogTitle className="text-xl font-bold [overflow-wrap:anywhere]">{member.fullName}</DialogTitle>
            <DialogDescription className="num text-sm text-muted-foreground" dir="ltr">
              {member.phoneNumber}
            </DialogDescription>
            <div className="mt-2 flex flex-wrap gap-1.5">
              <span className={status.cls}>{status.label}</span>
              <span className={commit.cls}>{commit.label}</span>
              {member.remainingAmount > 0 && <span className="chip-danger">{t('عليه {remainingAmount}', { remainingAmount: fmtMoney(member.remainingAmount) })}</span>}
              {member.blocked === 1 && <span className="chip-danger">{t('ممنوع')}</span>}
              {member.goal && <span className="chip-muted">{goalLabel(member.goal) || member.goal}</span>}
            </div>
          </div>
          {qr && <img src={qr} alt={member.qrCode ?? ''} title={member.qrCode ?? ''} className="size-16 rounded-md bg-white p-0.5" />}
        </div>

        <div className="flex flex-wrap gap-1.5">
          {canMessage && (
            <Button size="sm" variant="outline" onClick={() => onRequest('whatsapp')}>
              <MessageCircle className="size-3.5" aria-hidden />
              {t('واتساب')}
            </Button>
          )}
          {hasPermission('checkin', 'create') && status.days >= 0 && (
            <Button size="sm" variant="outline" onClick={() => void checkIn()}>
              <ScanLine className="size-3.5" aria-hidden />
              {t('تسجيل حضور')}
            </Button>
          )}
          {canEdit && (
            <Button size="sm" onClick={() => onRequest('renew')}>
              <RefreshCw className="size-3.5" aria-hidden />
              {t('تجديد')}
            </Button>
          )}
          {canEdit && member.remainingAmount > 0 && (
            <Button size="sm" variant="outline" onClick={() => onRequest('payment')}>
              <Wallet className="size-3.5" aria-hidden />
              {t('تحصيل')}
            </Button>
          )}
          {canEdit && status.days >= 0 && (
            <Button size="sm" variant="outline" onClick={() => onRequest('freeze')}>
              <Snowflake className="size-3.5" aria-hidden />
              {t(isFrozen(member) ? 'التجميد' : 'تجميد')}
            </Button>
          )}
          {canEdit && (
            <Button size="sm" variant="outline" onClick={() => onRequest('edit')}>
              <Pencil className="size-3.5" aria-hidden />
              {t('تعديل')}
            </Button>
          )}
          {hasMenu && (
            <Menu>
              <MenuTrigger asChild>
                <Button size="sm" variant="outline">
                  <MoreHorizontal className="size-3.5" aria-hidden />
                  {t('المزيد')}
                </Button>
              </MenuTrigger>
              <MenuContent align="end">
                {Face && <MenuItem onSelect={() => setDialog('face')}>{t('تسجيل الوش للدخول')}</MenuItem>}
                {Contract && <MenuItem onSelect={() => setDialog('contract')}>{t('عقد الاشتراك والتوقيع')}</MenuItem>}
                <MenuItem onSelect={() => setDialog('card')}>{t('الكارت الرقمي')}</MenuItem>
                <MenuItem
                  onSelect={() =>
                    void printMonthlyReport(member, displayedAppName(shown, settings.gym_name), pkg?.name ?? null, logoSrc(shown), shown.primary || '#f5b82e')
                  }
                >
                  {t('تقرير الشهر (PDF)')}
                </MenuItem>
                {Plan && <MenuItem onSelect={() => setDialog('plan')}>{t('برنامج تمرين وتغذية')}</MenuItem>}
              </MenuContent>
            </Menu>
          )}
          {canEdit && (
            <Button size="sm" variant="outline" className={member.blocked === 1 ? 'text-success' : 'text-destructive'} onClick={() => void block()}>
              {member.blocked === 1 ? <CheckCircle2 className="size-3.5" aria-hidden /> : <Ban className="size-3.5" aria-hidden />}
              {t(member.blocked === 1 ? 'فك المنع' : 'منع الدخول')}
            </Button>
          )}
        </div>

        {member.blocked === 1 && (
          <p className="rounded-xl bg-destructive/10 p-3 text-sm font-medium text-destructive">
            {t('⛔ هذا العضو ممنوع من الدخول')}
            {member.blockReason ? t(' — السبب: {blockReason}', { blockReason: member.blockReason }) : ''}
          </p>
        )}

        {left !== null && (
          <div className="rounded-xl border p-3">
            <div className="flex items-center justify-between gap-2 text-sm">
              <span>
                {t('باقة حصص: باقي')} <b className={cn('num', left <= 2 ? 'text-warning' : 'text-primary')}>{left}</b> {t('من')}{' '}
                <span className="num">{member.sessionsTotal}</span>
              </span>
              {canEdit && (
                <span className="flex gap-1">
                  <Button size="icon-sm" variant="outline" title={t('إضافة حصة')} aria-label={t('إضافة حصة')} onClick={() => void adjust(1)}>
                    <Plus className="size-4" aria-hidden />
                  </Button>
                  <Button size="icon-sm" variant="outline" title={t('خصم حصة')} aria-label={t('خصم حصة')} onClick={() => void adjust(-1)}>
                    <Minus className="size-4" aria-hidden />
                  </Button>
                </span>
              )}
            </div>
            <div className="mt-2 flex gap-0.5">
              {Array.from({ length: Math.min(member.sessionsTotal, 40) }, (_, i) => (
                <span key={i} className={cn('h-2 flex-1 rounded-sm', i < member.sessionsUsed ? 'bg-muted' : 'bg-primary')} />
              ))}
            </div>
          </div>
        )}

        <div className="grid grid-cols-4 gap-2 text-center">
          <Figure label={t('إجمالي الزيارات')} value={String(member.totalVisits ?? 0)} />
          <Figure label={t('زيارات 30 يوم')} value={String(member.visits30d ?? 0)} />
          <Figure label={t('آخر زيارة')} value={fmtRelative(member.lastVisit)} />
          <Figure label={t('نقاط الولاء')} value={String(member.totalLoyaltyPoints)} />
        </div>

        <dl className="grid grid-cols-2 gap-x-4 gap-y-2 rounded-xl border p-3 text-sm">
          <Detail label={t('الباقة')} value={pkg?.name ?? t('اشتراك مخصص')} />
          <Detail label={t('السعر')} value={fmtMoney(member.subscriptionPrice)} />
          <Detail label={t('من')} value={fmtDate(member.subscriptionStartDate)} />
          <Detail label={t('إلى')} value={fmtDate(member.subscriptionEndDate)} />
          <Detail label={t('المدفوع')} value={fmtMoney(member.paidAmount)} />
          <Detail label={t('كود العضوية')} value={member.qrCode ?? '—'} />
          {member.birthDate && <Detail label={t('تاريخ الميلاد')} value={fmtDate(member.birthDate)} />}
        </dl>
        {member.notes && <p className="rounded-xl bg-warning/10 p-3 text-sm [overflow-wrap:anywhere]">📝 {member.notes}</p>}

        <section>
          <h3 className="mb-2 text-sm font-bold">{t('الحضور آخر 10 أسابيع')}</h3>
          <div dir="ltr" className="grid w-fit grid-flow-col grid-rows-7 gap-1" data-testid="visit-map">
            {days.map((d) => (
              <span key={d} title={d} data-day={d} className={cn('size-3.5 rounded-[3px]', visited.has(d) ? 'bg-primary' : 'bg-muted')} />
            ))}
          </div>
        </section>

        {Achievements && <Achievements member={member} onCongratulate={canMessage ? (text) => onRequest('whatsapp', text) : undefined} />}

        {/* One row whatever the width: on a narrow screen it scrolls sideways inside itself. */}
        <div className="max-w-full shrink-0 overflow-x-auto pb-0.5" data-testid="profile-tabs">
          <OptionTabs
            className="flex-nowrap [&>button]:shrink-0 [&>button]:whitespace-nowrap max-sm:[&>button]:px-2.5"
            value={tab}
            onChange={setTab}
            options={[
              ...(canMeasure ? [{ value: 'progress', label: t('القياسات') }] : []),
              { value: 'subs', label: t('الاشتراكات') },
              { value: 'payments', label: t('المدفوعات') },
              { value: 'messages', label: t('الرسائل') },
            ]}
          />
        </div>
        {canMeasure && tab === 'progress' && <ProgressPanel member={member} onReport={canMessage ? (text) => onRequest('whatsapp', text) : undefined} />}
        {timeline && tab === 'subs' && (
          <ul className="flex flex-col gap-2" data-testid="profile-subscriptions">
            {timeline.subscriptions.length === 0 && <EmptyState title={t('لا يوجد سجل')} />}
            {timeline.subscriptions.map((s) => (
              <li key={s.id} className="flex items-center justify-between gap-2 rounded-xl border p-3 text-sm">
                <div className="min-w-0">
                  <p className="flex items-center gap-2 font-medium">
                    {s.packageName ?? t('اشتراك مخصص')}
                    <span className={s.kind === 'renewal' ? 'chip-info' : 'chip-primary'}>{t(s.kind === 'renewal' ? 'تجديد' : 'جديد')}</span>
                  </p>
                  <p className="text-xs text-muted-foreground">
                    {fmtDate(s.startDate)} ← {fmtDate(s.endDate)} {s.userName ? t('• بواسطة {userName}', { userName: s.userName }) : ''}
                  </p>
                </div>
                <div className="text-end">
                  <p className="num font-bold">{fmtMoney(s.total)}</p>
                  <p className="text-xs text-muted-foreground">{t('مدفوع {paid}', { paid: fmtMoney(s.paid) })}</p>
                </div>
              </li>
            ))}
          </ul>
        )}
        {timeline && tab === 'payments' && (
          <ul className="flex flex-col gap-2" data-testid="profile-payments">
            {timeline.payments.length === 0 && <EmptyState title={t('لا توجد مدفوعات')} />}
            {timeline.payments.map((p) => (
              <li key={p.id} className="flex items-center justify-between gap-2 rounded-xl border p-3 text-sm">
                <div>
                  <p className="font-medium">{paymentKindLabel(p.kind) || p.kind}</p>
                  <p className="text-xs text-muted-foreground">
                    {fmtDateTime(p.createdAt)} • {paymentMethodLabel(p.method) || p.method} {p.userName ? `• ${p.userName}` : ''}
                  </p>
                </div>
                <p className={cn('num font-bold', p.amount < 0 ? 'text-destructive' : 'text-success')}>{fmtMoney(p.amount)}</p>
              </li>
            ))}
          </ul>
        )}
        {timeline && tab === 'messages' && (
          <ul className="flex flex-col gap-2">
            {timeline.messages.length === 0 && <EmptyState title={t('لم تُرسل رسائل لهذا العضو')} />}
            {timeline.messages.map((m) => (
              <li key={m.id} className="rounded-xl border p-3 text-sm">
                <p className="font-medium">
                  {m.templateTitle ?? t('رسالة')} {m.userName ? `• ${m.userName}` : ''}{' '}
                  <span className="text-xs text-muted-foreground">{fmtDateTime(m.createdAt)}</span>
                </p>
                <p className="line-clamp-3 whitespace-pre-line text-xs text-muted-foreground">{m.body}</p>
              </li>
            ))}
          </ul>
        )}
        {dialog === 'face' && Face && <Face open onOpenChange={(o) => !o && setDialog(null)} member={member} />}
        {dialog === 'contract' && Contract && <Contract open onOpenChange={(o) => !o && setDialog(null)} member={member} />}
        {dialog === 'card' && <MemberCardDialog member={member} onOpenChange={(o) => !o && setDialog(null)} />}
        {dialog === 'plan' && Plan && <Plan member={member} onClose={() => setDialog(null)} />}
      </SheetContent>
    </Dialog>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-xl border p-2">
      <p className="num truncate text-base font-bold">{value}</p>
      <p className="text-[11px] text-muted-foreground">{label}</p>
    </div>
  );
}

function Detail({ label, value }: { label: string; value: string }) {
  return (
    <div className="min-w-0">
      <dt className="text-xs text-muted-foreground">{label}</dt>
      <dd className="truncate font-medium">{value}</dd>
    </div>
  );
}
