// The member's photo: taken with a camera (switchable when there are several)
// or read from a file, cut to a square and kept as a JPEG data address.
import { useEffect, useRef, useState } from 'react';
import { Camera, ImagePlus, RefreshCw, Trash2 } from 'lucide-react';
import { toast } from '../components/toast';
import { Button } from '../components/ui/button';
import { t } from '../i18n';
import { attachStream, cameraErrorMessage, listCameras, openCamera, saveCameraId, stopStream, switchCamera } from '../lib/camera';

/** The largest centred square, 480², JPEG 0.82; camera shots are mirrored like the preview. */
function encodePhoto(source: CanvasImageSource, w: number, h: number, mirror: boolean): string {
  const side = Math.min(w, h);
  const canvas = document.createElement('canvas');
  canvas.width = 480;
  canvas.height = 480;
  const ctx = canvas.getContext('2d')!;
  if (mirror) {
    ctx.translate(480, 0);
    ctx.scale(-1, 1);
  }
  ctx.drawImage(source, (w - side) / 2, (h - side) / 2, side, side, 0, 0, 480, 480);
  return canvas.toDataURL('image/jpeg', 0.82);
}

export function PhotoCapture({ photo, onPhoto }: { photo: string | null; onPhoto: (p: string | null) => void }) {
  const video = useRef<HTMLVideoElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const file = useRef<HTMLInputElement>(null);
  const [on, setOn] = useState(false);
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState('');
  const [cams, setCams] = useState(0);
  const [deviceId, setDeviceId] = useState('');
  const [live, setLive] = useState<MediaStream | null>(null);   // the stream the preview shows

  const stop = () => {
    stopStream(stream.current);
    stream.current = null;
    setOn(false);
    setLive(null);
  };
  useEffect(() => () => stopStream(stream.current), []);

  // The preview exists once `on` is drawn, which a busy machine may put off past the next
  // frame: the stream goes to it from an effect of that draw, not after one frame.
  useEffect(() => {
    if (live && video.current) void attachStream(video.current, live);
  }, [live]);
  const attach = async (s: MediaStream) => {
    stream.current = s;
    const id = s.getVideoTracks()[0]?.getSettings().deviceId ?? '';
    setDeviceId(id);
    saveCameraId(id);
    setOn(true);
    setLive(s);
    setCams((await listCameras()).length);
  };
  const start = async () => {
    stopStream(stream.current);
    setOpening(true);
    setError('');
    try {
      await attach(await openCamera());
    } catch (e) {
      const msg = cameraErrorMessage(e);
      setError(msg);
      toast({ title: t('الكاميرا مش شغالة'), description: msg, variant: 'destructive' });
      stop();
    } finally {
      setOpening(false);
    }
  };
  const next = async () => {
    try {
      const r = await switchCamera(deviceId);
      if (r) {
        stopStream(stream.current);
        await attach(r.stream);
      }
    } catch (e) {
      toast({ title: t('الكاميرا مش شغالة'), description: cameraErrorMessage(e), variant: 'destructive' });
      stop();
    }
  };
  const capture = () => {
    const v = video.current;
    if (!v || !v.videoWidth) {
      toast({ title: t('استنى ثانية'), description: t('الكاميرا لسه بتفتح') });
      return;
    }
    onPhoto(encodePhoto(v, v.videoWidth, v.videoHeight, true));
    stop();
  };
  const upload = (f: File | undefined) => {
    if (file.current) file.current.value = '';
    if (!f) return;
    const url = URL.createObjectURL(f);
    const img = new Image();
    img.onload = () => {
      onPhoto(encodePhoto(img, img.naturalWidth, img.naturalHeight, false));
      URL.revokeObjectURL(url);
    };
    img.onerror = () => {
      toast({ title: t('الصورة دي مش مدعومة'), variant: 'destructive' });
      URL.revokeObjectURL(url);
    };
    img.src = url;
  };

  return (
    <div className="flex shrink-0 flex-col items-center gap-2" data-testid="photo-capture">
      <div className="relative flex size-32 items-center justify-center overflow-hidden rounded-full border-2 bg-muted sm:size-40">
        {on ? (
          <video ref={video} className="size-full -scale-x-100 object-cover" muted playsInline />
        ) : photo ? (
          <img src={photo} alt="" className="size-full object-cover" />
        ) : (
          <Camera className="size-10 text-muted-foreground" aria-hidden />
        )}
        {opening && <div className="absolute inset-0 flex items-center justify-center bg-background/60"><RefreshCw className="size-6 animate-spin" aria-hidden /></div>}
      </div>
      {!on && error && <p className="max-w-40 text-center text-xs text-destructive">{error}</p>}
      <div className="flex flex-wrap justify-center gap-1">
        {on ? (
          <>
            <Button size="sm" onClick={capture}>
              {t('التقاط')}
            </Button>
            {cams >= 2 && (
              <Button size="icon-sm" variant="outline" title={t('تبديل الكاميرا')} aria-label={t('تبديل الكاميرا')} onClick={() => void next()}>
                <RefreshCw className="size-4" aria-hidden />
              </Button>
            )}
            <Button size="sm" variant="outline" onClick={stop}>
              {t('إلغاء')}
            </Button>
          </>
        ) : (
          <>
            <Button size="sm" variant="outline" onClick={() => void start()}>
              <Camera className="size-3.5" aria-hidden />
              {t(error ? 'جرّب تاني' : 'كاميرا')}
            </Button>
            <Button size="sm" variant="outline" onClick={() => file.current?.click()}>
              <ImagePlus className="size-3.5" aria-hidden />
              {t('رفع صورة')}
            </Button>
            {photo && (
              <Button size="sm" variant="ghost" className="text-destructive" onClick={() => onPhoto(null)}>
                <Trash2 className="size-3.5" aria-hidden />
                {t('حذف')}
              </Button>
            )}
          </>
        )}
      </div>
      <input ref={file} type="file" accept="image/*" className="hidden" aria-hidden tabIndex={-1} onChange={(e) => upload(e.target.files?.[0])} />
    </div>
  );
}
