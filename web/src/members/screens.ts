// The members and subscriptions pages, by resource key. Loaded on first visit.
import { lazy } from 'react';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  members: lazy(() => import('./MembersPage')),
  packages: lazy(() => import('./PackagesPage')),
  offers: lazy(() => import('./OffersPage')),
};
