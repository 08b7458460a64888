// How long after navigation the first screen (the language picker) is painted in
// headless Chromium against gym --serve on a fresh data directory (target: 1 s).
// Run: GYM_BIN=build/gym node bench/web/picker_paint.mjs
import { withApp } from '../../web/e2e/harness.mjs';
import { record } from './report.mjs';

const runs = [];
for (let i = 0; i < 5; i++) {
  await withApp(async ({ gym, page }) => {
    await page.goto(gym.url + '/');
    await page.getByRole('heading', { name: 'Choose your language' }).waitFor();
    runs.push(await page.evaluate(() => performance.now()));
  });
}
runs.sort((a, b) => a - b);
record('picker.paint', runs);
console.log(`picker painted: median ${Math.round(runs[2])} ms after navigation (runs: ${runs.map(Math.round).join(', ')})`);
