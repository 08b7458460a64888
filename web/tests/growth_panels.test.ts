import { afterEach, describe, expect, it } from 'vitest';
import { Gift, Medal, Trophy } from 'lucide-react';
import { applyLanguage } from '../src/i18n';
import { badgeIconByKey, badgeIconByTitle, congratulateText } from '../src/growth/badges';
import { memberReferrals } from '../src/growth/AchievementsPanel';
import { bonusDaysGiven } from '../src/growth/ReferralProgramDialog';

afterEach(() => applyLanguage('ar'));

const badge = (key: string, earned: boolean, title = key, emoji = '🏅') => ({ key, title, emoji, description: '', earned, progress: 0, target: 1 });

describe('achievements and referrals panels', () => {
  it('finds badge icons by key and by title in either language', () => {
    expect(badgeIconByKey('v25')).toBe(Medal);
    expect(badgeIconByKey('nope')).toBe(Gift);
    expect(badgeIconByTitle('منتظم')).toBe(Medal);
    expect(badgeIconByTitle('Regular')).toBe(Medal);
    expect(badgeIconByTitle('Unknown')).toBe(Trophy);
  });

  it('congratulates with the last earned badge, and only when one is earned', () => {
    applyLanguage('en');
    const a = { totalVisits: 1250, streakWeeks: 3, bestStreak: 5, minVisitsPerWeek: 2, thisWeekVisits: 1, badges: [badge('v10', true, 'Strong start', '🥉'), badge('v25', true, 'Regular', '🥈'), badge('v50', false)] };
    expect(congratulateText('Sara Adel', a)?.split('\n')).toEqual([
      'Well done, Sara 🏅',
      `You reached ${(1250).toLocaleString('en')} visits and 3 weeks in a row without a break 🔥.`,
      'Your latest achievement: Regular 🥈 — Keep it up!',
    ]);
    expect(congratulateText('Sara', { ...a, streakWeeks: 1 })?.split('\n')[1]).not.toContain('weeks in a row');
    expect(congratulateText('Sara', { ...a, badges: [badge('v10', false)] })).toBeNull();
  });

  it('splits referrals made from the one that brought the member; bonus days over the top list', () => {
    const r = (referrerId: string, referredId: string, days = 7) => ({ referrerId, referrerName: referrerId, referredId, referredName: referredId, days, createdAt: 0 });
    const { made, own } = memberReferrals([r('me', 'a'), r('x', 'me'), r('me', 'b', 5), r('y', 'z')], 'me');
    expect(made.map((m) => m.referredName)).toEqual(['a', 'b']);
    expect(own?.referrerName).toBe('x');
    expect(bonusDaysGiven({ top: [{ days: 7 }, { days: 14 }] as never })).toBe(21);
  });
});
