// The frame's Income and Expense slots (quick actions, cash box, expenses).
import type { FrameMounts } from '../frame/mounts';
import { ExpenseDialog, IncomeDialog } from './dialogs';

export const mounts: Partial<FrameMounts> = {
  IncomeDialog,
  ExpenseDialog,
};
