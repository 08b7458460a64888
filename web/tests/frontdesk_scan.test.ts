import { beforeAll, describe, expect, it } from 'vitest';
import { applyLanguage } from '../src/i18n';
import { cleanScan, completeCode, isDoubleScan, statusDetail, checkinExtras, firstName, kindOfFailure, toneHz } from '../src/frontdesk/scan';

// The texts are checked in Arabic, the source language.
beforeAll(() => applyLanguage('ar'));

describe('scan cleaning', () => {
  it.each([
    ['MEM-000042', 'MEM-000042'],
    ['  42\r\n', '42'],
    ['\u200bMEM-000042\u200d\ufeff', 'MEM-000042'],
    ['\u0002MEM-000042\u0003', 'MEM-000042'],
    ['{"id":"MEM-000042"}', 'MEM-000042'],
    ['{"code": 42}', '42'],
    ['{"memberId":" abc "}', 'abc'],
    ['{"id":null,"code":"MEM-000007"}', 'MEM-000007'],
    ['{"name":"x"}', '{"name":"x"}'],
    ['{not json}', '{not json}'],
    ['https://gym.example/card/MEM-000042', 'MEM-000042'],
    ['https://gym.example/card/MEM-000042/', 'MEM-000042'],
    ['C:\\cards\\MEM-000042', 'MEM-000042'],
    ['{"id":"https://x/y/MEM-000042"}', 'MEM-000042'],
    ['///', ''],
    ['\u200b \u200c', ''],
    ['٠١٠١٢٣٤٥٦٧٨\r\n', '01012345678'],
  ])('%j → %j', (raw, want) => {
    expect(cleanScan(raw)).toBe(want);
  });

  it.each([
    ['123', 'MEM-000123'],
    ['42', 'MEM-000042'],
    ['000042', 'MEM-000042'],
    ['1234567', '1234567'],
    ['mem-000123', 'MEM-000123'],
    ['01012345678', '01012345678'],
    ['bar-000001', 'BAR-000001'],
    ['١٢٣', 'MEM-000123'],
    ['۴۲', 'MEM-000042'],
  ])('lookup code of %j is %j', (text, want) => {
    expect(completeCode(text)).toBe(want);
  });
});

describe('repeat guard', () => {
  const last = { text: 'MEM-000042', at: 10_000 };
  it.each([
    ['mem-000042', 11_499, true],
    ['MEM-000042', 11_500, false],
    ['MEM-000043', 10_100, false],
    // compared as scanned: "42" is not "MEM-000042"
    ['42', 10_100, false],
  ] as const)('%s at %d → %s', (text, now, want) => {
    expect(isDoubleScan(text, last, now)).toBe(want);
  });
  it('lets the first scan through', () => expect(isDoubleScan('x', null, 0)).toBe(false));
});

describe('result texts', () => {
  const reply = { duplicate: false, unfrozen: false, sessionsLeft: null, totalVisits: 3, streakWeeks: 0, lastVisit: null, newBadges: [] };
  it.each([
    ['recorded', { ...reply }, '', ''],
    ['recorded', { ...reply, sessionsLeft: 4, unfrozen: true }, '', 'الحصص المتبقية: 4 • تم إنهاء التجميد'],
    ['duplicate', { ...reply, duplicate: true }, '', 'تم تسجيل حضور العضو من قبل.'],
    ['expired', null, '', 'العضو يحتاج تجديد الاشتراك قبل تسجيل الحضور.'],
    ['noSessions', null, '', 'العضو يحتاج تجديد الاشتراك قبل تسجيل الحضور.'],
    ['blocked', null, 'debt', 'debt — راجع الإدارة قبل السماح بالدخول.'],
    ['blocked', null, '', 'راجع الإدارة قبل السماح بالدخول.'],
    ['notFound', null, '', 'راجع الكود أو رقم الموبايل وجرّب تاني.'],
    ['error', null, '', 'جرّب تسجيل الحضور مرة تانية.'],
    ['error', null, 'no permission', 'no permission'],
  ] as const)('%s detail', (kind, r, detail, want) => {
    expect(statusDetail(kind, r, detail)).toBe(want);
  });

  it('names the duplicate time on the 12-hour clock', () => {
    const at = new Date(2026, 0, 5, 14, 7).getTime();
    expect(statusDetail('duplicate', { ...reply, duplicate: true, lastVisit: at }, '')).toBe('آخر تسجيل للحضور الساعة 02:07 م');
  });

  it.each([
    [50, 0, [], ['الزيارة رقم 50']],
    [51, 0, [], []],
    [0, 0, [], []],
    [7, 2, [{ title: 'A' }, { title: 'B' }], ['2 أسبوع ورا بعض', 'إنجاز جديد: A', 'إنجاز جديد: B']],
    [7, 1, [], []],
  ])('extras of visit %d, streak %d', (totalVisits, streakWeeks, newBadges, want) => {
    expect(checkinExtras({ ...reply, totalVisits, streakWeeks, newBadges })).toEqual(want);
  });

  it('maps failures, tones and first names', () => {
    expect(['BLOCKED', 'NO_SESSIONS', 'PERMISSION_DENIED', 'X'].map(kindOfFailure)).toEqual(['blocked', 'noSessions', 'error', 'error']);
    expect((['recorded', 'duplicate', 'expired'] as const).map(toneHz)).toEqual([880, 480, 220]);
    expect(firstName(' Ahmed Ali Hassan ')).toBe('Ahmed');
    expect(firstName('Mona')).toBe('Mona');
  });
});
