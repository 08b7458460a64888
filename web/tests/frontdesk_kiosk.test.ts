import { beforeAll, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { greeting } from '../src/frontdesk/KioskPage';
import type { CheckinResult } from '../src/lib/contract';

beforeAll(() => applyLanguage('ar'));

const base: CheckinResult = {
  duplicate: false,
  unfrozen: false,
  sessionsLeft: null,
  totalVisits: 5,
  visitsThisMonth: 2,
  lastVisit: null,
  streakWeeks: 0,
  newBadges: [],
  challenge: null,
};
const challenge = { title: 'تحدي الشهر', progress: 10, target: 10, justCompleted: true };

describe('kiosk greeting', () => {
  it.each<[string, Partial<CheckinResult>, string]>([
    ['duplicate first', { duplicate: true, challenge, streakWeeks: 4 }, 'منى. انت مسجل بالفعل'],
    ['finished challenge before a badge', { challenge, newBadges: [{ title: 'أول زيارة', emoji: '🏅' }] }, 'مبروك يا منى. خلصت تحدي الشهر'],
    ['a running challenge does not count', { challenge: { ...challenge, justCompleted: false }, newBadges: [{ title: 'أول زيارة', emoji: '🏅' }] }, 'مبروك يا منى. حققت إنجاز أول زيارة'],
    ['streak', { streakWeeks: 3 }, 'أهلاً منى. 3 أسابيع ورا بعض. كمّل'],
    ['plain', { streakWeeks: 1 }, 'أهلاً منى. تمرين موفق'],
  ])('%s', (_, r, want) => expect(greeting('منى', { ...base, ...r })).toBe(want));
});
