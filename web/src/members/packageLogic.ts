// Pure pieces of the packages and offers screens: form defaults, the record a
// form saves, the figures a package card shows.
import type { Offer, Package } from '../lib/types';

export interface PackageForm {
  name: string;
  notes: string;
  price: number;
  durationDays: number;
  sessions: number;
  maxFreezeDays: number;
  active: number;
}

export const PACKAGE_DEFAULTS: PackageForm = { name: '', notes: '', price: 0, durationDays: 30, sessions: 0, maxFreezeDays: 0, active: 1 };

export const packageMode = (f: Pick<PackageForm, 'sessions'>): 'sessions' | 'time' => (f.sessions > 0 ? 'sessions' : 'time');

/** Switching the mode keeps a session count already set, else starts at 10. */
export function withMode(f: PackageForm, mode: 'sessions' | 'time'): PackageForm {
  return { ...f, sessions: mode === 'sessions' ? (f.sessions > 0 ? f.sessions : 10) : 0 };
}

export function formOfPackage(p: Package): PackageForm {
  return {
    name: p.name,
    notes: p.notes ?? '',
    price: p.price,
    durationDays: p.durationDays,
    sessions: p.sessions,
    maxFreezeDays: p.maxFreezeDays,
    active: p.active,
  };
}

/** Typed text as a number; empty (or unreadable) text is 0. */
export function numberOf(text: string): number {
  const n = Number(text.trim());
  return text.trim() === '' || !Number.isFinite(n) ? 0 : n;
}

export const canSavePackage = (f: PackageForm) => f.name !== '' && f.price !== 0;

export function packageRecord(f: PackageForm, existing: Package | null, now: number): Package {
  return {
    ...PACKAGE_DEFAULTS,
    ...f,
    id: existing ? existing.id : `PKG-${now}`,
    createdAt: existing ? existing.createdAt : now,
    notes: f.notes === '' ? null : f.notes,
  };
}

export const sessionPrice = (p: Pick<Package, 'price' | 'sessions'>) => Math.round(p.price / p.sessions);

/** The package's own limit, else the gym's setting, else 30 days. */
export function freezeLimit(p: Pick<Package, 'maxFreezeDays'>, setting: string | undefined): number {
  if (p.maxFreezeDays) return p.maxFreezeDays;
  const n = Number(setting);
  return setting && setting.trim() !== '' && Number.isFinite(n) ? n : 30;
}

export interface OfferForm {
  id: string | null;
  name: string;
  offerType: 'percent' | 'fixed';
  value: string;
  active: boolean;
}

export const OFFER_DEFAULTS: OfferForm = { id: null, name: '', offerType: 'percent', value: '10', active: true };

export type OfferCheck = { ok: true; offer: Offer } | { ok: false; error: string };

/** Checks the offer form and builds the record; `edited` is the offer being edited when it is still listed. */
export function offerRecord(f: OfferForm, edited: Offer | null, now: number): OfferCheck {
  const name = f.name.trim();
  const value = numberOf(f.value);
  if (name === '' || value < 0) return { ok: false, error: 'يرجى إدخال اسم وقيمة صحيحة' };
  if (f.offerType === 'percent' && value > 100) return { ok: false, error: 'النسبة يجب أن تكون بين 0 و 100' };
  return {
    ok: true,
    offer: {
      id: edited ? edited.id : String(now),
      name,
      offerType: f.offerType,
      value,
      active: f.active,
      createdAt: edited ? edited.createdAt : now,
    },
  };
}
