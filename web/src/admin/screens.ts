// The administration pages, by resource key; the frame mounts each at its
// row's path behind the page guard. Loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  users: lazyScreen(() => import('./UsersPage')),
  roles: lazyScreen(() => import('./RolesPage')),
  settings: lazyScreen(() => import('./SettingsPage')),
  audit: lazyScreen(() => import('./ActivityLogPage')),
};
