// The owner's end-of-day report: built on opening, editable, sent to the
// owner's WhatsApp or copied.
import { useEffect, useState } from 'react';
import { Copy, MessageCircle } from 'lucide-react';
import { useNavigate } from 'react-router-dom';
import { t, textDir } from '../i18n';
import { call, errorMessage } from '../lib/command';
import { ownerReportKey } from '../lib/daily';
import { tzOffset } from '../lib/format';
import { writeKey } from '../lib/storage';
import { useAuth } from '../frame/auth';
import { useAppName } from '../frame/branding';
import { useData } from '../frame/data';
import type { OpenProps } from '../frame/mounts';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components/ui/dialog';
import { ownerReportText } from './owner';
import { openChat } from '../messaging/whatsapp';

const settle = <T,>(p: Promise<T>) => p.then((v) => v, () => null);

export function OwnerReportDialog({ open, onOpenChange }: OpenProps) {
  const { hasPermission } = useAuth();
  const { settings, members, wa } = useData();
  const brand = useAppName(settings.gym_name);
  const navigate = useNavigate();
  const [text, setText] = useState('');
  const [building, setBuilding] = useState(true);
  const owner = (settings.owner_phone ?? '').trim();

  useEffect(() => {
    if (!open) return;
    let live = true;
    setBuilding(true);
    (async () => {
      const now = new Date();
      const from = new Date(now.getFullYear(), now.getMonth(), now.getDate()).getTime();
      try {
        const report = await call('get_cash_report', { from, to: now.getTime() + 60_000, tzOffset: tzOffset(), userId: null });
        const [closings, leads, churn] = await Promise.all([
          hasPermission('cashbox', 'view') ? settle(call('get_shift_closings', { limit: 30 })) : Promise.resolve(null),
          hasPermission('leads', 'view') ? settle(call('get_leads')) : Promise.resolve(null),
          settle(call('get_churn_radar', { tzOffset: tzOffset(), limit: 500 })),
        ]);
        if (live) setText(ownerReportText({ now, brand, report, closings, members, leads, churn }));
      } catch (e) {
        if (live) setText(t('تعذر تجهيز التقرير: {message}', { message: errorMessage(e) }));
      } finally {
        if (live) setBuilding(false);
      }
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const send = async () => {
    if (!(await openChat(owner, text, wa))) return;
    writeKey(ownerReportKey(new Date()), '1');
    onOpenChange(false);
  };
  const copy = async () => {
    try {
      await navigator.clipboard.writeText(text);
      toast({ title: t('اتنسخ ✅') });
    } catch (e) {
      toast({ title: t('خطأ'), description: errorMessage(e), variant: 'destructive' });
    }
  };

  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-xl">
        <DialogHeader>
          <DialogTitle>{t('تقرير آخر اليوم للمالك')}</DialogTitle>
          <DialogDescription>{t('ملخص اليوم كله في رسالة واتساب واحدة — تقدر تعدّل قبل الإرسال')}</DialogDescription>
        </DialogHeader>
        {building ? (
          <div className="flex justify-center py-16" role="status"><span className="size-6 animate-spin rounded-full border-2 border-primary border-t-transparent" /></div>
        ) : (
          <textarea
            name="ownerReport"
            rows={16}
            dir={textDir()}
            value={text}
            onChange={(e) => setText(e.target.value)}
            className="w-full rounded-lg border border-input bg-background p-3 text-sm leading-relaxed"
          />
        )}
        {!owner && (
          <p className="rounded-lg bg-amber-500/10 p-2 text-sm text-amber-300" data-testid="no-owner">
            {t('مفيش رقم مالك متسجل —')}{' '}
            {hasPermission('settings', 'edit') ? (
              <button type="button" className="font-semibold underline" onClick={() => { onOpenChange(false); navigate('/settings'); }}>
                {t('سجّله من الإعدادات')}
              </button>
            ) : (
              t('اطلب من المدير يسجّله في الإعدادات')
            )}{' '}
            {t('عشان التقرير يروح له على طول.')}
          </p>
        )}
        <div className="flex gap-2">
          <Button className="flex-1 bg-emerald-600 text-white" disabled={building || !owner} onClick={() => void send()}>
            <MessageCircle className="size-4" />
            {t('ابعت للمالك')}
          </Button>
          <Button variant="outline" disabled={building} onClick={() => void copy()}>
            <Copy className="size-4" />
            {t('نسخ')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
