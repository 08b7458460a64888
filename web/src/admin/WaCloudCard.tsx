// The WhatsApp Cloud account: the mode, the daily send of today's messages, how
// to get the account's keys, and the keys themselves, saved and tested together.
import { useEffect, useState } from 'react';
import { Loader2, MessageCircle } from 'lucide-react';
import { Ltr, tNodes } from '../components/bidi';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { t } from '../i18n';
import { call } from '../lib/command';
import { cn } from '../lib/utils';
import { loadWaConfig, resetWaConfig, testCloud } from '../messaging/whatsapp';
import { Choice, fail, Field, type Form } from './settingsParts';
import type { WaConfig } from './types';

export function WaCloudCard({ form, set, edit, cloud }: { form: Form; set: (k: string, v: string) => void; edit: boolean; cloud: boolean }) {
  const [wa, setWa] = useState<WaConfig>({ phoneNumberId: '', token: '', templateName: '', templateLang: 'ar' });
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let alive = true;
    loadWaConfig(true)
      .then((c) => {
        if (alive && c && typeof c === 'object') setWa(c);
      })
      .catch(() => {
        /* no right to read it: the empty form */
      });
    return () => {
      alive = false;
    };
  }, []);

  const setField = (k: keyof WaConfig, v: string) => setWa((c) => ({ ...c, [k]: v }));

  const saveAndTest = async () => {
    setBusy(true);
    try {
      try {
        await call('save_wa_config', { config: wa });
      } catch (e) {
        fail('تعذر الحفظ', e);
        return;
      }
      resetWaConfig();
      try {
        const acc = await testCloud(wa);
        toast({ title: t('اتصل بواتساب بنجاح ✅'), description: [acc.verified_name, acc.display_phone_number].filter(Boolean).join(' ') });
      } catch (e) {
        fail('اتحفظ بس الاتصال فشل', e);
      }
    } finally {
      setBusy(false);
    }
  };

  return (
    <TitledPanel title={t('واتساب بيبعت لوحده (يحتاج إنترنت)')} icon={MessageCircle} className="lg:col-span-2">
      <div className="grid gap-6 md:grid-cols-2">
        <div className="space-y-4">
          <Choice
            name="wa_api_mode"
            disabled={!edit}
            value={cloud ? 'cloud' : 'manual'}
            onChange={(v) => set('wa_api_mode', v)}
            options={[
              { value: 'manual', label: t('عادي — بيفتح الشات وانت تبعت') },
              { value: 'cloud', label: t('تلقائي 100% — WhatsApp Cloud API') },
            ]}
          />
          <label className={cn('flex items-start justify-between gap-4 rounded-xl border p-3', !cloud && 'opacity-60')}>
            <span>
              <span className="block text-sm font-medium">{t('ابعت "رسائل النهارده" لوحدها كل يوم')}</span>
              <span className="mt-0.5 block text-xs text-muted-foreground">
                {t('تذكير التجديد، الحصص، الغياب، أعياد الميلاد… أول ما البرنامج يفتح (مرة في اليوم)')}
              </span>
            </span>
            <Switch
              data-field="auto_whatsapp_daily"
              checked={form.auto_whatsapp_daily === '1'}
              disabled={!edit || !cloud}
              onCheckedChange={(v) => set('auto_whatsapp_daily', v ? '1' : '0')}
            />
          </label>
          <div className="rounded-xl border border-emerald-500/20 bg-emerald-500/5 p-3 text-xs leading-relaxed text-muted-foreground">
            <div className="mb-1.5 font-semibold text-foreground">{t('إزاي تفعّله؟')}</div>
            <ol className="list-decimal space-y-1 ps-5" data-testid="wa-steps">
              <li>
                {tNodes('اعمل حساب على {site} وضيف {whatsapp}.', {
                  site: <Ltr className="font-mono text-foreground">business.facebook.com</Ltr>,
                  whatsapp: <Ltr>WhatsApp</Ltr>,
                })}
              </li>
              <li>
                {tNodes('من {whatsapp} ← {apiSetup} خد {phoneId} و{token} (دائم).', {
                  whatsapp: <Ltr>WhatsApp</Ltr>,
                  apiSetup: <Ltr>API Setup</Ltr>,
                  phoneId: <Ltr className="font-bold text-foreground">Phone number ID</Ltr>,
                  token: <Ltr className="font-bold text-foreground">Access Token</Ltr>,
                })}
              </li>
              <li>
                {tNodes('اعمل قالب رسالة ({template}) فيه متغير واحد {variable} واعتمده — بيتبعت للأعضاء اللي ما كلموكش آخر 24 ساعة.', {
                  template: <Ltr>Template</Ltr>,
                  variable: <Ltr className="font-mono text-foreground">{'{{1}}'}</Ltr>,
                })}
              </li>
              <li>{t('احفظ هنا ودوس "حفظ واختبار".')}</li>
            </ol>
          </div>
        </div>
        <div className="space-y-3">
          <Field label="Phone number ID">
            <Input name="waPhoneNumberId" dir="ltr" disabled={!edit} value={wa.phoneNumberId} onChange={(e) => setField('phoneNumberId', e.target.value)} />
          </Field>
          <Field label="Access Token">
            <Input
              name="waToken"
              dir="ltr"
              type="password"
              autoComplete="off"
              disabled={!edit}
              value={wa.token}
              onChange={(e) => setField('token', e.target.value)}
            />
          </Field>
          <div className="grid grid-cols-[minmax(0,1fr)_6rem] gap-3">
            <Field label={t('اسم القالب المعتمد')}>
              <Input
                name="waTemplateName"
                dir="ltr"
                placeholder="gym_message"
                disabled={!edit}
                value={wa.templateName}
                onChange={(e) => setField('templateName', e.target.value)}
              />
            </Field>
            <Field label={t('اللغة')}>
              <Input name="waTemplateLang" dir="ltr" disabled={!edit} value={wa.templateLang} onChange={(e) => setField('templateLang', e.target.value)} />
            </Field>
          </div>
          <Button
            className="w-full bg-emerald-600! text-white! hover:bg-emerald-500!"
            disabled={!edit || busy || !wa.phoneNumberId || !wa.token}
            onClick={() => void saveAndTest()}
          >
            {busy ? <Loader2 className="size-4 animate-spin" /> : <MessageCircle className="size-4" />}
            {t('حفظ واختبار الاتصال')}
          </Button>
          <p className="text-xs text-muted-foreground">
            {t('بيانات الربط بتتحفظ على الجهاز ده بس. لو النت قطع، البرنامج بيرجع للطريقة العادية.')}
          </p>
        </div>
      </div>
    </TitledPanel>
  );
}
