// Self check-in at the door: a hidden input keeps the focus for the card
// reader, each result shows for 5.5 s, the month's top five sit beside it,
// and leaving needs the signed-in account's password.
import { CircleCheck, CircleX, Flag, Flame, Lock, Maximize, Medal, ScanFace, ScanLine, Snowflake, Trophy } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type FormEvent } from 'react';
import { useNavigate } from 'react-router-dom';
import { Button, Dialog, DialogContent, DialogHeader, DialogTitle, DialogDescription, MemberAvatar, Tip } from '../components';
import { BrandLogo, seasonForSetting, useAppName } from '../frame/branding';
import { useData } from '../frame/data';
import { MOUNTS } from '../frame/mounts';
import { t } from '../i18n';
import { call, toCodedError } from '../lib/command';
import type { CheckinResult, LeaderRow, Member } from '../lib/contract';
import { daysUntil, fmtNumber, fmtTime, fmtWeekdayDate, monthName, startOfMonth, tzOffset } from '../lib/format';
import { isMemberActive } from '../lib/members';
import { readKey, writeKey } from '../lib/storage';
import { cn } from '../lib/utils';
import { completeCode, firstName } from './scan';
import { playTone, speak } from './sound';

export const RESULT_MS = 5500;
const LEADERBOARD_MS = 300_000;
const FOCUS_MS = 1500;
const FACE_KEY = 'kiosk_face';

interface Shown {
  ok: boolean;
  member: Member | null;
  reply: CheckinResult | null;
  reason: string;
}

const successTone = () => playTone({ hz: 880, seconds: 0.3, type: 'sine', from: 0.12, to: 0.01 });
const refusalTone = () => playTone({ hz: 220, seconds: 0.6, type: 'square', from: 0.12, to: 0.01 });

/** What the kiosk says to a member just checked in. */
export function greeting(first: string, r: CheckinResult): string {
  if (r.duplicate) return t('{first}. انت مسجل بالفعل', { first });
  if (r.challenge?.justCompleted) return t('مبروك يا {first}. خلصت {title}', { first, title: r.challenge.title });
  if (r.newBadges.length > 0) return t('مبروك يا {first}. حققت إنجاز {title}', { first, title: r.newBadges[0].title });
  if (r.streakWeeks >= 2) return t('أهلاً {first}. {streakWeeks} أسابيع ورا بعض. كمّل', { first, streakWeeks: r.streakWeeks });
  return t('أهلاً {first}. تمرين موفق', { first });
}

function Tile({ label, value, warn }: { label: string; value: string; warn?: boolean }) {
  return (
    <div className="rounded-2xl bg-background/40 px-4 py-3 text-center ring-1 ring-border">
      <div className="text-sm text-muted-foreground">{label}</div>
      <div className={cn('num mt-1 text-3xl font-bold', warn && 'text-amber-400')}>{value}</div>
    </div>
  );
}

function ResultCard({ shown }: { shown: Shown }) {
  const { ok, member: m, reply: r, reason } = shown;
  const badgeIcons = MOUNTS.BadgeIcons;
  const daysLeft = m ? daysUntil(m.subscriptionEndDate) : 0;
  const sessions = m && m.sessionsTotal > 0 ? (ok ? (r?.sessionsLeft ?? null) : m.sessionsTotal - m.sessionsUsed) : null;
  const low = daysLeft <= 3;
  return (
    <div
      data-testid="kiosk-result"
      className={cn(
        'mx-auto flex w-full max-w-2xl flex-col items-center gap-4 rounded-3xl border-2 p-8 text-center animate-[dialog-in_200ms_ease-out]',
        ok ? 'border-emerald-500 bg-emerald-500/10' : 'border-red-500 bg-red-500/10',
      )}
    >
      {m ? <MemberAvatar name={m.fullName} photo={m.photo} size={160} className="rounded-3xl" /> : <CircleX className="size-32 text-red-500" />}
      <h2 className="flex items-center gap-2 text-3xl font-bold">
        {ok ? <CircleCheck className="size-8 text-emerald-400" /> : <CircleX className="size-8 text-red-400" />}
        {!ok ? t('غير مسموح') : r?.duplicate ? t('مسجل بالفعل') : t('أهلاً {v0}', { v0: firstName(m?.fullName ?? '') })}
      </h2>
      {m && <div className="text-xl">{m.fullName}</div>}
      {!ok && <div className="text-lg font-semibold text-red-400">{reason}</div>}
      {ok && r && (
        <>
          <div className="grid w-full grid-cols-3 gap-3">
            <Tile label={t('باقي في الاشتراك')} value={t('{v0} يوم', { v0: Math.max(0, daysLeft) })} warn={low} />
            {sessions !== null ? (
              <Tile label={t('الحصص المتبقية')} value={String(sessions)} warn={sessions <= 2} />
            ) : (
              <Tile label={t('زياراتك الشهر ده')} value={String(r.visitsThisMonth)} />
            )}
            <Tile label={t('إجمالي زياراتك')} value={String(r.totalVisits)} />
          </div>
          {r.streakWeeks >= 2 && (
            <div className="flex items-center gap-2 text-lg text-orange-400">
              <Flame className="size-6" />
              <span className="num font-bold">{r.streakWeeks}</span>
              {t('أسابيع ورا بعض — ما تقطعش!')}
            </div>
          )}
          {r.newBadges.length > 0 && (
            <div className="w-full rounded-2xl bg-amber-500/10 p-3 ring-1 ring-amber-500/30">
              <div className="mb-1 font-bold text-amber-400">{t('إنجاز جديد!')}</div>
              {r.newBadges.map((b) => {
                const Icon = badgeIcons?.[b.title] ?? Trophy;
                return (
                  <div key={b.title} className="flex items-center justify-center gap-2">
                    <Icon className="size-5 text-amber-400" />
                    {b.title}
                  </div>
                );
              })}
            </div>
          )}
          {r.challenge && (
            <div className="w-full">
              <div className="flex items-center justify-center gap-2">
                <Flag className="size-5 text-primary" />
                <span>
                  {r.challenge.title}: <span className="num">{Math.min(r.challenge.progress, r.challenge.target)} / {r.challenge.target}</span> {t('يوم', { n: r.challenge.target })}
                </span>
              </div>
              <div className="mt-2 h-2 overflow-hidden rounded-full bg-muted">
                <div
                  className="h-full bg-primary"
                  style={{ width: `${Math.min(100, r.challenge.target > 0 ? (r.challenge.progress / r.challenge.target) * 100 : 0)}%` }}
                />
              </div>
              {r.challenge.justCompleted && <div className="mt-2 font-semibold text-emerald-400">{t('خلّصت التحدي! راجع الاستقبال عشان جايزتك')}</div>}
            </div>
          )}
          {r.unfrozen && (
            <div className="flex items-center gap-2 text-sky-400">
              <Snowflake className="size-5" />
              {t('تم إنهاء التجميد — أهلاً برجوعك!')}
            </div>
          )}
          {low && <div className="font-semibold text-amber-400">{t('اشتراكك قرب يخلص — جدّد من الاستقبال 🔔')}</div>}
        </>
      )}
    </div>
  );
}

const PLACE_STYLES = ['bg-amber-500 text-white', 'bg-slate-400 text-white', 'bg-orange-600 text-white'];

function Leaderboard({ rows, now }: { rows: LeaderRow[]; now: Date }) {
  return (
    <section className="surface p-5">
      <h2 className="section-title">
        <Trophy className="size-5 text-amber-400" />
        {t('لوحة الشرف')}
      </h2>
      <p className="mb-4 mt-1 text-sm text-muted-foreground">{t('الأكثر التزامًا في {v0}', { v0: monthName(now.getMonth()) })}</p>
      {rows.length === 0 ? (
        <p className="py-8 text-center text-muted-foreground">{t('كن أول واحد على اللوحة 💪')}</p>
      ) : (
        <ol className="flex flex-col gap-2" data-testid="leaderboard">
          {rows.map((r, i) => (
            <li key={r.memberId} className={cn('flex items-center gap-3 rounded-xl px-3 py-2', i === 0 && 'bg-amber-500/10')}>
              <span className={cn('flex size-8 shrink-0 items-center justify-center rounded-full text-sm font-bold', PLACE_STYLES[i] ?? 'bg-muted text-muted-foreground')}>
                {i < 3 ? <Medal className="size-4" /> : i + 1}
              </span>
              <MemberAvatar name={r.name} photo={r.photo} size={40} className="rounded-full" />
              <span className="min-w-0 flex-1 truncate font-medium">{r.name}</span>
              <span className="num shrink-0 text-sm text-muted-foreground">{t('{days} يوم', { days: r.days })}</span>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}

export default function KioskPage() {
  const { settings, membersById } = useData();
  const navigate = useNavigate();
  const appName = useAppName(settings.gym_name);
  const FaceScanner = MOUNTS.FaceScanner;
  const Crowd = MOUNTS.CrowdMeterWidget;
  const [now, setNow] = useState(() => new Date());
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [shown, setShown] = useState<Shown | null>(null);
  const [rows, setRows] = useState<LeaderRow[]>([]);
  const [count, setCount] = useState(0);
  const [face, setFace] = useState(() => readKey(FACE_KEY) === '1');
  const [exitOpen, setExitOpen] = useState(false);
  const [password, setPassword] = useState('');
  const [exitError, setExitError] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);
  const busyRef = useRef(false);
  const exitRef = useRef(false);
  const resultTimer = useRef<number | undefined>(undefined);
  exitRef.current = exitOpen;

  const loadBoard = useCallback(async () => {
    const n = Date.now();
    try {
      const list = await call('get_leaderboard', { from: startOfMonth(n).getTime(), to: n + 60_000, tzOffset: tzOffset(), limit: 5 });
      setRows(list);
    } catch {
      /* keep the rows shown */
    }
  }, []);

  useEffect(() => {
    writeKey('kiosk_tried', '1');
    inputRef.current?.focus();
    void loadBoard();
    const clock = window.setInterval(() => setNow(new Date()), 1000);
    const board = window.setInterval(() => void loadBoard(), LEADERBOARD_MS);
    const keep = window.setInterval(() => {
      if (!exitRef.current) inputRef.current?.focus({ preventScroll: true });
    }, FOCUS_MS);
    const onClick = () => {
      if (!exitRef.current) inputRef.current?.focus({ preventScroll: true });
    };
    window.addEventListener('click', onClick);
    return () => {
      window.clearInterval(clock);
      window.clearInterval(board);
      window.clearInterval(keep);
      window.clearTimeout(resultTimer.current);
      window.removeEventListener('click', onClick);
    };
  }, [loadBoard]);

  const show = (s: Shown) => {
    setShown(s);
    window.clearTimeout(resultTimer.current);
    resultTimer.current = window.setTimeout(() => setShown(null), RESULT_MS);
  };

  const checkMember = useCallback(
    async (m: Member) => {
      const first = firstName(m.fullName);
      if (!isMemberActive(m) && !m.frozenUntil) {
        refusalTone();
        speak(t('عذراً {v0}. اشتراكك منتهي', { v0: first }));
        show({ ok: false, member: m, reply: null, reason: t('الاشتراك منتهي — جدّد من الاستقبال') });
        return;
      }
      try {
        const r = await call('log_checkin', { memberId: m.id, method: 'kiosk' });
        successTone();
        speak(greeting(first, r));
        if (!r.duplicate) setCount((c) => c + 1);
        show({ ok: true, member: m, reply: r, reason: '' });
        void loadBoard();
      } catch (e) {
        const err = toCodedError(e);
        refusalTone();
        speak(err.code.startsWith('BLOCKED') ? t('عذراً. راجع الإدارة') : err.code === 'NO_SESSIONS' ? t('عذراً. حصصك خلصت') : t('عذراً. مرفوض الدخول'));
        show({ ok: false, member: m, reply: null, reason: err.message });
      }
    },
    [loadBoard],
  );

  const onScan = async (e: FormEvent) => {
    e.preventDefault();
    const code = completeCode(text);
    if (!code || busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    setText('');
    try {
      const m = await call('get_member_by_qr', { code });
      if (!m) {
        refusalTone();
        speak(t('الكارت غير مسجل'));
        show({ ok: false, member: null, reply: null, reason: t('الكارت غير مسجل — راجع الاستقبال') });
      } else await checkMember(m);
    } catch (err) {
      refusalTone();
      show({ ok: false, member: null, reply: null, reason: toCodedError(err).message || t('خطأ في القراءة') });
    }
    busyRef.current = false;
    setBusy(false);
  };

  const onFace = useCallback(
    async (memberId: string) => {
      let m = membersById.get(memberId) ?? null;
      if (!m) {
        try {
          m = (await call('get_members')).find((x) => x.id === memberId) ?? null;
        } catch {
          m = null;
        }
      }
      if (m) await checkMember(m);
    },
    [membersById, checkMember],
  );

  const toggleFace = () =>
    setFace((on) => {
      writeKey(FACE_KEY, on ? '0' : '1');
      return !on;
    });

  const fullScreen = () => {
    document.documentElement.requestFullscreen?.().catch(() => undefined);
  };

  const tryExit = async (e: FormEvent) => {
    e.preventDefault();
    setExitError('');
    try {
      const ok = await call('verify_password', { password });
      if (!ok) {
        setExitError(t('كلمة المرور غير صحيحة'));
        return;
      }
      if (document.fullscreenElement) await document.exitFullscreen().catch(() => undefined);
      navigate('/checkin');
    } catch (err) {
      setExitError(toCodedError(err).message);
    }
  };

  const season = seasonForSetting(settings.season_mode, now);
  const clock = fmtTime(now);
  const date = fmtWeekdayDate(now);

  return (
    <div className="min-h-screen bg-background p-4 text-foreground sm:p-6">
      <form onSubmit={(e) => void onScan(e)} noValidate className="pointer-events-none fixed -top-24 start-0 opacity-0">
        <input ref={inputRef} aria-label="scanner" value={text} readOnly={busy} onChange={(e) => setText(e.target.value)} autoComplete="off" />
      </form>

      <header className="mb-6 flex items-center justify-between gap-4">
        <div className="flex items-center gap-3">
          <BrandLogo size={48} />
          <div>
            <div className="text-xl font-bold">{appName}</div>
            <div className="text-sm text-muted-foreground">{date}</div>
          </div>
        </div>
        <div className="flex items-center gap-2">
          {FaceScanner && (
            <Tip label={t('الدخول بالوش')}>
              <Button variant={face ? 'primary' : 'outline'} onClick={toggleFace} aria-pressed={face}>
                <ScanFace className="size-4" />
                {t('بالوش')}
              </Button>
            </Tip>
          )}
          <Tip label={t('ملء الشاشة')}>
            <Button variant="outline" size="icon" onClick={fullScreen} aria-label={t('ملء الشاشة')}>
              <Maximize className="size-4" />
            </Button>
          </Tip>
          <Tip label={t('خروج')}>
            <Button
              variant="outline"
              size="icon"
              aria-label={t('خروج')}
              onClick={() => {
                setPassword('');
                setExitError('');
                setExitOpen(true);
              }}
            >
              <Lock className="size-4" />
            </Button>
          </Tip>
        </div>
      </header>

      <div className="grid gap-6 xl:grid-cols-[1fr_380px]">
        <main className="flex min-h-[70vh] flex-col items-center justify-center">
          {shown ? (
            <ResultCard shown={shown} />
          ) : (
            <div className="flex flex-col items-center gap-5 text-center">
              <div className="num text-8xl font-bold tracking-tight sm:text-9xl">{clock}</div>
              {season && (
                <div className="text-xl text-amber-400">
                  {season.greeting}
                  {settings.season_hours ? t(' — مواعيدنا: {season_hours}', { season_hours: settings.season_hours }) : ''}
                </div>
              )}
              {face && FaceScanner ? (
                <div className="aspect-[4/3] w-[380px] max-w-full overflow-hidden rounded-2xl ring-1 ring-border">
                  <FaceScanner onMatch={(id) => void onFace(id)} paused={busy} className="size-full" />
                </div>
              ) : (
                <div className="flex size-40 items-center justify-center rounded-3xl border-2 border-dashed border-primary/50">
                  <ScanLine className="size-20 animate-pulse text-primary" />
                </div>
              )}
              <div className="text-3xl font-bold">{settings.kiosk_message || t('امسح الكارت للدخول')}</div>
              <div className="text-muted-foreground">
                {face && FaceScanner ? t('بص للكاميرا أو امسح الكارت') : t('قرّب الكارت من الماسح أو اكتب رقم العضوية واضغط Enter')}
              </div>
              {busy && <div className="text-primary">{t('جاري التحقق…')}</div>}
              {count > 0 && (
                <div className="text-muted-foreground">
                  {t('دخل من الشاشة دي النهارده:')} <span className="num font-bold text-foreground">{fmtNumber(count)}</span>
                </div>
              )}
            </div>
          )}
        </main>
        <aside className="flex flex-col gap-4">
          {Crowd && <Crowd compact />}
          <Leaderboard rows={rows} now={now} />
        </aside>
      </div>

      <Dialog open={exitOpen} onOpenChange={setExitOpen}>
        <DialogContent className="max-w-sm!">
          <DialogHeader>
            <DialogTitle>{t('الخروج من وضع الكشك')}</DialogTitle>
            <DialogDescription className="sr-only">{t('الخروج من وضع الكشك')}</DialogDescription>
          </DialogHeader>
          <form onSubmit={(e) => void tryExit(e)} noValidate className="flex flex-col gap-3">
            <input
              type="password"
              autoFocus
              value={password}
              onChange={(e) => setPassword(e.target.value)}
              placeholder={t('كلمة مرور حسابك')}
              aria-label={t('كلمة مرور حسابك')}
              className="h-11 rounded-lg border border-input bg-background px-3 outline-none focus:border-primary"
            />
            {exitError && (
              <p role="alert" className="text-sm text-red-400">
                {exitError}
              </p>
            )}
            <Button type="submit">{t('خروج')}</Button>
          </form>
        </DialogContent>
      </Dialog>
    </div>
  );
}
