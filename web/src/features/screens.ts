// The gym-operations pages, by resource key; loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  lockers: lazyScreen(() => import('./LockersPage')),
  classes: lazyScreen(() => import('./ClassesPage')),
  challenges: lazyScreen(() => import('./ChallengesPage')),
};
