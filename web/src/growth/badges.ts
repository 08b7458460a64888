// Badge icons by key (the grid) and by title in either language (check-in
// results), and the congratulation text of the member profile.
import { Award, Crown, Flame, Gem, Gift, HeartHandshake, Medal, Moon, Shield, Star, Sunrise, Trophy, Zap, type LucideIcon } from 'lucide-react';
import { t } from '../i18n';
import type { Achievements } from '../lib/contract';
import { fmtNumber } from '../lib/format';

export const BADGE_ICONS: Readonly<Record<string, LucideIcon>> = {
  v10: Award,
  v25: Medal,
  v50: Trophy,
  v100: Star,
  v250: Crown,
  v500: Gem,
  s4: Flame,
  s12: Zap,
  s26: Shield,
  early: Sunrise,
  night: Moon,
  loyal: HeartHandshake,
};

const TITLES: ReadonlyArray<readonly [string, string, string]> = [
  ['v10', 'البداية القوية', 'Strong start'],
  ['v25', 'منتظم', 'Regular'],
  ['v50', 'مقاتل', 'Fighter'],
  ['v100', 'نادي المية', 'The 100 club'],
  ['v250', 'أسطورة', 'Legend'],
  ['v500', 'أيقونة الجيم', 'Gym icon'],
  ['s4', 'شهر نار', 'Month on fire'],
  ['s12', '3 شهور التزام', '3 months committed'],
  ['s26', 'نص سنة حديد', 'Half a year of iron'],
  ['early', 'صاحي بدري', 'Early riser'],
  ['night', 'بومة الجيم', 'Gym night owl'],
  ['loyal', 'عِشرة سنة', 'A year together'],
];

const BY_TITLE: ReadonlyMap<string, string> = new Map(TITLES.flatMap(([k, ar, en]) => [[ar, k] as const, [en, k] as const]));

export const badgeIconByKey = (key: string): LucideIcon => BADGE_ICONS[key] ?? Gift;
/** For a newly earned badge named by its title; a title outside the table shows a trophy. */
export const badgeIconByTitle = (title: string): LucideIcon => BADGE_ICONS[BY_TITLE.get(title) ?? ''] ?? Trophy;

export function congratulateText(fullName: string, a: Achievements): string | null {
  const earned = a.badges.filter((b) => b.earned);
  const last = earned[earned.length - 1];
  if (!last) return null;
  const first = fullName.split(' ')[0];
  const streak = a.streakWeeks > 1 ? t(' و{streakWeeks} أسابيع ورا بعض من غير ما تقطع 🔥', { streakWeeks: a.streakWeeks }) : '';
  return [
    `${t('برافو يا')} ${first} 🏅`,
    `${t('وصلت لـ')} ${fmtNumber(a.totalVisits)} ${t('زيارة', { n: a.totalVisits })}${streak}.`,
    `${t('آخر إنجاز ليك')}: ${last.title} ${last.emoji} — ${t('كمّل كده!')}`,
  ].join('\n');
}

/** Every title in both languages → its icon, for the check-in and kiosk results. */
export const BADGE_ICONS_BY_TITLE: Readonly<Record<string, LucideIcon>> = Object.fromEntries(
  TITLES.flatMap(([k, ar, en]) => [
    [ar, BADGE_ICONS[k]],
    [en, BADGE_ICONS[k]],
  ]),
);
