// Filtering, sorting and paging of the members screen, pure so the cases can be
// checked without a browser.
import type { Member } from '../lib/types';
import { segmentTest } from '../lib/members';

export type SortKey = 'newest' | 'ending' | 'debt' | 'visits' | 'name';
export const PAGE_SIZE = 20;

export interface ListQuery {
  tab: string;
  due: boolean;
  today: string;
  pkg: string;
  gender: string;
  search: string;
  sort: SortKey;
  atRisk: number;
  lang: string;
}

const COMPARE: Record<SortKey, (lang: string) => (a: Member, b: Member) => number> = {
  newest: () => (a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0),
  ending: () => (a, b) => (a.subscriptionEndDate < b.subscriptionEndDate ? -1 : a.subscriptionEndDate > b.subscriptionEndDate ? 1 : 0),
  debt: () => (a, b) => b.remainingAmount - a.remainingAmount,
  visits: () => (a, b) => (b.visits30d ?? 0) - (a.visits30d ?? 0),
  name: (lang) => (a, b) => a.fullName.localeCompare(b.fullName, lang === 'en' ? 'en' : 'ar'),
};

export function filterMembers(members: readonly Member[], q: ListQuery): Member[] {
  const inTab = segmentTest(q.tab, { atRiskDays: q.atRisk });
  const s = q.search.trim().toLowerCase();
  const out = members.filter(
    (m) =>
      inTab(m) &&
      (!q.due || m.subscriptionEndDate === q.today) &&
      (q.pkg === 'all' || (q.pkg === 'none' ? !m.packageId : m.packageId === q.pkg)) &&
      (q.gender === 'all' || m.gender === q.gender) &&
      (s === '' || m.fullName.toLowerCase().includes(s) || m.phoneNumber.includes(s) || (m.qrCode ?? '').toLowerCase().includes(s)),
  );
  // Array.prototype.sort is stable.
  return out.sort(COMPARE[q.sort](q.lang));
}

export function pageOf<T>(list: readonly T[], page: number) {
  const pages = Math.max(1, Math.ceil(list.length / PAGE_SIZE));
  const p = Math.min(Math.max(1, page), pages);
  const from = (p - 1) * PAGE_SIZE;
  const rows = list.slice(from, from + PAGE_SIZE);
  return { rows, pages, first: list.length ? from + 1 : 0, last: from + rows.length };
}

/** A number WhatsApp can be sent to: at least 9 ASCII digits. */
export const validWaNumber = (phone: string) => phone.replace(/[^0-9]/g, '').length >= 9;
