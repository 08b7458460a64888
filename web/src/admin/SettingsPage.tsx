// The gym's configuration: every allow-listed setting in one working copy,
// saved together; plus the brand, the interface language, the WhatsApp Cloud
// account and the backups, which have commands of their own.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import {
  Building2,
  CalendarCheck,
  Database,
  FileSignature,
  Languages,
  Loader2,
  MessageCircle,
  Save,
  Send,
  Settings as SettingsIcon,
  Sparkles,
  Users,
  Wallet,
} from 'lucide-react';
import { getLang, isEnglish, t, applyLanguage, type Lang, LANGUAGES } from '../i18n';
import { call } from '../lib/command';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { SEASONS, todaysSeason } from '../frame/branding';
import { useData } from '../frame/data';
import { reloadWithoutLangParam } from '../frame/reload';
import { Ltr, tNodes } from '../components/bidi';
import { errorId, FieldError, fieldError, NumberInput } from '../components/form';
import { PageHeader } from '../components/PageHeader';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input, inputClass } from '../components/ui/input';
import { Switch } from '../components/ui/switch';
import { BrandingEditor } from './BrandingEditor';
import { settingsForm, settingsToSave } from './logic';
import type { SystemInfo, WaConfig } from './types';
import { loadWaConfig, openChat, resetWaConfig, testCloud } from '../messaging/whatsapp';

type Form = Record<string, string>;

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const fail = (title: string, e: unknown) => toast({ title: t(title), description: errText(e), variant: 'destructive' });

// The dictionary's entry for "العنوان" names a title field elsewhere; here it labels an address.
const addressLabel = () => (isEnglish() ? 'Address' : 'العنوان');
const SHORT_LINK_DOMAIN = 'wa.me';

export default function SettingsPage() {
  const { hasPermission, isSuperAdmin } = useAuth();
  const { settings, reloadSettings } = useData();
  const edit = hasPermission('settings', 'edit');
  const [form, setForm] = useState<Form>(() => settingsForm(settings));
  const [saving, setSaving] = useState(false);
  const [info, setInfo] = useState<SystemInfo | null>(null);
  const [testPhone, setTestPhone] = useState('');

  useEffect(() => setForm(settingsForm(settings)), [settings]);

  const loadInfo = useCallback(async () => {
    try {
      setInfo(await call('get_system_info'));
    } catch {
      /* leave the fields empty */
    }
  }, []);
  useEffect(() => {
    void loadInfo();
  }, [loadInfo]);

  const set = (key: string, value: string) => setForm((f) => ({ ...f, [key]: value }));

  // Filled while the page renders: the keys shown as number fields.
  const numKeys = new Set<string>();

  const save = async () => {
    const bad = [...numKeys].find((k) => fieldError({ name: k, value: form[k], number: true }));
    if (bad) {
      document.querySelector<HTMLInputElement>(`input[name="${bad}"]`)?.focus();
      return;
    }
    setSaving(true);
    try {
      await call('save_settings', { values: settingsToSave(form) });
      await reloadSettings();
      toast({ title: t('تم حفظ الإعدادات ✅') });
    } catch (e) {
      fail('تعذر الحفظ', e);
    } finally {
      setSaving(false);
    }
  };

  const chooseLanguage = async (code: Lang) => {
    if (!edit || code === getLang()) return;
    try {
      await call('set_language', { lang: code });
    } catch (e) {
      fail('تعذر الحفظ', e);
      return;
    }
    applyLanguage(code);
    reloadWithoutLangParam();
  };

  const backup = async () => {
    try {
      const path = await call('backup_now');
      toast({ title: t('تم عمل نسخة احتياطية'), description: <span dir="ltr">{path}</span> });
      await loadInfo();
    } catch (e) {
      fail('تعذر النسخ', e);
    }
  };

  const sendTest = () =>
    void openChat(testPhone, t('رسالة تجربة من {v0} ✅', { v0: form.gym_name || t('الجيم') }), {
      countryCode: form.country_code || '20',
      mode: form.whatsapp_mode || 'app',
    });

  // Field helpers bound to this form and the edit right.
  const text = (key: string, label: string, opts: FieldOpts = {}) => (
    <Field label={label} hint={opts.hint} wide={opts.wide}>
      <Input
        name={key}
        type={opts.type ?? 'text'}
        dir={opts.ltr ? 'ltr' : 'auto'}
        className={opts.ltr ? 'text-start' : undefined}
        placeholder={opts.placeholder}
        disabled={!edit}
        value={form[key] ?? opts.absent ?? ''}
        onChange={(e) => set(key, e.target.value)}
      />
    </Field>
  );
  // Number fields are text fields (Arabic-Indic digits become Latin ones as they are typed).
  const num = (key: string, label: string, opts: FieldOpts = {}) => {
    numKeys.add(key);
    const value = form[key] ?? opts.absent ?? '';
    const err = fieldError({ name: key, value, number: true });
    return (
      <Field label={label} hint={opts.hint} wide={opts.wide}>
        <NumberInput
          name={key}
          disabled={!edit}
          value={value}
          onValueChange={(v) => set(key, v)}
          aria-invalid={err ? true : undefined}
          aria-describedby={err ? errorId(key) : undefined}
        />
        <FieldError name={key} errors={err ? { [key]: err } : {}} />
      </Field>
    );
  };
  const area = (key: string, label: string | null, rows: number, opts: FieldOpts = {}) => (
    <Field label={label} hint={opts.hint} wide={opts.wide}>
      <textarea
        name={key}
        rows={rows}
        disabled={!edit}
        placeholder={opts.placeholder}
        value={form[key] ?? ''}
        onChange={(e) => set(key, e.target.value)}
        className={cn(inputClass, 'h-auto py-2 leading-relaxed')}
      />
    </Field>
  );

  const season = todaysSeason();
  const cloud = form.wa_api_mode === 'cloud';

  return (
    <div className="space-y-6">
      <PageHeader
        title={t('الإعدادات')}
        description={t('بيانات الصالة والواتساب والمالية والنسخ الاحتياطي')}
        icon={SettingsIcon}
        actions={
          edit && (
            <Button onClick={() => void save()} disabled={saving}>
              {saving ? <Loader2 className="size-4 animate-spin" /> : <Save className="size-4" />}
              {t('حفظ الإعدادات')}
            </Button>
          )
        }
      />

      <div className="grid gap-6 lg:grid-cols-2">
        {isSuperAdmin && <BrandingEditor />}

        <TitledPanel title={t('لغة البرنامج')} icon={Languages}>
          <div className="flex flex-wrap gap-2" role="radiogroup">
            {LANGUAGES.map((l) => {
              const on = l.value === getLang();
              return (
                <button
                  key={l.value}
                  type="button"
                  role="radio"
                  aria-checked={on}
                  data-lang={l.value}
                  disabled={!edit && !on}
                  onClick={() => void chooseLanguage(l.value)}
                  lang={l.value}
                  className={cn(
                    'min-w-32 rounded-xl border px-4 py-2.5 text-sm font-semibold transition-colors',
                    on ? 'border-primary bg-primary/10 text-primary-ink' : 'hover:bg-accent/40',
                    !edit && 'cursor-default',
                  )}
                >
                  {l.label}
                </button>
              );
            })}
          </div>
          <p className="mt-3 text-xs text-muted-foreground">
            {t('بتتطبق على كل المستخدمين على الجهاز ده — البرنامج هيعيد التحميل باللغة الجديدة. الرسائل الجاهزة في واتساب بتتغير معاها لو ما اتعدلتش.')}
          </p>
        </TitledPanel>

        <TitledPanel title={t('بيانات الصالة')} icon={Building2}>
          <Grid>
            {text('gym_name', t('اسم الصالة (يظهر في الرسائل والإيصالات)'))}
            {text('gym_phone', t('رقم التواصل'), { ltr: true })}
            {text('gym_address', addressLabel())}
            {text('currency', t('العملة'))}
            {text('receipt_footer', t('نص أسفل الإيصال'), { wide: true, placeholder: t('شكرًا لزيارتكم 💪') })}
          </Grid>
        </TitledPanel>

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

        <TitledPanel title={t('الاشتراكات والحضور')} icon={CalendarCheck}>
          <Grid>
            {num('qr_card_fee', t('رسوم كارت العضوية'))}
            {num('day_pass_price', t('سعر الحصة اليومية (زائر)'))}
            {num('checkin_cooldown_min', t('منع تكرار الحضور خلال (دقيقة)'), { hint: t('لو العضو مسح الكارت مرتين ورا بعض مش هيتحسب مرتين') })}
            {num('at_risk_days', t('اعتبار العضو غائب بعد (يوم)'), { hint: t('يظهر في قائمة المهددين بالانقطاع') })}
            {num('max_freeze_days', t('أقصى أيام تجميد افتراضي'), { hint: t('لكل اشتراك — ممكن تغيّره لكل باقة من صفحة الباقات') })}
            {num('referral_reward_days', t('هدية "هات صاحبك" (أيام مجانية)'), {
              hint: t('العضو اللي يرشّح حد ويشترك ياخد الأيام دي تلقائيًا — 0 = إيقاف'),
            })}
            {num('streak_min_visits', t('زيارات في الأسبوع عشان السلسلة تكمل'), { hint: t('من 1 لـ 7 — الافتراضي 2') })}
            {num('low_sessions_alert', t('تنبيه لما الحصص المتبقية توصل'), { hint: t('للباقات بعدد حصص') })}
            {text('kiosk_message', t('رسالة شاشة الكشك'), { wide: true, placeholder: t('امسح الكارت للدخول') })}
          </Grid>
        </TitledPanel>

        <TitledPanel title={t('المالية والمتجر')} icon={Wallet}>
          <Grid>
            {num('monthly_target', t('هدف الإيراد الشهري'), { wide: true, hint: t('يظهر في لوحة التحكم مع توقع الإيراد بنهاية الشهر') })}
            {num('tax_percent', t('نسبة الضريبة على المتجر %'))}
            {num('loyalty_points_per_100_currency', t('نقاط الولاء لكل 100 جنيه شراء'))}
            {num('loyalty_points_per_currency_unit', t('عدد النقاط = 1 جنيه خصم'))}
            {area('expense_categories', t('بنود المصروفات (افصل بفاصلة)'), 2, { wide: true })}
          </Grid>
        </TitledPanel>

        <TitledPanel title={t('الزحمة والمواسم')} icon={Users}>
          <Grid>
            {num('gym_capacity', t('سعة الصالة (أقصى عدد مريح)'), { absent: '60' })}
            {num('avg_stay_min', t('متوسط مدة التمرين (دقيقة)'), { absent: '90', hint: t('بيتحسب منها "مين لسه جوه" في مؤشر الزحمة') })}
            {text('opening_hours', t('مواعيد الصالة العادية'), { wide: true, placeholder: t('من 7 الصبح لـ 12 بالليل') })}
            <Field label={t('وضع المواسم')}>
              <select
                name="season_mode"
                className={inputClass}
                disabled={!edit}
                value={form.season_mode || 'auto'}
                onChange={(e) => set('season_mode', e.target.value)}
              >
                <option value="auto">
                  {t('تلقائي من التقويم الهجري')}
                  {season ? ` ${t('(دلوقتي: {label})', { label: season.label })}` : ''}
                </option>
                <option value="off">{t('إيقاف')}</option>
                {Object.values(SEASONS).map((s) => (
                  <option key={s.key} value={s.key}>
                    {t('{label} (يدوي)', { label: s.label })}
                  </option>
                ))}
              </select>
            </Field>
            {text('season_hours', t('مواعيد الموسم (رمضان مثلًا)'), { placeholder: t('بعد الفطار من 9 لـ 2 بالليل') })}
          </Grid>
          <p className="mt-4 flex items-start gap-2 rounded-lg bg-muted/60 px-3 py-2 text-xs text-muted-foreground">
            <Sparkles className="mt-0.5 size-3.5 shrink-0 text-primary" />
            {t('في الموسم بيظهر شريط تهنئة فوق، وشاشة الكشك بترحب بالأعضاء بتهنئة الموسم ومواعيده، وفي رسايل جاهزة للموسم في صفحة الواتساب.')}
          </p>
        </TitledPanel>

        <TitledPanel title={t('عقد الاشتراك')} icon={FileSignature}>
          {area('contract_terms', null, 7, {
            hint: t('تقدر تستخدم: {v0} اسم العضو، {v1} اسم الجيم، {v2} الباقة، {v3} تاريخ الانتهاء. العضو بيوقّع من ملفه ← المزيد ← عقد الاشتراك.', {
              v0: '{name}',
              v1: '{gym_name}',
              v2: '{package}',
              v3: '{end_date}',
            }),
          })}
        </TitledPanel>

        <WaCloudCard form={form} set={set} edit={edit} cloud={cloud} />

        <TitledPanel title={t('النسخ الاحتياطي')} icon={Database} className="lg:col-span-2">
          <div className="space-y-4">
            <label className="flex items-center justify-between gap-4">
              <span className="text-sm">{t('نسخة احتياطية تلقائية يوميًا عند فتح البرنامج (يحتفظ بآخر 20 نسخة)')}</span>
              <Switch
                data-field="auto_backup"
                checked={form.auto_backup !== '0'}
                disabled={!edit}
                onCheckedChange={(v) => set('auto_backup', v ? '1' : '0')}
              />
            </label>
            <div className="space-y-1.5 rounded-lg bg-muted/50 p-3 text-xs text-muted-foreground" data-testid="system-info">
              <div className="flex flex-wrap gap-1.5">
                <span>{t('قاعدة البيانات:')}</span>
                <span dir="ltr" className="break-all font-mono text-foreground/90">
                  {info?.dbPath ?? ''}
                </span>
              </div>
              <div className="flex flex-wrap gap-1.5">
                <span>{t('مجلد النسخ:')}</span>
                <span dir="ltr" className="break-all font-mono text-foreground/90">
                  {info?.backupDir ?? ''}
                </span>
                {info?.lastBackup ? <span>{t('• آخر نسخة تلقائية: {lastBackup}', { lastBackup: `\u2066${info.lastBackup}\u2069` })}</span> : null}
              </div>
            </div>
            {edit && (
              <Button variant="outline" onClick={() => void backup()}>
                <Database className="size-4" />
                {t('نسخة احتياطية الآن')}
              </Button>
            )}
          </div>
        </TitledPanel>
      </div>
    </div>
  );
}

function WaCloudCard({ form, set, edit, cloud }: { form: Form; set: (k: string, v: string) => void; edit: boolean; cloud: boolean }) {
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

interface FieldOpts {
  type?: string;
  ltr?: boolean;
  wide?: boolean;
  hint?: string;
  placeholder?: string;
  absent?: string;
}

function Grid({ children }: { children: ReactNode }) {
  return <div className="grid gap-4 sm:grid-cols-2">{children}</div>;
}

function Field({ label, hint, wide, group, children }: { label: string | null; hint?: string; wide?: boolean; group?: boolean; children: ReactNode }) {
  // A group of buttons must not sit inside a label, which would forward clicks to the first.
  const Tag = group ? 'div' : 'label';
  return (
    <Tag className={cn('block space-y-1.5', wide && 'sm:col-span-2')}>
      {label && <span className="field-label block">{label}</span>}
      {children}
      {hint && <span className="block text-[11px] leading-snug text-muted-foreground">{hint}</span>}
    </Tag>
  );
}

function Choice({
  name,
  value,
  onChange,
  options,
  disabled,
}: {
  name: string;
  value: string;
  onChange: (v: string) => void;
  options: ReadonlyArray<{ value: string; label: string }>;
  disabled?: boolean;
}) {
  return (
    <div className="flex flex-wrap gap-2" role="radiogroup" data-name={name}>
      {options.map((o) => {
        const on = o.value === value;
        return (
          <button
            key={o.value}
            type="button"
            role="radio"
            aria-checked={on}
            data-value={o.value}
            disabled={disabled}
            onClick={() => onChange(o.value)}
            className={cn(
              'rounded-lg border px-3 py-2 text-sm transition-colors disabled:cursor-not-allowed',
              on ? 'border-primary bg-primary/10 font-semibold text-primary-ink' : 'hover:bg-accent/40 disabled:opacity-60',
            )}
          >
            {o.label}
          </button>
        );
      })}
    </div>
  );
}
