// What gym operations plugs into other screens. The staff attendance panel is
// not a frame slot: the users page picks it up by name (admin/staffPanel.ts).
import type { ComponentType } from 'react';
import type { FrameMounts } from '../frame/mounts';
import type { StaffAttendancePanelProps } from '../admin/staffPanel';
import { StaffAttendancePanel } from './StaffAttendancePanel';
import { CrowdMeterWidget } from './CrowdMeter';
import { GiftCardsDialog } from './GiftCards';
import { FamilyGroupsDialog } from './FamilyGroups';
import { ContractSigningDialog } from './ContractSigning';
import { FaceScanner } from './face/FaceScanner';
import { FaceEnrolmentDialog } from './face/FaceEnrolmentDialog';

export const mounts: Partial<FrameMounts> & { StaffAttendancePanel: ComponentType<StaffAttendancePanelProps> } = {
  StaffAttendancePanel,
  CrowdMeterWidget,
  GiftCardsDialog,
  FamilyGroupsDialog,
  ContractSigningDialog,
  FaceScanner,
  FaceEnrolmentDialog,
};
