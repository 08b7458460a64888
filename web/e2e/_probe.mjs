import { withApp, invoke } from './harness.mjs';
import { ADMIN, chooseLanguage, createAdmin, signIn, useLocalDist } from './frame_util.mjs';
const lang = process.argv[2] || 'en';
const widths = (process.argv[3] || '1093').split(',').map(Number);
const path = process.argv[4] || '/';
await withApp(async ({ gym, page }) => {
  await useLocalDist(page);
  await chooseLanguage(gym, lang);
  await createAdmin(gym);
  await page.setViewportSize({ width: 1366, height: 800 });
  await signIn(page, gym.url, ADMIN);
  await page.evaluate((p) => { history.pushState({}, '', p); dispatchEvent(new PopStateEvent('popstate')); }, path);
  await page.locator('main h1').first().waitFor();
  for (const w of widths) {
    await page.setViewportSize({ width: w, height: 800 });
    await page.waitForTimeout(200);
    const r = await page.evaluate(() => {
      const out = [];
      const walk = (el, depth) => {
        const b = el.getBoundingClientRect();
        if (b.right > innerWidth + 0.5 || b.left < -0.5) out.push(`${'  '.repeat(depth)}${el.tagName}.${(el.className.baseVal ?? el.className).toString().slice(0, 80)} [${b.left.toFixed(0)},${b.right.toFixed(0)}] sw=${el.scrollWidth}`);
        if (depth < 14) for (const c of el.children) walk(c, depth + 1);
      };
      walk(document.body, 0);
      return { sw: document.documentElement.scrollWidth, out: out.slice(0, 40) };
    });
    console.log(w, r.sw, '\n' + r.out.join('\n'));
  }
});
