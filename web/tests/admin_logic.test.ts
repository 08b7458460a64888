import { afterEach, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { RESOURCE_BY_KEY, RESOURCES } from '../src/frame/resources';
import { defaultBranding } from '../src/lib/theme';
import {
  auditChipClass,
  auditLabel,
  brandValues,
  contrastRatio,
  normaliseCategories,
  pickRole,
  roleLabel,
  rowAll,
  rowClear,
  rowControls,
  scopeChoices,
  searchAudit,
  settingsForm,
  settingsToSave,
  submittedForm,
  textColorWarning,
  tickKey,
  tickWidgets,
  toggleInput,
  untickKey,
  visiblePages,
  WIDGET_KEYS,
  type Caller,
} from '../src/admin/logic';
import type { AuditRow, UserRow } from '../src/admin/types';

const sorted = (s: Iterable<string>) => [...s].sort();

afterEach(() => applyLanguage('en'));

describe('role tick rules', () => {
  const cases: Array<[string, string[], 'tick' | 'untick', string, string[]]> = [
    ['an action brings its view key', [], 'tick', 'members:edit', ['members:edit', 'members:view']],
    ['a view key comes alone', [], 'tick', 'sales:view', ['sales:view']],
    ['a widget brings the dashboard', [], 'tick', 'widget:kpi_members', ['dashboard:view', 'widget:kpi_members']],
    ['unticking view drops the whole resource', ['members:view', 'members:edit', 'members:delete', 'leads:view'], 'untick', 'members:view', ['leads:view']],
    ['unticking the dashboard drops every widget', ['dashboard:view', 'widget:kpi_members', 'widget:crowd_meter', 'pos:view'], 'untick', 'dashboard:view', ['pos:view']],
    ['unticking an action drops only it', ['members:view', 'members:edit', 'members:delete'], 'untick', 'members:edit', ['members:delete', 'members:view']],
    ['unticking a widget keeps the dashboard', ['dashboard:view', 'widget:kpi_members'], 'untick', 'widget:kpi_members', ['dashboard:view']],
    ['a resource that prefixes another is not touched', ['pos:view', 'members:view'], 'untick', 'po:view', ['members:view', 'pos:view']],
  ];
  it.each(cases)('%s', (_name, start, op, key, expected) => {
    const out = op === 'tick' ? tickKey(new Set(start), key) : untickKey(new Set(start), key);
    expect(sorted(out)).toEqual(sorted(expected));
  });

  it('row buttons add only grantable keys and clear the dashboard with its widgets', () => {
    const members = RESOURCE_BY_KEY.get('members')!;
    const held = new Set(['members:view', 'members:edit']);
    expect(sorted(rowAll(new Set(), members, (k) => held.has(k)))).toEqual(['members:edit', 'members:view']);
    expect(sorted(rowAll(new Set(), members, () => true))).toEqual(['members:create', 'members:delete', 'members:edit', 'members:view']);
    const dash = RESOURCE_BY_KEY.get('dashboard')!;
    expect(sorted(rowClear(new Set(['dashboard:view', 'widget:leaderboard', 'pos:view']), dash))).toEqual(['pos:view']);
  });

  it.each([
    ['actions without the view key: no view key', ['members:edit', 'members:delete'], ['members:delete', 'members:edit']],
    ['the view key alone', ['members:view'], ['members:view']],
    ['nothing grantable adds nothing', [], []],
  ])('row "All" with %s', (_name, held, expected) => {
    const members = RESOURCE_BY_KEY.get('members')!;
    const grant = new Set(held);
    expect(sorted(rowAll(new Set(['pos:view']), members, (k) => grant.has(k)))).toEqual(sorted(['pos:view', ...expected]));
  });

  it('"non-financial only" adds the 15 non-financial widgets and never removes a financial one', () => {
    const out = tickWidgets(new Set(['widget:kpi_debts']), () => true, true);
    expect(out.has('dashboard:view')).toBe(true);
    expect(out.has('widget:kpi_debts')).toBe(true);
    const added = [...out].filter((k) => k.startsWith('widget:') && k !== 'widget:kpi_debts');
    expect(added).toHaveLength(15);
    expect(out.has('widget:kpi_revenue_today')).toBe(false);
    expect(tickWidgets(new Set(), (k) => k === 'widget:leaderboard', false)).toEqual(new Set(['widget:leaderboard', 'dashboard:view']));
    expect(WIDGET_KEYS).toHaveLength(23);
  });
});

describe('role label', () => {
  it.each([
    ['en', 'Admin', 'Manager (Admin)'],
    ['en', 'Super Admin', 'Super admin (Super Admin)'],
    ['en', 'Reception', 'Reception (Reception)'],
    ['en', 'Cashier', 'Cashier'],
    ['en', 'admin', 'admin'],
    ['ar', 'Trainer', 'مدرب (Trainer)'],
    ['ar', 'محاسب', 'محاسب'],
  ] as const)('%s %s → %s', (lang, name, label) => {
    applyLanguage(lang);
    expect(roleLabel(name)).toBe(label);
  });
});

describe('visible pages and the role to show', () => {
  it.each([
    [[], 0],
    [['members:view', 'members:edit', 'widget:kpi_members'], 1],
    [['progress:view'], 0], // hidden from the sidebar, so never counted
    [['dashboard:view', 'users:view', 'roles:view', 'audit:view', 'settings:view', 'progress:view'], 5],
    [RESOURCES.map((r) => `${r.key}:view`), 26],
  ] as Array<[string[], number]>)('%j → %i pages', (keys, n) => {
    expect(visiblePages(new Set(keys))).toHaveLength(n);
  });

  const roles = [
    { id: 'a', name: 'Admin' },
    { id: 's', name: 'Super Admin' },
    { id: 'c', name: 'Cashier' },
  ];
  it.each([
    ['asked role wins', roles, 'c', 'a', 'c'],
    ['else the current', roles, null, 'c', 'c'],
    ['a vanished current falls back', roles, null, 'gone', 'a'],
    ['first that is not Super Admin', [roles[1], roles[2]], null, null, 'c'],
    ['only Super Admin', [roles[1]], null, null, 's'],
    ['none', [], 'x', 'y', null],
  ] as const)('%s', (_n, list, wanted, current, expected) => {
    expect(pickRole(list, wanted, current)).toBe(expected);
  });
});

describe('users table controls and the submitted form', () => {
  const caller = (over: Partial<Caller> & { keys?: string[] }): Caller => {
    const keys = new Set(over.keys ?? ['users:view', 'users:edit', 'users:delete']);
    return { id: 'me', isSuperAdmin: false, genderScope: 'all', can: (r, a) => keys.has(`${r}:${a}`), ...over };
  };
  const row = (id: string, isSuperAdmin = false) => ({ id, isSuperAdmin });

  it.each([
    ['own row: switch off, no delete', row('me'), caller({}), { own: true, switchDisabled: true, canEdit: true, canDelete: false }],
    ['super admin row for a manager', row('x', true), caller({}), { own: false, switchDisabled: true, canEdit: false, canDelete: false }],
    ['super admin row for a super admin', row('x', true), caller({ isSuperAdmin: true }), { own: false, switchDisabled: true, canEdit: true, canDelete: false }],
    ['other row, full rights', row('x'), caller({}), { own: false, switchDisabled: false, canEdit: true, canDelete: true }],
    ['other row, view only', row('x'), caller({ keys: ['users:view'] }), { own: false, switchDisabled: true, canEdit: false, canDelete: false }],
  ] as const)('%s', (_n, r, c, expected) => {
    expect(rowControls(r, c)).toEqual(expected);
  });

  it.each([
    [{ isSuperAdmin: true, genderScope: 'female' }, ['all', 'male', 'female']],
    [{ isSuperAdmin: false, genderScope: 'all' }, ['all', 'male', 'female']],
    [{ isSuperAdmin: false, genderScope: 'male' }, ['male']],
    [{ isSuperAdmin: false, genderScope: 'Female' }, ['all', 'male', 'female']],
  ] as const)('scope buttons for %j', (c, expected) => {
    expect(scopeChoices(c)).toEqual(expected);
  });

  it('sends empty phone and password as null and scope "all" for a super admin', () => {
    const f = { email: 'a@b.c', fullName: 'A', phone: '', password: '', roleIds: ['r'], isSuperAdmin: true, active: true, genderScope: 'female' };
    expect(submittedForm(f)).toEqual({ ...f, phone: null, password: null, genderScope: 'all' });
    expect(submittedForm({ ...f, isSuperAdmin: false, phone: '010', password: 'secret1' })).toMatchObject({ phone: '010', password: 'secret1', genderScope: 'female' });
  });

  it('the active switch sends the row as it is with active flipped and no password', () => {
    const u: UserRow = {
      id: 'u', email: 'r@g.c', fullName: 'R', phone: null, roles: ['Reception'], roleIds: ['rr'],
      isSuperAdmin: false, active: true, lastLogin: null, createdAt: 1, genderScope: '',
    };
    expect(toggleInput(u)).toEqual({
      email: 'r@g.c', fullName: 'R', phone: null, password: null, roleIds: ['rr'], isSuperAdmin: false, active: false, genderScope: 'all',
    });
  });
});

describe('expense categories', () => {
  it.each([
    ['إيجار، كهرباء ومياه , مرتبات,, نظافة ', 'إيجار,كهرباء ومياه,مرتبات,نظافة'],
    ['Rent, Salaries', 'Rent,Salaries'],
    [' ، , ', ''],
    ['', ''],
  ])('%j → %j', (input, out) => {
    expect(normaliseCategories(input)).toBe(out);
  });

  it('pre-fills the nine defaults in the interface language when none are stored, and saves them joined', () => {
    const form = settingsForm({ gym_name: 'G' });
    expect(form.expense_categories.split(', ')).toHaveLength(9);
    expect(form.expense_categories.startsWith('Rent, Electricity & water')).toBe(true);
    expect(settingsToSave(form).expense_categories).toBe(
      'Rent,Electricity & water,Salaries,Equipment maintenance,Cleaning,Store purchases,Marketing & ads,Internet & phone,Petty cash',
    );
    applyLanguage('ar');
    expect(settingsForm({}).expense_categories.startsWith('إيجار، كهرباء ومياه، ')).toBe(true);
    expect(settingsForm({ expense_categories: '' }).expense_categories).toBe('');
  });
});

describe('settings the page sends', () => {
  it.each([
    ['the default password that rides along is never sent', { gym_name: 'G', default_password: 'admin123' }, { gym_name: 'G' }],
    ['keys outside the allow-list stay out', { language: 'en', brand_primary: '#fff', wa_token: 'x', tax_percent: '14' }, { tax_percent: '14' }],
    ['an allow-listed key the page does not edit stays out', { morning_brief: '1', kiosk_message: 'Hi' }, { kiosk_message: 'Hi' }],
    ['empty values of edited keys are sent', { gym_phone: '', owner_phone: '' }, { gym_phone: '', owner_phone: '' }],
  ])('%s', (_name, form, expected) => {
    expect(settingsToSave(form as Record<string, string>)).toEqual(expected);
  });
});

describe('contrast ratio and the text colour warning', () => {
  it.each([
    ['#ffffff', '#000000', 21],
    ['#000000', '#ffffff', 21],
    ['#777777', '#777777', 1],
    ['#ffffff', '#f6f7f9', 1.07],
  ])('%s on %s → %f', (a, b, ratio) => {
    expect(contrastRatio(a, b)).toBeCloseTo(ratio, 2);
  });

  it.each([
    ['#ffffff', 'light', true],
    ['#ffffff', 'dark', false],
    ['#0f172a', 'dark', true],
    ['#0f172a', 'light', false],
    ['#fde68a', 'light', true],
    ['', 'light', false],
  ] as const)('%s in %s mode warns: %s', (color, mode, warn) => {
    expect(textColorWarning(color, mode)).toBe(warn);
  });

  it('the default brand saves as the nine keys in decimal text', () => {
    expect(brandValues({ ...defaultBranding('Gym management system'), appName: '  My Gym  ' })).toEqual({
      brand_app_name: 'My Gym', brand_tagline: 'Gym management system', brand_logo: '', brand_primary: '#f5b82e', brand_font: 'plex',
      brand_text_color: '', brand_font_scale: '1', brand_radius: '0.875', brand_mode: 'dark',
    });
  });
});

describe('activity log search and chips', () => {
  const row = (id: number, action: string, userName: string | null, details: string | null = null): AuditRow => ({
    id, userId: null, userName, action, resourceType: 'x', resourceId: null, details, timestamp: id,
  });
  const rows = [
    row(1, 'delete_user', 'Mona'),
    row(2, 'delete_lead', 'Omar', 'Lead Ali'),
    row(3, 'login', null),
    row(4, 'update_settings', 'Mona', 'gym_name,currency'),
    row(5, 'freeze_member', 'Sara'),
  ];
  it.each([
    ['', [1, 2, 3, 4, 5]],
    ['   ', [1, 2, 3, 4, 5]],
    ['Delete', [1]], // the raw word delete_lead is lower case
    ['delete', [2]],
    [' Mona ', [1, 4]],
    ['currency', [4]],
    ['Check in', [3]],
    ['freeze', [5]],
    ['mona', []],
  ])('%j → %j', (q, ids) => {
    expect(searchAudit(rows, q).map((r) => r.id)).toEqual(ids);
  });

  it.each([
    ['delete_program', 'chip-danger'],
    ['delete_lead', 'chip-danger'],
    ['login_failed', 'chip-danger'],
    ['refund_order', 'chip-danger'],
    ['freeze_member', 'chip-muted'],
    ['login', 'chip-muted'],
    ['undelete', 'chip-muted'],
  ])('%s → %s', (action, cls) => {
    expect(auditChipClass(action)).toBe(cls);
  });

  it('labels the labelled actions and shows the others raw', () => {
    expect(auditLabel('login')).toBe('Check in');
    expect(auditLabel('delete_user')).toBe('Delete user');
    expect(auditLabel('update_branding')).toBe('update_branding');
    expect(auditLabel('toString')).toBe('toString');
  });
});
