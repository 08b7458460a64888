// What the growth area offers the other screens' slots.
import type { FrameMounts } from '../frame/mounts';
import { ChurnRadarWidget } from './ChurnRadarWidget';
import { ReferralProgramDialog } from './ReferralProgramDialog';

export const mounts: Partial<FrameMounts> = { ChurnRadarWidget, ReferralProgramDialog };
