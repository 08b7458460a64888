// The gym-operations pages, by resource key; loaded on first visit.
import { lazy } from 'react';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  lockers: lazy(() => import('./LockersPage')),
  classes: lazy(() => import('./ClassesPage')),
  challenges: lazy(() => import('./ChallengesPage')),
};
