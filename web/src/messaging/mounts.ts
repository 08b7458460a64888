// The messaging area's pieces of the frame: the composer, Today's messages
// (panel, groups hook) and the automatic daily run.
import type { FrameMounts } from '../frame/mounts';
import { WhatsAppComposer } from './Composer';
import { TodaysMessagesPanel } from './TodaysPanel';
import { runGroups } from './today';
import { useTodaysMessages } from './useTodaysMessages';

export const mounts: Partial<FrameMounts> = {
  WhatsAppComposer,
  TodaysMessagesPanel,
  useTodaysMessages,
  runAutoWhatsApp: (brief, packagesById, wa) => runGroups(brief, packagesById, wa),
};
