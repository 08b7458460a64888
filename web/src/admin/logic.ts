// The pure rules of the administration pages: role key ticking, labels,
// the users table's controls, settings and brand conversions, audit search.
// Kept apart from the screens so they can be checked with tables of cases.
import { t } from '../i18n';
import { RESOURCES, WIDGETS, type Resource } from '../frame/resources';
import { contrast, isColor, luminanceHex, PAGE_BG, type Branding, type Mode } from '../lib/theme';
import type { AuditRow, Scope, UserInput, UserRow } from './types';

// ---------------------------------------------------------------- roles

export const SUPER_ADMIN_ROLE = 'Super Admin';

const BUILT_IN_LABELS: Readonly<Record<string, string>> = {
  'Super Admin': 'المدير العام',
  Admin: 'مدير',
  Reception: 'استقبال',
  Trainer: 'مدرب',
};

/** A built-in role shows its translated label and its name in parentheses; others their name. */
export function roleLabel(name: string): string {
  const ar = Object.prototype.hasOwnProperty.call(BUILT_IN_LABELS, name) ? BUILT_IN_LABELS[name] : null;
  return ar ? `${t(ar)} (${name})` : name;
}

export type KeySet = ReadonlySet<string>;

const split = (key: string): [string, string] => {
  const i = key.indexOf(':');
  return i < 0 ? [key, ''] : [key.slice(0, i), key.slice(i + 1)];
};

export const widgetKey = (w: string) => `widget:${w}`;
export const WIDGET_KEYS: readonly string[] = WIDGETS.map((w) => widgetKey(w.key));

/** Ticking adds the key and what it needs: an action its page's view, a widget the dashboard. */
export function tickKey(set: KeySet, key: string): Set<string> {
  const next = new Set(set);
  next.add(key);
  const [resource, action] = split(key);
  if (resource === 'widget') next.add('dashboard:view');
  else if (action !== 'view') next.add(`${resource}:view`);
  return next;
}

/** Unticking a view key drops the whole resource (the dashboard takes its widgets along). */
export function untickKey(set: KeySet, key: string): Set<string> {
  const next = new Set(set);
  const [resource, action] = split(key);
  if (resource !== 'widget' && action === 'view') {
    for (const k of set) if (k.startsWith(`${resource}:`)) next.delete(k);
    if (resource === 'dashboard') for (const k of set) if (k.startsWith('widget:')) next.delete(k);
  } else {
    next.delete(key);
  }
  return next;
}

export const rowKeys = (r: Pick<Resource, 'key' | 'actions'>) => r.actions.map((a) => `${r.key}:${a}`);

/** The row button "All": every grantable key of the row's actions and nothing else; its
 *  view key comes only when it is grantable too (the core would refuse the save otherwise). */
export function rowAll(set: KeySet, r: Pick<Resource, 'key' | 'actions'>, grantable: (k: string) => boolean): Set<string> {
  const next = new Set(set);
  for (const k of rowKeys(r)) if (grantable(k)) next.add(k);
  return next;
}

/** The row button "Clear all": every key of the row; the dashboard row also its widgets. */
export function rowClear(set: KeySet, r: Pick<Resource, 'key' | 'actions'>): Set<string> {
  const next = new Set(set);
  for (const k of rowKeys(r)) next.delete(k);
  if (r.key === 'dashboard') for (const k of set) if (k.startsWith('widget:')) next.delete(k);
  return next;
}

export const rowFull = (set: KeySet, r: Pick<Resource, 'key' | 'actions'>) => rowKeys(r).every((k) => set.has(k));

/** The widget buttons: only add, each grantable widget (financial ones unless `nonFinancialOnly`). */
export function tickWidgets(set: KeySet, grantable: (k: string) => boolean, nonFinancialOnly: boolean): Set<string> {
  let next = new Set(set);
  for (const w of WIDGETS) {
    if (nonFinancialOnly && w.financial) continue;
    const k = widgetKey(w.key);
    if (grantable(k)) next = tickKey(next, k);
  }
  return next;
}

/** Pages a role's holders will see: rows not hidden whose view key is held. */
export function visiblePages(set: KeySet, rows: readonly Resource[] = RESOURCES): Resource[] {
  return rows.filter((r) => !r.hidden && set.has(`${r.key}:view`));
}

export function sameKeys(a: KeySet, b: KeySet): boolean {
  if (a.size !== b.size) return false;
  for (const k of a) if (!b.has(k)) return false;
  return true;
}

/** The role to show after a reload: the asked one, else the current, else the first
 *  role that is not Super Admin, else the first, else none. */
export function pickRole(roles: ReadonlyArray<{ id: string; name: string }>, wanted: string | null, current: string | null): string | null {
  const has = (id: string | null) => id !== null && roles.some((r) => r.id === id);
  if (has(wanted)) return wanted;
  if (has(current)) return current;
  return (roles.find((r) => r.name !== SUPER_ADMIN_ROLE) ?? roles[0])?.id ?? null;
}

// ---------------------------------------------------------------- users

export const SCOPES: readonly Scope[] = ['all', 'male', 'female'];
export const SCOPE_MARKS: Readonly<Record<Scope, string>> = { all: '👥', male: '👨', female: '👩' };
const SCOPE_LABELS: Readonly<Record<Scope, string>> = { all: 'رجالة وبنات', male: 'رجالة بس', female: 'بنات بس' };

export const asScope = (v: string | null | undefined): Scope => (v === 'male' || v === 'female' ? v : 'all');
export const scopeLabel = (s: string | null | undefined) => t(SCOPE_LABELS[asScope(s)]);

export interface Caller {
  id: string | null;
  isSuperAdmin: boolean;
  genderScope: string | null | undefined;
  can: (resource: string, action: string) => boolean;
}

/** "all" for a super administrator, else the signed-in user's scope. */
export const callerScope = (c: Pick<Caller, 'isSuperAdmin' | 'genderScope'>): Scope => (c.isSuperAdmin ? 'all' : asScope(c.genderScope));

/** What a row of the users table offers the caller; the core refuses the same things. */
export function rowControls(row: Pick<UserRow, 'id' | 'isSuperAdmin'>, c: Caller) {
  const own = c.id !== null && row.id === c.id;
  return {
    own,
    switchDisabled: !c.can('users', 'edit') || row.isSuperAdmin || own,
    canEdit: c.can('users', 'edit') && (!row.isSuperAdmin || c.isSuperAdmin),
    canDelete: c.can('users', 'delete') && !row.isSuperAdmin && !own,
  };
}

/** Scope buttons of the dialog: all three for an unscoped caller, else only the caller's own. */
export const scopeChoices = (c: Pick<Caller, 'isSuperAdmin' | 'genderScope'>): Scope[] =>
  callerScope(c) === 'all' ? [...SCOPES] : [callerScope(c)];

export function emptyForm(c: Pick<Caller, 'isSuperAdmin' | 'genderScope'>): UserInput {
  return { email: '', fullName: '', phone: '', password: '', roleIds: [], isSuperAdmin: false, active: true, genderScope: callerScope(c) };
}

export function formOf(u: UserRow): UserInput {
  return {
    email: u.email,
    fullName: u.fullName,
    phone: u.phone ?? '',
    password: '',
    roleIds: [...u.roleIds],
    isSuperAdmin: u.isSuperAdmin,
    active: u.active,
    genderScope: asScope(u.genderScope),
  };
}

/** The form as sent: empty phone and password as null, scope "all" for a super administrator. */
export function submittedForm(f: UserInput): UserInput {
  return {
    ...f,
    phone: f.phone ? f.phone : null,
    password: f.password ? f.password : null,
    genderScope: f.isSuperAdmin ? 'all' : f.genderScope,
  };
}

/** The update_user of the active switch: the row as it is, active flipped, password kept. */
export function toggleInput(u: UserRow): UserInput {
  return {
    email: u.email,
    fullName: u.fullName,
    phone: u.phone,
    password: null,
    roleIds: [...u.roleIds],
    isSuperAdmin: u.isSuperAdmin,
    active: !u.active,
    genderScope: u.genderScope || 'all',
  };
}

/** Password length in characters, as the core counts it. */
export const passwordTooShort = (p: string | null) => Array.from(p ?? '').length < 6;

// ---------------------------------------------------------------- settings

/** Default expense categories, in the interface language. */
export const defaultExpenseCategories = () =>
  ['إيجار', 'كهرباء ومياه', 'مرتبات', 'صيانة أجهزة', 'نظافة', 'مشتريات للمتجر', 'تسويق وإعلانات', 'إنترنت وتليفون', 'نثريات'].map((c) => t(c));

/** Pieces split at Arabic and Latin commas, trimmed, empty ones dropped, joined with ",". */
export function normaliseCategories(text: string): string {
  return text
    .split(/[،,]/)
    .map((s) => s.trim())
    .filter(Boolean)
    .join(',');
}

/** The page's working copy of the settings; the default categories when none are stored. */
export function settingsForm(settings: Readonly<Record<string, string>>): Record<string, string> {
  const form: Record<string, string> = { ...settings };
  if (!Object.prototype.hasOwnProperty.call(settings, 'expense_categories')) form.expense_categories = defaultExpenseCategories().join(t('، '));
  return form;
}

/** The allow-listed settings this page edits. `get_settings` also hands over keys the page
 *  only reads (the default password for the forced change): those never go back. */
export const EDITED_SETTINGS: readonly string[] = [
  'gym_name', 'gym_phone', 'gym_address', 'currency', 'country_code', 'whatsapp_mode', 'wa_api_mode',
  'auto_whatsapp_daily', 'owner_phone', 'owner_report_time', 'season_mode', 'season_hours', 'opening_hours',
  'contract_terms', 'gym_capacity', 'avg_stay_min', 'referral_reward_days', 'streak_min_visits', 'monthly_target',
  'checkin_cooldown_min', 'at_risk_days', 'tax_percent', 'qr_card_fee', 'loyalty_points_per_100_currency',
  'loyalty_points_per_currency_unit', 'auto_backup', 'day_pass_price', 'expense_categories', 'receipt_footer',
  'max_freeze_days', 'low_sessions_alert', 'kiosk_message',
];

export function settingsToSave(form: Readonly<Record<string, string>>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const k of EDITED_SETTINGS) if (typeof form[k] === 'string') out[k] = form[k];
  if (typeof out.expense_categories === 'string') out.expense_categories = normaliseCategories(out.expense_categories);
  return out;
}

// ---------------------------------------------------------------- branding

export const contrastRatio = (a: string, b: string) => contrast(luminanceHex(a), luminanceHex(b));

/** A set text colour below 3:1 against the mode's page is shown with a warning (and not applied). */
export const textColorWarning = (textColor: string, mode: Mode) => isColor(textColor) && contrastRatio(textColor, PAGE_BG[mode]) < 3;

const BRAND_FIELDS: ReadonlyArray<keyof Branding> = ['appName', 'tagline', 'logo', 'primary', 'font', 'textColor', 'fontScale', 'radius', 'mode'];

export function sameBrand(a: Branding, b: Branding): boolean {
  return BRAND_FIELDS.every((k) => a[k] === b[k]);
}

/** The nine brand keys as save_branding stores them. */
export function brandValues(b: Branding): Record<string, string> {
  return {
    brand_app_name: b.appName.trim(),
    brand_tagline: b.tagline.trim(),
    brand_logo: b.logo,
    brand_primary: b.primary,
    brand_font: b.font,
    brand_text_color: b.textColor,
    brand_font_scale: String(b.fontScale),
    brand_radius: String(b.radius),
    brand_mode: b.mode,
  };
}

// ---------------------------------------------------------------- activity log

const AUDIT_LABELS_AR: Readonly<Record<string, string>> = {
  login: 'تسجيل دخول',
  login_failed: 'محاولة دخول فاشلة',
  change_password: 'تغيير كلمة المرور',
  create_user: 'إضافة مستخدم',
  update_user: 'تعديل مستخدم',
  delete_user: 'حذف مستخدم',
  create_role: 'إنشاء دور',
  update_role: 'تعديل دور',
  delete_role: 'حذف دور',
  update_role_permissions: 'تعديل صلاحيات دور',
  create_member: 'تسجيل عضو',
  update_member: 'تعديل عضو',
  delete_member: 'حذف عضو',
  renew_member: 'تجديد اشتراك',
  collect_payment: 'تحصيل مديونية',
  delete_attendance: 'حذف حضور',
  create_package: 'إضافة باقة',
  update_package: 'تعديل باقة',
  delete_package: 'حذف باقة',
  create_offer: 'إضافة عرض',
  update_offer: 'تعديل عرض',
  delete_offer: 'حذف عرض',
  generate_qr: 'توليد أكواد',
  delete_qr_batch: 'حذف دفعة أكواد',
  create_product: 'إضافة منتج',
  update_product: 'تعديل منتج',
  delete_product: 'حذف منتج',
  adjust_stock: 'حركة مخزن',
  checkout: 'عملية بيع',
  refund_order: 'استرجاع فاتورة',
  add_income: 'إيراد يدوي',
  delete_payment: 'حذف إيراد',
  add_expense: 'مصروف',
  delete_expense: 'حذف مصروف',
  close_shift: 'تقفيل وردية',
  update_settings: 'تعديل الإعدادات',
  backup: 'نسخة احتياطية',
  create_trainer: 'إضافة مدرب',
  update_trainer: 'تعديل مدرب',
  delete_trainer: 'حذف مدرب',
  create_workout: 'برنامج تمارين',
  delete_workout: 'حذف برنامج',
  create_booking: 'حجز',
  update_booking: 'تعديل حجز',
  delete_booking: 'حذف حجز',
};

/** Labels in the language of this document (a language change reloads it). */
export const AUDIT_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(AUDIT_LABELS_AR).map(([k, ar]) => [k, t(ar)]),
);

export const auditLabel = (action: string, labels: Readonly<Record<string, string>> = AUDIT_LABELS) =>
  Object.prototype.hasOwnProperty.call(labels, action) ? labels[action] : action;

export const auditChipClass = (action: string) =>
  action.startsWith('delete') || action === 'login_failed' || action === 'refund_order' ? 'chip-danger' : 'chip-muted';

/** Case-sensitive substring search over name, label (or raw word) and details, order kept. */
export function searchAudit(rows: readonly AuditRow[], query: string, labels: Readonly<Record<string, string>> = AUDIT_LABELS): AuditRow[] {
  const q = query.trim();
  if (!q) return [...rows];
  return rows.filter((r) => (r.userName ?? '').includes(q) || auditLabel(r.action, labels).includes(q) || (r.details ?? '').includes(q));
}
