// The face library and its three models, loaded once for the whole session and
// shared by every scanner and dialog; a failed load is forgotten so that the next
// caller starts again. Models come from the interface's own asset table under the
// relative "/models": an absolute address on the desktop's custom scheme loses a slash.
import type * as FaceApi from '@vladmandic/face-api';

export type FaceLib = typeof FaceApi;

const MODELS = '/models';
/** Detector options of every print (input size 320, score threshold 0.5). */
const DETECTOR = { inputSize: 320, scoreThreshold: 0.5 };
/** The camera frame the camera helper asks for, and the face box the two face nets take. */
const FRAME = { width: 640, height: 480 };
const FACE_BOX = 150;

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
  await warmUp(lib);
  return lib;
}

function blank(width: number, height: number): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = width;
  c.height = height;
  const g = c.getContext('2d');
  if (g) {
    g.fillStyle = '#808080';
    g.fillRect(0, 0, width, height);
  }
  return c;
}

/**
 * Runs each of the three nets once on a blank picture of the size a capture gives it:
 * on WebGL the first run of a net compiles its shaders for that size, which took many
 * seconds on a software renderer and would otherwise fall on the first real capture.
 * The detector gets a camera-sized frame (no face: the other two nets would not run),
 * the landmark and recognition nets a face box of their own.
 */
async function warmUp(lib: FaceLib): Promise<void> {
  await lib.detectAllFaces(blank(FRAME.width, FRAME.height), new lib.TinyFaceDetectorOptions(DETECTOR));
  const face = blank(FACE_BOX, FACE_BOX);
  await lib.nets.faceLandmark68TinyNet.detectLandmarks(face);
  await lib.nets.faceRecognitionNet.computeFaceDescriptor(face);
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
  const options = new lib.TinyFaceDetectorOptions(DETECTOR);
  // All detections, then the highest score (the first of equal ones): the library's
  // single-face call would take its own pick.
  const found = await lib.detectAllFaces(input, options).withFaceLandmarks(true).withFaceDescriptors();
  let best: (typeof found)[number] | null = null;
  for (const f of found) if (!best || f.detection.score > best.detection.score) best = f;
  return best ? best.descriptor : null;
}
