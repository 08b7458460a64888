// Shared steps of the screen benchmarks: the figure line, and timing each key or
// pointer press from the input to the next frame.

/** "median … ms, max … ms (n runs)" of a list of times. */
export const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (${s.length} runs)`;
};

/** From now on every key and pointer press in the page adds its time to the next frame to `window.__times`. */
export async function timeInputToFrame(page) {
  await page.evaluate(() => {
    window.__times = [];
    window.__mark = () => {
      const t0 = performance.now();
      requestAnimationFrame(() => setTimeout(() => window.__times.push(performance.now() - t0), 0));
    };
    window.addEventListener('keydown', () => window.__mark(), true);
    window.addEventListener('pointerdown', () => window.__mark(), true);
  });
}

/** Types `text` one key at a time, `pause` ms after each. */
export async function typeKeys(input, text, pause) {
  for (const ch of text) {
    await input.press(ch === ' ' ? 'Space' : ch);
    await input.page().waitForTimeout(pause);
  }
}

/** Presses Backspace `n` times, `pause` ms after each. */
export async function eraseKeys(input, n, pause) {
  for (let i = 0; i < n; i++) {
    await input.press('Backspace');
    await input.page().waitForTimeout(pause);
  }
}
