// Which churn rows the widget shows and which it offers to win back.
import type { ChurnRow } from '../lib/contract';

export const WIDGET_ROWS = 8;

export const highRows = <R extends Pick<ChurnRow, 'level'>>(rows: readonly R[]): R[] => rows.filter((r) => r.level === 'high');

/** "Win them back" goes to the high-risk members, or to every row when none is high. */
export function winBackIds(rows: readonly Pick<ChurnRow, 'level' | 'memberId'>[]): string[] {
  const high = highRows(rows);
  return (high.length ? high : rows).map((r) => r.memberId);
}
