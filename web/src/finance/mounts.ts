// The frame's Income, Expense and Owner report slots (quick actions, cash box,
// expenses, the end-of-day reminder).
import type { FrameMounts } from '../frame/mounts';
import { ExpenseDialog, IncomeDialog } from './dialogs';
import { OwnerReportDialog } from './OwnerReportDialog';

export const mounts: Partial<FrameMounts> = {
  IncomeDialog,
  ExpenseDialog,
  OwnerReportDialog,
};
