// What the growth area offers the other screens' slots.
import type { FrameMounts } from '../frame/mounts';
import { ChurnRadarWidget } from './ChurnRadarWidget';
import { ReferralProgramDialog } from './ReferralProgramDialog';
import { AchievementsPanel } from './AchievementsPanel';

export const mounts: Partial<FrameMounts> = { ChurnRadarWidget, ReferralProgramDialog, AchievementsAndReferralsPanel: AchievementsPanel };
