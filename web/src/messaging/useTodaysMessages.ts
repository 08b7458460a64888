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

export function useTodaysMessages(): TodayBrief {
  const { members, settings } = useData();
  const { user, hasPermission } = useAuth();
  const [messaged, setMessaged] = useState<ReadonlySet<string>>(() => new Set());
  const [freezes, setFreezes] = useState<readonly Freeze[]>([]);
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
        setMessaged(new Set(ids));
        setGotMessaged(true);
      }),
      call('get_active_freezes').then((rows) => {
        if (!alive.current || !Array.isArray(rows)) return;
        setFreezes(rows.map((r) => ({ memberId: r.memberId, endDate: r.endDate })));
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
    () => (canMessage ? todayGroups(members, { atRiskDays, lowSessions, freezes }) : []),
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
