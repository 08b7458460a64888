// The workouts screen against the real core: the generator's figures, its
// hand-off to the editor and the saved program, the editor's checks, and the
// tracker ticking a day.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym, toastWith } from './admin_helpers.mjs';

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

    await page.locator('select[name=member-picker]').selectOption('m1');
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
    await ed.locator('select[name=member]').selectOption('m2');
    await ed.getByRole('button', { name: 'حفظ البرنامج' }).click();
    await toastWith(page, 'ضيف تمرين واحد على الأقل');
    await ed.locator('input[placeholder="اسم التمرين"]').first().fill('سكوات');
    await shot(page, 'ar_editor');
    await ed.getByRole('button', { name: 'حفظ البرنامج' }).click();
    await toastWith(page, 'تم حفظ البرنامج');
    await page.getByTestId('program-card').first().waitFor();
    await shot(page, 'ar_workouts_saved');

    await page.locator('select[name=member-picker]').selectOption('m2');
    await page.getByRole('button', { name: 'مولّد برنامج شخصي' }).click();
    const gen = page.getByTestId('program-generator');
    await gen.getByRole('radio', { name: 'أنثى' }).waitFor();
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
