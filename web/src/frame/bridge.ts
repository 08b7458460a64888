// The shell's command bridge: one call by command name with one argument
// object, answered by the command's JSON value or a failure carrying the
// core's error text. The desktop window offers a script message handler; the
// loopback server offers POST /invoke/<name>. Nothing above this module knows
// which one is in use.
import type { ArgList, ArgsOf, CommandName, ReplyOf } from '../lib/contract';

type ScriptHandler = { postMessage(message: unknown): Promise<unknown> };

declare global {
  interface Window {
    webkit?: { messageHandlers?: { core?: ScriptHandler } };
  }
}

export type Args = Record<string, unknown>;

function asError(e: unknown): Error {
  if (e instanceof Error) return e;
  if (typeof e === 'string') return new Error(e);
  return new Error(String(e));
}

async function viaHttp(name: string, body: string): Promise<unknown> {
  const res = await fetch('/invoke/' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Gym-Invoke': '1' },
    body,
  });
  const text = await res.text();
  if (res.ok) return text === '' ? null : JSON.parse(text);
  // The host refuses a connection beyond what it can serve with a bare 503: the same
  // busy code as a read that waited its limit, so the screen says it in its language.
  if (res.status === 503) throw new Error('BUSY');
  // A failed command answers 400 with its error text as a JSON string. Anything
  // else (a refused request, a server fault) still becomes an Error with the
  // best text available rather than a half-parsed value.
  let message = text;
  try {
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed === 'string') message = parsed;
  } catch {
    /* not JSON: keep the raw body */
  }
  throw new Error(message || `HTTP ${res.status}`);
}

/** Calls one core command, typed from the core's table. Resolves with its value,
 *  rejects with Error(error text). */
export function invoke<K extends CommandName>(name: K, ...args: ArgList<ArgsOf<K>>): Promise<ReplyOf<K>> {
  // The reply's type is the contract's: the core encodes it from the same record.
  return invokeRaw(name, args[0] as Args | undefined) as Promise<ReplyOf<K>>;
}

/** Untyped form of `invoke`, by any name (the wrapper's own tests call made-up commands). */
export async function invokeRaw(name: string, args?: Args): Promise<unknown> {
  // A plain JSON copy: the web view never delivers a message holding a function
  // or other non-JSON value (it stays pending forever), and undefined fields
  // must vanish the same way on both hosts.
  const body = JSON.stringify(args ?? {});
  const core = window.webkit?.messageHandlers?.core;
  if (core) {
    try {
      return await core.postMessage({ cmd: name, args: JSON.parse(body) });
    } catch (e) {
      throw asError(e);
    }
  }
  return await viaHttp(name, body);
}
