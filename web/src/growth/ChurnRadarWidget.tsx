// The dashboard's churn radar: members still subscribed who show signs of
// quitting, worst first, with WhatsApp buttons the dashboard answers.
import { useEffect, useState } from 'react';
import { useNavigate } from 'react-router-dom';
import { MessageCircle, Radar } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, MemberAvatar, TitledPanel } from '../components';
import { useAuth } from '../frame/auth';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { ChurnRow } from '../lib/contract';
import { tzOffset } from '../lib/format';
import { cn } from '../lib/utils';
import { highRows, WIDGET_ROWS, winBackIds } from './churn';

export interface ChurnRadarWidgetProps {
  onWhatsApp: (memberIds: string[]) => void;
}

function Row({ r, onOpen, onSend }: { r: ChurnRow; onOpen: () => void; onSend?: () => void }) {
  return (
    <div className="flex items-center gap-3 py-2" data-testid="churn-row">
      <button type="button" className="flex min-w-0 flex-1 items-center gap-3 text-start" onClick={onOpen}>
        <MemberAvatar name={r.name} photo={r.photo} size={34} />
        <div className="min-w-0 flex-1">
          <div className="truncate font-medium">{r.name}</div>
          <div className="truncate text-xs text-muted-foreground">{r.reasons.slice(0, 2).join(' • ')}</div>
        </div>
        <div className="w-20">
          <div className={cn('text-end text-sm font-bold tabular-nums', r.level === 'high' ? 'text-red-500' : 'text-amber-500')}>{Math.round(r.score)}%</div>
          <div className="h-1.5 rounded-full bg-muted">
            <div className={cn('h-full rounded-full', r.level === 'high' ? 'bg-red-500' : 'bg-amber-500')} style={{ width: `${Math.min(100, r.score)}%` }} />
          </div>
        </div>
      </button>
      {onSend && (
        <Button size="icon-sm" variant="ghost" aria-label={t('واتساب')} onClick={onSend}>
          <MessageCircle className="size-4 text-emerald-500" />
        </Button>
      )}
    </div>
  );
}

export function ChurnRadarWidget({ onWhatsApp }: ChurnRadarWidgetProps) {
  const { hasPermission } = useAuth();
  const navigate = useNavigate();
  const [rows, setRows] = useState<ChurnRow[] | null>(null);
  const [all, setAll] = useState(false);
  const canSend = hasPermission('messages', 'create');

  useEffect(() => {
    let live = true;
    call('get_churn_radar', { tzOffset: tzOffset(), limit: 300 })
      .then((r) => live && setRows(r))
      .catch(() => live && setRows([]));
    return () => {
      live = false;
    };
  }, []);

  const open = (id: string) => navigate(`/members?member=${encodeURIComponent(id)}`);
  const list = rows ?? [];
  const high = highRows(list).length;

  return (
    <TitledPanel
      title={
        <span className="flex items-center gap-2">
          {t('رادار الانسحاب')}
          {rows && (
            <span className="rounded-full bg-red-500/15 px-2 py-0.5 text-xs text-red-500" data-testid="churn-high">
              {t('{length} خطر عالي', { length: high })}
            </span>
          )}
        </span>
      }
      icon={Radar}
      actions={
        list.length > 0 && (
          <div className="flex gap-1.5">
            {canSend && (
              <Button size="sm" variant="outline" onClick={() => onWhatsApp(winBackIds(list))}>
                <MessageCircle className="size-4" />
                {t('رجّعهم')}
              </Button>
            )}
            <Button size="sm" variant="ghost" onClick={() => setAll(true)}>
              {t('الكل ({length})', { length: list.length })}
            </Button>
          </div>
        )
      }
    >
      <p className="mb-2 text-xs text-muted-foreground">{t('أعضاء اشتراكهم شغال بس علامات إنهم ممكن يبطّلوا: غياب، حضور قلّ، تجديد قريب، أو مديونية')}</p>
      {rows && list.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">{t('كل الأعضاء ملتزمين 💪')}</p>
      ) : (
        <div className="divide-y">
          {list.slice(0, WIDGET_ROWS).map((r) => (
            <Row key={r.memberId} r={r} onOpen={() => open(r.memberId)} />
          ))}
        </div>
      )}
      <Dialog open={all} onOpenChange={setAll}>
        <DialogContent className="max-w-xl!" data-testid="churn-all" closeLabel={t('إغلاق')}>
          <DialogHeader>
            <DialogTitle>{t('رادار الانسحاب')}</DialogTitle>
            <DialogDescription>{t('مرتبين من الأخطر — كل ما الرقم أعلى كل ما احتمال إنه يبطّل أكبر')}</DialogDescription>
          </DialogHeader>
          <div className="divide-y">
            {list.map((r) => (
              <Row key={r.memberId} r={r} onOpen={() => open(r.memberId)} onSend={canSend ? () => onWhatsApp([r.memberId]) : undefined} />
            ))}
          </div>
        </DialogContent>
      </Dialog>
    </TitledPanel>
  );
}

export default ChurnRadarWidget;
