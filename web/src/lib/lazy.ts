// The three heavy libraries are fetched only when a screen first needs them,
// so the first screen loads without them. Each loader caches its promise.

function once<T>(load: () => Promise<T>): () => Promise<T> {
  let p: Promise<T> | undefined;
  return () => {
    // A failed load (for example a reload mid-fetch) may be retried later.
    p ??= load().catch((e: unknown) => {
      p = undefined;
      throw e;
    });
    return p;
  };
}

/** The face-recognition library; its models are served from /models (never the network). */
export const loadFaceApi = once(() => import('@vladmandic/face-api'));
export const loadBarcode = once(() => import('jsbarcode').then((m) => m.default));
export const loadZip = once(() => import('jszip').then((m) => m.default));

/** Folder the face library loads its three models from. A plain path: a full
 *  app:// address loses a slash inside the library's loader. */
export const FACE_MODEL_URL = '/models';
