// The manual send queue: one chat opened at a time, the member it is for, and
// the whole list with each member's state beside it.
import { useMemo, useRef } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';
import { MessageCircle, SkipForward } from 'lucide-react';
import { Button } from '../components/ui/button';
import { MemberAvatar } from '../components/MemberAvatar';
import { t } from '../i18n';
import type { Member } from '../lib/types';
import { cn } from '../lib/utils';

export type SendState = 'pending' | 'invalid' | 'sent' | 'skipped';

const ROW = 52;

export function ManualQueue(p: {
  members: Member[];
  states: SendState[];
  validIdx: number[];
  qpos: number;
  fill: (m: Member) => string;
  onPick: (validPos: number) => void;
  onOpenNext: () => void;
  onSkip: () => void;
  onBack: () => void;
  onClose: () => void;
}) {
  const { members, states, validIdx, qpos } = p;
  const doneCount = validIdx.filter((i) => states[i] === 'sent' || states[i] === 'skipped').length;
  const sentCount = validIdx.filter((i) => states[i] === 'sent').length;
  const pct = validIdx.length ? Math.round((doneCount / validIdx.length) * 100) : 0;
  const current = validIdx[qpos];
  const m = current === undefined ? undefined : members[current];
  const listRef = useRef<HTMLDivElement>(null);
  const posOf = useMemo(() => new Map(validIdx.map((i, k) => [i, k])), [validIdx]);
  // Tens of thousands of members: only the rows in view are drawn.
  const virt = useVirtualizer({ count: members.length, getScrollElement: () => listRef.current, estimateSize: () => ROW, overscan: 8 });

  return (
    <div className="grid gap-5 lg:grid-cols-[minmax(0,1.4fr)_minmax(0,1fr)]" data-testid="queue">
      <div className="min-w-0 space-y-4">
        <div>
          <div className="mb-1.5 flex justify-between text-sm">
            <span data-testid="queue-progress">{t('تم {doneCount} من {length}', { doneCount, length: validIdx.length })}</span>
            <span className="num font-bold text-primary">{pct}%</span>
          </div>
          <div className="h-2 overflow-hidden rounded-full bg-muted">
            <div className="h-full bg-emerald-500 transition-[width]" style={{ width: `${pct}%` }} />
          </div>
        </div>
        {m ? (
          <div className="space-y-3 rounded-xl border bg-card p-4" data-testid="queue-current">
            <div className="flex items-center gap-3">
              <MemberAvatar name={m.fullName} photo={m.photo} size={52} />
              <div className="min-w-0">
                <div className="truncate text-lg font-bold">{m.fullName}</div>
                <div dir="ltr" className="num text-start text-sm text-muted-foreground">
                  {m.phoneNumber}
                </div>
              </div>
            </div>
            <div className="max-h-60 overflow-y-auto whitespace-pre-wrap rounded-lg bg-emerald-500/10 p-3 text-sm leading-relaxed">{p.fill(m)}</div>
            <div className="flex gap-2">
              <Button className="flex-1" onClick={p.onOpenNext} data-testid="queue-open">
                <MessageCircle className="size-4" />
                {t('افتح المحادثة ← التالي')}
              </Button>
              <Button variant="outline" onClick={p.onSkip} data-testid="queue-skip">
                <SkipForward className="size-4" />
                {t('تخطي')}
              </Button>
            </div>
            <p className="text-xs text-muted-foreground">{t('بعد ما تتفتح المحادثة اضغط إرسال في واتساب، ثم ارجع هنا للعضو التالي.')}</p>
          </div>
        ) : (
          <div className="flex flex-col items-center gap-2 rounded-xl border bg-card p-8 text-center" data-testid="queue-finished">
            <p className="text-lg font-bold">{t('تم الانتهاء من القائمة 🎉')}</p>
            <p className="text-sm text-muted-foreground">{t('تم فتح {sentCount} محادثة', { sentCount })}</p>
            <Button onClick={p.onClose}>{t('إغلاق')}</Button>
          </div>
        )}
        <Button variant="ghost" size="sm" onClick={p.onBack}>
          {t('رجوع لتعديل الرسالة')}
        </Button>
      </div>
      <div ref={listRef} className="max-h-[60vh] min-h-48 overflow-y-auto rounded-xl border" data-testid="queue-list">
        <div style={{ height: virt.getTotalSize(), position: 'relative' }}>
          {virt.getVirtualItems().map((row) => {
            const i = row.index;
            const mm = members[i];
            const s = states[i];
            const isCurrent = i === current;
            const chip =
              s === 'sent'
                ? [t('تم'), 'chip-success']
                : s === 'skipped'
                  ? [t('تخطي'), 'chip-warning']
                  : s === 'invalid'
                    ? [t('رقم خطأ'), 'chip-danger']
                    : isCurrent
                      ? [t('الحالي'), 'chip-info']
                      : null;
            return (
              <button
                key={row.key}
                type="button"
                disabled={s === 'invalid'}
                data-member={mm.id}
                data-state={s}
                onClick={() => {
                  const k = posOf.get(i);
                  if (k !== undefined) p.onPick(k);
                }}
                className={cn(
                  'absolute inset-x-0 flex items-center gap-2 border-b px-3 text-start transition-colors hover:bg-accent disabled:opacity-50',
                  isCurrent && 'bg-primary/10',
                )}
                style={{ top: row.start, height: ROW }}
              >
                <MemberAvatar name={mm.fullName} photo={mm.photo} size={30} />
                <span className="min-w-0 flex-1 truncate text-sm">{mm.fullName}</span>
                {chip && <span className={cn('chip shrink-0 text-[11px]', chip[1])}>{chip[0]}</span>}
              </button>
            );
          })}
        </div>
      </div>
    </div>
  );
}
