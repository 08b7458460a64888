// The training pages, by resource key; loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  workouts: lazyScreen(() => import('./WorkoutsPage')),
  trainers: lazyScreen(() => import('./TrainersPage')),
  booking: lazyScreen(() => import('./BookingPage')),
};
