// Camera helper: the saved camera, opening with fallbacks, attaching to a
// video element, stopping, listing, switching and the message of a failure.
import { t } from '../i18n';
import { readKey, removeKey, writeKey } from './storage';

const CAMERA_KEY = 'preferred_camera_id';

/** An error raised by the helper itself; its message is already translated. */
export class CameraError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'CameraError';
  }
}

export function savedCameraId(): string {
  return readKey(CAMERA_KEY) ?? '';
}

export function saveCameraId(id: string): void {
  if (id) writeKey(CAMERA_KEY, id);
  else removeKey(CAMERA_KEY);
}

const STOP_AT_ONCE = new Set(['NotAllowedError', 'SecurityError']);

export async function openCamera(deviceId: string = savedCameraId()): Promise<MediaStream> {
  const media = typeof navigator !== 'undefined' ? navigator.mediaDevices : undefined;
  if (!media?.getUserMedia) throw new CameraError(t('الجهاز ده مش بيدعم الكاميرا'));
  const attempts: Array<{ c: MediaStreamConstraints; exact: boolean }> = [];
  if (deviceId) {
    attempts.push({ c: { audio: false, video: { deviceId: { exact: deviceId }, width: { ideal: 640 }, height: { ideal: 480 } } }, exact: true });
  }
  attempts.push({ c: { audio: false, video: { facingMode: 'user', width: { ideal: 640 }, height: { ideal: 480 } } }, exact: false });
  attempts.push({ c: { audio: false, video: true }, exact: false });
  let last: unknown;
  for (const a of attempts) {
    try {
      return await media.getUserMedia(a.c);
    } catch (e) {
      last = e;
      if (STOP_AT_ONCE.has((e as { name?: string })?.name ?? '')) throw e;
      if (a.exact) saveCameraId('');
    }
  }
  throw last ?? new CameraError(t('تعذر فتح الكاميرا'));
}

export async function attachStream(video: HTMLVideoElement, stream: MediaStream): Promise<void> {
  video.muted = true;
  video.playsInline = true;
  video.srcObject = stream;
  if (video.readyState < 1) {
    await new Promise<void>((resolve) => {
      const done = () => resolve();
      video.addEventListener('loadedmetadata', done, { once: true });
      setTimeout(done, 3000);
    });
  }
  try {
    await video.play();
  } catch {
    /* autoplay refusal: the caller's view just stays paused */
  }
}

export function stopStream(stream: MediaStream | null | undefined): void {
  stream?.getTracks().forEach((tr) => tr.stop());
}

export async function listCameras(): Promise<MediaDeviceInfo[]> {
  try {
    const all = await navigator.mediaDevices?.enumerateDevices?.();
    return (all ?? []).filter((d) => d.kind === 'videoinput');
  } catch {
    return [];
  }
}

/** The camera after `currentId` in the list (wrapping), saved and opened; null with fewer than two. */
export async function switchCamera(currentId: string): Promise<{ deviceId: string; stream: MediaStream } | null> {
  const cams = await listCameras();
  if (cams.length < 2) return null;
  const i = cams.findIndex((c) => c.deviceId === currentId);
  const next = cams[(i + 1) % cams.length];
  saveCameraId(next.deviceId);
  return { deviceId: next.deviceId, stream: await openCamera(next.deviceId) };
}

export function cameraErrorMessage(e: unknown): string {
  if (e instanceof CameraError) return e.message;
  const name = (e as { name?: string } | null)?.name ?? '';
  switch (name) {
    case 'NotAllowedError':
    case 'SecurityError':
    case 'PermissionDeniedError':
      return t('إذن الكاميرا مرفوض — من إعدادات ويندوز: الخصوصية ← الكاميرا ← فعّل «السماح لتطبيقات سطح المكتب باستخدام الكاميرا»');
    case 'NotFoundError':
    case 'DevicesNotFoundError':
    case 'OverconstrainedError':
      return t('مفيش كاميرا متوصلة — وصّل الكاميرا وجرّب تاني');
    case 'NotReadableError':
    case 'TrackStartError':
    case 'AbortError':
      return t('الكاميرا مستخدمة في برنامج تاني (زووم/واتساب/سكايب…) — اقفله وجرّب تاني');
    default:
      return t('الكاميرا مش راضية تفتح{v0} — جرّب تختار كاميرا تانية أو تعيد تشغيل البرنامج', { v0: name ? ` (${name})` : '' });
  }
}
