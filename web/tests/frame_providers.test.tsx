import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, waitFor } from '@testing-library/react';
import { AuthProvider, useAuth } from '../src/frame/auth';
import { DataProvider, useData, type DataValue } from '../src/frame/data';
import { currency } from '../src/lib/format';

type Reply = [number, unknown];

/** A stand-in loopback host: replies by command name (a function may vary or hold them), calls counted. */
function serve(replies: Record<string, Reply | (() => Reply | Promise<Reply>)>) {
  const calls: string[] = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      const name = url.replace('/invoke/', '');
      calls.push(name);
      const r = replies[name];
      const [status, body] = typeof r === 'function' ? await r() : (r ?? [400, `Command ${name} not found`]);
      return new Response(JSON.stringify(body), { status });
    }),
  );
  return calls;
}

const USER = { id: 'u', email: 'a@b.c', fullName: 'A B', roles: [], isSuperAdmin: false, genderScope: 'all' };
const session = (permissions: string[]) => ({ token: 't', user: USER, permissions, defaultPassword: false });

let data: DataValue;
let auth: ReturnType<typeof useAuth>;
function Probe() {
  data = useData();
  auth = useAuth();
  return null;
}

function mount() {
  return render(
    <AuthProvider>
      <DataProvider>
        <Probe />
      </DataProvider>
    </AuthProvider>,
  );
}

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  localStorage.clear();
});

describe('AuthProvider and DataProvider', () => {
  it('restores a stored session, loads the four sets and reloads them on focus', async () => {
    localStorage.setItem('auth_token', 't');
    const calls = serve({
      check_session: [200, session(['members:view'])],
      get_members: [200, [{ id: 'm1', fullName: 'X' }]],
      get_packages: [200, [{ id: 'p1', name: 'Month' }]],
      get_offers: [400, 'DB_LOCK'],
      get_settings: [200, { currency: 'EGP', gym_name: '' }],
    });
    mount();
    await waitFor(() => expect(data.loaded).toBe(true));
    expect(data.members.map((m) => m.id)).toEqual(['m1']);
    expect(data.packagesById.get('p1')?.name).toBe('Month');
    expect(data.offers).toEqual([]);
    expect(data.wa.gymName).toBe('Gym Quorvel');
    expect(currency()).toBe('EGP');
    expect(auth.hasPermission('members')).toBe(true);

    const before = calls.filter((c) => c === 'get_settings').length;
    await act(async () => window.dispatchEvent(new Event('focus')));
    await waitFor(() => expect(calls.filter((c) => c === 'get_settings').length).toBe(before + 1));
    expect(calls.filter((c) => c === 'check_session').length).toBe(2);
  });

  it('keeps the previous member list when a reload fails', async () => {
    localStorage.setItem('auth_token', 't');
    let fail = false;
    serve({
      check_session: [200, session(['members:view'])],
      get_members: () => (fail ? [400, 'DB_LOCK'] : [200, [{ id: 'm1' }, { id: 'm2' }]]),
      get_packages: [200, []],
      get_offers: [200, []],
      get_settings: [200, {}],
    });
    mount();
    await waitFor(() => expect(data.members).toHaveLength(2));
    fail = true;
    await act(() => data.reloadMembers());
    expect(data.members).toHaveLength(2);
  });

  it('keeps the newer member list when the older reply arrives after it', async () => {
    // Each get_members waits until the test answers it, in any order.
    const held: Array<(r: Reply) => void> = [];
    localStorage.setItem('auth_token', 't');
    serve({
      check_session: [200, session(['members:view'])],
      get_members: () => new Promise<Reply>((answer) => held.push(answer)),
      get_packages: [200, []],
      get_offers: [200, []],
      get_settings: [200, {}],
    });
    mount();
    await waitFor(() => expect(held).toHaveLength(1));
    await act(async () => held[0]([200, [{ id: 'm1' }]]));
    await waitFor(() => expect(data.loaded).toBe(true));

    // The minute's reload reads before a registration is saved; the registration's own
    // reload reads after it and answers first.
    let periodic!: Promise<void>, afterSave!: Promise<void>;
    act(() => {
      periodic = data.reloadMembers();
      afterSave = data.reloadMembers();
    });
    await waitFor(() => expect(held).toHaveLength(3));
    await act(async () => {
      held[2]([200, [{ id: 'm1' }, { id: 'new' }]]);
      await afterSave;
    });
    expect(data.members.map((m) => m.id)).toEqual(['m1', 'new']);
    await act(async () => {
      held[1]([200, [{ id: 'm1' }]]);
      await periodic;
    });
    expect(data.members.map((m) => m.id)).toEqual(['m1', 'new']);
  });

  it('clears the session on a failed check and on auth:expired, and empties the members', async () => {
    localStorage.setItem('auth_token', 'stale');
    serve({ check_session: [400, 'SESSION_INVALID'] });
    mount();
    await waitFor(() => expect(auth.loading).toBe(false));
    expect([auth.user, localStorage.getItem('auth_token')]).toEqual([null, null]);

    cleanup();
    localStorage.setItem('auth_token', 't');
    localStorage.setItem('qv_must_change_pw', '1');
    serve({ check_session: [200, session(['all:all'])], get_members: [200, [{ id: 'm1' }]], get_packages: [200, []], get_offers: [200, []], get_settings: [200, {}] });
    mount();
    await waitFor(() => expect(data.members).toHaveLength(1));
    expect([auth.isSuperAdmin, auth.mustChangePassword, auth.hasPermission('widget', 'kpi_debts')]).toEqual([true, true, true]);
    await act(async () => window.dispatchEvent(new CustomEvent('auth:expired', { detail: 'SESSION_EXPIRED' })));
    expect([auth.user, auth.mustChangePassword, data.members.length, data.loaded]).toEqual([null, false, 0, false]);
    expect([localStorage.getItem('auth_token'), localStorage.getItem('qv_must_change_pw')]).toEqual([null, null]);
  });

  it('keeps the session while the core answers busy and checks it again', async () => {
    localStorage.setItem('auth_token', 't');
    let busy = 2;
    const calls = serve({
      check_session: () => (busy-- > 0 ? [400, 'BUSY:The program is busy right now, try again in a moment'] : [200, session(['members:view'])]),
      get_members: [200, []],
      get_packages: [200, []],
      get_offers: [200, []],
      get_settings: [200, {}],
    });
    mount();
    await waitFor(() => expect(calls.filter((c) => c === 'check_session')).toHaveLength(1));
    expect([auth.loading, localStorage.getItem('auth_token')]).toEqual([true, 't']);
    await waitFor(() => expect(auth.user?.id).toBe('u'), { timeout: 5000 });
    expect([auth.loading, calls.filter((c) => c === 'check_session').length]).toEqual([false, 3]);
  });

  it('signs in, stores the default-password flag, and passes failures through the error map', async () => {
    serve({
      login: [200, { ...session(['members:view']), defaultPassword: true }],
      get_members: [200, []],
      get_packages: [200, []],
      get_offers: [200, []],
      get_settings: [200, {}],
    });
    mount();
    await act(() => auth.login('a@b.c', 'velum847'));
    expect([auth.user?.id, auth.mustChangePassword, localStorage.getItem('auth_token'), localStorage.getItem('qv_must_change_pw')]).toEqual(['u', true, 't', '1']);
    act(() => auth.passwordChanged());
    expect([auth.mustChangePassword, localStorage.getItem('qv_must_change_pw')]).toEqual([false, null]);

    serve({ login: [400, 'ACCOUNT_DISABLED'], logout: [400, 'boom'] });
    await expect(auth.login('a@b.c', 'x')).rejects.toThrow('This account has been disabled');
    await act(() => auth.logout());
    expect([auth.user, localStorage.getItem('auth_token')]).toEqual([null, null]);
  });
});
