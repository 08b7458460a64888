// The face models are ready only once each of the three nets has run on a blank picture of
// the size a capture gives it (on WebGL that first run compiles the net's shaders), and a
// load that fails there is tried afresh by the next caller.
import { beforeEach, describe, expect, it, vi } from 'vitest';

const lib = vi.hoisted(() => {
  const log: string[] = [];
  const size = (input: { width: number; height: number }) => `${input.width}x${input.height}`;
  const state = { failLandmarks: false };
  return {
    log,
    state,
    tf: { setBackend: async () => true, ready: async () => undefined, getBackend: () => 'webgl' },
    TinyFaceDetectorOptions: class {
      constructor(readonly o: { inputSize: number; scoreThreshold: number }) {}
    },
    detectAllFaces: async (input: { width: number; height: number }, options: { o: { inputSize: number } }) => {
      log.push(`detector ${size(input)} at ${options.o.inputSize}`);
      return [];
    },
    nets: {
      tinyFaceDetector: { loadFromUri: async () => void log.push('load detector') },
      faceLandmark68TinyNet: {
        loadFromUri: async () => void log.push('load landmarks'),
        detectLandmarks: async (input: { width: number; height: number }) => {
          log.push(`landmarks ${size(input)}`);
          if (state.failLandmarks) throw new Error('context lost');
        },
      },
      faceRecognitionNet: {
        loadFromUri: async () => void log.push('load recognition'),
        computeFaceDescriptor: async (input: { width: number; height: number }) => void log.push(`recognition ${size(input)}`),
      },
    },
  };
});
vi.mock('@vladmandic/face-api', () => lib);

beforeEach(() => {
  lib.log.length = 0;
  lib.state.failLandmarks = false;
  vi.resetModules();
});

const WARM = ['detector 640x480 at 320', 'landmarks 150x150', 'recognition 150x150'];

describe('face models warm up before ready', () => {
  it('runs the detector on a camera frame at input size 320 and both face nets on a 150 × 150 box, once, before the load resolves', async () => {
    const { loadModels } = await import('../src/features/face/matcher');
    await Promise.all([loadModels(), loadModels()]);
    expect(lib.log.slice(0, 3).sort()).toEqual(['load detector', 'load landmarks', 'load recognition']);
    expect(lib.log.slice(3)).toEqual(WARM);
    await loadModels();
    expect(lib.log.length).toBe(6);
  });

  it('a warm-up that fails fails the load, and the next caller loads and warms up afresh', async () => {
    const { loadModels } = await import('../src/features/face/matcher');
    lib.state.failLandmarks = true;
    await expect(loadModels()).rejects.toThrow('context lost');
    lib.state.failLandmarks = false;
    lib.log.length = 0;
    await loadModels();
    expect(lib.log.slice(3)).toEqual(WARM);
  });
});
