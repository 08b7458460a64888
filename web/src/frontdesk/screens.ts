// The front desk pages, by resource key; the kiosk runs outside the layout
// under the frame's own `kiosk` route. Loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  checkin: lazyScreen(() => import('./CheckinPage')),
  attendance: lazyScreen(() => import('./AttendancePage')),
  kiosk: lazyScreen(() => import('./KioskPage')),
  qr: lazyScreen(() => import('./CodesPage')),
};
