// Reception's scan station: a card reader types the code and Enter, the
// station looks the member up, refuses an ended subscription itself and
// records the visit; an optional face mode checks in whoever it recognises.
import { CircleCheck, CircleX, Clock, LoaderCircle, ScanFace, ScanLine, User } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { Link } from 'react-router-dom';
import { Button, Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle, PageHeader, Switch, toast } from '../components';
import { Ltr } from '../components/bidi';
import { useAuth } from '../frame/auth';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { t } from '../i18n';
import { call, toCodedError } from '../lib/command';
import type { CheckinResult, Member } from '../lib/contract';
import { fmtDate, fmtMoney } from '../lib/format';
import { isMemberActive } from '../lib/members';
import { readKey, writeKey } from '../lib/storage';
import { cn } from '../lib/utils';
import {
  checkinExtras,
  cleanScan,
  completeCode,
  firstName,
  isDoubleScan,
  KIND_CHIPS,
  KIND_TITLES,
  kindOfFailure,
  statusDetail,
  toneHz,
  type LastScan,
  type ResultKind,
} from './scan';
import { playTone, speak, stopSpeech } from './sound';

const FACE_KEY = 'checkin_face';

interface ScanResult {
  kind: ResultKind;
  member: Member | null;
  reply: CheckinResult | null;
  detail: string;
}

function KindIcon({ kind, className }: { kind: ResultKind; className?: string }) {
  const Icon = kind === 'recorded' ? CircleCheck : kind === 'duplicate' ? Clock : CircleX;
  return <Icon className={className} aria-hidden />;
}

function StatusChip({ kind }: { kind: ResultKind }) {
  return (
    <span className={cn(KIND_CHIPS[kind], 'gap-1')} data-kind={kind}>
      <KindIcon kind={kind} className="size-3.5" />
      {t(KIND_TITLES[kind])}
    </span>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-xl bg-muted/50 px-3 py-2.5">
      <div className="text-xs text-muted-foreground">{label}</div>
      <div className="num mt-0.5 truncate font-semibold">{value}</div>
    </div>
  );
}

export default function CheckinPage() {
  const { packagesById, reloadMembers } = useData();
  const { hasPermission } = useAuth();
  const FaceScanner = MOUNTS.FaceScanner;
  const [face, setFace] = useState(() => readKey(FACE_KEY) === '1');
  const [text, setText] = useState('');
  const [running, setRunning] = useState(false);
  const [result, setResult] = useState<ScanResult | null>(null);
  const [sound, setSound] = useState(true);
  const [photoOpen, setPhotoOpen] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);
  const runningRef = useRef(false);
  const soundRef = useRef(true);
  const retryText = useRef('');
  const lastOk = useRef<LastScan | null>(null);
  const alive = useRef(true);
  const inputRef = useRef<HTMLInputElement>(null);
  const buttonRef = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    alive.current = true;
    inputRef.current?.focus();
    return () => {
      alive.current = false;
      stopSpeech();
    };
  }, []);

  const toggleFace = () => {
    setFace((on) => {
      writeKey(FACE_KEY, on ? '0' : '1');
      return !on;
    });
  };

  const check = useCallback(
    async (raw: string) => {
      const focused = document.activeElement;
      const hadFocus = focused === inputRef.current || focused === buttonRef.current;
      const cleaned = cleanScan(raw);
      if (!cleaned || runningRef.current) return;
      setText('');
      if (isDoubleScan(cleaned, lastOk.current, Date.now())) return;
      runningRef.current = true;
      setRunning(true);
      retryText.current = cleaned;
      setResult(null);

      let out: ScanResult;
      let member: Member | null = null;
      try {
        const code = completeCode(cleaned);
        member = await call('get_member_by_qr', { code });
        if (!member && code !== cleaned) member = await call('get_member_by_qr', { code: cleaned });
        if (!member) out = { kind: 'notFound', member: null, reply: null, detail: '' };
        else if (!isMemberActive(member)) out = { kind: 'expired', member, reply: null, detail: '' };
        else {
          const reply = await call('log_checkin', { memberId: member.id, method: 'barcode' });
          out = { kind: reply.duplicate ? 'duplicate' : 'recorded', member, reply, detail: '' };
        }
      } catch (e) {
        const err = toCodedError(e);
        const kind = kindOfFailure(err.code);
        const detail = kind === 'blocked' ? err.detail : err.code === 'PERMISSION_DENIED' ? err.message : '';
        out = { kind, member, reply: null, detail };
      }

      runningRef.current = false;
      setRunning(false);
      if (!alive.current) return;
      const ok = out.kind === 'recorded' || out.kind === 'duplicate';
      if (ok) lastOk.current = { text: cleaned.toUpperCase(), at: Date.now() };
      setResult(out);

      const title = t(KIND_TITLES[out.kind]);
      const parts = [out.member?.fullName ?? '', statusDetail(out.kind, out.reply, out.detail)];
      if (out.kind === 'recorded' && out.reply) parts.push(...checkinExtras(out.reply));
      toast({ title, description: parts.filter(Boolean).join(' • '), variant: ok ? 'default' : 'destructive' });
      if (ok) void reloadMembers();
      if (soundRef.current) {
        playTone({ hz: toneHz(out.kind), seconds: 0.3, type: 'sine', from: 0.1, to: 0.001 });
        speak(title);
      }
      if (hadFocus) inputRef.current?.focus({ preventScroll: true });
    },
    [reloadMembers],
  );

  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    void check(text);
  };

  const retry = () => {
    inputRef.current?.focus({ preventScroll: true });
    void check(retryText.current);
  };

  const onFaceMatch = useCallback(
    async (memberId: string, name: string) => {
      const first = firstName(name);
      try {
        const reply = await call('log_checkin', { memberId, method: 'face' });
        speak(reply.duplicate ? t('{first}. انت مسجل بالفعل', { first }) : t('أهلاً {first}', { first }));
        toast({
          title: reply.duplicate ? t('{name} مسجل بالفعل', { name }) : t('✅ دخل بالوش: {name}', { name }),
          description: reply.sessionsLeft != null ? t('باقي {sessionsLeft} حصة', { sessionsLeft: reply.sessionsLeft }) : undefined,
        });
        void reloadMembers();
      } catch (e) {
        speak(t('عذراً {first}. راجع الاستقبال', { first }));
        toast({ title: `${name}: ${toCodedError(e).message}`, variant: 'destructive' });
      }
    },
    [reloadMembers],
  );

  const m = result?.member ?? null;
  const pkgName = (mem: Member) =>
    mem.packageId ? (packagesById.get(mem.packageId)?.name ?? '—') : t('اشتراك مباشر');
  const canRenew = hasPermission('members', 'view') && hasPermission('members', 'edit');

  return (
    <div>
      <PageHeader
        icon={ScanLine}
        title={t('تسجيل الدخول')}
        description={t('امسح كارت العضو أو اكتب الكود / رقم الموبايل — أو فعّل الدخول بالوش — اختصار سريع F2')}
        actions={
          FaceScanner ? (
            <Button variant={face ? 'primary' : 'outline'} onClick={toggleFace}>
              <ScanFace className="size-4" />
              {face ? t('إيقاف الدخول بالوش') : t('الدخول بالوش')}
            </Button>
          ) : undefined
        }
      />

      {face && FaceScanner && (
        <div className="surface mx-auto mb-6 aspect-video max-h-[340px] overflow-hidden">
          <FaceScanner onMatch={(id, name) => void onFaceMatch(id, name)} className="size-full" />
        </div>
      )}

      <div className="grid gap-6 lg:grid-cols-5">
        <section className="surface p-5 lg:col-span-2">
          <div className="mb-4 flex items-center justify-between gap-3">
            <h2 className="section-title">
              <ScanLine className="size-4 text-primary" />
              {t('محطة المسح والتحقق')}
            </h2>
            <label className="flex items-center gap-2 text-sm text-muted-foreground">
              {t('صوت الماسح')}
              <Switch
                checked={sound}
                aria-label={t('صوت الماسح')}
                onCheckedChange={(v) => {
                  setSound(v);
                  soundRef.current = v;
                  if (!v) stopSpeech();
                }}
              />
            </label>
          </div>
          <form onSubmit={onSubmit} noValidate className="flex flex-col gap-3">
            <label htmlFor="checkin-code" className="text-sm font-medium">
              {t('كود العضو أو رقم الموبايل')}
            </label>
            <input
              id="checkin-code"
              ref={inputRef}
              value={text}
              readOnly={running}
              onChange={(e) => setText(e.target.value)}
              placeholder={t('امسح الكارت أو اكتب هنا')}
              autoComplete="off"
              className="h-14 w-full rounded-xl border border-input bg-background px-4 text-lg outline-none focus:border-primary focus:ring-2 focus:ring-primary/30"
            />
            <Button ref={buttonRef} type="submit" size="lg" disabled={running}>
              {running ? <LoaderCircle className="size-4 animate-spin" /> : <CircleCheck className="size-4" />}
              {running ? t('جاري التحقق…') : t('تسجيل الحضور')}
            </Button>
          </form>
        </section>

        <section className="surface p-5 lg:col-span-3" aria-live="polite">
          <h2 className="section-title mb-4">{t('آخر عملية مسح')}</h2>
          {!result ? (
            <div className="flex flex-col items-center justify-center gap-3 py-12 text-muted-foreground">
              <ScanLine className={cn('size-12', running && 'animate-pulse text-primary')} />
              <p>{running ? t('جاري التحقق من العضو…') : t('في انتظار مسح كارت')}</p>
            </div>
          ) : (
            <div className="flex flex-col gap-4" data-testid="scan-result">
              <div className="flex items-start gap-4">
                {m &&
                  (m.photo ? (
                    <button
                      type="button"
                      onClick={() => setPhotoOpen(true)}
                      aria-label={t('تكبير صورة {fullName}', { fullName: m.fullName })}
                      className="size-14 shrink-0 overflow-hidden rounded-xl ring-1 ring-border"
                    >
                      <img src={m.photo} alt="" className="size-full object-cover" />
                    </button>
                  ) : (
                    <span className="flex size-14 shrink-0 items-center justify-center rounded-xl bg-muted text-muted-foreground">
                      <User className="size-7" />
                    </span>
                  ))}
                <div className="min-w-0 flex-1">
                  {m && (
                    <>
                      <div className="truncate text-lg font-bold">{m.fullName}</div>
                      <div className="num text-sm text-muted-foreground">
                        <Ltr>{m.phoneNumber}</Ltr>
                      </div>
                    </>
                  )}
                  <div className="mt-2">
                    <StatusChip kind={result.kind} />
                  </div>
                  <p className="mt-2 text-sm text-muted-foreground" data-testid="scan-detail">
                    {statusDetail(result.kind, result.reply, result.detail)}
                  </p>
                </div>
              </div>
              {m && (
                <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
                  <Figure label={t('الباقة')} value={pkgName(m)} />
                  <Figure label={t('انتهاء الاشتراك')} value={fmtDate(m.subscriptionEndDate)} />
                  <Figure label={t('المبلغ المتبقي')} value={fmtMoney(m.remainingAmount)} />
                  <Figure label={t('النقاط')} value={String(m.totalLoyaltyPoints)} />
                </div>
              )}
              <div className="flex flex-wrap gap-2">
                {m && (
                  <Button variant="outline" onClick={() => setDetailsOpen(true)}>
                    {t('عرض بيانات العضو')}
                  </Button>
                )}
                {m && (result.kind === 'expired' || result.kind === 'noSessions') && canRenew && (
                  <Link className="inline-flex h-10 items-center rounded-lg bg-primary px-4 text-sm font-medium text-primary-foreground" to={`/members?member=${encodeURIComponent(m.id)}`}>
                    {t('فتح ملف العضو للتجديد')}
                  </Link>
                )}
                {result.kind === 'error' && !result.detail && (
                  <Button variant="outline" onClick={retry}>
                    {t('إعادة المحاولة')}
                  </Button>
                )}
              </div>
            </div>
          )}
        </section>
      </div>

      {m && (
        <Dialog open={photoOpen} onOpenChange={setPhotoOpen}>
          <DialogContent className="max-w-3xl!">
            <DialogHeader>
              <DialogTitle>{t('صورة {fullName}', { fullName: m.fullName })}</DialogTitle>
              <DialogDescription className="sr-only">{m.fullName}</DialogDescription>
            </DialogHeader>
            {m.photo && <img src={m.photo} alt={m.fullName} className="mx-auto max-h-[75vh] rounded-xl object-contain" />}
          </DialogContent>
        </Dialog>
      )}

      {m && result && (
        <Dialog open={detailsOpen} onOpenChange={setDetailsOpen}>
          <DialogContent>
            <DialogHeader>
              <DialogTitle>{m.fullName}</DialogTitle>
              <DialogDescription className="num">
                <Ltr>{m.phoneNumber}</Ltr>
              </DialogDescription>
            </DialogHeader>
            <div>
              <StatusChip kind={result.kind} />
              <p className="mt-2 text-sm text-muted-foreground">{statusDetail(result.kind, result.reply, result.detail)}</p>
            </div>
            <div className="grid grid-cols-2 gap-3">
              <Figure label={t('الباقة')} value={pkgName(m)} />
              <Figure label={t('بداية الاشتراك')} value={fmtDate(m.subscriptionStartDate)} />
              <Figure label={t('انتهاء الاشتراك')} value={fmtDate(m.subscriptionEndDate)} />
              <Figure label={t('قيمة الاشتراك')} value={fmtMoney(m.subscriptionPrice)} />
              <Figure label={t('المدفوع')} value={fmtMoney(m.paidAmount)} />
              <Figure label={t('المبلغ المتبقي')} value={fmtMoney(m.remainingAmount)} />
              <Figure label={t('النقاط')} value={String(m.totalLoyaltyPoints)} />
              <Figure label={t('العضوية')} value={m.vipStatus ? 'VIP' : t('أساسي')} />
              <Figure label={t('الكود')} value={m.qrCode || '—'} />
              <Figure label={t('رقم العضو')} value={m.id.slice(0, 8)} />
            </div>
          </DialogContent>
        </Dialog>
      )}
    </div>
  );
}
