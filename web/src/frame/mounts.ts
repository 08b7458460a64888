// Where later subsystems plug into the frame. Each area folder may offer
//   src/<area>/screens.ts(x): `export const screens: ScreenMap` (resource key → page)
//   src/<area>/mounts.ts(x):  `export const mounts: Partial<FrameMounts>`
// and the frame picks them up at build time, so adding a screen or a dialog
// needs no edit here. Until an area lands its slots render nothing.
import type { ComponentType } from 'react';
import type { Member, Package } from '../lib/types';
import type { WaSettings } from './data';

export type ScreenMap = Readonly<Record<string, ComponentType>>;

export interface OpenProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
}

export interface TodaysGroup {
  key: string;
  title: string;
  members: Member[];
  [k: string]: unknown;
}

export interface TodaysMessages {
  groups: TodaysGroup[];
  pending: (g: TodaysGroup) => Member[];
  total: number;
  done: number;
  refresh: () => Promise<void> | void;
  messaged: ReadonlySet<string>;
}

export interface ComposerProps extends OpenProps {
  members: Member[];
  defaultCategory: string;
  initialText?: string;
  defaultTemplateTitle?: string;
}

export interface AutoRunResult {
  sent: number;
  failed: number;
  lastErr: string;
}

export interface FrameMounts {
  IncomeDialog: ComponentType<OpenProps & { onDone: () => void }>;
  ExpenseDialog: ComponentType<OpenProps & { onDone: () => void }>;
  OwnerReportDialog: ComponentType<OpenProps>;
  WhatsAppComposer: ComponentType<ComposerProps>;
  TodaysMessagesPanel: ComponentType<{ brief: TodaysMessages }>;
  /** Hook run by the layout on every render; must be the same function for the whole session. */
  useTodaysMessages: () => TodaysMessages;
  runAutoWhatsApp: (brief: TodaysMessages, packagesById: ReadonlyMap<string, Package>, wa: WaSettings) => Promise<AutoRunResult>;
  /** Camera view that reports each recognised member (at most once per member every 15 s). */
  FaceScanner: ComponentType<{ onMatch(memberId: string, memberName: string): void; paused?: boolean; className?: string }>;
  CrowdMeterWidget: ComponentType<{ compact?: boolean }>;
  MemberImportDialog: ComponentType<OpenProps & { onImported: () => void }>;
  /** Badge title (Arabic and English) → its icon. */
  BadgeIcons: Readonly<Record<string, ComponentType<{ className?: string }>>>;
  /** The member profile's "Workout & nutrition plan"; mounted while open. */
  ProgramGeneratorDialog: ComponentType<{ member: Member; onClose: () => void }>;
  /** The dashboard's churn radar; the host opens the composer for the ids it is handed. */
  ChurnRadarWidget: ComponentType<{ onWhatsApp: (memberIds: string[]) => void }>;
  /** The members screen's "Bring a friend" dialog; the host opens the composer on invite-all. */
  ReferralProgramDialog: ComponentType<OpenProps & { onInviteAll: () => void }>;
  /** The member profile's achievements and referrals; onCongratulate only for users who may message. */
  AchievementsAndReferralsPanel: ComponentType<{ member: Member; onCongratulate?: (text: string) => void }>;
  MemberForm: ComponentType<MemberFormProps>;
  FaceEnrolmentDialog: ComponentType<OpenProps & { member: Member; onEnrolled?: () => void }>;
  ContractSigningDialog: ComponentType<OpenProps & { member: Member; onSigned?: () => void }>;
  FamilyGroupsDialog: ComponentType<OpenProps>;
  GiftCardsDialog: ComponentType<OpenProps>;
}

/** A lead or a guest turned member: what the form starts with. */
export interface MemberPrefill {
  leadId?: string;
  fullName?: string;
  phone?: string;
  notes?: string;
  gender?: string;
}

export interface MemberFormProps extends OpenProps {
  member?: Member | null;
  prefill?: MemberPrefill | null;
  onSaved?: (member: Member) => void;
}

const EMPTY_BRIEF: TodaysMessages = {
  groups: [],
  pending: () => [],
  total: 0,
  done: 0,
  refresh: () => undefined,
  messaged: new Set(),
};

function useNoMessages(): TodaysMessages {
  return EMPTY_BRIEF;
}

const screenModules = import.meta.glob<{ screens?: ScreenMap }>('../*/screens.{ts,tsx}', { eager: true });
const mountModules = import.meta.glob<{ mounts?: Partial<FrameMounts> }>('../*/mounts.{ts,tsx}', { eager: true });

/** Screens registered by the areas, by resource key. */
export const REGISTERED_SCREENS: ScreenMap = Object.assign({}, ...Object.values(screenModules).map((m) => m.screens ?? {}));

const registered: Partial<FrameMounts> = Object.assign({}, ...Object.values(mountModules).map((m) => m.mounts ?? {}));

export const MOUNTS = {
  IncomeDialog: registered.IncomeDialog ?? null,
  ExpenseDialog: registered.ExpenseDialog ?? null,
  OwnerReportDialog: registered.OwnerReportDialog ?? null,
  WhatsAppComposer: registered.WhatsAppComposer ?? null,
  TodaysMessagesPanel: registered.TodaysMessagesPanel ?? null,
  useTodaysMessages: registered.useTodaysMessages ?? useNoMessages,
  runAutoWhatsApp: registered.runAutoWhatsApp ?? null,
  FaceScanner: registered.FaceScanner ?? null,
  CrowdMeterWidget: registered.CrowdMeterWidget ?? null,
  MemberImportDialog: registered.MemberImportDialog ?? null,
  BadgeIcons: registered.BadgeIcons ?? null,
  ProgramGeneratorDialog: registered.ProgramGeneratorDialog ?? null,
  ChurnRadarWidget: registered.ChurnRadarWidget ?? null,
  ReferralProgramDialog: registered.ReferralProgramDialog ?? null,
  AchievementsAndReferralsPanel: registered.AchievementsAndReferralsPanel ?? null,
  MemberForm: registered.MemberForm ?? null,
  FaceEnrolmentDialog: registered.FaceEnrolmentDialog ?? null,
  ContractSigningDialog: registered.ContractSigningDialog ?? null,
  FamilyGroupsDialog: registered.FamilyGroupsDialog ?? null,
  GiftCardsDialog: registered.GiftCardsDialog ?? null,
};
