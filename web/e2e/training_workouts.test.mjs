// The workouts screen against the real core: the generator's figures, its
// hand-off to the editor and the saved program, the editor's checks, and the
// tracker ticking a day.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, pickMember, prepareGym, toastWith } from './admin_helpers.mjs';
import { sql } from './frame_util.mjs';

async function shot(page, name) {
  const dir = process.env.TRAINING_SHOTS;
  await page.waitForTimeout(350);
  if (dir) await page.screenshot({ path: `${dir}/${name}.png`, fullPage: true });
}

async function addMember(gym, token, id, fullName, gender = 'male') {
  await invoke(gym, 'add_member', {
    token,
    member: {
      id,
      fullName,
      gender,
      phoneNumber: '01012345678',
      subscriptionPrice: 300,
      subscriptionStartDate: '2026-01-01',
      subscriptionEndDate: '2027-12-31',
    },
    paymentMethod: 'cash',
  });
}

test('generator → editor → saved program, then tracked', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    await addMember(gym, admin.token, 'm1', 'Karim Nabil');
    await openAs(page, gym, admin.token, '/workouts');
    await page.getByText('No saved programs').waitFor();
    await shot(page, 'en_workouts_empty');

    await pickMember(page, page.locator('button[name=member-picker]'), 'Karim', 'Karim Nabil');
    await page.getByRole('button', { name: 'Personal program generator' }).click();
    const gen = page.getByTestId('program-generator');
    await gen.locator('input[name=age]').fill('30');
    await gen.locator('input[name=weight]').fill('80');
    await gen.locator('input[name=height]').fill('180');
    await gen.locator('select[name=goal]').selectOption('muscle_gain');
    await gen.locator('select[name=days]').selectOption('3');
    const figures = gen.getByTestId('generator-figures');
    await figures.getByText('3050').waitFor();
    await figures.getByText('160 g').waitFor();
    await figures.getByText('411 g').waitFor();
    await figures.getByText('85 g').waitFor();
    assert.match(await gen.getByTestId('generator-line').innerText(), /BMI 24\.7 .*2759.*2\.8/);
    assert.deepEqual(
      await gen.getByTestId('generator-day').locator('div.font-semibold').allInnerTexts(),
      ['Saturday — Full body (A)', 'Monday — Full body (B)', 'Wednesday — Full body (C)'],
    );
    await shot(page, 'en_generator');

    await gen.getByRole('button', { name: 'Edit and save for the member' }).click();
    const ed = page.getByTestId('program-editor');
    await ed.getByRole('heading', { name: 'Save and edit program' }).waitFor();
    assert.equal(await ed.locator('input[name=title]').inputValue(), 'Muscle gain program — Karim');
    // A blank exercise row added to day one is dropped on save.
    await ed.getByTestId('editor-day').first().getByRole('button', { name: 'Exercise', exact: true }).click();
    await shot(page, 'en_editor');
    await ed.getByRole('button', { name: 'Save program' }).click();
    await toastWith(page, 'Program saved');
    await page.getByTestId('program-card').first().waitFor();
    const list = await invoke(gym, 'get_programs', { token: admin.token, memberId: 'm1' });
    assert.equal(list.length, 1);
    const full = await invoke(gym, 'get_program', { token: admin.token, id: list[0].id });
    const doc = JSON.parse(full.data);
    assert.equal(doc.days.length, 3);
    assert.equal(doc.days[0].exercises.length, 6);
    assert.equal(doc.macros.calories, 3050);
    await shot(page, 'en_workouts_saved');

    // Track: finish day one sends its six ticks.
    await page.getByTestId('program-card').first().getByRole('button', { name: 'Track' }).click();
    const tr = page.getByTestId('program-tracker');
    await tr.getByTestId('tracker-day').first().getByRole('button', { name: 'Finish the day' }).click();
    await tr.getByTestId('tracker-day').first().getByText('6/6').waitFor();
    const after = await invoke(gym, 'get_program', { token: admin.token, id: list[0].id });
    assert.deepEqual(
      after.checks.map((c) => [c.week, c.day, c.ex]),
      [0, 1, 2, 3, 4, 5].map((ex) => [1, 0, ex]),
    );
    await tr.getByTestId('overall').getByText('8%').waitFor();
    await shot(page, 'en_tracker');
  });
});

test('editor checks and an Arabic look at the screens', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'ar');
    await addMember(gym, admin.token, 'm2', 'سارة عادل', 'female');
    await openAs(page, gym, admin.token, '/workouts');
    await page.getByRole('button', { name: 'برنامج فاضي' }).click();
    const ed = page.getByTestId('program-editor');
    await ed.getByRole('button', { name: 'حفظ البرنامج' }).click();
    await toastWith(page, 'اختار العضو أو خلّيه قالب');
    await pickMember(page, ed.locator('button[name=member]'), 'سارة', 'سارة عادل');
    await ed.getByRole('button', { name: 'حفظ البرنامج' }).click();
    await toastWith(page, 'ضيف تمرين واحد على الأقل');
    await ed.locator('input[placeholder="اسم التمرين"]').first().fill('سكوات');
    await shot(page, 'ar_editor');
    await ed.getByRole('button', { name: 'حفظ البرنامج' }).click();
    await toastWith(page, 'تم حفظ البرنامج');
    await page.getByTestId('program-card').first().waitFor();
    await shot(page, 'ar_workouts_saved');

    await pickMember(page, page.locator('button[name=member-picker]'), 'سارة', 'سارة عادل');
    await page.getByRole('button', { name: 'مولّد برنامج شخصي' }).click();
    const gen = page.getByTestId('program-generator');
    await gen.getByRole('radio', { name: 'أنثى' }).waitFor();
    // A woman of 40, 55 kg, 160 cm, little activity, losing weight: the 1200 kcal floor.
    await gen.locator('input[name=age]').fill('40');
    await gen.locator('input[name=weight]').fill('55');
    await gen.locator('input[name=height]').fill('160');
    await gen.locator('select[name=activity]').selectOption('low');
    await gen.locator('select[name=goal]').selectOption('weight_loss');
    await gen.locator('select[name=days]').selectOption('3');
    const figures = gen.getByTestId('generator-figures');
    await figures.getByText('1200').waitFor();
    for (const g of ['99 جم', '127 جم', '33 جم']) await figures.getByText(g).waitFor();
    assert.match(await gen.getByTestId('generator-line').innerText(), /BMI 21\.5 .*1635.*1\.9/);
    assert.deepEqual(
      await gen.getByTestId('generator-day').locator('div.font-semibold').allInnerTexts(),
      ['السبت — جسم كامل (أ)', 'الاثنين — جسم كامل (ب)', 'الأربعاء — جسم كامل (ج)'],
    );
    await shot(page, 'ar_generator');
    await page.keyboard.press('Escape');

    await page.getByRole('button', { name: 'خطة تدريبية جديدة' }).click();
    const form = page.getByTestId('plan-form');
    await form.locator('input[name=plan-name]').fill('خطة الصدر');
    await form.locator('input[placeholder="اسم التمرين..."]').fill('بنش');
    await form.getByRole('button', { name: 'حفظ الخطة' }).click();
    await toastWith(page, 'تم الحفظ');
    await page.getByTestId('quick-plan').getByText('خطة الصدر').waitFor();
    await shot(page, 'ar_quick_plans');

    await page.getByTestId('program-card').first().getByRole('button', { name: 'متابعة' }).click();
    await page.getByTestId('program-tracker').getByTestId('tracker-day').first().waitFor();
    await shot(page, 'ar_tracker');
  });
});

test('finish the day sends only the unticked, in order; a template copied; quick plans; an unreadable program', async () => {
  await withApp(async ({ gym, page }) => {
    const admin = await prepareGym(gym, 'en');
    const token = admin.token;
    await addMember(gym, token, 'm1', 'Karim Nabil');
    const p2 = (n) => String(n).padStart(2, '0');
    const now = new Date();
    const today = `${now.getFullYear()}-${p2(now.getMonth() + 1)}-${p2(now.getDate())}`;
    const ex = (name) => ({ name, sets: '3×12', rest: '60 s', weight: null, notes: '' });
    const doc = (names) => JSON.stringify({ days: [{ day: 'Saturday', title: 'Legs', exercises: names.map(ex) }], meals: [], tips: [], macros: {} });
    const program = (p) => invoke(gym, 'save_program', { token, program: { memberId: 'm1', weeks: 4, startDate: today, isTemplate: false, ...p } });
    const five = await program({ title: 'Five', data: doc(['A', 'B', 'C', 'D', 'E']) });
    for (const e of [1, 3]) await invoke(gym, 'toggle_program_check', { token, programId: five, week: 1, day: 0, ex: e, done: true, weight: null, reps: null, note: null });
    await program({ title: 'Push day', memberId: null, isTemplate: true, data: doc(['Bench']) });
    // A document the core would refuse today, as an older copy may have stored it.
    const broken = await program({ title: 'Broken', data: doc(['X']) });
    sql(gym, `UPDATE member_programs SET data = '{not json' WHERE id = '${broken}'`);

    const sent = [];
    page.on('request', (r) => {
      if (r.url().includes('/invoke/toggle_program_check')) sent.push(JSON.parse(r.postData()).ex);
    });
    await openAs(page, gym, token, '/workouts');
    await page.getByTestId('program-card').filter({ hasText: 'Five' }).getByRole('button', { name: 'Track' }).click();
    const tr = page.getByTestId('program-tracker');
    await tr.getByTestId('tracker-day').getByText('2/5').waitFor();
    await tr.getByRole('button', { name: 'Finish the day' }).click();
    await tr.getByTestId('tracker-day').getByText('5/5').waitFor();
    assert.deepEqual(sent, [0, 2, 4]);
    await page.keyboard.press('Escape');

    // A stored document that cannot be read opens in the editor with no days.
    await page.getByTestId('program-card').filter({ hasText: 'Broken' }).getByRole('button', { name: 'Edit' }).click();
    const ed = page.getByTestId('program-editor');
    assert.equal(await ed.locator('input[name=title]').inputValue(), 'Broken');
    assert.equal(await ed.getByTestId('editor-day').count(), 0);
    await page.keyboard.press('Escape');

    // A template used for a member takes the member's first name into its title.
    await page.getByRole('button', { name: 'Templates', exact: true }).click();
    await page.getByTestId('program-card').filter({ hasText: 'Push day' }).getByRole('button', { name: 'Use for a member' }).click();
    const copy = page.getByTestId('copy-dialog');
    await pickMember(page, copy.locator('button[name=copy-member]'), 'Karim', 'Karim Nabil');
    await copy.getByRole('button', { name: 'Copy', exact: true }).click();
    await toastWith(page, 'Program copied');
    // The copy opens in the tracker.
    await page.getByTestId('program-tracker').getByText('Push day — Karim').first().waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('program-tracker').waitFor({ state: 'detached' });
    const titles = (await invoke(gym, 'get_programs', { token, memberId: 'm1' })).map((p) => p.title);
    assert.ok(titles.includes('Push day — Karim'), titles.join(', '));

    // Quick plans: the button needs a member, saving needs a name; newest first; delete.
    const newPlan = page.getByRole('button', { name: 'New training plan' });
    assert.equal(await newPlan.isDisabled(), true);
    await pickMember(page, page.locator('button[name=member-picker]'), 'Karim', 'Karim Nabil');
    await newPlan.click();
    const form = page.getByTestId('plan-form');
    await form.locator('input[placeholder="Exercise name..."]').fill('Squat');
    await form.getByRole('button', { name: 'Save plan' }).click();
    await page.waitForTimeout(300);
    assert.equal(await form.isVisible(), true);
    assert.equal((await invoke(gym, 'get_workout_plans', { token, memberId: 'm1' })).length, 0);
    for (const name of ['First plan', 'Second plan']) {
      if (!(await form.isVisible())) await newPlan.click();
      await form.locator('input[name=plan-name]').fill(name);
      if ((await form.locator('input[placeholder="Exercise name..."]').count()) === 0) await form.getByRole('button', { name: 'Add exercise' }).click();
      await form.locator('input[placeholder="Exercise name..."]').first().fill('Squat');
      await form.getByRole('button', { name: 'Save plan' }).click();
      await form.waitFor({ state: 'detached' });
      await page.getByTestId('quick-plan').filter({ hasText: name }).waitFor();
    }
    assert.deepEqual(await page.getByTestId('quick-plan').locator('div.font-semibold').allInnerTexts(), ['Second plan', 'First plan']);
    await page.getByTestId('quick-plan').filter({ hasText: 'Second plan' }).getByRole('button', { name: 'Delete' }).click();
    await page.getByTestId('quick-plan').filter({ hasText: 'Second plan' }).waitFor({ state: 'detached' });
    assert.deepEqual((await invoke(gym, 'get_workout_plans', { token, memberId: 'm1' })).map((p) => p.name), ['First plan']);
  });
});
