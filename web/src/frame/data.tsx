// The shared cache of what almost every screen needs: members, packages,
// offers and settings, loaded after sign-in; members are reloaded every minute.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { call } from '../lib/command';
import { setCurrencyLabel } from '../lib/format';
import type { Member, Offer, Package, Settings } from '../lib/types';
import { useAuth } from './auth';

export interface WaSettings {
  countryCode: string;
  mode: string;
  gymName: string;
  gymPhone: string;
  referralDays: string;
  seasonHours: string;
  openingHours: string;
}

export interface DataValue {
  members: Member[];
  packages: Package[];
  offers: Offer[];
  settings: Settings;
  loaded: boolean;
  qrCardFee: number;
  packagesById: ReadonlyMap<string, Package>;
  offersById: ReadonlyMap<string, Offer>;
  membersById: ReadonlyMap<string, Member>;
  wa: WaSettings;
  reload: () => Promise<void>;
  reloadMembers: () => Promise<void>;
  reloadSettings: () => Promise<void>;
  /** Changes fields of one loaded member at once, from a command's reply, so screens
   *  don't show the old values until the next reload. */
  patchMember: (id: string, patch: Partial<Member>) => void;
}

const MEMBER_RELOAD_MS = 60_000;

const DataContext = createContext<DataValue | null>(null);

export function useData(): DataValue {
  const v = useContext(DataContext);
  if (!v) throw new Error('useData must be used within a DataProvider');
  return v;
}

const or = (v: string | undefined, fallback: string) => (v ? v : fallback);

export function waSettingsOf(s: Settings): WaSettings {
  return {
    countryCode: or(s.country_code, '20'),
    mode: or(s.whatsapp_mode, 'app'),
    gymName: or(s.gym_name, 'Gym Quorvel'),
    gymPhone: or(s.gym_phone, ''),
    referralDays: or(s.referral_reward_days, '7'),
    seasonHours: or(s.season_hours, ''),
    openingHours: or(s.opening_hours, ''),
  };
}

export function cardFeeOf(s: Settings): number {
  const raw = s.qr_card_fee;
  if (!raw || raw.trim() === '') return 0;
  const n = Number(raw);
  return Number.isFinite(n) ? n : 0;
}

const byId = <T extends { id: string }>(list: readonly T[]) => new Map(list.map((x) => [x.id, x]));

type ListName = 'members' | 'packages' | 'offers' | 'settings';

/** Numbers each list's requests as they start. The core answers reads side by side, so
 *  a list read before a save can arrive after the one read after it: a reply is applied
 *  only while no request for the same list has started since its own. */
function repliesInOrder() {
  const started: Record<ListName, number> = { members: 0, packages: 0, offers: 0, settings: 0 };
  return {
    async run<T>(list: ListName, load: () => Promise<T>, apply: (value: T) => void): Promise<void> {
      const mine = ++started[list];
      const value = await load();
      if (mine === started[list]) apply(value);
    },
    /** Drops the replies of every request for `list` begun so far. */
    drop(list: ListName) {
      started[list] += 1;
    },
  };
}

export function DataProvider({ children }: { children: ReactNode }) {
  const { user, hasPermission } = useAuth();
  const [members, setMembers] = useState<Member[]>([]);
  const [packages, setPackages] = useState<Package[]>([]);
  const [offers, setOffers] = useState<Offer[]>([]);
  const [settings, setSettings] = useState<Settings>({});
  const [loaded, setLoaded] = useState(false);
  const [inOrder] = useState(repliesInOrder);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const reloadSettings = useCallback(async () => {
    try {
      await inOrder.run('settings', () => call('get_settings'), (s) => {
        if (!alive.current) return;
        const obj = s && typeof s === 'object' ? s : {};
        setSettings(obj);
        setCurrencyLabel(obj.currency);
      });
    } catch {
      /* keep the previous settings */
    }
  }, [inOrder]);

  // A failed periodic reload keeps the previous list: an empty one would make
  // the palette and the alerts find nobody until the next minute.
  const reloadMembers = useCallback(async () => {
    try {
      await inOrder.run('members', () => call('get_members'), (list) => {
        if (alive.current && Array.isArray(list)) setMembers(list);
      });
    } catch {
      /* keep the previous list */
    }
  }, [inOrder]);

  const patchMember = useCallback((id: string, patch: Partial<Member>) => {
    setMembers((list) => list.map((m) => (m.id === id ? { ...m, ...patch } : m)));
  }, []);

  const reload = useCallback(async () => {
    const keep = <T,>(set: (v: T[]) => void) => (v: T[]) => {
      if (alive.current && Array.isArray(v)) set(v);
    };
    await Promise.allSettled([
      inOrder.run('members', () => call('get_members'), keep<Member>(setMembers)),
      inOrder.run('packages', () => call('get_packages'), keep<Package>(setPackages)),
      inOrder.run('offers', () => call('get_offers'), keep<Offer>(setOffers)),
      reloadSettings(),
    ]);
    if (alive.current) setLoaded(true);
  }, [inOrder, reloadSettings]);

  useEffect(() => {
    if (user) void reload();
    else {
      inOrder.drop('members');  // a list still on its way belongs to the user who left
      setMembers([]);
      setLoaded(false);
    }
  }, [user, reload, inOrder]);

  const canViewMembers = !!user && hasPermission('members', 'view');
  useEffect(() => {
    if (!canViewMembers) return;
    const id = window.setInterval(() => void reloadMembers(), MEMBER_RELOAD_MS);
    return () => window.clearInterval(id);
  }, [user, canViewMembers, hasPermission, reloadMembers]);

  const value = useMemo<DataValue>(
    () => ({
      members,
      packages,
      offers,
      settings,
      loaded,
      qrCardFee: cardFeeOf(settings),
      packagesById: byId(packages),
      offersById: byId(offers),
      membersById: byId(members),
      wa: waSettingsOf(settings),
      reload,
      reloadMembers,
      reloadSettings,
      patchMember,
    }),
    [members, packages, offers, settings, loaded, reload, reloadMembers, reloadSettings, patchMember],
  );

  return <DataContext.Provider value={value}>{children}</DataContext.Provider>;
}
