// Records of the administration commands, as the core sends them.

export interface UserRow {
  id: string;
  email: string;
  fullName: string;
  phone: string | null;
  roles: string[];
  roleIds: string[];
  isSuperAdmin: boolean;
  active: boolean;
  lastLogin: number | null;
  createdAt: number;
  genderScope: string;
}

/** The `user` argument of add_user / update_user. */
export interface UserInput {
  email: string;
  fullName: string;
  phone: string | null;
  password: string | null;
  roleIds: string[];
  isSuperAdmin: boolean;
  active: boolean;
  genderScope: string;
}

export interface RoleRow {
  id: string;
  name: string;
  description: string | null;
  createdAt: number;
  userCount: number;
  permissionCount: number;
  isSystem: boolean;
}

export interface AuditRow {
  id: number;
  userId: string | null;
  userName: string | null;
  action: string;
  resourceType: string;
  resourceId: string | null;
  details: string | null;
  timestamp: number;
}

export interface WaConfig {
  phoneNumberId: string;
  token: string;
  templateName: string;
  templateLang: string;
}

export interface SystemInfo {
  dbPath: string;
  backupDir: string;
  lastBackup: string;
  version: string;
}

export type Scope = 'all' | 'male' | 'female';
