// The money pages, by resource key; loaded at idle or on first visit.
import { lazyScreen } from '../frame/lazyScreen';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  cashbox: lazyScreen(() => import('./CashboxPage')),
  expenses: lazyScreen(() => import('./ExpensesPage')),
  pos: lazyScreen(() => import('./PosPage')),
  sales: lazyScreen(() => import('./SalesPage')),
  inventory: lazyScreen(() => import('./InventoryPage')),
  daypass: lazyScreen(() => import('./DayPassPage')),
  reports: lazyScreen(() => import('./ReportsPage')),
  dashboard: lazyScreen(() => import('./DashboardPage')),
};
