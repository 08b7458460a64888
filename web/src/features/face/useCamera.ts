// The camera of a face view: opened through the camera helper while `on`, into the
// given video element; its state, the helper's message on a failure, the number of
// cameras, reopening and moving to the next camera. Stopped on unmount.
import { useCallback, useEffect, useRef, useState } from 'react';
import { attachStream, cameraErrorMessage, listCameras, openCamera, saveCameraId, savedCameraId, stopStream, switchCamera } from '../../lib/camera';

export type CameraState = 'loading' | 'ready' | 'nocam';

export function useCamera(on: boolean) {
  const video = useRef<HTMLVideoElement | null>(null);
  const stream = useRef<MediaStream | null>(null);
  const [state, setState] = useState<CameraState>('loading');
  const [message, setMessage] = useState('');
  const [cams, setCams] = useState(0);
  const [attempt, setAttempt] = useState(0);
  const live = useRef(0);

  const attach = useCallback(async (s: MediaStream, run: number) => {
    if (run !== live.current) {
      stopStream(s);
      return;
    }
    stopStream(stream.current);
    stream.current = s;
    const v = video.current;
    if (v) await attachStream(v, s);
    if (run !== live.current) return;
    setState('ready');
    setCams((await listCameras()).length);
  }, []);

  useEffect(() => {
    if (!on) return;
    const run = ++live.current;
    setState('loading');
    setMessage('');
    openCamera()
      .then((s) => attach(s, run))
      .catch((e) => {
        if (run !== live.current) return;
        setMessage(cameraErrorMessage(e));
        setState('nocam');
        void listCameras().then((c) => run === live.current && setCams(c.length));
      });
    return () => {
      live.current++;
      stopStream(stream.current);
      stream.current = null;
    };
  }, [on, attempt, attach]);

  const retry = useCallback(() => setAttempt((a) => a + 1), []);

  const next = useCallback(async () => {
    const run = ++live.current;
    const current = stream.current?.getVideoTracks()[0]?.getSettings().deviceId ?? '';
    try {
      stopStream(stream.current);
      stream.current = null;
      setState('loading');
      const r = await switchCamera(current);
      if (r) await attach(r.stream, run);
      else setAttempt((a) => a + 1);
    } catch (e) {
      if (run !== live.current) return;
      setMessage(cameraErrorMessage(e));
      setState('nocam');
    }
  }, [attach]);

  /** "Another camera" after a failure: the next camera of the list, saved as the preferred one. */
  const another = useCallback(async () => {
    const list = await listCameras();
    if (list.length < 2) return retry();
    const saved = list.findIndex((c) => c.deviceId === savedCameraId());
    saveCameraId(list[(saved + 1) % list.length].deviceId);
    retry();
  }, [retry]);

  return { video, state, message, cams, retry, next, another };
}
