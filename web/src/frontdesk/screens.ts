// The front desk pages, by resource key; the kiosk runs outside the layout
// under the frame's own `kiosk` route. Loaded on first visit.
import { lazy } from 'react';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  checkin: lazy(() => import('./CheckinPage')),
  attendance: lazy(() => import('./AttendancePage')),
  kiosk: lazy(() => import('./KioskPage')),
  qr: lazy(() => import('./CodesPage')),
};
