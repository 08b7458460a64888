// The gym's configuration: every allow-listed setting in one working copy,
// saved together; plus the brand, the interface language, the WhatsApp Cloud
// account and the backups, which have commands of their own.
import { useEffect, useState } from 'react';
import { Building2, CalendarCheck, FileSignature, Loader2, Save, Settings as SettingsIcon, Sparkles, Users, Wallet } from 'lucide-react';
import { isEnglish, t } from '../i18n';
import { call } from '../lib/command';
import { cn } from '../lib/utils';
import { useAuth } from '../frame/auth';
import { SEASONS, todaysSeason } from '../frame/branding';
import { useData } from '../frame/data';
import { errorId, FieldError, fieldError, NumberInput } from '../components/form';
import { PageHeader } from '../components/PageHeader';
import { TitledPanel } from '../components/TitledPanel';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { Input, inputClass } from '../components/ui/input';
import { BackupPanel } from './BackupPanel';
import { BrandingEditor } from './BrandingEditor';
import { LanguagePanel } from './LanguagePanel';
import { settingsForm, settingsToSave } from './logic';
import { fail, Field, Grid, type FieldOpts, type Form, type TextField } from './settingsParts';
import { WaCloudCard } from './WaCloudCard';
import { WhatsAppPanel } from './WhatsAppPanel';

// The dictionary's entry for "العنوان" names a title field elsewhere; here it labels an address.
const addressLabel = () => (isEnglish() ? 'Address' : 'العنوان');

export default function SettingsPage() {
  const { hasPermission, isSuperAdmin } = useAuth();
  const { settings, reloadSettings } = useData();
  const edit = hasPermission('settings', 'edit');
  const [form, setForm] = useState<Form>(() => settingsForm(settings));
  const [saving, setSaving] = useState(false);

  useEffect(() => setForm(settingsForm(settings)), [settings]);

  const set = (key: string, value: string) => setForm((f) => ({ ...f, [key]: value }));

  // Filled while the page renders: the keys shown as number fields, and those that hold amounts.
  const numKeys = new Set<string>();
  const moneyKeys = new Set<string>();

  const save = async () => {
    const bad = [...numKeys].find((k) => fieldError({ name: k, value: form[k], number: true, money: moneyKeys.has(k) }));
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

  // Field helpers bound to this form and the edit right.
  const text: TextField = (key, label, opts = {}) => (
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
    if (opts.money) moneyKeys.add(key);
    const value = form[key] ?? opts.absent ?? '';
    const err = fieldError({ name: key, value, number: true, money: opts.money });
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

        <LanguagePanel edit={edit} />

        <TitledPanel title={t('بيانات الصالة')} icon={Building2}>
          <Grid>
            {text('gym_name', t('اسم الصالة (يظهر في الرسائل والإيصالات)'))}
            {text('gym_phone', t('رقم التواصل'), { ltr: true })}
            {text('gym_address', addressLabel())}
            {text('currency', t('العملة'))}
            {text('receipt_footer', t('نص أسفل الإيصال'), { wide: true, placeholder: t('شكرًا لزيارتكم 💪') })}
          </Grid>
        </TitledPanel>

        <WhatsAppPanel form={form} set={set} edit={edit} text={text} />

        <TitledPanel title={t('الاشتراكات والحضور')} icon={CalendarCheck}>
          <Grid>
            {num('qr_card_fee', t('رسوم كارت العضوية'), { money: true })}
            {num('day_pass_price', t('سعر الحصة اليومية (زائر)'), { money: true })}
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
            {num('monthly_target', t('هدف الإيراد الشهري'), { wide: true, money: true, hint: t('يظهر في لوحة التحكم مع توقع الإيراد بنهاية الشهر') })}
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

        <BackupPanel form={form} set={set} edit={edit} />
      </div>
    </div>
  );
}
