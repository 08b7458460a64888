// The command wrapper: every signed-in call of a screen goes through `call`,
// which adds the stored session token and turns a failure into a CodedError
// whose message is already translated for the screen to show.
import { invokeRaw, type Args } from '../frame/bridge';
import type { ArgList, ArgsOf, CommandName, ReplyOf } from './contract';
import { t } from '../i18n';
import { readKey } from './storage';

export const AUTH_EXPIRED_EVENT = 'auth:expired';
export const TOKEN_KEY = 'auth_token';

const SESSION_CODES = new Set(['SESSION_EXPIRED', 'SESSION_INVALID', 'ACCOUNT_DISABLED']);

/** Page names a refusal names, by permission resource. Shorter than the
 *  resource table's labels for a few rows; both are used as listed. */
export const PERMISSION_PAGE_LABELS: Readonly<Record<string, string>> = Object.fromEntries(
  (
    [
      ['dashboard', 'لوحة التحكم'],
      ['members', 'الأعضاء'],
      ['checkin', 'تسجيل الدخول'],
      ['daypass', 'الحصص اليومية'],
      ['progress', 'القياسات والتقدم'],
      ['leads', 'العملاء المحتملين'],
      ['lockers', 'الخزائن'],
      ['classes', 'الحصص الجماعية'],
      ['challenges', 'التحديات'],
      ['attendance', 'سجل الحضور'],
      ['messages', 'الرسائل'],
      ['pos', 'نقطة البيع'],
      ['sales', 'المبيعات'],
      ['inventory', 'المخزن'],
      ['packages', 'الباقات'],
      ['offers', 'العروض'],
      ['trainers', 'المدربين'],
      ['workouts', 'التمارين'],
      ['booking', 'المواعيد'],
      ['cashbox', 'الخزنة'],
      ['expenses', 'المصروفات'],
      ['reports', 'التقارير'],
      ['qr', 'الأكواد'],
      ['settings', 'الإعدادات'],
      ['users', 'المستخدمين'],
      ['roles', 'الأدوار'],
      ['audit', 'سجل النشاط'],
    ] as const
  ).map(([k, ar]) => [k, t(ar)]),
);

/** A failed command: message to show, `code` before the first ":", `detail` after it. */
export class CodedError extends Error {
  readonly code: string;
  readonly detail: string;
  constructor(message: string, code: string, detail: string) {
    super(message);
    this.name = 'CodedError';
    this.code = code;
    this.detail = detail;
  }
}

/** The failure's text: itself when text, else its message, else its text form. */
export function failureText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  return String(e);
}

export function splitCode(text: string): { code: string; detail: string } {
  const i = text.indexOf(':');
  return i < 0 ? { code: text, detail: '' } : { code: text.slice(0, i), detail: text.slice(i + 1) };
}

const ENGINE_TEXTS: Readonly<Record<string, string>> = {
  'Query returned no rows': 'البيانات دي مش موجودة، يمكن اتحذفت',
  'FOREIGN KEY constraint failed': 'البيانات دي مرتبطة بحاجة مش موجودة',
  'database or disk is full': 'مساحة التخزين مليانة، فضّي مساحة وحاول تاني',
  'disk I/O error': 'حصلت مشكلة في القراءة أو الكتابة على الجهاز',
};

/** The text a screen shows for a failure; the core's own messages pass unchanged. */
export function errorMessage(e: unknown): string {
  const text = failureText(e);
  if (text.startsWith('PERMISSION_DENIED')) {
    const resource = text.split(':')[1] ?? '';
    const page = Object.prototype.hasOwnProperty.call(PERMISSION_PAGE_LABELS, resource)
      ? PERMISSION_PAGE_LABELS[resource]
      : resource;
    return t('ليس لديك صلاحية على "{v0}". تواصل مع المدير.', { v0: page });
  }
  if (text === 'SESSION_EXPIRED' || text === 'SESSION_INVALID') return t('انتهت الجلسة، سجّل الدخول مرة أخرى');
  if (text === 'ACCOUNT_DISABLED') return t('تم إيقاف هذا الحساب');
  if (text.startsWith('BLOCKED')) {
    const reason = splitCode(text).detail;
    return t('⛔ هذا العضو ممنوع من الدخول{v0}', { v0: reason ? t(' — السبب: {reason}', { reason }) : '' });
  }
  // A read that waited its limit for the database (the core's own text follows the code).
  if (text === 'BUSY' || text.startsWith('BUSY:')) return t('البرنامج مشغول دلوقتي، حاول تاني بعد لحظة');
  if (text === 'NO_SESSIONS') return t('انتهت كل حصص باقة هذا العضو — يحتاج تجديد');
  if (text === 'ERR_NO_AVAILABLE_QR') return t('لا توجد أكواد متاحة. أنشئ دفعة أكواد جديدة من صفحة الأكواد');
  // The database engine's own texts, which the core passes on as they are.
  if (Object.prototype.hasOwnProperty.call(ENGINE_TEXTS, text)) return t(ENGINE_TEXTS[text]);
  return text;
}

/** The CodedError of any failure. */
export function toCodedError(e: unknown): CodedError {
  if (e instanceof CodedError) return e;
  const text = e == null ? '' : typeof e === 'string' ? e : e instanceof Error ? e.message : '';
  const { code, detail } = splitCode(text);
  return new CodedError(errorMessage(e), code, detail);
}

/** A command's arguments without the token, which `call` adds. */
export type CallArgs<K extends CommandName> = Omit<ArgsOf<K>, 'token'>;

/** Calls a signed-in command with the stored token (read at every call), typed from
 *  the core's table: `call('get_users')` gives `Promise<UserRow[]>`. */
export function call<K extends CommandName>(name: K, ...args: ArgList<CallArgs<K>>): Promise<ReplyOf<K>> {
  // The reply's type is the contract's: the core encodes it from the same record.
  return callRaw(name, args[0] as Args | undefined) as Promise<ReplyOf<K>>;
}

/** Untyped form of `call`, by any name (the wrapper's own tests, planned commands). */
export async function callRaw(name: string, args: Args = {}): Promise<unknown> {
  const token = readKey(TOKEN_KEY);
  try {
    return await invokeRaw(name, { token, ...args });
  } catch (e) {
    const text = failureText(e);
    if (SESSION_CODES.has(text)) {
      window.dispatchEvent(new CustomEvent(AUTH_EXPIRED_EVENT, { detail: text }));
    }
    throw toCodedError(e);
  }
}

/** True for the dispatcher's answer to a command the core does not have yet:
 *  pieces that call commands of later subsystems stay silent on it. */
export function isMissingCommand(e: unknown): boolean {
  return /^Command .* not found$/.test(failureText(e));
}
