// The members and subscriptions pages, by resource key. Loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  members: lazyScreen(() => import('./MembersPage')),
  packages: lazyScreen(() => import('./PackagesPage')),
  offers: lazyScreen(() => import('./OffersPage')),
};
