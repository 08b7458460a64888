// A WhatsApp message to a lead: a ready text from the lead and offers templates
// or one typed here, and when to follow up after it.
import { useEffect, useState } from 'react';
import { MessageCircle } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../components';
import { useData } from '../frame/data';
import { t } from '../i18n';
import { call } from '../lib/command';
import type { Lead, Template } from '../lib/contract';
import { openChat } from '../messaging/whatsapp';
import { Field, TextArea } from '../training/ui';
import { fillLeadText, localDatePlus, MESSAGE_FOLLOW_UPS } from './leadsModel';

const NO_DATE = -1;

export function LeadMessageDialog({ lead, onClose, onDone }: { lead: Lead; onClose: () => void; onDone: () => void }) {
  const { wa } = useData();
  const [templates, setTemplates] = useState<Template[]>([]);
  const [text, setText] = useState('');
  const [days, setDays] = useState(2);

  useEffect(() => {
    let live = true;
    call('get_templates')
      .then((all) => {
        if (!live) return;
        const chips = all.filter((x) => x.category === 'lead' || x.category === 'offers');
        setTemplates(chips);
        const first = all.find((x) => x.category === 'lead');
        if (first) setText(fillLeadText(first.body, lead.name, wa.gymName));
      })
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, [lead.name, wa.gymName]);

  async function send() {
    if (!(await openChat(lead.phone, text, wa))) return;
    try {
      await call('touch_lead', { id: lead.id, nextFollowUp: days === NO_DATE ? null : localDatePlus(days) });
    } catch {
      // the chat is open; a missed count is not worth stopping for
    }
    onDone();
    onClose();
  }

  return (
    <Dialog open onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-xl!" data-testid="lead-message" closeLabel={t('إغلاق')}>
        <DialogHeader>
          <DialogTitle>
            {t('رسالة لـ')} <bdi>{lead.name}</bdi>
          </DialogTitle>
          <DialogDescription>{t('اختار رسالة جاهزة أو اكتب بنفسك')}</DialogDescription>
        </DialogHeader>
        {templates.length > 0 && (
          <div className="flex flex-wrap gap-1.5">
            {templates.map((x) => (
              <Button key={x.id} size="sm" variant="outline" onClick={() => setText(fillLeadText(x.body, lead.name, wa.gymName))}>
                {x.title}
              </Button>
            ))}
          </div>
        )}
        <TextArea rows={6} name="text" value={text} onChange={(e) => setText(e.target.value)} />
        <Field label={t('أتابع معاه تاني إمتى؟')}>
          <div className="flex flex-wrap gap-1.5">
            {[...MESSAGE_FOLLOW_UPS, [NO_DATE, 'من غير ميعاد'] as const].map(([d, label]) => (
              <Button key={d} size="sm" variant={days === d ? 'primary' : 'outline'} onClick={() => setDays(d)}>
                {t(label)}
              </Button>
            ))}
          </div>
        </Field>
        <Button disabled={!text.trim()} onClick={() => void send()}>
          <MessageCircle className="size-4" />
          {t('افتح واتساب وابعت')}
        </Button>
      </DialogContent>
    </Dialog>
  );
}
