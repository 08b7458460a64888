// Every form of the interface checks its own fields and speaks the interface's
// language: none leaves them to the browser, whose bubbles speak the browser's
// language. Each screen and dialog holding a form is opened and its forms read.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { invoke, withApp } from './harness.mjs';
import { openAs, prepareGym } from './admin_helpers.mjs';
import { addMember, PKG, shotsAt } from './members_helpers.mjs';

const click = (name) => (page) => page.getByRole('button', { name, exact: true }).first().click();

// Each row: what holds the form, the address, how to open it from there, and the form it opens.
const FORMS = [
  ['member form', '/members?new=1', () => {}, '[data-testid=member-form] form'],
  ['package dialog', '/packages', click('New package'), '[role=dialog] form'],
  ['offer form', '/offers', () => {}, '[data-testid=offer-form]'],
  ['measurement form', '/members?member=omar', async (page) => {
    await page.getByTestId('member-profile').getByRole('button', { name: 'Measurements', exact: true }).click();
    await page.getByRole('button', { name: 'New measurement' }).click();
  }, '[data-testid=progress-form]'],
  ['check-in form', '/checkin', () => {}, 'main form'],
  ['product dialog', '/inventory', click('New product'), '[data-testid=product-form]'],
  ['stock dialog', '/inventory', click('Quantity'), '[data-testid=stock-form]'],
  ['income dialog', '/cashbox', click('Income / visitor'), '[data-testid=income-form]'],
  ['expense dialog', '/expenses', click('New expense'), '[data-testid=expense-form]'],
  ['template name dialog', '/messages', async (page) => {
    await page.getByRole('button', { name: 'Quick campaigns' }).click();
    await page.locator('[data-campaign=all] button').click();
    await page.waitForFunction(() => document.querySelector('[data-testid=composer-text]')?.value.length > 0);
    await page.getByTestId('composer').getByRole('button', { name: 'Save as template' }).click();
  }, '[role=dialog] form'],
  ['lead form', '/leads?new=1', async (page) => {
    // Saved empty, it names its required fields itself.
    const form = page.getByTestId('lead-form');
    await form.getByRole('button', { name: 'Save', exact: true }).click();
    for (const field of ['name', 'phone']) await form.locator(`[data-error-for=${field}]`).getByText('This field is required').waitFor();
    assert.equal(await form.locator('input[name=name]').evaluate((el) => el === document.activeElement), true);
    await shotsAt(page, 'en_lead_form_required', () => form);
  }, '[data-testid=lead-form] form'],
  ['user form', '/users', click('New user'), '[data-testid=user-form]'],
  ['role dialog', '/roles', click('New role'), '[role=dialog] form'],
  ['password dialog', '/', async (page) => {
    await page.getByTestId('account-button').click();
    await page.getByRole('menuitem', { name: 'Change password' }).click();
  }, '[role=dialog] form'],
  // Last: the kiosk keeps the screen until its password is given.
  ['kiosk scanner and exit dialog', '/kiosk', click('Exit'), '[role=dialog] form'],
];

/** The start of each form on the page that lacks `novalidate`. */
const readForms = (page) => page.evaluate(() => ({ bare: [...document.querySelectorAll('form:not([novalidate])')].map((f) => f.outerHTML.slice(0, 100)) }));

test('no form of any screen or dialog leaves its checks to the browser', { timeout: 170000 }, async () => {
  await withApp(async ({ gym, page }) => {
    const { token } = await prepareGym(gym, 'en');
    await invoke(gym, 'add_package', { token, package: PKG('p1', 'Monthly', 500, 30) });
    await addMember(gym, token, { id: 'omar', fullName: 'Omar Said', phoneNumber: '01066667777', packageId: 'p1' });
    await invoke(gym, 'add_product', {
      token,
      product: { id: 'PRD-1', name: 'Water', category: null, price: 10, costPrice: 5, stockQuantity: 4, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1 },
    });
    await page.setViewportSize({ width: 1366, height: 900 });

    const faults = [];
    await page.goto(gym.url + '/login');
    await page.locator('form').first().waitFor();
    const signIn = await readForms(page);
    if (signIn.bare.length) faults.push(`sign-in: ${signIn.bare.join(' | ')}`);

    await openAs(page, gym, token, '/');
    for (const [name, path, open, form] of FORMS) {
      try {
        await page.goto(gym.url + path);
        await open(page);
        await page.locator(form).first().waitFor({ state: 'attached' });
      } catch (e) {
        e.message = `${name}: ${e.message}`;
        throw e;
      }
      const { bare } = await readForms(page);
      if (bare.length) faults.push(`${name}: ${bare.join(' | ')}`);
    }
    assert.deepEqual(faults, []);
  });
});
