// Figures and texts of the day-pass desk, kept pure for the tables of cases.
import { t } from '../i18n';
import { addDays, fmtMoney, toDateStr } from '../lib/format';
import type { DayPassRow, Package } from '../lib/contract';

export type DayPeriod = 'today' | 'week' | 'month';

export function dayPeriod(p: DayPeriod, now: Date = new Date()): { from: string; to: string } {
  const to = toDateStr(now);
  if (p === 'today') return { from: to, to };
  if (p === 'week') return { from: toDateStr(addDays(now, -6)), to };
  return { from: toDateStr(new Date(now.getFullYear(), now.getMonth(), 1)), to };
}

/** The setting as a number; 50 when missing, zero or not a number. */
export function defaultPrice(setting: string | undefined): number {
  const n = Number((setting ?? '').trim());
  return setting && setting.trim() && Number.isFinite(n) && n !== 0 ? n : 50;
}

/** The default price, then 30, 40, 50, 75, 100, without repeats. */
export function quickPrices(def: number): number[] {
  return [...new Set([def, 30, 40, 50, 75, 100])];
}

export interface DayFigures {
  sessions: number;
  revenue: number;
  unique: number;
  returning: number;
  converted: number;
}

export function dayFigures(rows: readonly DayPassRow[]): DayFigures {
  const keys = new Set(rows.map((r) => (r.phone ? r.phone : `n:${r.fullName}`)));
  return {
    sessions: rows.length,
    revenue: rows.reduce((s, r) => s + r.price, 0),
    unique: keys.size,
    returning: rows.filter((r) => r.visits > 1).length,
    converted: rows.filter((r) => r.memberId).length,
  };
}

/** The active package with the lowest price, the first on a tie. */
export function cheapestPackage(packages: readonly Package[]): Package | null {
  let best: Package | null = null;
  for (const p of packages) {
    if ((p.active ?? 1) !== 1) continue;
    if (!best || p.price < best.price) best = p;
  }
  return best;
}

export function invitationText(row: DayPassRow, gym: string, pkg: Package | null): string {
  const first = row.fullName.split(' ')[0];
  const lines = [t('أهلاً {first} 👋', { first })];
  lines.push(
    row.visits > 1
      ? t('شرفتنا {visits} مرات في {gym} 💪 وشكرًا على ثقتك!', { visits: row.visits, gym })
      : t('نورت {gym} النهارده 💪 نتمنى التمرين يكون عجبك!', { gym }),
  );
  lines.push('', t('بدل ما تدفع كل حصة لوحدها، اشترك ووفّر 🔥'));
  if (pkg) lines.push(t('• باقة {name}: {price} ({durationDays} يوم)', { name: pkg.name, price: fmtMoney(pkg.price), durationDays: pkg.durationDays }));
  if (row.visits > 1) lines.push(t('• انت دفعت لحد دلوقتي حوالي {v0} في حصص يومية', { v0: fmtMoney(row.price * row.visits) }));
  lines.push('', t('تحب نحجزلك الحصة الجاية ولا نسجلك اشتراك؟ 🙌'));
  return lines.join('\n');
}
