// Commands that later parts of the core add, typed by hand until they land. A test
// fails as soon as one of them appears in the generated table: its calls then move to
// the typed `call` and its row here is deleted.
import { callRaw } from './command';

import type { Product } from '../../generated/contract.gen';

/** What the low-stock check reads of a product. */
export type ProductLite = Pick<Product, 'id' | 'name' | 'stockQuantity' | 'minStockAlert'> & { active?: number };

export interface PlannedCommands {
}

export type PlannedName = keyof PlannedCommands;

const PLANNED: { readonly [K in PlannedName]: true } = {};
export const PLANNED_NAMES: readonly string[] = Object.keys(PLANNED);

/** Calls a planned command with the stored token; fails with the dispatcher's
 *  "Command … not found" while the core does not have it yet. */
export function callPlanned<K extends PlannedName>(
  name: K,
  ...args: {} extends PlannedCommands[K]['args'] ? [args?: PlannedCommands[K]['args']] : [args: PlannedCommands[K]['args']]
): Promise<PlannedCommands[K]['reply']> {
  return callRaw(name, args[0]) as Promise<PlannedCommands[K]['reply']>;
}

/** Whether the core this interface was built with has a command, answered at build
 *  time: a control whose command is missing can be left out without asking the core. */
export { commandExists } from './contract';
