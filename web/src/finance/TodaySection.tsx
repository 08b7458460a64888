// "Today's work" on the start page: the check-in shortcut and the memberships
// ending on the day the figures are from.
import { Link } from 'react-router-dom';
import { Rocket, UserCheck } from 'lucide-react';
import { MemberAvatar } from '../components/MemberAvatar';
import { TitledPanel } from '../components/TitledPanel';
import { buttonClass } from '../components/ui/button';
import { useAuth } from '../frame/auth';
import { t } from '../i18n';
import type { Dashboard } from '../lib/contract';
import { fmtNumber, fmtShortDate, todayStr } from '../lib/format';
import { MemberRow } from './DashboardLists';
import { endingOn } from './dashboard';

export function TodaySection({ d, dataDate, canMembers }: { d: Dashboard; dataDate: string; canMembers: boolean }) {
  const { hasPermission } = useAuth();
  const canCheckin = hasPermission('checkin', 'view') && hasPermission('checkin', 'create');
  const hasCount = d.expiringToday != null;
  if (!canCheckin && !hasCount) return null;
  const fresh = dataDate === todayStr();
  const ending = hasCount ? endingOn(d.expiring ?? [], dataDate) : [];
  return (
    <TitledPanel title={t('شغل النهارده')} icon={Rocket} className="min-w-0">
      <div className="flex flex-wrap items-start gap-x-6 gap-y-4" data-testid="today-section">
        {canCheckin && (
          <Link to="/checkin" className={buttonClass('primary', 'lg')}>
            <UserCheck className="size-5" />
            {t('تسجيل حضور عضو')}
          </Link>
        )}
        {hasCount && (
          <div className="min-w-[min(100%,16rem)] flex-1">
            <div className="flex flex-wrap items-center gap-2">
              <h4 className="font-semibold" data-testid="today-heading">
                {fresh ? t('اشتراكات تنتهي اليوم') : t('اشتراكات تنتهي يوم {updatedAt}', { updatedAt: fmtShortDate(dataDate) })}
              </h4>
              <span className="num rounded-full bg-amber-500/12 px-2 py-0.5 text-xs font-bold text-amber-400" data-testid="today-count">
                {fmtNumber(d.expiringToday)}
              </span>
              {canMembers && fresh && (d.expiringToday ?? 0) > 0 && (
                <Link to="/members?audience=expiring&due=today" className="text-sm font-medium text-primary hover:underline">
                  {t('عرض القائمة')}
                </Link>
              )}
            </div>
            {ending.length > 0 && (
              <ul className="mt-2 flex flex-wrap gap-2">
                {ending.map((m) => (
                  <li key={m.id}>
                    <MemberRow memberId={m.id} canOpen={canMembers} className="flex items-center gap-2 rounded-full border px-1.5 py-1 pe-3">
                      <MemberAvatar name={m.name} photo={m.photo} size={26} />
                      <bdi className="max-w-[12rem] truncate text-sm">{m.name}</bdi>
                    </MemberRow>
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
      </div>
    </TitledPanel>
  );
}
