// The challenges screen against the real core: a challenge made in the dialog,
// its phase, and the leader board over seeded visit days.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { addMember, dayFromToday, shot, sql } from './operations_helpers.mjs';

const DAY = 86_400_000;

for (const lang of ['en', 'ar']) {
  test(`challenges: create, phases and leader board (${lang})`, async () => {
    await withApp(async ({ gym, page }) => {
      await page.setViewportSize({ width: 1280, height: 900 });
      const admin = await prepareGym(gym, lang);
      const token = admin.token;
      const T = (e, a) => (lang === 'en' ? e : a);
      const karim = await addMember(gym, token, 'Karim Adel', '01011112222');
      const mona = await addMember(gym, token, 'Mona Samir', '01033334444');
      const omar = await addMember(gym, token, 'Omar Fathy', '01055556666');
      // Noon of past days: Karim on 3 days, Mona on 2, Omar on 1 (twice the same day).
      const noon = (n) => {
        const d = new Date();
        d.setHours(12, 0, 0, 0);
        return d.getTime() - n * DAY;
      };
      const visits = [
        [karim, 1], [karim, 2], [karim, 3], [mona, 1], [mona, 2], [omar, 1], [omar, 1],
      ];
      sql(gym, visits.map(([m, n]) => `INSERT INTO attendance_logs (member_id, timestamp, method) VALUES ('${m.id}', ${noon(n)}, 'manual');`).join(''));

      await openAs(page, gym, token, '/challenges');
      await page.getByText(T('No challenges yet', 'مفيش تحديات لسه')).waitFor();
      await shot(page, `${lang}_challenges_empty`);
      await page.getByRole('button', { name: T('Start a challenge', 'ابدأ تحدي') }).click();
      const dlg = page.getByRole('dialog');
      // The presets set both dates from today.
      await dlg.getByRole('button', { name: T('2 weeks', 'أسبوعين') }).click();
      assert.equal(await dlg.getByLabel(T('until', 'لحد')).inputValue(), dayFromToday(13));
      assert.equal(await dlg.getByLabel(T('From', 'من'), { exact: true }).inputValue(), dayFromToday(0));
      await dlg.getByLabel(T('From', 'من'), { exact: true }).fill(dayFromToday(-10));
      await dlg.getByLabel(T('Required attendance days', 'عدد أيام الحضور المطلوبة')).fill('3');
      await shot(page, `${lang}_challenges_dialog`);
      await dlg.getByRole('button', { name: T('Save', 'حفظ'), exact: true }).click();
      await dlg.waitFor({ state: 'detached' });

      // An upcoming and an ended one beside it, made through the core.
      await invoke(gym, 'save_challenge', { token, title: 'Next month', target: 10, startDate: dayFromToday(20), endDate: dayFromToday(40), prize: null });
      await invoke(gym, 'save_challenge', { token, title: 'Old one', target: 5, startDate: dayFromToday(-60), endDate: dayFromToday(-31), prize: null });
      await page.reload();
      const cards = page.getByTestId('challenge');
      await cards.nth(2).waitFor();
      const phases = await page.locator('[data-phase]').evaluateAll((els) => els.map((e) => e.getAttribute('data-phase')));
      assert.deepEqual(phases, ['upcoming', 'running', 'ended']);

      const running = cards.nth(1);
      const rows = await running.getByTestId('leaders').innerText();
      assert.match(rows, /Karim Adel[\s\S]*3\/3[\s\S]*Mona Samir[\s\S]*2\/3[\s\S]*Omar Fathy[\s\S]*1\/3/);
      await running.getByText(T('Participants', 'مشاركين')).waitFor();
      const stored = (await invoke(gym, 'get_challenges', { token })).find((c) => c.target === 3);
      assert.equal(stored.participants, 3);
      assert.equal(stored.completed, 1);
      await shot(page, `${lang}_challenges_board`);

      // Delete at once, no confirmation.
      await cards.nth(2).getByRole('button', { name: T('Delete', 'حذف') }).click();
      await page.getByText('Old one').waitFor({ state: 'detached' });
    });
  });
}
