// The sign-in screen of "/login", with the first-run form that creates the
// first administrator when the database has none.
import { useEffect, useId, useRef, useState, type FormEvent, type KeyboardEvent, type ReactNode } from 'react';
import { Eye, EyeOff, Languages, MessageCircle, ScanLine, ShieldCheck, Wallet } from 'lucide-react';
import { getLang, t } from '../i18n';
import { FieldError, focusFirstError, formErrors, invalidProps, NAME_MAX, type FieldErrors } from '../components/form';
import { Button } from '../components/ui/button';
import { inputClass } from '../components/ui/input';
import { readKey, writeKey } from '../lib/storage';
import { cn } from '../lib/utils';
import { LAST_EMAIL_KEY, useAuth } from './auth';
import { BrandLogo, useAppName, useBranding } from './branding';
import { invoke } from './bridge';
import { switchLanguage } from './startup';

const WORDS = ['الأعضاء', 'الحضور', 'الخزنة', 'الواتساب', 'المتجر', 'الموظفين'];
const WORD_MS = 2200;

const TILES: ReadonlyArray<{ icon: typeof ScanLine; title: string; line: string }> = [
  { icon: ScanLine, title: 'دخول بالكارت في ثانية', line: 'ترحيب بالصوت وتنبيه لو الاشتراك قرب يخلص' },
  { icon: Wallet, title: 'جرد ووردية مظبوطين', line: 'كل جنيه معروف دخل منين ومع مين' },
  { icon: MessageCircle, title: 'واتساب بيشتغل لوحده', line: 'تذكير، تهنئة، واسترجاع اللي غابوا' },
  { icon: ShieldCheck, title: 'كل موظف يشوف شغله بس', line: 'صلاحيات لكل صفحة ولكل رقم' },
];

function Field({ id, label, children, hint }: { id: string; label: string; children: ReactNode; hint?: ReactNode }) {
  return (
    <div className="flex flex-col gap-1.5">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      {children}
      {hint}
    </div>
  );
}

function CyclingWord() {
  const [i, setI] = useState(0);
  useEffect(() => {
    const id = window.setInterval(() => setI((n) => (n + 1) % WORDS.length), WORD_MS);
    return () => window.clearInterval(id);
  }, []);
  return (
    <span key={i} className="signin-word inline-block text-primary">
      {t(WORDS[i])}
    </span>
  );
}

function BrandPanel() {
  const { shown } = useBranding();
  const appName = useAppName();
  return (
    <aside className="signin-panel relative hidden flex-1 flex-col justify-between overflow-hidden border-e bg-sidebar p-12 lg:flex">
      <div className="signin-blob signin-blob-a" aria-hidden />
      <div className="signin-blob signin-blob-b" aria-hidden />
      <div className="relative flex items-center gap-4">
        <span className="relative inline-flex">
          <span className="signin-ring" aria-hidden />
          <span className="signin-ring signin-ring-2" aria-hidden />
          <BrandLogo size={56} framed className="relative" />
        </span>
        <div className="min-w-0">
          <div className="truncate text-xl font-bold" dir="auto">{appName}</div>
          {/* It sits on the brand colour's glow: the panel's own text tone reads on it whatever the colour. */}
          {shown.tagline && <div className="truncate text-sm text-sidebar-foreground">{shown.tagline}</div>}
        </div>
      </div>

      <div className="relative max-w-xl">
        <h2 className="text-4xl font-bold leading-[1.35]">
          {t('كل اللي محتاجه عشان تدير')} <CyclingWord />
          <br />
          {t('من مكان واحد.')}
        </h2>
        <svg viewBox="0 0 400 40" className="signin-pulse mt-6 h-10 w-full max-w-md text-primary" fill="none" aria-hidden>
          <path
            d="M0 20 H120 L135 6 L150 34 L165 2 L180 38 L195 20 H400"
            stroke="currentColor"
            strokeWidth="2.5"
            strokeLinecap="round"
            strokeLinejoin="round"
            pathLength={1}
          />
        </svg>
        <div className="mt-8 grid grid-cols-2 gap-3">
          {TILES.map(({ icon: Icon, title, line }) => (
            <div key={title} className="surface flex gap-3 p-4">
              <span className="flex size-9 shrink-0 items-center justify-center rounded-lg bg-primary/12 text-primary">
                <Icon className="size-4.5" />
              </span>
              <div className="min-w-0">
                <div className="text-sm font-semibold">{t(title)}</div>
                <div className="mt-0.5 text-xs text-muted-foreground">{t(line)}</div>
              </div>
            </div>
          ))}
        </div>
      </div>

      <div className="relative text-xs text-muted-foreground">
        {t('شغال على جهازك من غير إنترنت • ©')} {new Date().getFullYear()} <bdi>{appName}</bdi>
      </div>
    </aside>
  );
}

export default function SignIn() {
  const { login, setupFirstAdmin } = useAuth();
  const appName = useAppName();
  const [mode, setMode] = useState<'pending' | 'signin' | 'setup'>('pending');
  const [fullName, setFullName] = useState('');
  const [email, setEmail] = useState(() => readKey(LAST_EMAIL_KEY) ?? '');
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [show, setShow] = useState(false);
  const [caps, setCaps] = useState(false);
  const [error, setError] = useState('');
  const [errors, setErrors] = useState<FieldErrors>({});
  const [busy, setBusy] = useState(false);
  const [shake, setShake] = useState(false);
  const nameRef = useRef<HTMLInputElement>(null);
  const emailRef = useRef<HTMLInputElement>(null);
  const passwordRef = useRef<HTMLInputElement>(null);
  const uid = useId();
  const ids = { name: `${uid}-name`, email: `${uid}-email`, password: `${uid}-pw`, confirm: `${uid}-confirm` };

  useEffect(() => {
    let live = true;
    invoke('needs_setup')
      .then((v) => {
        if (!live) return;
        if (v === true) {
          setEmail('');
          setMode('setup');
        } else setMode('signin');
      })
      .catch(() => live && setMode('signin'));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    if (mode === 'setup') nameRef.current?.focus();
    else if (mode === 'signin') (email ? passwordRef : emailRef).current?.focus();
    // Only when the form first appears.
  }, [mode]);

  const onCaps = (e: KeyboardEvent<HTMLInputElement>) => setCaps(e.getModifierState?.('CapsLock') === true);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError('');
    const setupForm = mode === 'setup';
    const found = formErrors([
      ...(setupForm ? [{ name: 'fullName', value: fullName, required: true, max: NAME_MAX }] : []),
      { name: 'email', value: email, required: true, email: true },
      { name: 'password', value: password, required: true, min: setupForm ? 6 : undefined },
      ...(setupForm ? [{ name: 'confirm', value: confirm, required: true, min: 6 }] : []),
    ]);
    setErrors(found);
    if (Object.keys(found).length > 0) {
      focusFirstError(e.currentTarget as HTMLFormElement, found);
      return;
    }
    if (mode === 'setup' && password !== confirm) {
      setError(t('كلمتا المرور غير متطابقتين'));
      return;
    }
    setBusy(true);
    const mail = email.trim();
    try {
      if (mode === 'setup') await setupFirstAdmin(fullName.trim(), mail, password);
      else await login(mail, password);
      writeKey(LAST_EMAIL_KEY, mail);
    } catch (err) {
      setError((err instanceof Error && err.message) || t('الإيميل أو كلمة المرور مش صح'));
      setShake(true);
      window.setTimeout(() => setShake(false), 500);
    } finally {
      setBusy(false);
    }
  };

  const setup = mode === 'setup';
  const english = getLang() === 'en';
  const eye = (
    <button
      type="button"
      onClick={() => setShow((s) => !s)}
      aria-label={show ? t('إخفاء كلمة المرور') : t('إظهار كلمة المرور')}
      className="absolute inset-y-0 end-0 flex w-11 items-center justify-center text-muted-foreground hover:text-foreground"
    >
      {show ? <EyeOff className="size-4" /> : <Eye className="size-4" />}
    </button>
  );

  return (
    <div className="signin relative flex min-h-full">
      <BrandPanel />
      <div className="relative flex w-full flex-col lg:w-[500px] lg:shrink-0">
        <div className="flex justify-end p-4">
          <Button variant="ghost" size="sm" onClick={() => void switchLanguage(english ? 'ar' : 'en', { dropLangParam: true })}>
            <Languages className="size-4" />
            <span lang={english ? 'ar' : 'en'}>{english ? 'العربية' : 'English'}</span>
          </Button>
        </div>
        <div className="flex flex-1 items-center justify-center px-6 pb-12">
          <div className="signin-rise w-full max-w-sm">
            <div className="mb-8 flex flex-col items-center gap-3 text-center lg:hidden">
              <BrandLogo size={64} framed />
              <div className="text-lg font-bold" dir="auto">{appName}</div>
            </div>
            {mode === 'pending' ? (
              <div className="flex flex-col items-center gap-3 py-16 text-muted-foreground" role="status">
                <span className="size-6 animate-spin rounded-full border-2 border-primary border-t-transparent" aria-hidden />
                <span className="text-sm">{t('جاري التحميل')}</span>
              </div>
            ) : (
              <form onSubmit={submit} className={cn('flex flex-col gap-4', shake && 'signin-shake')} noValidate>
                <div className="mb-2">
                  <h1 className="text-2xl font-bold">{setup ? t('أهلاً بيك! اعمل حساب المدير') : t('أهلاً بيك تاني')}</h1>
                  <p className="mt-1.5 text-sm text-muted-foreground">
                    {setup
                      ? t('ده الحساب اللي هتدخل بيه البرنامج، وليه كل الصلاحيات. بعد كده تقدر تضيف الموظفين من صفحة المستخدمين.')
                      : t('سجّل دخولك عشان تكمّل شغلك')}
                  </p>
                </div>
                {error && (
                  <div role="alert" className="rounded-lg border border-destructive/40 bg-destructive/10 px-3 py-2.5 text-sm text-red-300">
                    {error}
                  </div>
                )}
                {setup && (
                  <Field id={ids.name} label={t('اسمك')}>
                    <input
                      id={ids.name}
                      ref={nameRef}
                      name="fullName"
                      dir="auto"
                      aria-required
                      value={fullName}
                      onChange={(e) => setFullName(e.target.value)}
                      className={inputClass}
                      autoComplete="name"
                      {...invalidProps('fullName', errors)}
                    />
                    <FieldError name="fullName" errors={errors} />
                  </Field>
                )}
                <Field id={ids.email} label={t('البريد الإلكتروني')}>
                  <input
                    id={ids.email}
                    ref={emailRef}
                    name="email"
                    type="email"
                    dir="ltr"
                    aria-required
                    {...invalidProps('email', errors)}
                    value={email}
                    onChange={(e) => setEmail(e.target.value)}
                    placeholder="name@example.com"
                    className={cn(inputClass, 'text-start')}
                    autoComplete="username"
                  />
                  <FieldError name="email" errors={errors} />
                </Field>
                <Field
                  id={ids.password}
                  label={t('كلمة المرور')}
                  hint={
                    <>
                      {caps && <span className="text-xs text-amber-400">{t('زرار Caps Lock شغال')}</span>}
                      {setup && <span className="text-xs text-muted-foreground">{t('6 حروف أو أرقام على الأقل. احفظها كويس، مفيش حد غيرك يعرفها.')}</span>}
                    </>
                  }
                >
                  <span dir="ltr" className="relative block">
                    <input
                      id={ids.password}
                      ref={passwordRef}
                      name="password"
                      type={show ? 'text' : 'password'}
                      dir="ltr"
                      aria-required
                      {...invalidProps('password', errors)}
                      value={password}
                      onChange={(e) => setPassword(e.target.value)}
                      onKeyDown={onCaps}
                      onKeyUp={onCaps}
                      className={cn(inputClass, 'pe-11 text-start')}
                      autoComplete={setup ? 'new-password' : 'current-password'}
                    />
                    {eye}
                  </span>
                  <FieldError name="password" errors={errors} />
                </Field>
                {setup && (
                  <Field id={ids.confirm} label={t('تأكيد كلمة المرور')}>
                    <input
                      id={ids.confirm}
                      name="confirm"
                      type={show ? 'text' : 'password'}
                      dir="ltr"
                      aria-required
                      {...invalidProps('confirm', errors)}
                      value={confirm}
                      onChange={(e) => setConfirm(e.target.value)}
                      className={cn(inputClass, 'text-start')}
                      autoComplete="new-password"
                    />
                    <FieldError name="confirm" errors={errors} />
                  </Field>
                )}
                <Button type="submit" size="lg" disabled={busy} className="mt-2 w-full">
                  {busy && <span className="size-4 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden />}
                  {setup ? t('اعمل الحساب وادخل') : t('دخول')}
                </Button>
                {!setup && <p className="text-center text-xs text-muted-foreground">{t('الصفحات اللي هتظهرلك بتتحدد حسب الصلاحيات اللي المدير عملها لدورك.')}</p>}
              </form>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
