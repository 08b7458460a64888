// The body of an async function run in a page, by the browser tests and by the
// window's probe (tests/shell/desktop_probe.cpp): emoji the interface uses, drawn
// in the page's own font stack, must come out as the colour emoji font draws
// them, not as empty boxes or a plain font's black outlines. ⚡ and 😴 are also
// in DejaVu Sans; ⌨️ carries U+FE0F. Returns the faults as JSON text.
const font = getComputedStyle(document.body).fontFamily;
const draw = (e, f) => {
  const c = document.createElement('canvas');
  c.width = c.height = 128;
  const x = c.getContext('2d');
  x.font = `40px ${f}`;
  x.textBaseline = 'middle';
  x.fillText(e, 30, 64);
  const d = x.getImageData(0, 0, 128, 128).data;
  let x0 = 128, y0 = 128, x1 = -1, y1 = -1, colour = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (!d[i + 3]) continue;
    const px = (i / 4) % 128, py = Math.floor(i / 512);
    x0 = Math.min(x0, px); y0 = Math.min(y0, py); x1 = Math.max(x1, px); y1 = Math.max(y1, py);
    if (Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 40) colour++;
  }
  return { box: `${x1 - x0}x${y1 - y0}`, colour };
};
const faults = ['🎉', '💪', '✅', '⛔', '⚡', '😴', '⌨️', '🎁', '🔥'].flatMap((e) => {
  const mine = draw(e, font), ref = draw(e, '"Noto Color Emoji"');
  const same = mine.box === ref.box && ref.colour > 0 && Math.abs(mine.colour - ref.colour) <= ref.colour / 10;
  return same ? [] : [`${e} ${JSON.stringify({ mine, ref })}`];
});
return JSON.stringify({ font, faults });
