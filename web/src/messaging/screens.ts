// The messaging pages, by resource key; loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  messages: lazyScreen(() => import('./MessagesPage')),
};
