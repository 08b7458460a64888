// The leads screen's rules: which leads are due, the figures, tabs, search
// and order, and the texts a lead message is filled with.
import { t } from '../i18n';
import type { Lead } from '../lib/contract';

export const LEAD_STATUS: Readonly<Record<string, { label: string; tone: string }>> = {
  new: { label: 'جديد', tone: 'info' },
  contacted: { label: 'اتواصلنا', tone: 'primary' },
  trial: { label: 'حصة تجريبية', tone: 'warning' },
  won: { label: 'اشترك ✓', tone: 'success' },
  lost: { label: 'مش مهتم', tone: 'danger' },
};

export const LEAD_SOURCES = ['زيارة للجيم', 'فيسبوك', 'إنستجرام', 'تيك توك', 'ترشيح من عضو', 'جوجل', 'مكالمة', 'أخرى'];
export const LOST_REASONS = ['السعر', 'المكان بعيد', 'المواعيد', 'اشترك في جيم تاني', 'مش جاهز دلوقتي', 'مبيردش'];
export const FOLLOW_UPS: ReadonlyArray<readonly [number, string]> = [
  [1, 'بكرة'],
  [3, 'بعد 3 أيام'],
  [7, 'بعد أسبوع'],
];
export const MESSAGE_FOLLOW_UPS: ReadonlyArray<readonly [number, string]> = [...FOLLOW_UPS, [2, 'بعد يومين'] as const].sort((a, b) => a[0] - b[0]);

const p2 = (n: number) => String(n).padStart(2, '0');
/** The local date `days` after `now`, "YYYY-MM-DD". */
export function localDatePlus(days: number, now: Date = new Date()): string {
  const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() + days);
  return `${d.getFullYear()}-${p2(d.getMonth() + 1)}-${p2(d.getDate())}`;
}

const closed = (l: Pick<Lead, 'status'>) => l.status === 'won' || l.status === 'lost';

export const isDue = (l: Pick<Lead, 'status' | 'nextFollowUp'>, today: string) => !!l.nextFollowUp && l.nextFollowUp <= today && !closed(l);
export const isOverdue = (l: Pick<Lead, 'status' | 'nextFollowUp'>, today: string) => isDue(l, today) && (l.nextFollowUp ?? '') < today;

const MONTH_MS = 2_592_000_000;

export function leadFigures(leads: readonly Lead[], today: string, now: number = Date.now()) {
  const recent = leads.filter((l) => l.createdAt >= now - MONTH_MS);
  const won = recent.filter((l) => l.status === 'won').length;
  return {
    due: leads.filter((l) => isDue(l, today)).length,
    deciding: leads.filter((l) => !closed(l)).length,
    wonRecent: won,
    recent: recent.length,
    conversion: recent.length ? Math.round((won * 100) / recent.length) : 0,
  };
}

export type LeadTab = 'due' | 'active' | 'new' | 'contacted' | 'trial' | 'won' | 'lost';
export const LEAD_TABS: ReadonlyArray<readonly [LeadTab, string]> = [
  ['due', 'متابعات النهارده'],
  ['active', 'الكل النشط'],
  ['new', 'جديد'],
  ['contacted', 'اتواصلنا'],
  ['trial', 'تجربة'],
  ['won', 'اشتركوا'],
  ['lost', 'مش مهتمين'],
];

export function inTab(l: Lead, tab: LeadTab, today: string): boolean {
  if (tab === 'due') return isDue(l, today);
  if (tab === 'active') return !closed(l);
  return l.status === tab;
}

export function matchesLead(l: Lead, query: string): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return l.name.toLowerCase().includes(q) || l.phone.includes(q) || (l.note ?? '').toLowerCase().includes(q);
}

/** By follow-up date (undated last), then most recently updated first. */
export function byFollowUp(a: Lead, b: Lead): number {
  const x = a.nextFollowUp || '9999';
  const y = b.nextFollowUp || '9999';
  if (x !== y) return x < y ? -1 : 1;
  return b.updatedAt - a.updatedAt;
}

export function visibleLeads(leads: readonly Lead[], tab: LeadTab, query: string, today: string): Lead[] {
  return leads.filter((l) => inTab(l, tab, today) && matchesLead(l, query)).sort(byFollowUp);
}

export const digits = (s: string | null | undefined) => (s ?? '').replace(/\D/g, '');

/** The member whose phone has the same digits, for the "registered as a member" warning. */
export function memberWithPhone<M extends { phoneNumber: string }>(phone: string, members: readonly M[], minDigits = 1): M | undefined {
  const d = digits(phone);
  if (d.length < minDigits || d.length === 0) return undefined;
  return members.find((m) => digits(m.phoneNumber) === d);
}

export function newLead(now: Date = new Date()): Lead {
  return {
    id: '',
    name: '',
    phone: '',
    source: t(LEAD_SOURCES[0]),
    interest: null,
    status: 'new',
    note: null,
    nextFollowUp: localDatePlus(1, now),
    lostReason: null,
    memberId: null,
    lastContact: null,
    contacts: 0,
    createdAt: 0,
    updatedAt: 0,
    userName: null,
  };
}

/** The address that opens the member form prefilled from a lead. */
export function signUpAddress(l: Pick<Lead, 'id' | 'name' | 'phone' | 'note'>): string {
  const q = new URLSearchParams({ new: '1', lead: l.id, name: l.name, phone: l.phone });
  if (l.note) q.set('note', l.note);
  return `/members?${q.toString()}`;
}

/** Fills {name}, {first_name} and {gym_name}; other placeholders stay as written. */
export function fillLeadText(body: string, name: string, gymName: string): string {
  const values: Record<string, string> = { name, first_name: name.trim().split(/\s+/)[0] ?? '', gym_name: gymName };
  return body.replace(/\{(name|first_name|gym_name)\}/g, (_, k: string) => values[k]);
}
