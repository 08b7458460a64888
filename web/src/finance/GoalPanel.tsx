// The month's revenue goal on the start page: the revenue so far, the month's
// forecast and the bar; a link to the settings while no goal is set.
import { Link } from 'react-router-dom';
import { Target } from 'lucide-react';
import { TitledPanel } from '../components/TitledPanel';
import { buttonClass } from '../components/ui/button';
import { t } from '../i18n';
import { fmtMoney } from '../lib/format';
import { cn } from '../lib/utils';
import type { monthlyGoal } from './dashboard';

export function GoalPanel({ goal, revenue }: { goal: ReturnType<typeof monthlyGoal>; revenue: number }) {
  return (
    <TitledPanel title={t('هدف الشهر')} icon={Target}>
      {goal.target > 0 ? (
        <div data-testid="goal">
          <p className="text-sm">
            <b className="num">{fmtMoney(revenue)}</b> {t('من')} <span className="num">{fmtMoney(goal.target)}</span>
            {' • '}
            {t('المتوقع بنهاية الشهر:')}{' '}
            <b className={cn('num', goal.reached ? 'text-emerald-400' : 'text-amber-400')} data-testid="goal-forecast">
              {fmtMoney(goal.forecast)}
            </b>
          </p>
          <div className="mt-3 flex items-center gap-3">
            <div className="h-2.5 flex-1 overflow-hidden rounded-full bg-muted">
              <div className="h-full rounded-full bg-primary" style={{ width: `${goal.progress}%` }} />
            </div>
            <span className="num text-sm font-bold">{Math.round(goal.progress)}%</span>
          </div>
        </div>
      ) : (
        <Link to="/settings" className={buttonClass('outline')}>
          <Target className="size-4" />
          {t('حدد هدف شهري من الإعدادات')}
        </Link>
      )}
    </TitledPanel>
  );
}
