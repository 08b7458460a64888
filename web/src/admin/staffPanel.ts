// Where the staff-attendance panel of gym operations plugs into the users
// page. An area offers it as `StaffAttendancePanel` among its frame mounts;
// until one does, the slot renders nothing.
import type { ComponentType } from 'react';

export type StaffAttendancePanelProps = { users: ReadonlyArray<{ id: string; fullName: string }> };

const modules = import.meta.glob<{ mounts?: { StaffAttendancePanel?: ComponentType<StaffAttendancePanelProps> } }>(
  '../*/mounts.{ts,tsx}',
  { eager: true },
);

export const StaffAttendancePanel: ComponentType<StaffAttendancePanelProps> | null =
  Object.values(modules)
    .map((m) => m.mounts?.StaffAttendancePanel)
    .find((c): c is ComponentType<StaffAttendancePanelProps> => typeof c === 'function' || (typeof c === 'object' && c !== null)) ?? null;
