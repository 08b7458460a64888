import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { CrowdMeterWidget, type Crowd } from '../src/features/CrowdMeter';
import { closeOf, congratsText, encourageText, winnersOf } from '../src/features/logic';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const crowd = (over: Partial<Crowd> = {}): Crowd => ({
  inside: 12,
  capacity: 60,
  pct: 20,
  level: 'normal',
  today: Array.from({ length: 24 }, (_, hour) => ({ hour, expected: hour === 18 ? 4 : hour === 9 ? 0.5 : 0 })),
  bestHours: [20, 21, 22],
  peakHour: 18,
  ...over,
});

// The test environment runs the English interface.
describe('crowd meter widget', () => {
  it('shows the gauge, bars 7 to 23 in that order and the hints', async () => {
    render(<CrowdMeterWidget fetcher={() => Promise.resolve(crowd())} />);
    await screen.findByRole('img', { name: 'Crowd 20%' });
    const bars = [...screen.getByTestId('crowd-bars').children] as HTMLElement[];
    expect(bars.map((b) => Number(b.dataset.hour))).toEqual(Array.from({ length: 17 }, (_, i) => 7 + i));
    expect(bars[11].style.height).toBe('80px'); // 18:00 is the top
    expect(bars[0].style.height).toBe('4px'); // nothing expected: the 4 px floor
    expect(bars[11].title).toBe('6 PM: 4');
    expect(screen.getByText('Normal')).toBeTruthy();
    expect(screen.getByText('Quietest time today:')).toBeTruthy();
    expect(screen.getByText('Expected peak:')).toBeTruthy();
  });

  it('compact form shows nothing before data; the poll keeps the last data on a failure', async () => {
    vi.useFakeTimers();
    let n = 0;
    const fetcher = vi.fn(() => (n++ === 0 ? Promise.resolve(crowd({ pct: 35 })) : Promise.reject(new Error('db'))));
    const { container } = render(<CrowdMeterWidget compact fetcher={fetcher} every={60_000} />);
    expect(container.textContent).toBe('');
    await act(async () => {
      await Promise.resolve();
    });
    expect(screen.getByRole('img', { name: 'Crowd 35%' })).toBeTruthy();
    await act(async () => {
      vi.advanceTimersByTime(60_000);
      await Promise.resolve();
    });
    expect(fetcher).toHaveBeenCalledTimes(2);
    expect(screen.getByRole('img', { name: 'Crowd 35%' })).toBeTruthy();
    expect(screen.getByText('Crowd right now')).toBeTruthy();
  });
});

describe('challenge messages', () => {
  const leaders = [
    { memberId: 'a', progress: 20 },
    { memberId: 'b', progress: 12 },
    { memberId: 'c', progress: 11 },
  ];
  it('winners reach the target; close ones are at 60 % or more of it', () => {
    expect(winnersOf(leaders, 20).map((l) => l.memberId)).toEqual(['a']);
    expect(closeOf(leaders, 20).map((l) => l.memberId)).toEqual(['b']);
  });
  it('fills title, target and prize and leaves {first_name} to the composer', () => {
    expect(congratsText('June', 20, null)).toBe('🏆 Congratulations {first_name}!\nYou finished *June* — 20 days of attendance.\nYour prize (Gift) is waiting at reception 🎁');
    expect(encourageText('June', 'Shaker')).toBe("🔥 {first_name}, you're close!\nJust a few days left to finish *June* and win Shaker.\nDon't stop now — we're expecting you today 💪");
  });
});

describe('staff attendance sums and sheet', async () => {
  const { staffSheetHtml } = await import('../src/features/StaffAttendancePanel');
  const { sumStaff } = await import('../src/features/logic');
  const rows = [
    { userId: 'u1', name: '<b>x</b>', date: '2025-06-02', checkIn: 0, checkOut: 3_600_000 * 8, minutes: 480, lateMin: 20 },
    { userId: 'u1', name: '<b>x</b>', date: '2025-06-02', checkIn: 0, checkOut: null, minutes: 0, lateMin: 0 },
    { userId: 'u1', name: '<b>x</b>', date: '2025-06-03', checkIn: 0, checkOut: 60_000 * 95, minutes: 95, lateMin: 5 },
    { userId: 'gone', name: '—', date: '2025-06-03', checkIn: 0, checkOut: null, minutes: 0, lateMin: 0 },
  ];
  it('counts distinct days, minutes and the late rows per user', () => {
    expect(sumStaff(rows).get('u1')).toEqual({ days: 2, minutes: 575, late: 25, lateDays: 2 });
    expect(sumStaff(rows).get('gone')).toEqual({ days: 1, minutes: 0, late: 0, lateDays: 0 });
  });
  it('prints names as text, durations as hours and minutes, and a deleted user under "—"', () => {
    const html = staffSheetHtml('2025-06-01', '2025-06-07', [{ id: 'u1', fullName: '<b>x</b>' }], rows, sumStaff(rows));
    expect(html).not.toContain('<b>x</b>');
    expect(html).toContain('&lt;b&gt;x&lt;/b&gt;');
    expect(html).toContain('<td>9h 35m</td>');
    expect(html).toContain('<td>20 m</td>');
    expect(html).toMatch(/<td>—<\/td><td>1<\/td>/);
  });
});

describe('gift card print and message', async () => {
  const { giftCardHtml } = await import('../src/features/GiftCards');
  const { giftWhatsAppText } = await import('../src/features/logic');
  const g = {
    code: 'GIFT-AB12-CD34', packageId: null, packageName: null, amount: 500, buyerName: '<b>x</b>', buyerPhone: null,
    recipientName: 'Sara "S" Ali', recipientPhone: '0100', message: '<script>1</script>', status: 'active',
    createdAt: 0, expiresAt: '2026-01-31', redeemedMemberId: null, redeemedAt: null,
  };
  it('prints every value as text', () => {
    const html = giftCardHtml(g, 'Gym <One>', '', '#f5b301');
    expect(html).not.toContain('<b>x</b>');
    expect(html).not.toContain('<script>');
    expect(html).toContain('&lt;b&gt;x&lt;/b&gt;');
    expect(html).toContain('Gym &lt;One&gt;');
    expect(html).toContain('GIFT-AB12-CD34');
  });
  it('isolates the package name and the amount in a list choice', async () => {
    const { packageChoice } = await import('../src/features/logic');
    expect(packageChoice('Monthly', 500)).toBe('\u2068Monthly\u2069 - \u2068500 EGP\u2069');
    expect(packageChoice('شهري', 1500)).toBe('\u2068شهري\u2069 - \u2068' + '1,500 EGP' + '\u2069');
  });
  it('builds the four-line message with the first word of the recipient', () => {
    expect(giftWhatsAppText(g, 'Gym One').split('\n')).toEqual([
      '🎁 Hi Sara!',
      '<b>x</b> gave you a subscription  at *Gym One*.',
      'Gift code: *GIFT-AB12-CD34*',
      'Come and show it at reception to start 💪',
    ]);
  });
});

describe('contract terms and print', async () => {
  const { fillTerms } = await import('../src/features/logic');
  const { contractHtml } = await import('../src/features/ContractSigning');
  it('fills every {name} and the other three, keeps unknown placeholders', () => {
    expect(fillTerms('{name} / {name} @ {gym_name}: {package} until {end_date} {other}', { name: 'Sara', gymName: 'G', packageName: '', endDate: '2026-01-31' })).toBe(
      'Sara / Sara @ G:  until 2026-01-31 {other}',
    );
  });
  it('escapes the names, the terms and the signature attribute', () => {
    const m = { fullName: '<i>S</i>', phoneNumber: '0100', subscriptionPrice: 300, subscriptionStartDate: '2026-01-01', subscriptionEndDate: '2026-01-31', qrCode: null } as never;
    const html = contractHtml(m, null, 'Gym', '', 'line 1\n<b>2</b>', 'data:image/png;base64,A"onerror="x', 0);
    expect(html).not.toContain('<i>S</i>');
    expect(html).not.toContain('<b>2</b>');
    expect(html).toContain('line 1<br>&lt;b&gt;2&lt;/b&gt;');
    expect(html).not.toContain('"onerror="');
    expect(html).toContain('Custom subscription');
  });
});
