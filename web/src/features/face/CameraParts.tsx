// Pieces of a live face camera shared by the check-in scanner and the enrolment dialog:
// the oval to line the face up in, the camera switch, and the ways out of a missing
// camera or face files that would not load.
import { RefreshCw, SwitchCamera } from 'lucide-react';
import { t } from '../../i18n';
import { cn } from '../../lib/utils';
import { Button } from '../../components/ui/button';
import type { useCamera } from './useCamera';

type Camera = ReturnType<typeof useCamera>;

/** The dashed oval over the picture; `className` gives its height. */
export function FaceGuide({ className }: { className: string }) {
  return (
    <div
      className={cn(
        'pointer-events-none absolute start-1/2 top-1/2 aspect-[3/4] -translate-y-1/2 rounded-[50%] border-2 border-dashed border-white/70 ltr:-translate-x-1/2 rtl:translate-x-1/2',
        className,
      )}
      aria-hidden
    />
  );
}

/** Steps to the next camera, shown while a picture runs and there is more than one. */
export function SwitchCameraButton({ cam }: { cam: Camera }) {
  if (cam.state !== 'ready' || cam.cams <= 1) return null;
  return (
    <Button
      size="icon-sm"
      variant="secondary"
      className="absolute end-2 top-2 bg-black/50 text-white hover:bg-black/70"
      title={t('تبديل الكاميرا')}
      aria-label={t('تبديل الكاميرا')}
      onClick={() => void cam.next()}
    >
      <SwitchCamera className="size-4" aria-hidden />
    </Button>
  );
}

/** Try the camera again, or another one where there are several. */
export function CameraRetry({ cam }: { cam: Camera }) {
  return (
    <>
      <Button size="sm" variant="secondary" onClick={cam.retry}>
        <RefreshCw className="size-3.5" aria-hidden />
        {t('جرّب تاني')}
      </Button>
      {cam.cams > 1 && (
        <Button size="sm" variant="outline" className="border-white/40 bg-transparent text-white" onClick={() => void cam.another()}>
          {t('كاميرا تانية')}
        </Button>
      )}
    </>
  );
}

/** The face files would not load: why, and a button to load them again. */
export function ModelsFailed({ error, onRetry, variant, textClassName }: { error: string; onRetry: () => void; variant: 'secondary' | 'outline'; textClassName?: string }) {
  return (
    <>
      <span className={textClassName}>
        {t('ملفات التعرف على الوش مش راضية تحمّل')} <bdi dir="auto">({error.slice(0, 80)})</bdi>
      </span>
      <Button size="sm" variant={variant} onClick={onRetry}>
        <RefreshCw className="size-3.5" aria-hidden />
        {t('جرّب تاني')}
      </Button>
    </>
  );
}
