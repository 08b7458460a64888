// Small member rules the frame shares with the member screens.
import type { Member } from './types';

/** Active while the day after the subscription end date (local time) has not begun. */
export function isMemberActive(m: Pick<Member, 'subscriptionEndDate'>, now: Date = new Date()): boolean {
  const p = /^(\d{4})-(\d{1,2})-(\d{1,2})/.exec(m.subscriptionEndDate ?? '');
  if (!p) return false;
  const dayAfter = new Date(Number(p[1]), Number(p[2]) - 1, Number(p[3]) + 1);
  return now.getTime() < dayAfter.getTime();
}
