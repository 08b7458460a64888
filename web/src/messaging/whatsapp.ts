// The interface's one WhatsApp sender: phone numbers made WhatsApp digits,
// templates filled for one member, chats opened by link, and messages posted
// to the Cloud API with the user's own number id and token. Every screen that
// sends a WhatsApp message goes through here.
import { toast } from '../components/toast';
import { t } from '../i18n';
import { call } from '../lib/command';
import { currency, fmtDate, parseDate, startOfDay } from '../lib/format';
import type { Member, Package } from '../lib/types';
import type { WaConfig } from '../lib/contract';

const DAY_MS = 86_400_000;

/** What the senders read of the messaging settings (the DataProvider's `wa`). */
export interface WaLike {
  countryCode: string;
  mode: string;
  gymName?: string;
  gymPhone?: string;
  referralDays?: string;
  seasonHours?: string;
  openingHours?: string;
}

// ---------------------------------------------------------------- addresses

interface Bases {
  web: string;
  short: string;
  cloud: string;
  gapMs: number;
}

declare global {
  interface Window {
    /** Set by the browser tests before the page loads (never stored anywhere). */
    __GYM_WA_TEST__?: Partial<Bases>;
  }
}

const DEFAULTS: Bases = {
  web: 'https://web.whatsapp.com',
  short: 'https://wa.me',
  cloud: 'https://graph.facebook.com',
  gapMs: 900,
};

// Read once when the module loads: they are not settings, so nothing saved in the
// database can point the token at another address.
const BASES: Readonly<Bases> = Object.freeze({
  ...DEFAULTS,
  ...(typeof window !== 'undefined' ? (window.__GYM_WA_TEST__ ?? {}) : {}),
});

export function waBases(): Readonly<Bases> {
  return BASES;
}

// ---------------------------------------------------------------- phones

/** Digits for WhatsApp: Arabic-Indic digits made Latin, "+"/"00" dropped, local 0 → country code. */
export function normalisePhone(phone: string | null | undefined, countryCode = '20'): string {
  const cc = countryCode || '20';
  const latin = (phone ?? '').replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660));
  const p = latin.replace(/[^0-9+]/g, '');
  if (p.startsWith('+')) return p.slice(1);
  if (p.startsWith('00')) return p.slice(2);
  if (p.startsWith(cc)) return p;
  if (p.startsWith('0')) return cc + p.slice(1);
  return cc + p;
}

/** At least nine Latin digits (Arabic-Indic digits are not counted). */
export function isValidPhone(phone: string | null | undefined): boolean {
  // A plain loop: the groups and campaigns test every member on each recompute.
  const p = phone ?? '';
  let digits = 0;
  for (let i = 0; i < p.length && digits < 9; i++) {
    const c = p.charCodeAt(i);
    if (c >= 48 && c <= 57) digits++;
  }
  return digits >= 9;
}

// ---------------------------------------------------------------- categories

const CATEGORIES: ReadonlyArray<readonly [string, string, string]> = [
  ['renewal', 'تذكير بالتجديد', '⏰'],
  ['expired', 'اشتراك منتهي', '🔁'],
  ['welcome', 'ترحيب', '🎉'],
  ['debt', 'مديونية', '💳'],
  ['absence', 'غياب', '👀'],
  ['birthday', 'عيد ميلاد', '🎂'],
  ['milestone', 'إنجازات', '🏆'],
  ['freeze', 'تجميد', '❄️'],
  ['workout', 'تمارين مقترحة', '🏋️'],
  ['nutrition', 'نصائح غذائية', '🥗'],
  ['motivation', 'تحفيز', '🔥'],
  ['offers', 'عروض', '🎁'],
  ['announcement', 'إعلانات', '📢'],
  ['referral', 'هات صاحبك', '🤝'],
  ['season', 'المواسم والأعياد', '🌙'],
  ['lead', 'عملاء محتملين', '🎯'],
  ['custom', 'قوالب خاصة', '✍️'],
];

export const CATEGORY_KEYS: readonly string[] = CATEGORIES.map((c) => c[0]);

export function categoryLabel(key: string): string {
  const c = CATEGORIES.find((x) => x[0] === key);
  return c ? t(c[1]) : key;
}

export function categoryEmoji(key: string): string {
  return CATEGORIES.find((x) => x[0] === key)?.[2] ?? '💬';
}

// ---------------------------------------------------------------- placeholders

const PLACEHOLDER_DEFS: ReadonlyArray<readonly [string, string]> = [
  ['name', 'الاسم بالكامل'],
  ['first_name', 'الاسم الأول'],
  ['end_date', 'تاريخ الانتهاء'],
  ['start_date', 'تاريخ البداية'],
  ['days_left', 'الأيام المتبقية'],
  ['remaining', 'المبلغ المتبقي'],
  ['package', 'اسم الباقة'],
  ['visits', 'عدد الزيارات'],
  ['points', 'نقاط الولاء'],
  ['sessions_left', 'الحصص المتبقية'],
  ['frozen_until', 'مجمد حتى'],
  ['referral_days', 'أيام هدية الترشيح'],
  ['season_hours', 'مواعيد الموسم'],
  ['opening_hours', 'مواعيد الصالة'],
  ['gym_name', 'اسم الجيم'],
  ['gym_phone', 'رقم الجيم'],
  ['currency', 'العملة'],
];

export const PLACEHOLDER_KEYS: readonly string[] = PLACEHOLDER_DEFS.map((p) => p[0]);

/** The insertion chips: key and label in the current language. */
export function placeholderChips(): Array<{ key: string; label: string }> {
  return PLACEHOLDER_DEFS.map(([key, label]) => ({ key, label: t(label) }));
}

/** Replaces {word} when the word is one of `values`' keys, in one pass; other braces stay. */
export function fillPlaceholders(text: string, values: Readonly<Record<string, string>>): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (whole, key: string) =>
    Object.prototype.hasOwnProperty.call(values, key) ? values[key] : whole,
  );
}

type PlaceholderMember = Pick<Member, 'fullName'> &
  Partial<
    Pick<
      Member,
      | 'subscriptionEndDate'
      | 'subscriptionStartDate'
      | 'remainingAmount'
      | 'packageId'
      | 'totalVisits'
      | 'totalLoyaltyPoints'
      | 'sessionsTotal'
      | 'sessionsUsed'
      | 'frozenUntil'
    >
  >;

const longDate = (d: string | null | undefined) => (d ? fmtDate(d) : '');
const int = (v: unknown) => String(Math.round(Number(v ?? 0) || 0));

/** The seventeen values of one member at `now`. */
export function memberValues(
  m: PlaceholderMember,
  packagesById: ReadonlyMap<string, Pick<Package, 'name'>>,
  wa: WaLike | null | undefined,
  now: Date = new Date(),
): Record<string, string> {
  const name = (m.fullName ?? '').trim();
  const end = m.subscriptionEndDate || '';
  const daysLeft = end ? Math.max(0, Math.round((parseDate(end).getTime() - startOfDay(now).getTime()) / DAY_MS)) : 0;
  const pkg = m.packageId ? packagesById.get(m.packageId) : undefined;
  const frozen = m.frozenUntil && Math.round((parseDate(m.frozenUntil).getTime() - startOfDay(now).getTime()) / DAY_MS) >= 0;
  return {
    name,
    first_name: name.split(/\s+/)[0] ?? '',
    end_date: longDate(end),
    start_date: longDate(m.subscriptionStartDate),
    days_left: String(daysLeft),
    remaining: int(m.remainingAmount),
    package: pkg?.name || t('اشتراك'),
    visits: int(m.totalVisits),
    points: int(m.totalLoyaltyPoints),
    sessions_left: String(Math.max(0, Number(m.sessionsTotal ?? 0) - Number(m.sessionsUsed ?? 0))),
    frozen_until: frozen ? longDate(m.frozenUntil) : '',
    referral_days: wa?.referralDays || '7',
    season_hours: wa?.seasonHours || wa?.openingHours || '',
    opening_hours: wa?.openingHours || '',
    gym_name: wa?.gymName || t('الجيم'),
    gym_phone: wa?.gymPhone || '',
    currency: currency(),
  };
}

/** One member's text from a template body. */
export function fillForMember(
  text: string,
  m: PlaceholderMember,
  packagesById: ReadonlyMap<string, Pick<Package, 'name'>>,
  wa: WaLike | null | undefined,
  now: Date = new Date(),
): string {
  return fillPlaceholders(text, memberValues(m, packagesById, wa, now));
}

// ---------------------------------------------------------------- link sender

export function chatLink(phone: string, text: string, wa: Pick<WaLike, 'countryCode' | 'mode'>): string {
  const p = normalisePhone(phone, wa.countryCode || '20');
  const msg = encodeURIComponent(text);
  if (wa.mode === 'web') return `${BASES.web}/send?phone=${p}&text=${msg}`;
  if (wa.mode === 'wame') return `${BASES.short}/${p}?text=${msg}`;
  return `whatsapp://send?phone=${p}&text=${msg}`;
}

const inWindowHost = () => !!window.webkit?.messageHandlers?.core;

/** Opens the chat through the system's handler, else (in a browser) in a new window.
 *  Answers whether the link was handed over: only then may a caller count the message
 *  as sent. The desktop window opens no new windows, so there a failed hand-over is
 *  final; either way the failure shows the link to copy. */
export async function openChat(phone: string, text: string, wa: Pick<WaLike, 'countryCode' | 'mode'>): Promise<boolean> {
  const url = chatLink(phone, text, wa);
  try {
    await call('open_external', { url });
    return true;
  } catch {
    /* fall back below */
  }
  // Without "noopener" the browser returns the window it opened (or null when it
  // refused), so success can be seen; the new page still gets no way back to this one.
  const win = inWindowHost() ? null : window.open(url, '_blank');
  if (win) {
    try {
      win.opener = null;
    } catch {
      /* a browser that refuses still opened the chat */
    }
    return true;
  }
  toast({
    title: t('تعذر فتح واتساب'),
    description: url,
    variant: 'destructive',
    action: { label: t('نسخ'), onClick: () => void navigator.clipboard?.writeText(url).catch(() => undefined) },
  });
  return false;
}

// ---------------------------------------------------------------- Cloud sender

let cached: WaConfig | null = null;

/** The Cloud settings, kept after the first read; `force` reads them again. */
export async function loadWaConfig(force = false): Promise<WaConfig> {
  if (cached && !force) return cached;
  cached = await call('get_wa_config');
  return cached;
}

/** Dropped after the settings screen saves new values. */
export function resetWaConfig(): void {
  cached = null;
}

type Reply = Record<string, unknown>;

async function readReply(res: Response): Promise<Reply> {
  let body: Reply = {};
  try {
    const parsed: unknown = await res.json();
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) body = parsed as Reply;
  } catch {
    /* not JSON: an empty reply */
  }
  if (res.status < 200 || res.status > 299) {
    const err = body.error as { message?: unknown } | undefined;
    throw new Error(typeof err?.message === 'string' && err.message ? err.message : `HTTP ${res.status}`);
  }
  return body;
}

/** The first `max` UTF-16 units, one fewer when the cut would split a surrogate pair. */
export function cutUnits(text: string, max = 1000): string {
  if (text.length <= max) return text;
  const last = text.charCodeAt(max - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? max - 1 : max);
}

function messagesUrl(cfg: WaConfig): string {
  return `${BASES.cloud}/v21.0/${encodeURIComponent(cfg.phoneNumberId)}/messages`;
}

async function post(cfg: WaConfig, body: unknown): Promise<Reply> {
  const res = await fetch(messagesUrl(cfg), {
    method: 'POST',
    headers: { Authorization: `Bearer ${cfg.token}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  return readReply(res);
}

/** Posts a text message; a refused text falls back to the configured template. */
export async function sendCloud(phone: string, text: string, countryCode = '20'): Promise<Reply> {
  const cfg = await loadWaConfig();
  if (!cfg.phoneNumberId || !cfg.token) throw new Error(t('إعدادات واتساب التلقائي ناقصة'));
  const to = normalisePhone(phone, countryCode || '20');
  try {
    return await post(cfg, { messaging_product: 'whatsapp', to, type: 'text', text: { body: text, preview_url: false } });
  } catch (e) {
    if (!cfg.templateName) throw e;
    return await post(cfg, {
      messaging_product: 'whatsapp',
      to,
      type: 'template',
      template: {
        name: cfg.templateName,
        language: { code: cfg.templateLang || 'ar' },
        components: [{ type: 'body', parameters: [{ type: 'text', text: cutUnits(text, 1000) }] }],
      },
    });
  }
}

export interface WaAccount {
  verified_name?: string;
  display_phone_number?: string;
}

/** Asks the Cloud API for the number's display phone and verified name. */
export async function testCloud(cfg: Pick<WaConfig, 'phoneNumberId' | 'token'>): Promise<WaAccount> {
  const url = `${BASES.cloud}/v21.0/${encodeURIComponent(cfg.phoneNumberId)}?fields=display_phone_number,verified_name`;
  const res = await fetch(url, { headers: { Authorization: `Bearer ${cfg.token}` } });
  return (await readReply(res)) as WaAccount;
}

// ---------------------------------------------------------------- logging and bulk

export interface SentEntry {
  member: Pick<Member, 'id' | 'fullName' | 'phoneNumber'>;
  body: string;
  templateTitle: string | null;
}

/** One log row per sent message; the log failing never undoes or reports the send. */
export async function logSent(e: SentEntry): Promise<void> {
  try {
    await call('log_messages', {
      entries: [
        { memberId: e.member.id, memberName: e.member.fullName, phone: e.member.phoneNumber, templateTitle: e.templateTitle, body: e.body },
      ],
    });
  } catch {
    /* ignored */
  }
}

export interface BulkResult {
  sent: number;
  failed: number;
  lastErr: string;
}

export interface BulkOptions {
  countryCode: string;
  /** Called after each member with the counts so far and whether this one went out. */
  onProgress?: (p: { done: number; failed: number }, entry: SentEntry, ok: boolean) => void;
  gapMs?: number;
  sleep?: (ms: number) => Promise<void>;
}

const realSleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Sends the entries one after another by the Cloud API, logging each success and
 *  waiting between members; failures are counted and the run goes on. */
export async function sendBulk(entries: readonly SentEntry[], opts: BulkOptions): Promise<BulkResult> {
  const gap = opts.gapMs ?? BASES.gapMs;
  const sleep = opts.sleep ?? realSleep;
  let sent = 0;
  let failed = 0;
  let lastErr = '';
  for (const e of entries) {
    let ok = false;
    try {
      await sendCloud(e.member.phoneNumber, e.body, opts.countryCode);
      ok = true;
      sent += 1;
      await logSent(e);
    } catch (err) {
      failed += 1;
      lastErr = err instanceof Error ? err.message : String(err);
    }
    opts.onProgress?.({ done: sent, failed }, e, ok);
    await sleep(gap);
  }
  return { sent, failed, lastErr };
}

/** Whether the settings select the Cloud sender. */
export function isCloudMode(settings: Readonly<Record<string, string | undefined>>): boolean {
  return settings.wa_api_mode === 'cloud';
}
