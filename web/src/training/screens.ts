// The training pages, by resource key; loaded on first visit.
import { lazy } from 'react';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  workouts: lazy(() => import('./WorkoutsPage')),
  trainers: lazy(() => import('./TrainersPage')),
  booking: lazy(() => import('./BookingPage')),
};
