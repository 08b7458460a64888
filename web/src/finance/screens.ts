// The money pages, by resource key; loaded on first visit.
import { lazy } from 'react';
import type { ScreenMap } from '../frame/mounts';

export const screens: ScreenMap = {
  cashbox: lazy(() => import('./CashboxPage')),
  expenses: lazy(() => import('./ExpensesPage')),
  pos: lazy(() => import('./PosPage')),
  sales: lazy(() => import('./SalesPage')),
  inventory: lazy(() => import('./InventoryPage')),
  daypass: lazy(() => import('./DayPassPage')),
  reports: lazy(() => import('./ReportsPage')),
  dashboard: lazy(() => import('./DashboardPage')),
};
