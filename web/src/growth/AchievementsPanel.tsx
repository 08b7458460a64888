// The member profile's achievements and referrals: streak, badge grid with
// progress, the congratulate button and who this member brought or came through.
import { useEffect, useState } from 'react';
import { Flame, PartyPopper, Users } from 'lucide-react';
import { Button, Tip } from '../components';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Achievements, ReferralItem } from '../lib/contract';
import { fmtNumber, tzOffset } from '../lib/format';
import type { Member } from '../lib/types';
import { cn } from '../lib/utils';
import { badgeIconByKey, congratulateText } from './badges';

export interface AchievementsPanelProps {
  member: Member;
  onCongratulate?: (text: string) => void;
}

/** The referrals this member made and the one that brought them, from the most recent 50. */
export function memberReferrals(recent: readonly ReferralItem[], memberId: string) {
  const mine = recent.filter((r) => r.referrerId === memberId || r.referredId === memberId).slice(0, 50);
  return { made: mine.filter((r) => r.referrerId === memberId), own: mine.find((r) => r.referredId === memberId) };
}

export function AchievementsPanel({ member, onCongratulate }: AchievementsPanelProps) {
  const [a, setA] = useState<Achievements | null>(null);
  const [refs, setRefs] = useState<ReferralItem[]>([]);

  useEffect(() => {
    let live = true;
    setA(null);
    setRefs([]);
    call('get_member_achievements', { memberId: member.id, tzOffset: tzOffset() })
      .then((r) => live && setA(r))
      .catch(() => undefined);
    call('get_referrals', { memberId: member.id })
      .then((r) => live && setRefs(r.recent))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [member.id]);

  if (!a) return null;
  const { made, own } = memberReferrals(refs, member.id);
  const bonusDays = made.reduce((n, r) => n + r.days, 0);
  const text = onCongratulate ? congratulateText(member.fullName, a) : null;

  return (
    <div className="flex flex-col gap-3" data-testid="achievements-panel">
      <div className="flex items-center gap-3 rounded-xl border bg-card/60 p-3">
        <Flame className={cn('size-8', a.streakWeeks > 0 ? 'text-orange-500' : 'text-muted-foreground/50')} />
        <div className="flex-1">
          <div className="font-semibold">
            {a.streakWeeks > 0 ? `${t('سلسلة')} ${a.streakWeeks} ${t('أسبوع ورا بعض', { n: a.streakWeeks })}` : t('مفيش سلسلة حالية')}
          </div>
          <div className="text-xs text-muted-foreground">
            {t('الأسبوع ده:')} {t('{length} من {total}', { length: a.thisWeekVisits, total: a.minVisitsPerWeek })} {t('زيارات عشان السلسلة تكمل • أطول سلسلة:')} {a.bestStreak} {t('أسبوع', { n: a.bestStreak })}
          </div>
        </div>
        {text && (
          <Button size="sm" variant="outline" onClick={() => onCongratulate?.(text)}>
            <PartyPopper className="size-4" />
            {t('هنّيه')}
          </Button>
        )}
      </div>
      <div className="grid grid-cols-6 gap-2">
        {a.badges.map((b) => {
          const Icon = badgeIconByKey(b.key);
          const rest = b.earned ? '' : ` — ${fmtNumber(b.progress)}/${fmtNumber(b.target)}`;
          const aria = `${b.title}: ${b.description}${b.earned ? t(' — اتحقق') : t(' — {progress} من {target}', { progress: b.progress, target: b.target })}`;
          return (
            <Tip key={b.key} label={`${b.title} — ${b.description}${rest}`}>
              <div
                aria-label={aria}
                role="img"
                className={cn('flex flex-col items-center gap-1 rounded-lg border p-2', b.earned ? 'border-primary/40 bg-primary/10 text-primary' : 'opacity-50')}
              >
                <Icon className="size-6" />
                {!b.earned && (
                  <div className="h-1 w-full rounded-full bg-muted">
                    <div className="h-full rounded-full bg-primary" style={{ width: `${b.target ? Math.min(100, (b.progress / b.target) * 100) : 0}%` }} />
                  </div>
                )}
              </div>
            </Tip>
          );
        })}
      </div>
      {(made.length > 0 || own) && (
        <div className="flex items-start gap-2 rounded-xl border bg-card/60 p-3 text-sm" data-testid="referral-box">
          <Users className="mt-0.5 size-4 text-primary" />
          <div className="flex flex-col gap-1">
            {made.length > 0 && (
              <div>
                {t('جاب')} <b>{made.length}</b> {t('عضو وكسب', { n: made.length })} <b>{bonusDays}</b> {t('يوم هدية:', { n: bonusDays })}{' '}
                {made.map((r) => r.referredName).join(t('، '))}
              </div>
            )}
            {own && <div>{t('جه عن طريق ترشيح {referrerName}', { referrerName: own.referrerName })}</div>}
          </div>
        </div>
      )}
    </div>
  );
}

export default AchievementsPanel;
