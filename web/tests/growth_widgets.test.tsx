// The churn radar widget and the achievements panel drawn on their own, with
// the core's replies stubbed: what their hosts get to show and hand back.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { MemoryRouter } from 'react-router-dom';
import type { Achievements, ChurnRow, ReferralItem } from '../src/lib/contract';

const replies: Record<string, unknown> = {};
vi.mock('../src/lib/command', () => ({
  call: vi.fn(async (name: string) => replies[name]),
}));
let perms = new Set<string>();
vi.mock('../src/frame/auth', () => ({
  useAuth: () => ({ hasPermission: (r: string, a = 'view') => perms.has(`${r}:${a}`) }),
}));

const { ChurnRadarWidget } = await import('../src/growth/ChurnRadarWidget');
const { AchievementsPanel } = await import('../src/growth/AchievementsPanel');
const { TooltipProvider } = await import('../src/components');
const { ReferralProgramDialog } = await import('../src/growth/ReferralProgramDialog');

afterEach(() => {
  cleanup();
  for (const k of Object.keys(replies)) delete replies[k];
});

const churn = (i: number, level: 'high' | 'medium'): ChurnRow => ({
  memberId: `m${i}`,
  name: `Member ${i}`,
  phone: '010',
  photo: null,
  score: level === 'high' ? 90 - i : 40,
  level,
  reasons: [`reason a${i}`, `reason b${i}`, `reason c${i}`],
  lastVisit: null,
  daysLeft: 10,
  recentVisits: 0,
  previousVisits: 3,
});

function drawChurn(rows: ChurnRow[]) {
  replies.get_churn_radar = rows;
  const onWhatsApp = vi.fn();
  render(
    <MemoryRouter>
      <ChurnRadarWidget onWhatsApp={onWhatsApp} />
    </MemoryRouter>,
  );
  return onWhatsApp;
}

// The test environment runs the English interface.
describe('churn radar widget', () => {
  it('shows the first 8 rows with two reasons, counts the high ones and wins back only those', async () => {
    perms = new Set(['messages:create']);
    const rows = [churn(1, 'high'), churn(2, 'high'), ...Array.from({ length: 8 }, (_, i) => churn(10 + i, 'medium'))];
    const onWhatsApp = drawChurn(rows);
    expect((await screen.findByTestId('churn-high')).textContent).toBe('2 high risk');
    const shown = screen.getAllByTestId('churn-row');
    expect(shown).toHaveLength(8);
    expect(shown[0].textContent).toContain('reason a1 • reason b1');
    expect(shown[0].textContent).not.toContain('reason c1');
    expect(within(shown[0]).getByText('89%').className).toContain('text-red-500');
    expect(within(shown[7]).getByText('40%').className).toContain('text-amber-500');
    fireEvent.click(screen.getByRole('button', { name: /Win them back/ }));
    expect(onWhatsApp).toHaveBeenLastCalledWith(['m1', 'm2']);

    // The full list in its dialog, each row with its own WhatsApp button.
    fireEvent.click(screen.getByRole('button', { name: 'All (10)' }));
    const all = await screen.findByTestId('churn-all');
    expect(within(all).getAllByTestId('churn-row')).toHaveLength(10);
    fireEvent.click(within(within(all).getAllByTestId('churn-row')[9]).getByRole('button', { name: 'WhatsApp' }));
    expect(onWhatsApp).toHaveBeenLastCalledWith(['m17']);
  });

  it('wins back every row when none is high; no WhatsApp without messages:create; the empty text', async () => {
    perms = new Set(['messages:create']);
    const onWhatsApp = drawChurn([churn(1, 'medium'), churn(2, 'medium')]);
    expect((await screen.findByTestId('churn-high')).textContent).toBe('0 high risk');
    fireEvent.click(screen.getByRole('button', { name: /Win them back/ }));
    expect(onWhatsApp).toHaveBeenLastCalledWith(['m1', 'm2']);
    cleanup();

    perms = new Set();
    drawChurn([churn(1, 'high')]);
    await screen.findByTestId('churn-high');
    expect(screen.queryByRole('button', { name: /Win them back/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'All (1)' }));
    expect(within(await screen.findByTestId('churn-all')).queryByRole('button', { name: 'WhatsApp' })).toBeNull();
    cleanup();

    drawChurn([]);
    await screen.findByText('All members are on track 💪');
  });
});

const badge = (key: string, earned: boolean, progress = 0, target = 10) => ({ key, title: `T ${key}`, emoji: '🏅', description: `D ${key}`, earned, progress, target });

describe('achievements and referrals panel', () => {
  const member = { id: 'me', fullName: 'Sara Adel' } as never;
  const ref = (referrerId: string, referredId: string, days: number): ReferralItem => ({
    referrerId,
    referrerName: `name ${referrerId}`,
    referredId,
    referredName: `name ${referredId}`,
    days,
    createdAt: 0,
  });

  it('draws the streak, the badge grid with progress and the congratulate text; the referral box', async () => {
    const a: Achievements = { totalVisits: 30, streakWeeks: 3, bestStreak: 5, minVisitsPerWeek: 2, thisWeekVisits: 1, badges: [badge('v10', true, 10), badge('v50', false, 30, 50)] };
    replies.get_member_achievements = a;
    replies.get_referrals = { recent: [ref('me', 'a', 7), ref('me', 'b', 5), ref('x', 'me', 7), ref('y', 'z', 7)] };
    const onCongratulate = vi.fn();
    render(
      <TooltipProvider>
        <AchievementsPanel member={member} onCongratulate={onCongratulate} />
      </TooltipProvider>,
    );
    const panel = await screen.findByTestId('achievements-panel');
    expect(panel.textContent).toContain('Streak 3');
    const badges = within(panel).getAllByRole('img');
    expect(badges.map((b) => b.getAttribute('aria-label'))).toEqual(['T v10: D v10 — achieved', 'T v50: D v50 — 30 of 50']);
    expect((badges[1].querySelector('[style]') as HTMLElement).style.width).toBe('60%');
    fireEvent.click(within(panel).getByRole('button', { name: /Congratulate/ }));
    expect(onCongratulate.mock.calls[0][0]).toContain('T v10');
    const box = await screen.findByTestId('referral-box');
    expect(box.textContent).toMatch(/2.*12.*name a, name b/);
    expect(box.textContent).toContain('name x');
  });

  it('offers no congratulation before a badge is earned and shows no referral box without referrals', async () => {
    replies.get_member_achievements = { totalVisits: 1, streakWeeks: 0, bestStreak: 0, minVisitsPerWeek: 2, thisWeekVisits: 1, badges: [badge('v10', false, 1)] };
    replies.get_referrals = { recent: [] };
    render(
      <TooltipProvider>
        <AchievementsPanel member={member} onCongratulate={() => undefined} />
      </TooltipProvider>,
    );
    const panel = await screen.findByTestId('achievements-panel');
    expect(within(panel).queryByRole('button')).toBeNull();
    expect(screen.queryByTestId('referral-box')).toBeNull();
  });
});

describe('referral program dialog', () => {
  it('adds the bonus days over the top referrers and hands "invite all" to its host', async () => {
    perms = new Set(['messages:create']);
    const top = Array.from({ length: 20 }, (_, i) => ({ memberId: `r${i}`, name: `Ref ${i}`, phone: '010', photo: null, count: 1, days: i + 1, lastAt: 0 }));
    replies.get_referrals = { top, recent: [], total: 40, thisMonth: 3, rewardDays: 7 };
    const onInviteAll = vi.fn();
    const onOpenChange = vi.fn();
    render(
      <MemoryRouter>
        <ReferralProgramDialog open onOpenChange={onOpenChange} onInviteAll={onInviteAll} />
      </MemoryRouter>,
    );
    const dlg = await screen.findByTestId('referral-dialog');
    await within(dlg).findByText('Ref 19');
    // 1 + 2 + … + 20
    expect(within(dlg).getByText('Bonus days given').parentElement?.parentElement?.textContent).toContain('210');
    fireEvent.click(within(dlg).getByRole('button', { name: /Bring a friend/ }));
    expect(onInviteAll).toHaveBeenCalledTimes(1);
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});
