// The face library and its three models, loaded once for the whole session and
// shared by every scanner and dialog; a failed load is forgotten so that the next
// caller starts again. Models come from the interface's own asset table under the
// relative "/models": an absolute address on the desktop's custom scheme loses a slash.
import type * as FaceApi from '@vladmandic/face-api';

export type FaceLib = typeof FaceApi;

const MODELS = '/models';

let loading: Promise<FaceLib> | null = null;

async function load(): Promise<FaceLib> {
  const lib = await import('@vladmandic/face-api');
  // WebGL where the view has it, else the plain CPU backend (the wasm backend
  // needs .wasm files that the package does not ship).
  const tf = lib.tf as unknown as { setBackend(n: string): Promise<boolean>; ready(): Promise<void>; getBackend(): string };
  let ok = false;
  try {
    ok = await tf.setBackend('webgl');
  } catch {
    ok = false;
  }
  if (!ok) await tf.setBackend('cpu');
  await tf.ready();
  await Promise.all([
    lib.nets.tinyFaceDetector.loadFromUri(MODELS),
    lib.nets.faceLandmark68TinyNet.loadFromUri(MODELS),
    lib.nets.faceRecognitionNet.loadFromUri(MODELS),
  ]);
  return lib;
}

/** The loaded library; one load at a time for all callers, tried afresh after a failure. */
export function loadModels(): Promise<FaceLib> {
  if (!loading) {
    loading = load().catch((e) => {
      loading = null;
      throw e;
    });
  }
  return loading;
}

/** The name of the backend the library computes on (after a load). */
export async function backendName(): Promise<string> {
  const lib = await loadModels();
  return (lib.tf as unknown as { getBackend(): string }).getBackend();
}

export type PictureInput = HTMLVideoElement | HTMLImageElement | HTMLCanvasElement;

/** The 128-number print of the best face in the picture, or null without a face. */
export async function printOf(input: PictureInput): Promise<Float32Array | null> {
  const lib = await loadModels();
  const options = new lib.TinyFaceDetectorOptions({ inputSize: 320, scoreThreshold: 0.5 });
  // All detections, then the highest score (the first of equal ones): the library's
  // single-face call would take its own pick.
  const found = await lib.detectAllFaces(input, options).withFaceLandmarks(true).withFaceDescriptors();
  let best: (typeof found)[number] | null = null;
  for (const f of found) if (!best || f.detection.score > best.detection.score) best = f;
  return best ? best.descriptor : null;
}
