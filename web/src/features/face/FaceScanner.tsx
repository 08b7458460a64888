// A live camera view that recognises enrolled members every 700 ms and reports each
// one to its host (which records the visit), a member at most once per 15 s by this
// scanner.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Loader2, ScanFace } from 'lucide-react';
import { t } from '../../i18n';
import { call } from '../../lib/command';
import { cn } from '../../lib/utils';
import { HoldTimes, PRINTS_CHANGED, PRINTS_RELOAD_MS, SCAN_PERIOD_MS, enrolledFaces, printsChanged, scanOnce, tickSkip, type EnrolledFace } from './logic';
import type { FacePrintsVersion } from '../../lib/contract';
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
  // This scanner's own holds, for as long as it is mounted.
  const holds = useRef<HoldTimes | null>(null);
  holds.current ??= new HoldTimes(now);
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

  // The prints, read when the scanner mounts (or on "Try again"), and again, quietly,
  // after a print is saved or removed on this page, or when the version asked every few
  // minutes moved (a host may keep its scanner for the whole day, and a print saved at
  // another desk sends no event here). A quiet read that fails keeps what is loaded; the
  // camera stays open unless no print is left.
  useEffect(() => {
    let latest = 0;
    let held: FacePrintsVersion | null = null;
    const read = async (quiet: boolean) => {
      const run = ++latest;
      if (!quiet) setPhase('loading');
      try {
        // The version before the list: a change between the two makes the next look read again.
        const version = await call('get_face_descriptors_version');
        const list = enrolledFaces(await call('get_face_descriptors'));
        if (run !== latest) return;
        held = version;
        setFaces(list);
        if (list.length === 0) return setPhase('empty');
        await loadModels();
        if (run === latest) setPhase('ok');
      } catch (e) {
        if (run !== latest || quiet) return;
        setError(errText(e));
        setPhase('models');
      }
    };
    const look = async () => {
      const run = latest;
      try {
        const version = await call('get_face_descriptors_version');
        if (run === latest && printsChanged(held, version)) await read(true);
      } catch {
        /* asked again at the next look; what is loaded stays */
      }
    };
    void read(false);
    const again = () => void read(true);
    const timer = window.setInterval(() => void look(), PRINTS_RELOAD_MS);
    window.addEventListener(PRINTS_CHANGED, again);
    return () => {
      latest = -1;
      window.clearInterval(timer);
      window.removeEventListener(PRINTS_CHANGED, again);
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
