import { describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';

applyLanguage('ar');
const { cheapestPackage, dayFigures, dayPeriod, defaultPrice, invitationText, quickPrices } = await import('../src/finance/daypass');
type Row = import('../src/lib/contract').DayPassRow;
type Pkg = import('../src/lib/contract').Package;

const row = (fullName: string, phone: string | null, extra: Partial<Row> = {}): Row => ({
  id: fullName, fullName, phone, gender: 'male', price: 40, method: 'cash', visitDate: '2024-03-13', notes: null, memberId: null,
  userName: null, createdAt: 0, visits: 1, ...extra,
});

describe('day-pass figures', () => {
  it.each([
    ['40', [40, 30, 50, 75, 100]],
    ['0', [50, 30, 40, 75, 100]],
    ['', [50, 30, 40, 75, 100]],
    ['abc', [50, 30, 40, 75, 100]],
    ['100', [100, 30, 40, 50, 75]],
  ])('setting %j gives quick prices %j', (setting, prices) => {
    expect(quickPrices(defaultPrice(setting))).toEqual(prices);
  });
  it('periods are local days, both ends inclusive', () => {
    const now = new Date(2024, 2, 13, 9);
    expect(dayPeriod('today', now)).toEqual({ from: '2024-03-13', to: '2024-03-13' });
    expect(dayPeriod('week', now)).toEqual({ from: '2024-03-07', to: '2024-03-13' });
    expect(dayPeriod('month', now)).toEqual({ from: '2024-03-01', to: '2024-03-13' });
  });
  it('counts one visitor per phone, else per name', () => {
    const f = dayFigures([
      row('Sam', '0100'),
      row('Samir', '0100', { visits: 2 }),
      row('Mona', null),
      row('Mona', ''),
      row('Ali', null, { memberId: 'M1' }),
    ]);
    expect(f).toEqual({ sessions: 5, revenue: 200, unique: 3, returning: 1, converted: 1 });
  });
  it('cheapest active package, first on a tie', () => {
    const p = (id: string, price: number, active = 1) => ({ id, name: id, price, durationDays: 30, active }) as unknown as Pkg;
    expect(cheapestPackage([p('a', 300), p('b', 100, 0), p('c', 200), p('d', 200)])?.id).toBe('c');
    expect(cheapestPackage([p('b', 100, 0)])).toBeNull();
  });
  it('writes the invitation for a returning visitor', () => {
    const pkg = { id: 'p', name: 'شهري', price: 300, durationDays: 30, active: 1 } as unknown as Pkg;
    const text = invitationText(row('Sara Ali', '0100', { visits: 3 }), 'Iron', pkg);
    expect(text.split('\n')).toEqual([
      'أهلاً Sara 👋',
      'شرفتنا 3 مرات في Iron 💪 وشكرًا على ثقتك!',
      '',
      'بدل ما تدفع كل حصة لوحدها، اشترك ووفّر 🔥',
      '• باقة شهري: 300 ج.م (30 يوم)',
      '• انت دفعت لحد دلوقتي حوالي 120 ج.م في حصص يومية',
      '',
      'تحب نحجزلك الحصة الجاية ولا نسجلك اشتراك؟ 🙌',
    ]);
  });
});
