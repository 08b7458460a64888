// Makes generated/public/, the folder Vite copies into dist/ unchanged
// (vite.config.ts): public/'s own files, and the web fonts and the three
// face-recognition models out of their npm packages, under the fixed names the
// style sheet and the face library ask for. Build output, not committed. The
// copies stay out of public/, whose files the core's build lists as the
// interface's inputs: files appearing there during a build would make the next
// build configure again.
import { copyFileSync, mkdirSync, readdirSync, rmSync, statSync, existsSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const modules = join(root, 'node_modules');
const own = join(root, 'public');
const pub = join(root, 'generated', 'public');

/** Paths of the files under dir, relative to it. */
const filesUnder = (dir) =>
  existsSync(dir)
    ? readdirSync(dir, { recursive: true }).filter((rel) => statSync(join(dir, rel)).isFile())
    : [];

/** [target file under fonts/, package, file inside the package's files/] */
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

const ownFiles = filesUnder(own);
const jobs = [
  ...ownFiles.map((rel) => [join(own, rel), join(pub, rel)]),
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

// Anything else there was left by an earlier run (a file since removed from public/).
const wanted = new Set(jobs.map(([, dst]) => dst));
for (const rel of filesUnder(pub)) {
  if (!wanted.has(join(pub, rel))) rmSync(join(pub, rel));
}

if (missing.length) {
  console.error(`copy-assets: ${missing.length} source file(s) missing (run npm ci):\n  ${missing.join('\n  ')}`);
  process.exit(1);
}
console.log(
  `copy-assets: ${ownFiles.length} files of public/, ${fonts.length} fonts, ${models.length} model files ready (${copied} copied)`,
);
