// Shared building blocks of every screen.
export { ConfirmDialog, type ConfirmDialogProps } from './ConfirmDialog';
export { toast, toastInTurn, ToastHost, type Notice } from './toast';
export { PageHeader, type PageHeaderProps } from './PageHeader';
export { StatCard, Trend, trendPercent, type StatCardProps, type Tone } from './StatCard';
export { TitledPanel, type TitledPanelProps } from './TitledPanel';
export { EmptyState, type EmptyStateProps } from './EmptyState';
export { MemberAvatar, initials, type MemberAvatarProps } from './MemberAvatar';
export { OptionTabs, type OptionTab } from './OptionTabs';
export { Button, buttonClass, type ButtonProps } from './ui/button';
export { Input, inputClass } from './ui/input';
export { Dialog, DialogContent, DialogHeader, DialogTitle, DialogDescription, DialogClose, SheetContent } from './ui/dialog';
export { Menu, MenuTrigger, MenuContent, MenuItem, MenuLabel, MenuSeparator } from './ui/menu';
export { Tip, TooltipProvider } from './ui/tooltip';
export { Switch } from './ui/switch';
export { escapeHtml, printDocument, printPage, absoluteImageUrl } from '../lib/print';
export { exportToExcel, type ExportColumn } from '../lib/exportSheet';
export * as camera from '../lib/camera';
