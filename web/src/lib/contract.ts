// The typed face of the core's command table. The table itself is written by the build
// (tools/contract_gen → web/generated/contract.gen.ts) from the core's own command rows
// and records.
import { COMMAND_NAMES, type Commands } from '../../generated/contract.gen';

export type * from '../../generated/contract.gen';

export type CommandName = keyof Commands;
export type ArgsOf<K extends CommandName> = Commands[K]['args'];
export type ReplyOf<K extends CommandName> = Commands[K]['reply'];

/** The argument list of a call: none for a command without arguments, optional when
 *  every key may be left out, required otherwise. */
export type ArgList<A> = [keyof A] extends [never]
  ? [args?: Record<string, never>]
  : {} extends A
    ? [args?: A]
    : [args: A];

const NAMES: ReadonlySet<string> = new Set(COMMAND_NAMES);

/** True when the core this interface was built with has the command (known at build
 *  time: no call to the core). */
export function commandExists(name: string): name is CommandName {
  return NAMES.has(name);
}

export { COMMAND_NAMES };
