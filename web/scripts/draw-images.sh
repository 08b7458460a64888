#!/bin/sh
# Redraws the committed images in public/: the default logo (512 x 512, PNG with
# alpha), the icon file (PNG images of 16..256 px) and the neutral placeholder.
# Needs ImageMagick's convert and node. Run from web/: sh scripts/draw-images.sh
set -eu
C=/usr/bin/convert
OUT=public
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT

# Amber rounded square with a dark dumbbell.
$C -size 512x512 gradient:'#FFD36B'-'#E9A215' \
  \( -size 512x512 xc:black -fill white -draw 'roundrectangle 16,16 495,495 112,112' \) \
  -alpha off -compose copy_opacity -composite \
  -fill '#0E1218' \
  -draw 'roundrectangle 96,206 136,306 14,14' \
  -draw 'roundrectangle 146,160 196,352 18,18' \
  -draw 'roundrectangle 196,238 316,274 6,6' \
  -draw 'roundrectangle 316,160 366,352 18,18' \
  -draw 'roundrectangle 376,206 416,306 14,14' \
  -depth 8 -define png:compression-level=9 PNG32:"$OUT/logo.png"

for s in 16 24 32 48 64 256; do
  $C "$OUT/logo.png" -resize ${s}x${s} -depth 8 PNG32:"$TMP/$s.png"
done

# ICO container holding the PNG images unchanged (ImageMagick 6 would store
# the small sizes as bitmaps).
node - "$TMP" "$OUT/favicon.ico" <<'JS'
const fs = require('fs');
const [dir, out] = process.argv.slice(2);
const sizes = [16, 24, 32, 48, 64, 256];
const pngs = sizes.map((s) => fs.readFileSync(`${dir}/${s}.png`));
const head = Buffer.alloc(6 + 16 * sizes.length);
head.writeUInt16LE(0, 0); head.writeUInt16LE(1, 2); head.writeUInt16LE(sizes.length, 4);
let offset = head.length;
sizes.forEach((s, i) => {
  const e = 6 + 16 * i;
  head.writeUInt8(s === 256 ? 0 : s, e); head.writeUInt8(s === 256 ? 0 : s, e + 1);
  head.writeUInt8(0, e + 2); head.writeUInt8(0, e + 3);
  head.writeUInt16LE(1, e + 4); head.writeUInt16LE(32, e + 6);
  head.writeUInt32LE(pngs[i].length, e + 8); head.writeUInt32LE(offset, e + 12);
  offset += pngs[i].length;
});
fs.writeFileSync(out, Buffer.concat([head, ...pngs]));
JS
