// Who should get a WhatsApp message today, in groups, and the run that sends
// all pending messages of the groups through the Cloud API.
import { t } from '../i18n';
import { call } from '../lib/command';
import { parseDate, startOfDay } from '../lib/format';
import type { Member, Package } from '../lib/types';
import type { AutoRunResult, TodaysGroup, TodaysMessages } from '../frame/mounts';
import { fillForMember, isValidPhone, sendBulk, type SentEntry, type WaLike } from './whatsapp';

const DAY_MS = 86_400_000;

export interface TodayGroup extends TodaysGroup {
  key: string;
  title: string;
  hint: string;
  category: string;
  /** Translated; null when the group takes the first template of its category. */
  templateTitle: string | null;
  members: Member[];
}

export interface TodayInputs {
  atRiskDays: number;
  lowSessions: number;
  /** Member id and end date of each active freeze. */
  freezes: ReadonlyArray<{ memberId: string; endDate: string }>;
  now?: Date;
}

/** A number setting, `fallback` when missing, empty or not a number. */
export function numberSetting(raw: string | undefined, fallback: number): number {
  if (raw === undefined || raw.trim() === '') return fallback;
  const n = Number(raw);
  return Number.isFinite(n) ? n : fallback;
}

/** Today's message groups in their order; groups without members are left out. */
export function todayGroups(members: readonly Member[], inp: TodayInputs): TodayGroup[] {
  const now = inp.now ?? new Date();
  const today0 = startOfDay(now).getTime();
  const yesterday0 = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1).getTime();
  const nowMs = now.getTime();
  // Many members share an end date: parse each date text once.
  const dayCache = new Map<string, number>();
  const days = (d: string) => {
    let v = dayCache.get(d);
    if (v === undefined) {
      v = Math.round((parseDate(d).getTime() - today0) / DAY_MS);
      dayCache.set(d, v);
    }
    return v;
  };
  const mmdd = `${String(now.getMonth() + 1).padStart(2, '0')}-${String(now.getDate()).padStart(2, '0')}`;
  const freezeEndsTomorrow = new Set(inp.freezes.filter((f) => f.endDate && days(f.endDate) === 1).map((f) => f.memberId));
  const saturday = now.getDay() === 6;
  const lowS = inp.lowSessions;
  const risk = inp.atRiskDays;

  const ending: Member[] = [];
  const sessions: Member[] = [];
  const expired: Member[] = [];
  const birthday: Member[] = [];
  const absent: Member[] = [];
  const freeze: Member[] = [];
  const welcome: Member[] = [];
  const debts: Member[] = [];

  for (const m of members) {
    if (Number(m.blocked) === 1 || !isValidPhone(m.phoneNumber)) continue;
    const end = m.subscriptionEndDate ? days(m.subscriptionEndDate) : null;
    const frozen = !!m.frozenUntil && days(m.frozenUntil) >= 0;
    const total = Number(m.sessionsTotal ?? 0);
    const left = total > 0 ? Math.max(0, total - Number(m.sessionsUsed ?? 0)) : null;
    if (end !== null && end >= 0 && end <= 3 && !frozen) ending.push(m);
    if (left !== null && left <= lowS && end !== null && end >= 0) sessions.push(m);
    if (end === -1 || end === -2) expired.push(m);
    if (m.birthDate && m.birthDate.slice(5, 10) === mmdd) birthday.push(m);
    if (end !== null && end >= 0 && !frozen) {
      const a = (nowMs - Number(m.lastVisit || m.createdAt || 0)) / DAY_MS;
      if (a >= risk && a < risk + 3) absent.push(m);
    }
    if (freezeEndsTomorrow.has(m.id)) freeze.push(m);
    const created = Number(m.createdAt ?? 0);
    if (created >= yesterday0 && created < today0) welcome.push(m);
    if (saturday && Number(m.remainingAmount ?? 0) > 0) debts.push(m);
  }

  const groups: TodayGroup[] = [
    { key: 'ending', title: t('اشتراكهم بيخلص خلال 3 أيام'), hint: t('تذكير ودّي بالتجديد'), category: 'renewal', templateTitle: null, members: ending },
    {
      key: 'sessions',
      title: t('باقي لهم {lowS} حصص أو أقل', { lowS }),
      hint: t('وقت تجديد باقة الحصص'),
      category: 'renewal',
      templateTitle: t('حصصك قربت تخلص'),
      members: sessions,
    },
    { key: 'expired', title: t('اشتراكهم خلص امبارح أو أول امبارح'), hint: t('ارجعلنا + عرض عودة'), category: 'expired', templateTitle: null, members: expired },
    { key: 'birthday', title: t('عيد ميلادهم النهارده 🎂'), hint: t('تهنئة وهدية'), category: 'birthday', templateTitle: null, members: birthday },
    {
      key: 'absent',
      title: t('بقالهم {riskDays} يوم ما جوش', { riskDays: risk }),
      hint: t('قبل ما يضيع اشتراكهم'),
      category: 'absence',
      templateTitle: null,
      members: absent,
    },
    {
      key: 'freeze',
      title: t('تجميدهم بيخلص بكرة'),
      hint: t('فكّرهم بميعاد الرجوع'),
      category: 'freeze',
      templateTitle: t('التجميد هينتهي بكرة'),
      members: freeze,
    },
    { key: 'welcome', title: t('اشتركوا امبارح'), hint: t('ترحيب ونصايح أول أسبوع'), category: 'welcome', templateTitle: t('نصايح أول أسبوع'), members: welcome },
    { key: 'debts', title: t('عليهم مبالغ متبقية (كل سبت)'), hint: t('تذكير لطيف بالسداد'), category: 'debt', templateTitle: null, members: debts },
  ];
  return groups.filter((g) => g.members.length > 0);
}

export function pendingOf(g: TodaysGroup, messaged: ReadonlySet<string>): Member[] {
  return g.members.filter((m) => !messaged.has(m.id));
}

/** total counts a member once per group; done counts those already messaged. */
export function progressOf(groups: readonly TodaysGroup[], messaged: ReadonlySet<string>): { total: number; done: number } {
  let total = 0;
  let done = 0;
  for (const g of groups) {
    total += g.members.length;
    for (const m of g.members) if (messaged.has(m.id)) done += 1;
  }
  return { total, done };
}

type TemplateLite = { title: string; category: string; body: string };

/** The group's template: by its title when it names one, else the first of its category. */
export function templateFor(g: Pick<TodayGroup, 'templateTitle' | 'category'>, templates: readonly TemplateLite[]): TemplateLite | undefined {
  return (g.templateTitle ? templates.find((x) => x.title === g.templateTitle) : undefined) ?? templates.find((x) => x.category === g.category);
}

export interface RunOptions {
  gapMs?: number;
  sleep?: (ms: number) => Promise<void>;
  now?: () => Date;
}

/** Sends every pending member of every group (as pending at the start) by the Cloud API. */
export async function runGroups(
  brief: TodaysMessages,
  packagesById: ReadonlyMap<string, Package>,
  wa: WaLike,
  opts: RunOptions = {},
): Promise<AutoRunResult> {
  let templates: TemplateLite[];
  try {
    templates = await call('get_templates');
  } catch {
    return { sent: 0, failed: 0, lastErr: '' };
  }
  const entries: SentEntry[] = [];
  const plan: Array<{ member: Member; template: TemplateLite }> = [];
  for (const g of brief.groups as TodayGroup[]) {
    const template = templateFor(g, templates);
    if (!template) continue;
    for (const member of brief.pending(g)) plan.push({ member, template });
  }
  const now = (opts.now ?? (() => new Date()))();
  for (const p of plan) {
    entries.push({ member: p.member, templateTitle: p.template.title, body: fillForMember(p.template.body, p.member, packagesById, wa, now) });
  }
  const r = await sendBulk(entries, { countryCode: wa.countryCode, gapMs: opts.gapMs, sleep: opts.sleep });
  return { sent: r.sent, failed: r.failed, lastErr: r.lastErr };
}
