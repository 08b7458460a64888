// The administration pages, by resource key; the frame mounts each at its
// row's path behind the page guard. Loaded on first visit.
import { lazy } from 'react';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  users: lazy(() => import('./UsersPage')),
  roles: lazy(() => import('./RolesPage')),
  settings: lazy(() => import('./SettingsPage')),
  audit: lazy(() => import('./ActivityLogPage')),
};
