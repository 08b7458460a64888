// What the growth area offers the other screens' slots.
import type { FrameMounts } from '../frame/mounts';
import { ChurnRadarWidget } from './ChurnRadarWidget';
import { ReferralProgramDialog } from './ReferralProgramDialog';
import { AchievementsPanel } from './AchievementsPanel';
import { BADGE_ICONS_BY_TITLE } from './badges';

export const mounts: Partial<FrameMounts> = { ChurnRadarWidget, ReferralProgramDialog, AchievementsAndReferralsPanel: AchievementsPanel, BadgeIcons: BADGE_ICONS_BY_TITLE };
