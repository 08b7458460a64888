// Copies the web fonts and the three face-recognition models out of their npm
// packages into public/, under the fixed names the style sheet and the face
// library ask for. Vite then copies public/ into dist/ unchanged. The copies
// are build output and are not committed.
import { copyFileSync, mkdirSync, statSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const pub = join(root, 'public');

/** [target file under public/fonts, package, file inside the package's files/] */
const fonts = [];
for (const w of [400, 500, 600, 700]) {
  for (const sub of ['arabic', 'latin']) {
    fonts.push([`plex-${sub}-${w}.woff2`, '@fontsource/ibm-plex-sans-arabic', `ibm-plex-sans-arabic-${sub}-${w}-normal.woff2`]);
  }
}
for (const [pkg, base] of [
  ['@fontsource-variable/cairo', 'cairo'],
  ['@fontsource-variable/noto-kufi-arabic', 'noto-kufi-arabic'],
  ['@fontsource-variable/readex-pro', 'readex-pro'],
  ['@fontsource-variable/alexandria', 'alexandria'],
]) {
  for (const sub of ['arabic', 'latin']) {
    const name = `${base}-${sub}-wght-normal.woff2`;
    fonts.push([name, pkg, name]);
  }
}
for (const [pkg, base, weights] of [
  ['@fontsource/tajawal', 'tajawal', [400, 500, 700, 800]],
  ['@fontsource/almarai', 'almarai', [400, 700, 800]],
]) {
  for (const w of weights) {
    for (const sub of ['arabic', 'latin']) {
      const name = `${base}-${sub}-${w}-normal.woff2`;
      fonts.push([name, pkg, name]);
    }
  }
}

const models = ['tiny_face_detector_model', 'face_landmark_68_tiny_model', 'face_recognition_model'].flatMap(
  (m) => [`${m}-weights_manifest.json`, `${m}.bin`],
);

const jobs = [
  ...fonts.map(([target, pkg, file]) => [join(modules, pkg, 'files', file), join(pub, 'fonts', target)]),
  ...models.map((file) => [join(modules, '@vladmandic/face-api/model', file), join(pub, 'models', file)]),
];

let copied = 0;
const missing = [];
for (const [src, dst] of jobs) {
  if (!existsSync(src)) {
    missing.push(src);
    continue;
  }
  mkdirSync(dirname(dst), { recursive: true });
  const s = statSync(src);
  if (existsSync(dst)) {
    const d = statSync(dst);
    if (d.size === s.size && d.mtimeMs >= s.mtimeMs) continue;
  }
  copyFileSync(src, dst);
  copied++;
}

if (missing.length) {
  console.error(`copy-assets: ${missing.length} source file(s) missing (run npm ci):\n  ${missing.join('\n  ')}`);
  process.exit(1);
}
console.log(`copy-assets: ${fonts.length} fonts, ${models.length} model files ready (${copied} copied)`);
