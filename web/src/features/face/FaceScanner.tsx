// A live camera view that recognises enrolled members every 700 ms and reports each
// one to its host (which records the visit), a member at most once per 15 s, across
// every scanner the page mounts.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Loader2, ScanFace } from 'lucide-react';
import { t } from '../../i18n';
import { call } from '../../lib/command';
import { cn } from '../../lib/utils';
import { HoldTimes, SCAN_PERIOD_MS, enrolledFaces, scanOnce, scannerHolds, tickSkip, type EnrolledFace } from './logic';
import { loadModels, printOf } from './matcher';
import { useCamera } from './useCamera';
import { CameraRetry, FaceGuide, ModelsFailed, SwitchCameraButton } from './CameraParts';

type Phase = 'loading' | 'empty' | 'models' | 'ok';

export interface FaceScannerProps {
  onMatch(memberId: string, memberName: string): void;
  paused?: boolean;
  className?: string;
  /** The scanner's clock (the hold times read it). */
  now?: () => number;
}

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function FaceScanner({ onMatch, paused = false, className, now = Date.now }: FaceScannerProps) {
  const [phase, setPhase] = useState<Phase>('loading');
  const [error, setError] = useState('');
  const [faces, setFaces] = useState<EnrolledFace[]>([]);
  const [lastName, setLastName] = useState('');
  const [reload, setReload] = useState(0);
  const cam = useCamera(phase === 'ok');
  const holds = useRef<HoldTimes | null>(null);
  // Over the shared store: a scanner mounted again keeps the holds its predecessor started.
  holds.current ??= scannerHolds(now);
  const running = useRef(false);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const latest = useRef({ onMatch, paused });
  latest.current = { onMatch, paused };

  useEffect(() => {
    let live = true;
    setPhase('loading');
    (async () => {
      try {
        const list = enrolledFaces(await call('get_face_descriptors'));
        if (!live) return;
        setFaces(list);
        if (list.length === 0) return setPhase('empty');
        await loadModels();
        if (live) setPhase('ok');
      } catch (e) {
        if (!live) return;
        setError(errText(e));
        setPhase('models');
      }
    })();
    return () => {
      live = false;
    };
  }, [reload]);

  const tick = useCallback(async () => {
    const v = cam.video.current;
    if (tickSkip({ running: running.current, paused: latest.current.paused, readyState: v?.readyState ?? 0 }) || !v) return;
    running.current = true;
    try {
      const hit = await scanOnce(() => printOf(v), faces, holds.current!);
      // A recognition that ends after the host took the scanner away reports nothing.
      if (hit && mounted.current) {
        setLastName(hit.name);
        latest.current.onMatch(hit.memberId, hit.name);
      }
    } catch {
      /* a frame the library could not read: the next tick tries again */
    } finally {
      running.current = false;
    }
  }, [cam.video, faces]);

  useEffect(() => {
    if (phase !== 'ok' || cam.state !== 'ready') return;
    const id = setInterval(() => void tick(), SCAN_PERIOD_MS);
    return () => clearInterval(id);
  }, [phase, cam.state, tick]);

  const shown = phase === 'ok' ? cam.state : phase;

  return (
    <div
      className={cn('relative flex min-h-48 items-center justify-center overflow-hidden rounded-2xl bg-black text-white', className)}
      data-testid="face-scanner"
      data-state={shown}
      data-prints={faces.length}
    >
      {phase === 'ok' && (
        <video ref={cam.video} className="absolute inset-0 size-full -scale-x-100 object-cover" muted playsInline aria-hidden />
      )}
      {shown === 'ready' && <FaceGuide className="h-[70%]" />}
      {phase === 'ok' && <SwitchCameraButton cam={cam} />}
      <div className="absolute inset-x-0 bottom-0 flex flex-wrap items-center justify-center gap-2 bg-gradient-to-t from-black/85 to-black/0 px-3 pb-3 pt-8 text-center text-sm" role="status">
        {shown === 'loading' && (
          <>
            <Loader2 className="size-4 animate-spin" aria-hidden />
            <span>{t('بيجهّز التعرف على الوش…')}</span>
          </>
        )}
        {shown === 'ready' && (
          <span className="flex items-center gap-2" data-testid="face-scanner-line">
            <ScanFace className="size-4 shrink-0" aria-hidden />
            {lastName ? (
              <span>
                {t('آخر واحد:')} <bdi className="font-semibold">{lastName}</bdi>
              </span>
            ) : (
              <span>
                {t('بص للكاميرا —')} <span className="num">{faces.length}</span> {t('عضو مسجل وشه', { n: faces.length })}
              </span>
            )}
          </span>
        )}
        {shown === 'nocam' && (
          <>
            <span className="w-full">{cam.message}</span>
            <CameraRetry cam={cam} />
          </>
        )}
        {shown === 'models' && <ModelsFailed error={error} onRetry={() => setReload((r) => r + 1)} variant="secondary" textClassName="w-full" />}
        {shown === 'empty' && <span>{t('لسه مفيش أعضاء مسجلين بالوش — سجّل من ملف العضو')}</span>}
      </div>
    </div>
  );
}
