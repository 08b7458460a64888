// Registers a member's face for check-in: three camera shots (or the member's
// stored photo) averaged into one print of 128 numbers, saved in the core; or the
// stored print removed. No picture is kept.
import { useEffect, useRef, useState } from 'react';
import { Camera, ImageIcon, Loader2, Trash2 } from 'lucide-react';
import { t } from '../../i18n';
import { call } from '../../lib/command';
import { cn } from '../../lib/utils';
import type { Member } from '../../lib/types';
import type { OpenProps } from '../../frame/mounts';
import { toast } from '../../components/toast';
import { Button } from '../../components/ui/button';
import { Dialog, DialogContent, DialogDescription, DialogHeader, DialogTitle } from '../../components/ui/dialog';
import { ENROL_SHOTS, announcePrintsChanged, averagePrint, printText, type Print } from './logic';
import { loadModels, printOf } from './matcher';
import { useCamera } from './useCamera';
import { CameraRetry, FaceGuide, ModelsFailed, SwitchCameraButton } from './CameraParts';

type Models = 'loading' | 'ready' | 'failed';
type Line = { text: string; tone: 'info' | 'error' } | null;

const errText = (e: unknown) => (e instanceof Error ? e.message : String(e));

function loadImage(src: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error(t('صورة العضو مش واضحة كفاية — صوّر من الكاميرا')));
    img.src = src;
  });
}

function Body({ member, onOpenChange, onEnrolled }: { member: Member; onOpenChange: (o: boolean) => void; onEnrolled?: () => void }) {
  const [models, setModels] = useState<Models>('loading');
  const [modelError, setModelError] = useState('');
  const [modelTry, setModelTry] = useState(0);
  const [shots, setShots] = useState<Print[]>([]);
  const [busy, setBusy] = useState(false);
  const [line, setLine] = useState<Line>(null);
  const cam = useCamera(true);
  const shotsRef = useRef<Print[]>([]);
  const hasPhoto = !!member.photo;

  useEffect(() => {
    let live = true;
    setModels('loading');
    loadModels().then(
      () => live && setModels('ready'),
      (e) => {
        if (!live) return;
        setModelError(errText(e));
        setModels('failed');
      },
    );
    return () => {
      live = false;
    };
  }, [modelTry]);

  const finish = (title: string, description?: string) => {
    announcePrintsChanged();
    toast({ title, description });
    onEnrolled?.();
    onOpenChange(false);
  };

  const save = async (prints: readonly Print[]) => {
    await call('set_face_descriptor', { memberId: member.id, descriptor: printText(averagePrint(prints)) });
    finish(t('تم تسجيل وش العضو ✅'), t('يقدر يدخل دلوقتي بالوش من شاشة الدخول أو الكشك'));
  };

  const step = async (run: () => Promise<void>) => {
    setBusy(true);
    try {
      await run();
    } catch (e) {
      setLine({ text: t('حصل خطأ: {v0}', { v0: errText(e) }), tone: 'error' });
    } finally {
      setBusy(false);
    }
  };

  const capture = () =>
    step(async () => {
      const v = cam.video.current;
      const p = v ? await printOf(v) : null;
      if (!p) {
        setLine({ text: t('مش شايف وش واضح — قرّب وخلّي النور على الوش'), tone: 'error' });
        return;
      }
      const all = [...shotsRef.current, p];
      shotsRef.current = all;
      setShots(all);
      if (all.length >= ENROL_SHOTS) await save(all);
      else setLine({ text: t('تمام — لقطة {length} من 3. لف راسك سنة بسيطة وصوّر تاني', { length: all.length }), tone: 'info' });
    });

  const fromPhoto = () =>
    step(async () => {
      const img = await loadImage(member.photo!);
      const p = await printOf(img);
      if (!p) {
        setLine({ text: t('صورة العضو مش واضحة كفاية — صوّر من الكاميرا'), tone: 'error' });
        return;
      }
      await save([p]);
    });

  const remove = () =>
    step(async () => {
      await call('set_face_descriptor', { memberId: member.id, descriptor: null });
      finish(t('اتمسحت بصمة الوش'));
    });

  const canCapture = cam.state === 'ready' && models === 'ready' && !busy;

  return (
    <>
      <DialogHeader>
        <DialogTitle>
          {t('تسجيل الوش —')} <bdi>{member.fullName}</bdi>
        </DialogTitle>
        <DialogDescription>{t('بيتحفظ على الجهاز ده بس كأرقام (مش صورة) — ومفيش أي حاجة بتطلع على النت')}</DialogDescription>
      </DialogHeader>

      <div className="relative aspect-[4/3] w-full overflow-hidden rounded-2xl bg-black text-white" data-testid="face-enrol-view" data-camera={cam.state} data-models={models}>
        <video ref={cam.video} className="absolute inset-0 size-full -scale-x-100 object-cover" muted playsInline aria-hidden />
        {cam.state === 'ready' && <FaceGuide className="h-[72%]" />}
        <SwitchCameraButton cam={cam} />
        {cam.state !== 'ready' && (
          <div className="absolute inset-0 flex flex-col items-center justify-center gap-2 p-4 text-center text-sm">
            {cam.state === 'loading' ? (
              <Loader2 className="size-6 animate-spin" aria-hidden />
            ) : (
              <>
                <span>{cam.message}</span>
                <div className="flex flex-wrap justify-center gap-2">
                  <CameraRetry cam={cam} />
                </div>
                {hasPhoto && <span className="text-white/80">{t('أو استخدم صورة العضو المحفوظة')}</span>}
              </>
            )}
          </div>
        )}
      </div>

      <div className="flex items-center gap-1.5" aria-hidden data-testid="face-shots" data-count={shots.length}>
        {Array.from({ length: ENROL_SHOTS }, (_, i) => (
          <span key={i} className={cn('h-1.5 flex-1 rounded-full', i < shots.length ? 'bg-primary' : 'bg-muted-foreground/20')} />
        ))}
      </div>

      {models === 'loading' && (
        <p className="flex items-center gap-2 text-sm text-muted-foreground">
          <Loader2 className="size-4 animate-spin" aria-hidden />
          {t('بيحمّل ملفات التعرف على الوش…')}
        </p>
      )}
      {models === 'failed' && (
        <div className="flex flex-wrap items-center gap-2 text-sm text-destructive">
          <ModelsFailed error={modelError} onRetry={() => setModelTry((n) => n + 1)} variant="outline" />
        </div>
      )}
      {line && (
        <p className={cn('text-sm', line.tone === 'error' ? 'text-destructive' : 'text-muted-foreground')} role="status" data-testid="face-enrol-line">
          {line.text}
        </p>
      )}

      <div className="flex flex-wrap gap-2">
        <Button onClick={() => void capture()} disabled={!canCapture}>
          {busy ? <Loader2 className="size-4 animate-spin" aria-hidden /> : <Camera className="size-4" aria-hidden />}
          <span>
            {t('صوّر (')}
            <bdi dir="ltr" className="num">{`${shots.length}/3`}</bdi>)
          </span>
        </Button>
        {hasPhoto && (
          <Button variant="outline" onClick={() => void fromPhoto()} disabled={models !== 'ready' || busy}>
            <ImageIcon className="size-4" aria-hidden />
            {t('من صورة العضو')}
          </Button>
        )}
        <Button variant="ghost" className="ms-auto text-destructive" onClick={() => void remove()} disabled={busy}>
          <Trash2 className="size-4" aria-hidden />
          {t('مسح')}
        </Button>
      </div>
    </>
  );
}

export function FaceEnrolmentDialog({ open, onOpenChange, member, onEnrolled }: OpenProps & { member: Member; onEnrolled?: () => void }) {
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md" data-testid="face-enrol-dialog">
        {/* Mounted only while open, so the camera stops when the dialog closes. */}
        {open && <Body member={member} onOpenChange={onOpenChange} onEnrolled={onEnrolled} />}
      </DialogContent>
    </Dialog>
  );
}
