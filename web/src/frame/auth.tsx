// The signed-in session: token, user, permission keys and the one permission
// test every route, menu entry and button uses.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { invoke } from './bridge';
import { AUTH_EXPIRED_EVENT, errorMessage, failureText, splitCode, TOKEN_KEY } from '../lib/command';
import { readKey, removeKey, writeKey } from '../lib/storage';
import type { SessionInfo, UserInfo } from '../lib/types';

export const MUST_CHANGE_KEY = 'qv_must_change_pw';
export const LAST_EMAIL_KEY = 'last_email';
const BUSY_RETRY_MS = 1000;

export type HasPermission = (resource: string, action?: string) => boolean;

/** The permission test of a user and a key list: super administrators (flag or
 *  "all:all") pass everything, nobody passes without a user. */
export function makeHasPermission(user: UserInfo | null, permissions: readonly string[]): HasPermission {
  if (!user) return () => false;
  const keys = new Set(permissions);
  if (user.isSuperAdmin || keys.has('all:all')) return () => true;
  return (resource, action = 'view') => keys.has(`${resource}:${action}`);
}

export interface AuthValue {
  token: string | null;
  user: UserInfo | null;
  permissions: string[];
  loading: boolean;
  mustChangePassword: boolean;
  isSuperAdmin: boolean;
  login: (email: string, password: string) => Promise<void>;
  setupFirstAdmin: (fullName: string, email: string, password: string) => Promise<void>;
  passwordChanged: () => void;
  logout: () => Promise<void>;
  checkSession: () => Promise<void>;
  hasPermission: HasPermission;
}

const AuthContext = createContext<AuthValue | null>(null);

export function useAuth(): AuthValue {
  const v = useContext(AuthContext);
  if (!v) throw new Error('useAuth must be used within an AuthProvider');
  return v;
}

export function AuthProvider({ children }: { children: ReactNode }) {
  const [token, setToken] = useState<string | null>(() => readKey(TOKEN_KEY));
  const [user, setUser] = useState<UserInfo | null>(null);
  const [permissions, setPermissions] = useState<string[]>([]);
  const [loading, setLoading] = useState<boolean>(() => readKey(TOKEN_KEY) !== null);
  const [mustChangePassword, setMustChange] = useState<boolean>(() => readKey(MUST_CHANGE_KEY) === '1');
  const tokenRef = useRef(token);
  tokenRef.current = token;

  const clearSession = useCallback(() => {
    removeKey(TOKEN_KEY);
    removeKey(MUST_CHANGE_KEY);
    setMustChange(false);
    setToken(null);
    setUser(null);
    setPermissions([]);
  }, []);

  const takeSession = useCallback((s: SessionInfo) => {
    writeKey(TOKEN_KEY, s.token);
    if (s.defaultPassword) writeKey(MUST_CHANGE_KEY, '1');
    else removeKey(MUST_CHANGE_KEY);
    setMustChange(s.defaultPassword === true);
    setToken(s.token);
    setUser(s.user);
    setPermissions(Array.isArray(s.permissions) ? s.permissions : []);
  }, []);

  const checkSession = useCallback(async () => {
    for (;;) {
      const stored = readKey(TOKEN_KEY);
      if (!stored) break;
      try {
        const s = await invoke('check_session', { token: stored });
        setUser(s.user);
        setPermissions(Array.isArray(s.permissions) ? s.permissions : []);
        break;
      } catch (e) {
        if (splitCode(failureText(e)).code !== 'BUSY') {
          clearSession();
          break;
        }
      }
      // A busy core says nothing of the session: it stays, and is asked again in a moment.
      await new Promise((resolve) => setTimeout(resolve, BUSY_RETRY_MS));
    }
    setLoading(false);
  }, [clearSession]);

  const login = useCallback(
    async (email: string, password: string) => {
      try {
        takeSession(await invoke('login', { req: { email, password } }));
      } catch (e) {
        throw new Error(errorMessage(e));
      }
    },
    [takeSession],
  );

  const setupFirstAdmin = useCallback(
    async (fullName: string, email: string, password: string) => {
      try {
        takeSession(await invoke('create_first_admin', { req: { fullName, email, password } }));
      } catch (e) {
        throw new Error(errorMessage(e));
      }
    },
    [takeSession],
  );

  const passwordChanged = useCallback(() => {
    removeKey(MUST_CHANGE_KEY);
    setMustChange(false);
  }, []);

  const logout = useCallback(async () => {
    const stored = readKey(TOKEN_KEY);
    if (stored) {
      try {
        await invoke('logout', { token: stored });
      } catch {
        /* signed out locally all the same */
      }
    }
    clearSession();
  }, [clearSession]);

  useEffect(() => {
    void checkSession();
    const onFocus = () => {
      if (tokenRef.current) void checkSession();
    };
    const onExpired = () => clearSession();
    window.addEventListener('focus', onFocus);
    window.addEventListener(AUTH_EXPIRED_EVENT, onExpired);
    return () => {
      window.removeEventListener('focus', onFocus);
      window.removeEventListener(AUTH_EXPIRED_EVENT, onExpired);
    };
  }, [checkSession, clearSession]);

  const value = useMemo<AuthValue>(() => {
    const hasPermission = makeHasPermission(user, permissions);
    return {
      token,
      user,
      permissions,
      loading,
      mustChangePassword,
      isSuperAdmin: !!user && (user.isSuperAdmin || permissions.includes('all:all')),
      login,
      setupFirstAdmin,
      passwordChanged,
      logout,
      checkSession,
      hasPermission,
    };
  }, [token, user, permissions, loading, mustChangePassword, login, setupFirstAdmin, passwordChanged, logout, checkSession]);

  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}
