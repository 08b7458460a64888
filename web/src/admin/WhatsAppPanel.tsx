// How WhatsApp chats are opened, the owner's number and report time, the country
// code, and a test message to a number typed here.
import { useState } from 'react';
import { MessageCircle, Send } from 'lucide-react';
import { TitledPanel } from '../components/TitledPanel';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { isEnglish, t } from '../i18n';
import { openChat } from '../messaging/whatsapp';
import { Choice, Field, Grid, type Form, type TextField } from './settingsParts';

const SHORT_LINK_DOMAIN = 'wa.me';

export function WhatsAppPanel({ form, set, edit, text }: { form: Form; set: (k: string, v: string) => void; edit: boolean; text: TextField }) {
  const [testPhone, setTestPhone] = useState('');

  const sendTest = () =>
    void openChat(testPhone, t('رسالة تجربة من {v0} ✅', { v0: form.gym_name || t('الجيم') }), {
      countryCode: form.country_code || '20',
      mode: form.whatsapp_mode || 'app',
    });

  return (
    <TitledPanel title={t('واتساب')} icon={MessageCircle}>
      <Grid>
        <Field label={t('طريقة الفتح')} wide group>
          <Choice
            name="whatsapp_mode"
            disabled={!edit}
            value={form.whatsapp_mode || 'app'}
            onChange={(v) => set('whatsapp_mode', v)}
            options={[
              { value: 'app', label: t('تطبيق واتساب على الجهاز') },
              { value: 'web', label: t('واتساب ويب') },
              { value: 'wame', label: isEnglish() ? `${SHORT_LINK_DOMAIN} link` : `رابط ${SHORT_LINK_DOMAIN}` },
            ]}
          />
        </Field>
        {text('owner_phone', t('رقم واتساب المالك (لتقرير آخر اليوم)'), {
          ltr: true,
          hint: t('التقرير بيتجهز لوحده: الحضور، الإيرادات، المصروفات، فرق الخزنة'),
        })}
        {text('owner_report_time', t('فكّرني أبعت التقرير الساعة'), { type: 'time', absent: '22:00' })}
        {text('country_code', t('كود الدولة'), { ltr: true, hint: t('مصر = 20 — الأرقام اللي بتبدأ بـ 0 بتتحول تلقائيًا (010 → 2010)') })}
      </Grid>
      <div className="mt-4 flex gap-2 border-t pt-4">
        <Input
          name="testPhone"
          dir="ltr"
          value={testPhone}
          onChange={(e) => setTestPhone(e.target.value)}
          placeholder={t('جرب على رقمك 01xxxxxxxxx')}
        />
        <Button variant="outline" disabled={!testPhone} onClick={sendTest} className="border-emerald-500/40 text-emerald-400">
          <Send className="size-4" />
          {t('تجربة')}
        </Button>
      </div>
    </TitledPanel>
  );
}
