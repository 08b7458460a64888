// The member form, offered to other screens (a day-pass guest becoming a member).
import { lazy } from 'react';
import type { FrameMounts } from '../frame/mounts';

export const mounts: Partial<FrameMounts> = {
  MemberForm: lazy(() => import('./MemberForm')),
};
