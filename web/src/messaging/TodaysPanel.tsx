// The Today's messages panel: one card per group, a progress line and, in
// Cloud mode, one button that sends every pending message.
import { useId, useState } from 'react';
import { Check, Send, Sparkles } from 'lucide-react';
import { Button } from '../components/ui/button';
import { MemberAvatar } from '../components/MemberAvatar';
import { toast } from '../components/toast';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import type { TodaysMessages } from '../frame/mounts';
import { t } from '../i18n';
import { cn } from '../lib/utils';
import type { Member } from '../lib/types';
import { WhatsAppComposer } from './Composer';
import { progressOf, runGroups, type TodayGroup } from './today';
import type { TodayBrief } from './useTodaysMessages';
import { isCloudMode } from './whatsapp';

const AVATARS = 8;

export function TodaysMessagesPanel({ brief }: { brief: TodaysMessages }) {
  const { settings, packagesById, wa } = useData();
  const canSend = useAuth().hasPermission('messages', 'create');
  const groups = brief.groups as TodayGroup[];
  const progressId = useId();
  const [running, setRunning] = useState(false);
  const [compose, setCompose] = useState<{ members: Member[]; group: TodayGroup } | null>(null);
  const { total, done } = progressOf(groups, brief.messaged);
  const left = total - done;
  const cloud = isCloudMode(settings);
  // Not before today's messaged set is known: it would message members already messaged.
  const ready = (brief as Partial<TodayBrief>).ready !== false;

  if (groups.length === 0) {
    return (
      <div className="flex flex-col items-center gap-2 py-10 text-center" data-testid="today-empty">
        <p className="text-base font-bold">{t('مفيش رسائل مطلوبة النهارده 👌')}</p>
        <p className="text-sm text-muted-foreground">{t('كل الأعضاء في الأمان')}</p>
      </div>
    );
  }

  const sendAll = async () => {
    setRunning(true);
    try {
      const r = await runGroups(brief, packagesById, wa);
      await brief.refresh();
      toast({
        title: t('اتبعت تلقائي لـ {sent} عضو ✅', { sent: r.sent }),
        description: r.failed > 0 ? t('{failed} فشلوا — {lastErr}', { failed: r.failed, lastErr: r.lastErr }) : undefined,
        variant: r.sent === 0 && r.failed > 0 ? 'destructive' : 'default',
      });
    } finally {
      setRunning(false);
    }
  };

  const pct = total > 0 ? Math.round((done / total) * 100) : 0;
  return (
    <div className="space-y-4" data-testid="today-panel">
      <div className="rounded-xl border bg-card/60 p-3">
        <div className="mb-2 flex flex-wrap items-center justify-between gap-2 text-sm">
          <span id={progressId} data-testid="today-progress">{t('أنجزت {done} من {total} رسالة', { done, total })}</span>
          <span className="num font-bold text-primary">{pct}%</span>
        </div>
        <div className="h-2 overflow-hidden rounded-full bg-muted" role="progressbar" aria-labelledby={progressId} aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
          <div className="h-full rounded-full bg-emerald-500 transition-[width]" style={{ width: `${pct}%` }} />
        </div>
        {cloud && left > 0 && canSend && ready && (
          <Button className="mt-3 w-full" disabled={running} onClick={() => void sendAll()} data-testid="today-send-all">
            <Sparkles className="size-4" />
            {running ? t('بيبعت تلقائي…') : t('ابعت الكل تلقائي ({v0} رسالة)', { v0: left })}
          </Button>
        )}
      </div>
      <div className="grid gap-3 sm:grid-cols-2">
        {groups.map((g) => {
          const pending = brief.pending(g);
          const finished = pending.length === 0;
          // Done groups and messaged members are dimmed by losing their colour, not by
          // fading: faded text falls below a readable contrast.
          return (
            <div key={g.key} data-group={g.key} className={cn('flex flex-col gap-3 rounded-xl border bg-card p-3', finished && 'border-dashed bg-card/50 grayscale')}>
              <div className="flex items-start justify-between gap-2">
                <div className="min-w-0">
                  <h4 className="font-bold leading-snug">{g.title}</h4>
                  <p className="text-xs text-muted-foreground">{g.hint}</p>
                </div>
                <span className="num shrink-0 rounded-full bg-primary/15 px-2 py-0.5 text-xs font-bold text-primary" data-testid="group-count">
                  {g.members.length}
                </span>
              </div>
              <div className="flex flex-wrap items-center gap-1">
                {g.members.slice(0, AVATARS).map((m) => {
                  const sent = brief.messaged.has(m.id);
                  return (
                    <span key={m.id} title={m.fullName} data-member={m.id} data-messaged={sent ? '1' : '0'} className={cn(sent && 'grayscale')}>
                      <MemberAvatar name={m.fullName} photo={m.photo} size={30} />
                    </span>
                  );
                })}
                {g.members.length > AVATARS && <span className="num px-1 text-xs text-muted-foreground">+{g.members.length - AVATARS}</span>}
              </div>
              {finished ? (
                <Button variant="secondary" size="sm" disabled>
                  <Check className="size-4" />
                  {t('تم')}
                </Button>
              ) : (
                <Button size="sm" disabled={!canSend} onClick={() => setCompose({ members: pending, group: g })}>
                  <Send className="size-4" />
                  {t('ابعت لـ')} <span className="num">{pending.length}</span>
                </Button>
              )}
            </div>
          );
        })}
      </div>
      {compose && (
        <WhatsAppComposer
          open
          onOpenChange={(o) => {
            if (!o) {
              setCompose(null);
              void brief.refresh();
            }
          }}
          members={compose.members}
          defaultCategory={compose.group.category}
          defaultTemplateTitle={compose.group.templateTitle ?? undefined}
        />
      )}
    </div>
  );
}
