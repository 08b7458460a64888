import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';

vi.mock('../src/frame/reload', () => ({
  reloadDocument: vi.fn(),
  reloadWithoutLangParam: vi.fn(),
}));

import { invokeRaw } from '../src/frame/bridge';
import { languageChosen, resolveLanguage, switchLanguage } from '../src/frame/startup';
import { reloadDocument, reloadWithoutLangParam } from '../src/frame/reload';
import LanguagePicker from '../src/frame/LanguagePicker';
import { getLang } from '../src/i18n';

type Reply = { status: number; body: unknown } | 'network';

/** Stands in for the loopback server: one reply per command, every call recorded. */
function serve(replies: Record<string, Reply>) {
  const calls: Array<{ name: string; args: unknown; headers: Record<string, string> }> = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init: RequestInit) => {
      const name = url.replace('/invoke/', '');
      calls.push({ name, args: JSON.parse(String(init.body)), headers: init.headers as Record<string, string> });
      const r = replies[name] ?? { status: 400, body: `unknown command ${name}` };
      if (r === 'network') throw new TypeError('Failed to fetch');
      return new Response(JSON.stringify(r.body), { status: r.status });
    }),
  );
  return calls;
}

const ok = (body: unknown): Reply => ({ status: 200, body });
const fail = (text: string): Reply => ({ status: 400, body: text });

beforeEach(() => {
  localStorage.clear();
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete window.webkit;
  document.documentElement.removeAttribute('dir');
  document.documentElement.setAttribute('lang', 'en');
});

describe('language resolution', () => {
  it.each([
    // [address, core reply, qv_lang, expected]
    ['?lang=ar', ok('en'), 'en', 'ar'],
    ['?lang=en', ok('ar'), null, 'en'],
    ['?lang=fr', ok('ar'), 'en', 'ar'],
    ['?lang=AR', ok('en'), 'ar', 'en'],
    ['?lang=', ok('ar'), null, 'ar'],
    ['', ok('en'), 'ar', 'en'],
    ['', fail('DB_LOCK'), 'ar', 'ar'],
    ['', 'network', 'ar', 'ar'],
    ['', ok('Arabic'), 'ar', 'ar'],
    ['', 'network', 'AR', 'en'],
    ['', 'network', null, 'en'],
  ] as Array<[string, Reply, string | null, string]>)('%j, core %j, stored %j → %s', async (search, core, stored, expected) => {
    window.history.replaceState(null, '', '/' + search);
    if (stored !== null) localStorage.setItem('qv_lang', stored);
    serve({ get_language: core });
    expect(await resolveLanguage()).toBe(expected);
  });

  it.each([
    [ok(false), false],
    [ok(true), true],
    [fail('DB_LOCK'), true],
    ['network', true],
  ] as Array<[Reply, boolean]>)('language_chosen %j → %s', async (reply, expected) => {
    serve({ language_chosen: reply });
    expect(await languageChosen()).toBe(expected);
  });
});

describe('command bridge', () => {
  it('posts to the loopback server with the invoke header and returns the value', async () => {
    const calls = serve({ get_branding: ok({ appName: 'Iron' }) });
    await expect(invokeRaw('get_branding', { a: 1, skip: undefined })).resolves.toEqual({ appName: 'Iron' });
    expect(calls).toEqual([
      { name: 'get_branding', args: { a: 1 }, headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' } },
    ]);
  });

  it('rejects with the error text of a 400 reply', async () => {
    serve({ login: fail('كلمة المرور غير صحيحة') });
    await expect(invokeRaw('login', {})).rejects.toThrow(new Error('كلمة المرور غير صحيحة'));
  });

  it('uses the web view handler when present, sending a JSON copy', async () => {
    const fetchSpy = vi.fn();
    vi.stubGlobal('fetch', fetchSpy);
    const postMessage = vi.fn(async (m: { cmd: string }) => {
      if (m.cmd === 'boom') throw new Error('PERMISSION_DENIED:members:create');
      return ['a', 1];
    });
    window.webkit = { messageHandlers: { core: { postMessage } } };

    await expect(invokeRaw('list', { when: new Date(0), f: () => 1 })).resolves.toEqual(['a', 1]);
    expect(postMessage).toHaveBeenCalledWith({ cmd: 'list', args: { when: '1970-01-01T00:00:00.000Z' } });
    await expect(invokeRaw('ping')).resolves.toEqual(['a', 1]);
    expect(postMessage).toHaveBeenLastCalledWith({ cmd: 'ping', args: {} });
    await expect(invokeRaw('boom')).rejects.toThrow('PERMISSION_DENIED:members:create');
    expect(fetchSpy).not.toHaveBeenCalled();
  });
});

describe('language switch', () => {
  it('stores, applies and reloads even when the core refuses', async () => {
    const calls = serve({ set_language: fail('DB_LOCK') });
    await switchLanguage('ar');
    expect(calls.map((c) => [c.name, c.args])).toEqual([['set_language', { lang: 'ar' }]]);
    expect([getLang(), localStorage.getItem('qv_lang'), document.documentElement.dir, document.documentElement.lang]).toEqual([
      'ar', 'ar', 'rtl', 'ar',
    ]);
    expect(reloadDocument).toHaveBeenCalledTimes(1);
    expect(reloadWithoutLangParam).not.toHaveBeenCalled();
  });

  it('drops the address override when asked', async () => {
    serve({ set_language: ok(null) });
    await switchLanguage('en', { dropLangParam: true });
    expect(reloadWithoutLangParam).toHaveBeenCalledTimes(1);
  });
});

describe('language picker', () => {
  it('opens left to right on English and stores the chosen Arabic', async () => {
    const calls = serve({ set_language: ok(null) });
    render(<LanguagePicker />);
    const [en, ar] = screen.getAllByRole('radio');
    expect(en.getAttribute('aria-checked')).toBe('true');
    expect(screen.getByRole('radiogroup', { name: 'Language' }).closest('[dir]')?.getAttribute('dir')).toBe('ltr');
    expect(screen.getByText('You can change this later in Settings.')).toBeTruthy();

    fireEvent.click(ar);
    expect(ar.getAttribute('aria-checked')).toBe('true');
    const go = screen.getByRole('button', { name: 'متابعة' });
    expect(screen.getByText('تقدر تغيّرها بعدين من الإعدادات.')).toBeTruthy();

    fireEvent.click(go);
    expect((go as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(reloadDocument).toHaveBeenCalled());
    expect(calls.map((c) => c.args)).toEqual([{ lang: 'ar' }]);
    expect(document.documentElement.dir).toBe('rtl');
  });
});
