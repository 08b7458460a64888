// One dictionary file per area of the interface, merged into one table.
import type { Dict, Plural } from './types';
import { frame } from './frame';
import { admin } from './admin';
import { members } from './members';
import { finance } from './finance';
import { operations } from './operations';
import { training } from './training';
import { frontdesk } from './frontdesk';
import { messaging } from './messaging';
import { membersWorkspace } from './members_ws';
import { financeReports } from './finance_reports';
import { financeDashboard } from './finance_dashboard';
import { plurals } from './plurals';

export type { Dict, Plural };

export const DICTIONARIES: ReadonlyArray<readonly [string, Dict]> = [
  ['frame', frame],
  ['admin', admin],
  ['members', members],
  ['finance', finance],
  ['operations', operations],
  ['training', training],
  ['frontdesk', frontdesk],
  ['messaging', messaging],
  ['members_ws', membersWorkspace],
  ['finance_reports', financeReports],
  ['finance_dashboard', financeDashboard],
];

/** The merged table. The same key in two files must carry the same English
 *  (the dictionary test enforces it), so merge order does not matter. */
export const DICT: ReadonlyMap<string, string> = new Map(
  DICTIONARIES.flatMap(([, d]) => Object.entries(d)),
);

/** Count texts and their forms by plural category (see plurals.ts). */
export const PLURALS: ReadonlyMap<string, Plural> = new Map(Object.entries(plurals));
