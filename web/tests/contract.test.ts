// The typed contract: the type checker (tsc --noEmit, run by the build and by ctest's
// web_typecheck) must refuse each call marked @ts-expect-error below; one that stops
// being an error fails the check. The runtime cases pin the planned commands.
import { describe, expect, it } from 'vitest';
import { invoke } from '../src/frame/bridge';
import { call } from '../src/lib/command';
import { COMMAND_NAMES, commandExists, type UserRow } from '../src/lib/contract';
import { PLANNED_NAMES } from '../src/lib/planned';

// Never run: only type-checked.
async function typeChecks(): Promise<void> {
  // Typed replies without a type argument.
  const users: UserRow[] = await call('get_users');
  const id: string = await call('add_role', { name: 'Desk' });
  await call('get_audit_logs');
  await call('get_audit_logs', { limit: null });
  await call('add_package', { package: { id: 'p', name: 'Month', price: 300, durationDays: 30 } });
  await invoke('login', { req: { email: 'a@b.c', password: 'x' } });
  void users;
  void id;

  // @ts-expect-error an unknown command name
  await call('get_userz');
  // @ts-expect-error an unknown command name through the bridge
  await invoke('get_lang');
  // @ts-expect-error a misspelt key
  await call('get_audit_logs', { limt: 10 });
  // @ts-expect-error a misspelt key beside a correct one
  await call('delete_user', { userId: 'u1', usrId: 'u1' });
  // @ts-expect-error a string where the core takes an integer
  await call('delete_attendance', { id: '5' });
  // @ts-expect-error a required key left out
  await call('delete_user');
  // @ts-expect-error a key for a command that takes none
  await invoke('get_language', { lang: 'ar' });
  // @ts-expect-error a record argument without one of its required fields
  await call('add_package', { package: { id: 'p', name: 'Month', price: 300 } });
  // @ts-expect-error null for a field that only has a default (the decoder refuses null there)
  await call('add_package', { package: { id: 'p', name: 'Month', price: 300, durationDays: 30, sessions: null } });
  // @ts-expect-error the reply is a list of rows, not a number
  const n: number = await call('get_users');
  // @ts-expect-error an optional field of a reply may be null
  const phone: string = (await call('get_users'))[0].phone;
  void n;
  void phone;
}

describe('typed contract', () => {
  it('is type-checked, not run', () => {
    expect(typeof typeChecks).toBe('function');
  });

  it('lists every command once', () => {
    expect(COMMAND_NAMES.length).toBeGreaterThan(0);
    expect(new Set(COMMAND_NAMES).size).toBe(COMMAND_NAMES.length);
    expect(commandExists('get_users')).toBe(true);
    expect(commandExists('get_userz')).toBe(false);
  });

  // When a planned command lands, its calls move to the typed `call` and its row leaves planned.ts.
  it('planned commands are not in the core yet', () => {
    for (const name of PLANNED_NAMES) expect(commandExists(name), name).toBe(false);
  });
});
