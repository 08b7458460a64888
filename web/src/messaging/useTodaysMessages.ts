// Today's message groups as the layout and the messages screen hold them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useData } from '../frame/data';
import { useAuth } from '../frame/auth';
import type { TodaysGroup, TodaysMessages } from '../frame/mounts';
import { call } from '../lib/command';
import { tzOffset } from '../lib/format';
import { numberSetting, pendingOf, progressOf, todayGroups, type TodayGroup } from './today';

export interface TodayBrief extends TodaysMessages {
  groups: TodayGroup[];
  /** True once today's messaged set and the active freezes have both loaded. */
  ready: boolean;
  /** The groups' counts whether or not `ready` (the panel's progress line). */
  counts: { total: number; done: number };
}

type Freeze = { memberId: string; endDate: string };

// The layout and the messages screen each hold these groups, from the same members:
// the last fetched sets and the last groups are kept here, so that a screen opening
// beside the layout starts from what the layout already counted instead of going over
// every member again (a large gym's 50,000 take tens of milliseconds). Readiness is
// still each hook's own: the daily run waits for its own fetch of the messaged set.
const last: { messaged: ReadonlySet<string>; freezes: readonly Freeze[] } = { messaged: new Set(), freezes: [] };
let lastGroups: { inputs: readonly unknown[]; groups: TodayGroup[] } | null = null;

function sameFreezes(a: readonly Freeze[], b: readonly Freeze[]): boolean {
  return a.length === b.length && a.every((f, i) => f.memberId === b[i].memberId && f.endDate === b[i].endDate);
}
function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const v of a) if (!b.has(v)) return false;
  return true;
}
function groupsOf(inputs: readonly unknown[], compute: () => TodayGroup[]): TodayGroup[] {
  if (lastGroups && lastGroups.inputs.length === inputs.length && lastGroups.inputs.every((v, i) => Object.is(v, inputs[i]))) return lastGroups.groups;
  const groups = compute();
  lastGroups = { inputs, groups };
  return groups;
}

export function useTodaysMessages(): TodayBrief {
  const { members, settings } = useData();
  const { user, hasPermission } = useAuth();
  const [messaged, setMessaged] = useState<ReadonlySet<string>>(() => last.messaged);
  const [freezes, setFreezes] = useState<readonly Freeze[]>(() => last.freezes);
  const [gotMessaged, setGotMessaged] = useState(false);
  const [gotFreezes, setGotFreezes] = useState(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  // The layout shows the groups to senders; the messages screen to every viewer.
  const canMessage = !!user && (hasPermission('messages', 'create') || hasPermission('messages', 'view'));

  // Failures keep the previous values (and the run stays held while nothing has arrived).
  const refresh = useCallback(async () => {
    await Promise.allSettled([
      call('get_messaged_today', { tzOffset: tzOffset() }).then((ids) => {
        if (!alive.current || !Array.isArray(ids)) return;
        const next = new Set<string>(ids);
        // Unchanged sets keep the one already held, and with it the groups counted from it.
        if (!sameSet(next, last.messaged)) last.messaged = next;
        setMessaged(last.messaged);
        setGotMessaged(true);
      }),
      call('get_active_freezes').then((rows) => {
        if (!alive.current || !Array.isArray(rows)) return;
        const next = rows.map((r) => ({ memberId: r.memberId, endDate: r.endDate }));
        if (!sameFreezes(next, last.freezes)) last.freezes = next;
        setFreezes(last.freezes);
        setGotFreezes(true);
      }),
    ]);
  }, []);

  useEffect(() => {
    if (canMessage) void refresh();
  }, [canMessage, refresh]);

  const atRiskDays = numberSetting(settings.at_risk_days, 10);
  const lowSessions = numberSetting(settings.low_sessions_alert, 2);
  // The day the groups were computed for: a layout left open overnight recomputes them.
  const [day, setDay] = useState(() => new Date().toDateString());
  const dayRef = useRef(day);
  useEffect(() => {
    const id = window.setInterval(() => {
      const d = new Date().toDateString();
      if (d === dayRef.current) return;
      dayRef.current = d;
      setDay(d);
      void refresh();
    }, 60_000);
    return () => window.clearInterval(id);
  }, [refresh]);

  const groups = useMemo(
    () => (canMessage ? groupsOf([members, atRiskDays, lowSessions, freezes, day], () => todayGroups(members, { atRiskDays, lowSessions, freezes })) : []),
    // `day` recomputes at midnight.
    [canMessage, members, atRiskDays, lowSessions, freezes, day],
  );

  const ready = gotMessaged && gotFreezes;
  return useMemo<TodayBrief>(() => {
    const counts = progressOf(groups, messaged);
    return {
      groups,
      pending: (g: TodaysGroup) => pendingOf(g, messaged),
      // Held at 0 until the messaged set is known: the layout's daily run starts on a
      // total above 0, and must not message someone already messaged today.
      total: ready ? counts.total : 0,
      done: ready ? counts.done : 0,
      counts,
      ready,
      refresh,
      messaged,
    };
  }, [groups, messaged, ready, refresh]);
}
