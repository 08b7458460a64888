// Benchmark (not a test): /leads with 3,000 leads (a search keystroke, key
// press to the next frame) and the tracker of a 52-week, 6-day program (a
// tick, click to the box shown ticked). The tick is shown only once the core
// has stored it, so its time is printed whole and split into the core's round
// trip (the request, which is the database's commit) and the screen's own
// part (everything else: the renders and frames around the request).
//   GYM_BIN=build/gym node e2e/training_bench.mjs
import { invoke, withApp } from './harness.mjs';
import { record } from '../../bench/web/report.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';

const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (${s.length} runs)`;
};

await withApp(async ({ gym, page }) => {
  const { token } = await prepareGym(gym, 'en');
  const names = ['Ahmed', 'Sara', 'Omar', 'Mona', 'Karim', 'Nour', 'Hana', 'Youssef'];
  for (let i = 0; i < 3000; i++) {
    await invoke(gym, 'save_lead', {
      token,
      lead: { id: '', name: `${names[i % 8]} ${i}`, phone: `010${String(10000000 + i)}`, status: ['new', 'contacted', 'trial'][i % 3], note: i % 5 ? null : `note ${i}`, nextFollowUp: i % 4 ? `2027-0${1 + (i % 9)}-1${i % 9}` : null, contacts: 0, createdAt: 0, updatedAt: 0 },
    });
  }
  await openAs(page, gym, token, '/leads');
  await page.locator('[data-testid=lead-row]').first().waitFor();
  const box = page.locator('input[name=lead-search]');
  await box.click();
  const keys = [];
  for (const ch of 'sara 12') {
    const ms = await page.evaluate(
      (c) =>
        new Promise((resolve) => {
          const input = document.querySelector('input[name=lead-search]');
          const t0 = performance.now();
          const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
          setter.call(input, input.value + c);
          input.dispatchEvent(new Event('input', { bubbles: true }));
          requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - t0)));
        }),
      ch,
    );
    keys.push(ms);
  }
  record('training.leads_key', keys);
  console.log(`/leads, 3,000 leads, search keystroke: ${stats(keys)}`);

  await invoke(gym, 'add_member', {
    token,
    member: { id: 'm1', fullName: 'Bench Member', gender: 'male', phoneNumber: '01000000000', subscriptionPrice: 1, subscriptionStartDate: '2026-01-01', subscriptionEndDate: '2027-12-31' },
    paymentMethod: 'cash',
  });
  const days = Array.from({ length: 6 }, (_, d) => ({ day: `D${d}`, title: `Day ${d}`, exercises: Array.from({ length: 6 }, (_, e) => ({ name: `Ex ${d}-${e}`, sets: '3×12', rest: '60 s', weight: null, notes: '' })) }));
  const id = await invoke(gym, 'save_program', { token, program: { memberId: 'm1', title: 'Year', weeks: 52, startDate: '2026-01-01', isTemplate: false, data: JSON.stringify({ days, meals: [], tips: [], macros: {} }) } });
  await openAs(page, gym, token, '/workouts');
  await page.getByTestId('program-card').first().getByRole('button', { name: 'Track' }).click();
  await page.getByTestId('tracker-exercise').first().waitFor();
  // Every request's start and end, to split the core's part out of a tick.
  await page.evaluate(() => {
    const real = window.fetch;
    window.__requests = [];
    window.fetch = async (...a) => {
      const t0 = performance.now();
      try {
        return await real(...a);
      } finally {
        window.__requests.push(performance.now() - t0);
      }
    };
  });
  const ticks = [];
  const core = [];
  const screen = [];
  const boxes = page.getByTestId('program-tracker').locator('input[type=checkbox]');
  for (let i = 0; i < 12; i++) {
    const { ms, requests } = await boxes.nth(i).evaluate(
      (el) =>
        new Promise((resolve) => {
          window.__requests = [];
          const t0 = performance.now();
          el.click();
          const check = () =>
            el.checked && !el.disabled
              ? requestAnimationFrame(() => resolve({ ms: performance.now() - t0, requests: window.__requests }))
              : setTimeout(check, 1);
          check();
        }),
    );
    const trip = requests.reduce((a, b) => a + b, 0);
    ticks.push(ms);
    core.push(trip);
    screen.push(ms - trip);
  }
  // The target is the re-render: the screen's part of a tick.
  record('training.tracker_tick', screen);
  record('training.tracker_tick_whole', ticks);
  console.log(`tracker, 52 weeks × 6 days × 6 exercises, a tick (click → shown ticked): ${stats(ticks)}`);
  console.log(`  of which the core's round trip (toggle_program_check): ${stats(core)}`);
  console.log(`  of which the screen (renders and frames): ${stats(screen)}`);
  void id;
});
