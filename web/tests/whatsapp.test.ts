import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { applyLanguage } from '../src/i18n';
// @ts-expect-error a plain script shared with the browser tests
import { startFakeCloud } from '../e2e/fake_cloud.mjs';

const calls: Array<{ name: string; args: Record<string, unknown> }> = [];
let waConfig: Record<string, string> | Error = { phoneNumberId: '', token: '', templateName: '', templateLang: '' };
let openFails = false;

vi.mock('../src/lib/command', () => ({
  call: async (name: string, args: Record<string, unknown> = {}) => {
    calls.push({ name, args });
    if (name === 'get_wa_config') {
      if (waConfig instanceof Error) throw waConfig;
      return waConfig;
    }
    if (name === 'open_external' && openFails) throw new Error('refused');
    return null;
  },
}));

const notices: Array<{ title: unknown; description?: unknown; variant?: string }> = [];
vi.mock('../src/components/toast', () => ({ toast: (n: { title: unknown }) => notices.push(n) }));

type Wa = typeof import('../src/messaging/whatsapp');
let wa: Wa;
let cloud: { url: string; requests: Array<Record<string, any>>; posts: () => Array<Record<string, any>>; close: () => Promise<void> };

beforeAll(async () => {
  cloud = await startFakeCloud({
    fates: { '201000000001': 'refuse', '201000000002': 'html500', '201000000003': 'textRefused', '201000000004': 'bothRefused' },
  });
  window.__GYM_WA_TEST__ = { cloud: cloud.url, web: 'https://web.example', short: 'https://short.example' };
  wa = await import('../src/messaging/whatsapp');
});
afterAll(() => cloud.close());
beforeEach(() => {
  calls.length = 0;
  cloud.requests.length = 0;
  openFails = false;
  applyLanguage('en');
});
afterEach(() => {
  applyLanguage('ar');
  wa.resetWaConfig();
});

describe('phone normaliser', () => {
  it.each([
    ['Arabic-Indic digits with a leading zero', '٠١٠١٢٣٤٥٦٧٨', '20', '201012345678'],
    ['dashes and blanks', '010-1234 5678', '20', '201012345678'],
    ['plus and a foreign code', '+966 50 123 4567', '20', '966501234567'],
    ['double zero and a foreign code', '00966501234567', '20', '966501234567'],
    ['already starts with the country code', '201012345678', '20', '201012345678'],
    ['local number without its zero that begins with 20', '2012345678', '20', '2012345678'],
    ['ten digits starting with 1', '1012345678', '20', '201012345678'],
    ['empty country code means 20', '01012345678', '', '201012345678'],
    ['another country code', '0501234567', '966', '966501234567'],
  ])('%s', (_c, phone, cc, out) => {
    expect(wa.normalisePhone(phone, cc)).toBe(out);
  });

  it.each([
    ['12345', false],
    ['1234567890', true],
    ['123-456-789', true],
    ['12345678', false],
    ['٠١٠١٢٣٤٥٦٧٨', false],
    ['', false],
  ])('valid for messaging: %j → %s', (phone, ok) => {
    expect(wa.isValidPhone(phone)).toBe(ok);
  });
});

describe('placeholders and categories', () => {
  const pk = new Map([['p1', { name: 'Gold' }]]);
  const settings = { countryCode: '20', mode: 'app', gymName: 'Iron House', gymPhone: '0100', referralDays: '7', seasonHours: '', openingHours: '9-5' };
  const NOW = new Date(2026, 0, 15, 18, 0);

  it('fills known keys once, keeps unknown ones and does not rescan values', () => {
    const m = { fullName: '  Mona   Adel ', subscriptionEndDate: '2026-01-20', packageId: 'p1', remainingAmount: 150.4, sessionsTotal: 10, sessionsUsed: 12 };
    const out = wa.fillForMember('Hi {first_name} {unknown} {first_name}! {package} {days_left} {remaining} {sessions_left} {season_hours} {gym_name}', m, pk, settings, NOW);
    expect(out).toBe('Hi Mona {unknown} Mona! Gold 5 150 0 9-5 Iron House');
    expect(wa.fillPlaceholders('{a}', { a: '{b}', b: 'x' })).toBe('{b}');
  });

  it('gives no end date days_left 0 and an empty end_date', () => {
    const v = wa.memberValues({ fullName: 'Ali', subscriptionEndDate: '' }, pk, null, NOW);
    expect([v.days_left, v.end_date, v.package, v.gym_name, v.referral_days, v.frozen_until]).toEqual(['0', '', 'Subscription', 'Gym', '7', '']);
    expect(wa.memberValues({ fullName: 'Ali', subscriptionEndDate: '2026-01-10' }, pk, null, NOW).days_left).toBe('0');
  });

  it('knows 17 categories and 17 chips; an unknown category is its own label with 💬', () => {
    expect(wa.CATEGORY_KEYS).toHaveLength(17);
    expect(wa.PLACEHOLDER_KEYS).toHaveLength(17);
    expect([wa.categoryLabel('renewal'), wa.categoryEmoji('renewal')]).toEqual(['Renewal reminders', '⏰']);
    expect([wa.categoryLabel('mystery'), wa.categoryEmoji('mystery')]).toEqual(['mystery', '💬']);
  });
});

describe('link sender', () => {
  it.each([
    ['web', 'https://web.example/send?phone=201012345678&text=Hi%20%26%20bye%20%F0%9F%92%AA'],
    ['wame', 'https://short.example/201012345678?text=Hi%20%26%20bye%20%F0%9F%92%AA'],
    ['app', 'whatsapp://send?phone=201012345678&text=Hi%20%26%20bye%20%F0%9F%92%AA'],
    ['', 'whatsapp://send?phone=201012345678&text=Hi%20%26%20bye%20%F0%9F%92%AA'],
  ])('mode %j', (mode, link) => {
    expect(wa.chatLink('01012345678', 'Hi & bye 💪', { countryCode: '20', mode })).toBe(link);
  });

  // Whether the link was handed over decides everything the callers do after it.
  it.each([
    { host: 'browser', opens: true, popup: 'window', handed: true, windowOpened: false, notice: false },
    { host: 'browser', opens: false, popup: 'window', handed: true, windowOpened: true, notice: false },
    { host: 'browser', opens: false, popup: 'blocked', handed: false, windowOpened: true, notice: true },
    { host: 'desktop', opens: true, popup: 'blocked', handed: true, windowOpened: false, notice: false },
    { host: 'desktop', opens: false, popup: 'blocked', handed: false, windowOpened: false, notice: true },
  ])('$host, open_external ok: $opens, popup $popup → handed over: $handed', async ({ host, opens, popup, handed, windowOpened, notice }) => {
    const popupWindow = { opener: window } as unknown as Window;
    const open = vi.spyOn(window, 'open').mockReturnValue(popup === 'window' ? popupWindow : null);
    if (host === 'desktop') window.webkit = { messageHandlers: { core: { postMessage: async () => null } } };
    try {
      openFails = !opens;
      notices.length = 0;
      expect(await wa.openChat('01012345678', 'x', { countryCode: '20', mode: 'wame' })).toBe(handed);
      const link = 'https://short.example/201012345678?text=x';
      expect(calls).toEqual([{ name: 'open_external', args: { url: link } }]);
      // No "noopener": that would make the browser answer null even for a window it opened.
      if (windowOpened) expect(open).toHaveBeenCalledWith(link, '_blank');
      else expect(open).not.toHaveBeenCalled();
      if (windowOpened && handed) expect(popupWindow.opener).toBeNull();
      expect(notices).toEqual(notice ? [expect.objectContaining({ title: "Couldn't open WhatsApp", description: link, variant: 'destructive' })] : []);
    } finally {
      delete window.webkit;
      open.mockRestore();
    }
  });
});

describe('Cloud sender against the fake API', () => {
  const full = { phoneNumberId: 'PN1', token: 'good-token', templateName: 'fallback_tpl', templateLang: '' };

  it('posts the text message with the bearer header and keys in order', async () => {
    waConfig = full;
    const long = 'ي'.repeat(1500);
    const reply = await wa.sendCloud('01012345678', long, '20');
    expect(reply.messages).toBeTruthy();
    const [r] = cloud.posts();
    expect(r.url).toBe('/v21.0/PN1/messages');
    expect(r.headers.authorization).toBe('Bearer good-token');
    expect(r.headers['content-type']).toBe('application/json');
    expect(r.raw).toBe(JSON.stringify({ messaging_product: 'whatsapp', to: '201012345678', type: 'text', text: { body: long, preview_url: false } }));
  });

  it('falls back to the template in templateLang or "ar", cut at 1000 units without splitting a pair', async () => {
    waConfig = full;
    const text = 'a'.repeat(999) + '💪' + 'tail';
    await wa.sendCloud('01000000003', text);
    const [first, second] = cloud.posts();
    expect(first.body.type).toBe('text');
    expect(Object.keys(second.body)).toEqual(['messaging_product', 'to', 'type', 'template']);
    expect(second.body.template).toEqual({
      name: 'fallback_tpl',
      language: { code: 'ar' },
      components: [{ type: 'body', parameters: [{ type: 'text', text: 'a'.repeat(999) }] }],
    });
    wa.resetWaConfig();
    waConfig = { ...full, templateLang: 'en_US' };
    cloud.requests.length = 0;
    await wa.sendCloud('01000000003', 'b'.repeat(1200));
    expect(cloud.posts()[1].body.template.language.code).toBe('en_US');
    expect(cloud.posts()[1].body.template.components[0].parameters[0].text).toHaveLength(1000);
  });

  it.each([
    ['a 4xx with error.message, no template', '01000000001', '', 'Recipient not allowed', 1],
    ['a non-JSON 500', '01000000002', '', 'HTTP 500', 1],
    ['text refused, no template: the first failure', '01000000003', '', 'Re-engagement required', 1],
    ['both refused: the template failure', '01000000004', 'fallback_tpl', 'Template not approved', 2],
  ])('%s', async (_c, phone, templateName, message, posts) => {
    waConfig = { ...full, templateName };
    await expect(wa.sendCloud(phone, 'hello')).rejects.toThrow(message);
    expect(cloud.posts()).toHaveLength(posts);
  });

  it('refuses incomplete settings without a request, and reads the settings once', async () => {
    waConfig = { ...full, token: '' };
    await expect(wa.sendCloud('01012345678', 'x')).rejects.toThrow('Auto WhatsApp settings are incomplete');
    expect(cloud.requests).toHaveLength(0);
    waConfig = full;
    await expect(wa.sendCloud('01012345678', 'x')).rejects.toThrow('incomplete');
    wa.resetWaConfig();
    await wa.sendCloud('01012345678', 'x');
    await wa.sendCloud('01012345678', 'y');
    expect(calls.filter((c) => c.name === 'get_wa_config')).toHaveLength(2);
  });

  it('passes the permission error of get_wa_config through', async () => {
    waConfig = new Error('You don\'t have permission for "Messages". Contact the manager.');
    await expect(wa.sendCloud('01012345678', 'x')).rejects.toThrow('permission');
  });

  it('tests the connection both ways', async () => {
    await expect(wa.testCloud({ phoneNumberId: 'PN1', token: 'good-token' })).resolves.toEqual({ verified_name: 'Iron House', display_phone_number: '+20 100 000 0000' });
    expect(cloud.requests[0].url).toBe('/v21.0/PN1?fields=display_phone_number,verified_name');
    await expect(wa.testCloud({ phoneNumberId: 'PN1', token: 'bad' })).rejects.toThrow('Invalid OAuth access token');
  });

  it('bulk: one request per member, one log per success, 900 ms after every attempt', async () => {
    waConfig = { ...full, templateName: '' };
    const sleeps: number[] = [];
    const m = (id: string, phoneNumber: string) => ({ id, fullName: `M ${id}`, phoneNumber });
    const progress: string[] = [];
    const r = await wa.sendBulk(
      [
        { member: m('a', '01012345678'), body: 'A', templateTitle: 'T' },
        { member: m('b', '01000000001'), body: 'B', templateTitle: 'T' },
        { member: m('c', '01012345679'), body: 'C', templateTitle: null },
      ],
      { countryCode: '20', sleep: async (ms) => void sleeps.push(ms), onProgress: (p) => progress.push(`${p.done}/${p.failed}`) },
    );
    expect(r).toEqual({ sent: 2, failed: 1, lastErr: 'Recipient not allowed' });
    expect(sleeps).toEqual([900, 900, 900]);
    expect(progress).toEqual(['1/0', '1/1', '2/1']);
    expect(cloud.posts()).toHaveLength(3);
    expect(calls.filter((c) => c.name === 'log_messages').map((c) => c.args.entries)).toEqual([
      [{ memberId: 'a', memberName: 'M a', phone: '01012345678', templateTitle: 'T', body: 'A' }],
      [{ memberId: 'c', memberName: 'M c', phone: '01012345679', templateTitle: null, body: 'C' }],
    ]);
    expect(calls.filter((c) => c.name !== 'log_messages' && c.name !== 'get_wa_config')).toEqual([]);
  });
});
