import { describe, expect, it } from 'vitest';
import { appliedAmount, bill, duplicateOf, memberFormProblem, offerDiscount, paymentStatus, plusDays, referrerMatches, renewalDiscount, renewalStart } from '../src/members/formLogic';
import { filterMembers, pageOf, segmentCounts, validWaNumber, type ListQuery } from '../src/members/listLogic';
import { SEGMENT_KEYS, segmentTest } from '../src/lib/members';
import { freezeLimit, offerRecord, OFFER_DEFAULTS, packageRecord, PACKAGE_DEFAULTS, sessionPrice, withMode } from '../src/members/packageLogic';
import type { Member } from '../src/lib/types';

const pct = (value: number, active = true) => ({ offerType: 'percent', value, active });
const fixed = (value: number, active = true) => ({ offerType: 'fixed', value, active });

const member = (over: Partial<Member>): Member =>
  ({
    id: 'm',
    fullName: 'Member',
    gender: 'male',
    phoneNumber: '01000000000',
    subscriptionPrice: 0,
    subscriptionStartDate: '2026-01-01',
    subscriptionEndDate: '2099-01-01',
    paidAmount: 0,
    remainingAmount: 0,
    createdAt: 0,
    sessionsTotal: 0,
    sessionsUsed: 0,
    blocked: 0,
    visits30d: 0,
    ...over,
  }) as Member;

describe('the member form bill', () => {
  const base = { card: true, cardFee: 50, existingCode: null, existingFee: 0, gift: false };
  it.each([
    // price, offer, paid text, → discount, total, paid, remaining, status
    [500, pct(10), '300', 50, 500, 300, 200, 'partial'],
    [500, pct(10), '500', 50, 500, 500, 0, 'paid'],
    [500, pct(10), '', 50, 500, 0, 500, 'unpaid'],
    [500, pct(120), '', 500, 50, 0, 50, 'unpaid'],
    [500, fixed(800), '50', 800, 50, 50, 0, 'paid'],
    [500, pct(10, false), '', 0, 550, 0, 550, 'unpaid'],
    [333, pct(10), '', 33, 350, 0, 350, 'unpaid'],
  ] as const)('price %d with %o paid "%s"', (price, offer, paidText, discount, total, paid, remaining, status) => {
    const b = bill({ ...base, price, offer, paidText });
    expect([b.discount, b.total, b.paid, b.remaining]).toEqual([discount, total, paid, remaining]);
    expect(paymentStatus(b.paid, b.remaining)).toBe(status);
  });

  it('takes a checked gift as the whole bill paid, whatever was typed', () => {
    const b = bill({ ...base, price: 500, offer: pct(10), paidText: '20', gift: true });
    expect([b.paid, b.remaining]).toEqual([500, 0]);
  });

  it('charges a member who has a card its own fee, and nothing with the switch off', () => {
    expect(bill({ ...base, price: 100, offer: null, paidText: '', existingCode: 'QR1', existingFee: 30 }).cardFee).toBe(30);
    expect(bill({ ...base, price: 100, offer: null, paidText: '', card: false }).cardFee).toBe(0);
  });
});

describe('the member form stops before saving', () => {
  const ok = { fullName: 'Karim', phone: '01011112222', price: 500, paid: 0, start: '2026-01-01', end: '2026-01-31' };
  it.each([
    ['a valid form', {}, null],
    ['a blank name', { fullName: '  ' }, 'الاسم ورقم الهاتف مطلوبان'],
    ['a blank phone', { phone: '' }, 'الاسم ورقم الهاتف مطلوبان'],
    ['a negative price', { price: -100 }, 'السعر والمدفوع مينفعش يكونوا بالسالب'],
    ['a negative paid amount', { paid: -200 }, 'السعر والمدفوع مينفعش يكونوا بالسالب'],
    ['no price', { price: 0 }, 'اختر باقة أو اكتب سعر الاشتراك'],
    ['both dates cleared', { start: '', end: '' }, 'اكتب تاريخ البداية وتاريخ الانتهاء'],
    ['no end date', { end: '' }, 'اكتب تاريخ البداية وتاريخ الانتهاء'],
    ['an end before the start', { end: '2025-12-31' }, 'تاريخ الانتهاء قبل تاريخ البداية'],
    ['a one-day period', { end: '2026-01-01' }, null],
  ])('%s', (_c, over, want) => expect(memberFormProblem({ ...ok, ...over })).toBe(want));
});

describe('dates, duplicates and referrers', () => {
  it('adds calendar days across months and leap days', () => {
    expect(plusDays('2025-03-01', 30)).toBe('2025-03-31');
    expect(plusDays('2024-02-28', 1)).toBe('2024-02-29');
    expect(plusDays('2025-12-31', 1)).toBe('2026-01-01');
  });

  it.each([
    ['2025-06-30', '2025-06-20', '2025-07-01'],
    ['2025-06-20', '2025-06-20', '2025-06-21'],
    ['2025-06-30', '2025-07-05', '2025-07-05'],
  ])('renewal of a subscription ending %s on %s starts %s', (end, today, start) => {
    expect(renewalStart(end, today)).toBe(start);
  });

  it('warns of a duplicate number by its digits only, from 8 digits on, never for the member itself', () => {
    const list = [member({ id: 'a', fullName: 'Amr', phoneNumber: '010-1234-5678' })];
    expect(duplicateOf('01012345678', list, null)?.fullName).toBe('Amr');
    expect(duplicateOf('01012345678', list, 'a')).toBeNull();
    expect(duplicateOf('1234567', [member({ phoneNumber: '1234567' })], null)).toBeNull();
  });

  it('suggests at most 6 referrers from 2 characters, never the edited member', () => {
    const list = Array.from({ length: 9 }, (_, i) => member({ id: `m${i}`, fullName: `Sara ${i}`, qrCode: `QR${i}` }));
    expect(referrerMatches('s', list, null)).toEqual([]);
    expect(referrerMatches('sa', list, null)).toHaveLength(6);
    expect(referrerMatches('qr1', list, 'm1')).toEqual([]);
  });
});

describe('offer against family discount on a renewal', () => {
  it.each([
    [500, pct(20), 10, 100, false],
    [500, fixed(30), 10, 50, true],
    [500, null, 0, 0, true],
    [500, pct(10), 10, 50, true],
  ] as const)('base %d, offer %o, family %d%% → %d', (base, offer, family, discount, familyApplied) => {
    const d = renewalDiscount(base, offer, family);
    expect(d.discount).toBe(discount);
    if (family > 0) expect(d.familyApplied).toBe(familyApplied);
  });

  it('never discounts a negative fixed offer or above the whole price', () => {
    expect(offerDiscount(100, fixed(-20))).toBe(0);
    expect(offerDiscount(100, pct(150))).toBe(100);
  });

  it('names what a collection took off the balance, not what was typed', () => {
    expect(appliedAmount(300, 0)).toBe(300);
    expect(appliedAmount(300, 100)).toBe(200);
  });
});

describe('packages and offers', () => {
  it('shows a session price rounded and the freeze limit from the package, the setting or 30', () => {
    expect(sessionPrice({ price: 1000, sessions: 12 })).toBe(83);
    expect(freezeLimit({ maxFreezeDays: 5 }, '20')).toBe(5);
    expect(freezeLimit({ maxFreezeDays: 0 }, '20')).toBe(20);
    expect(freezeLimit({ maxFreezeDays: 0 }, undefined)).toBe(30);
  });

  it('switches a package to sessions at 10 and back to 0, keeping a count already set', () => {
    expect(withMode(PACKAGE_DEFAULTS, 'sessions').sessions).toBe(10);
    expect(withMode({ ...PACKAGE_DEFAULTS, sessions: 12 }, 'sessions').sessions).toBe(12);
    expect(withMode({ ...PACKAGE_DEFAULTS, sessions: 12 }, 'time').sessions).toBe(0);
  });

  it('keeps the id of an edited package and stores empty notes as null', () => {
    const r = packageRecord({ ...PACKAGE_DEFAULTS, name: 'Gold', price: 100 }, null, 42);
    expect([r.id, r.createdAt, r.notes]).toEqual(['PKG-42', 42, null]);
  });

  it.each([
    [{ ...OFFER_DEFAULTS, name: 'Summer', value: '120' }, 'النسبة يجب أن تكون بين 0 و 100'],
    [{ ...OFFER_DEFAULTS, name: '  ', value: '10' }, 'يرجى إدخال اسم وقيمة صحيحة'],
    [{ ...OFFER_DEFAULTS, name: 'X', value: '-1' }, 'يرجى إدخال اسم وقيمة صحيحة'],
  ])('refuses offer %o', (form, error) => {
    expect(offerRecord(form, null, 1)).toEqual({ ok: false, error });
  });

  it('accepts a fixed offer of 500 and trims its name', () => {
    const r = offerRecord({ ...OFFER_DEFAULTS, name: ' Big ', offerType: 'fixed', value: '500' }, null, 7);
    expect(r).toEqual({ ok: true, offer: { id: '7', name: 'Big', offerType: 'fixed', value: 500, active: true, createdAt: 7 } });
  });
});

describe('the members list', () => {
  const q: ListQuery = { tab: 'all', due: false, today: '2026-01-10', pkg: 'all', gender: 'all', search: '', sort: 'newest', atRisk: 10, lang: 'en' };
  const list = Array.from({ length: 45 }, (_, i) =>
    member({ id: `m${i}`, fullName: `M${i}`, phoneNumber: i % 3 === 0 ? `0101000${i}` : `0122000${i}`, qrCode: `QV${i}`, createdAt: i, gender: i % 2 ? 'female' : 'male' }),
  );

  it('pages 45 results as 20, 20 and 5', () => {
    const all = filterMembers(list, q);
    expect([1, 2, 3].map((p) => pageOf(all, p).rows.length)).toEqual([20, 20, 5]);
    expect(pageOf(all, 3)).toMatchObject({ first: 41, last: 45, pages: 3 });
    expect(all[0].id).toBe('m44');
  });

  it('searches a phone fragment and a code case-insensitively, and filters by gender', () => {
    expect(filterMembers(list, { ...q, search: '0101' })).toHaveLength(15);
    expect(filterMembers(list, { ...q, search: 'qv44' }).map((m) => m.id)).toEqual(['m44']);
    expect(filterMembers(list, { ...q, gender: 'female' })).toHaveLength(22);
  });

  it('keeps with the due filter only members ending today', () => {
    const l = [member({ id: 'a', subscriptionEndDate: '2026-01-10' }), member({ id: 'b', subscriptionEndDate: '2026-01-11' })];
    expect(filterMembers(l, { ...q, due: true }).map((m) => m.id)).toEqual(['a']);
  });

  // The segments and orders are worked out once per list: they must give what filtering
  // and stably sorting the list anew gives, for every tab and sort, in both languages.
  it('filters and sorts a list as a fresh pass over it would', () => {
    const now = new Date(2026, 0, 10, 12);
    const names = ['Zeinab', 'ahmed', 'Ähmed', 'Omar', 'mona', 'إسراء', 'أحمد', 'Sara'];
    const many = Array.from({ length: 120 }, (_, i) =>
      member({
        id: `x${i}`,
        fullName: `${names[i % names.length]} ${i % 7}`,
        subscriptionEndDate: `2026-01-${String(1 + ((i * 7) % 28)).padStart(2, '0')}`,
        remainingAmount: (i * 37) % 5 === 0 ? (i % 4) * 100 : 0,
        visits30d: (i * 13) % 9,
        createdAt: (i * 7919) % 50,
        sessionsTotal: i % 6 === 0 ? 10 : 0,
        sessionsUsed: i % 12 === 0 ? 9 : 0,
        lastVisit: i % 3 ? now.getTime() - (i % 20) * 86_400_000 : null,
        blocked: i % 11 === 0 ? 1 : 0,
      }),
    );
    const counts = segmentCounts(many, 10, now);
    for (const tab of SEGMENT_KEYS) {
      const inTab = segmentTest(tab, { atRiskDays: 10, now });
      expect(counts[tab]).toBe(many.filter(inTab).length);
      for (const sort of ['newest', 'ending', 'debt', 'visits', 'name'] as const) {
        for (const lang of ['ar', 'en']) {
          const got = filterMembers(many, { ...q, tab, sort, lang, now, search: 'a' });
          const coll = new Intl.Collator(lang);
          const cmp: Record<string, (a: Member, b: Member) => number> = {
            newest: (a, b) => (b.createdAt ?? 0) - (a.createdAt ?? 0),
            ending: (a, b) => a.subscriptionEndDate.localeCompare(b.subscriptionEndDate),
            debt: (a, b) => b.remainingAmount - a.remainingAmount,
            visits: (a, b) => (b.visits30d ?? 0) - (a.visits30d ?? 0),
            name: (a, b) => coll.compare(a.fullName, b.fullName),
          };
          const want = many.filter((m) => inTab(m) && m.fullName.toLowerCase().includes('a')).sort(cmp[sort]);
          expect(got.map((m) => m.id), `${tab} ${sort} ${lang}`).toEqual(want.map((m) => m.id));
        }
      }
    }
    // Another absence threshold, or another day, is worked out anew for the same list.
    expect(segmentCounts(many, 2, now).absent).toBe(many.filter(segmentTest('absent', { atRiskDays: 2, now })).length);
    expect(segmentCounts(many, 2, now).absent).not.toBe(counts.absent);
    const later = new Date(2026, 0, 20, 12);
    expect(segmentCounts(many, 10, later).expired).toBe(many.filter(segmentTest('expired', { now: later })).length);
  });

  it('takes a number with at least 9 digits for WhatsApp', () => {
    expect(validWaNumber('0100 123 456')).toBe(true);
    expect(validWaNumber('12345678')).toBe(false);
  });
});
