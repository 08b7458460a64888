// Records of the administration commands come from the generated contract (the core's
// own records); only types that exist in the interface alone are written here.
import type { UserInput as CoreUserInput } from '../lib/contract';

export type { AuditRow, RoleRow, SystemInfo, UserRow, WaConfig } from '../lib/contract';

/** The user form: the core's `user` argument of add_user / update_user, with the
 *  choices the core would otherwise default always made. */
export type UserInput = CoreUserInput & { isSuperAdmin: boolean; active: boolean; genderScope: string };

export type Scope = 'all' | 'male' | 'female';
