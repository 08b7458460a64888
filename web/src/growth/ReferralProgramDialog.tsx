// The members screen's "Bring a friend" dialog: the reward, the figures, the
// top referrers and the latest referrals; the host answers "invite all".
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { Gift, MessageCircle, Settings } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, MemberAvatar, StatCard } from '../components';
import { useAuth } from '../frame/auth';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { ReferralSummary } from '../lib/contract';
import { fmtRelative } from '../lib/format';
import { cn } from '../lib/utils';

export interface ReferralProgramDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onInviteAll: () => void;
}

/** Bonus days given, over the top referrers only. */
export const bonusDaysGiven = (s: Pick<ReferralSummary, 'top'>) => s.top.reduce((n, r) => n + r.days, 0);

const MEDALS = ['🥇', '🥈', '🥉'];

export function ReferralProgramDialog({ open, onOpenChange, onInviteAll }: ReferralProgramDialogProps) {
  const { hasPermission } = useAuth();
  const navigate = useNavigate();
  const [data, setData] = useState<ReferralSummary | null>(null);

  useEffect(() => {
    if (!open) return;
    let live = true;
    call('get_referrals', {})
      .then((d) => live && setData(d))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [open]);

  const go = (id: string) => {
    onOpenChange(false);
    navigate(`/members?member=${encodeURIComponent(id)}`);
  };
  const top = data?.top ?? [];
  const recent = data?.recent ?? [];

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-2xl!" data-testid="referral-dialog" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Gift className="size-5 text-primary" />
            {t('برنامج "هات صاحبك"')}
          </DialogTitle>
          <DialogDescription>
            {t('أي عضو يرشّح حد ويشترك، بياخد')} <b className="text-foreground">{t('{v0} أيام هدية', { v0: data?.rewardDays ?? 7 })}</b>{' '}
            {t('على اشتراكه تلقائيًا — اختار اسمه في خانة "مين رشّحه؟" وانت بتسجل العضو الجديد.')}
          </DialogDescription>
        </DialogHeader>
        <div className="grid gap-2 sm:grid-cols-3" data-testid="referral-figures">
          <StatCard label={t('ترشيحات الشهر ده')} value={data?.thisMonth ?? 0} />
          <StatCard label={t('إجمالي الترشيحات')} value={data?.total ?? 0} />
          <StatCard label={t('أيام هدية اتوزعت')} value={bonusDaysGiven({ top })} />
        </div>
        <section>
          <h3 className="mb-2 font-semibold">{t('أكتر ناس جابوا أعضاء')}</h3>
          {top.length === 0 ? (
            <div className="rounded-xl border border-dashed p-4 text-center text-sm">
              <div className="font-medium">{t('لسه مفيش ترشيحات')}</div>
              <div className="text-muted-foreground">{t('ابعت للأعضاء رسالة الدعوة وابدأ')}</div>
            </div>
          ) : (
            <div className="flex flex-col gap-1">
              {top.map((r, i) => (
                <button
                  key={r.memberId}
                  type="button"
                  onClick={() => go(r.memberId)}
                  className={cn('flex items-center gap-3 rounded-lg px-3 py-2 text-start hover:bg-accent', i === 0 && 'bg-primary/10')}
                >
                  <span className="w-6 text-center font-bold tabular-nums">{MEDALS[i] ?? i + 1}</span>
                  <MemberAvatar name={r.name} photo={r.photo} size={30} />
                  <span className="flex-1 font-medium">{r.name}</span>
                  <span className="text-sm text-muted-foreground">{t('{count} عضو', { count: r.count })}</span>
                </button>
              ))}
            </div>
          )}
        </section>
        <section>
          <h3 className="mb-2 font-semibold">{t('آخر الترشيحات')}</h3>
          {recent.length === 0 ? (
            <p className="text-sm text-muted-foreground">—</p>
          ) : (
            <ul className="flex flex-col gap-1.5 text-sm">
              {recent.map((r, i) => (
                <li key={i} className="flex flex-wrap items-center gap-1.5">
                  <button type="button" className="font-medium hover:underline" onClick={() => go(r.referrerId)}>
                    {r.referrerName}
                  </button>
                  <span className="text-muted-foreground">{t('جاب')}</span>
                  <button type="button" className="font-medium hover:underline" onClick={() => go(r.referredId)}>
                    {r.referredName}
                  </button>
                  <span className="text-xs text-muted-foreground">{t('+{days} يوم هدية • {createdAt}', { days: r.days, createdAt: fmtRelative(r.createdAt) })}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
        <div className="flex flex-wrap justify-end gap-2 border-t pt-4">
          {hasPermission('settings', 'edit') && (
            <Button
              variant="outline"
              onClick={() => {
                onOpenChange(false);
                navigate('/settings');
              }}
            >
              <Settings className="size-4" />
              {t('تغيير عدد أيام الهدية')}
            </Button>
          )}
          {hasPermission('messages', 'create') && (
            <Button
              className="h-auto min-h-10 min-w-0 shrink whitespace-normal py-2 text-start"
              onClick={() => {
                onOpenChange(false);
                onInviteAll();
              }}
            >
              <MessageCircle className="size-4" />
              {t('ابعت دعوة "هات صاحبك" للأعضاء النشطين')}
            </Button>
          )}
        </div>
      </DialogContent>
    </Dialog>
  );
}

export default ReferralProgramDialog;
