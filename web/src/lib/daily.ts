// The layout's once-a-day work: the owner-report reminder and the trigger of
// the automatic daily WhatsApp run. Both are decided here as pure functions
// over the clock, the settings and this computer's day markers.
import { toDateStr } from './format';

/** Minutes since midnight of an "HH:MM" setting; default 22:00, a missing or non-numeric part is 0. */
export function reportMinutes(setting: string | null | undefined): number {
  const text = setting && setting.trim() ? setting : '22:00';
  const [h, m] = text.split(':');
  const num = (p: string | undefined) => {
    const n = parseInt(p ?? '', 10);
    return Number.isFinite(n) ? n : 0;
  };
  return num(h) * 60 + num(m);
}

export const ownerReportKey = (now: Date) => `owner_report_${toDateStr(now)}`;
export const autoWaKey = (now: Date) => `auto_wa_${toDateStr(now)}`;
export const seasonHideKey = (now: Date) => `season_hide_${toDateStr(now)}`;

/** Whether the reminder shows now: past the report time, and neither sent nor shown today. */
export function ownerReminderDue(now: Date, reportTime: string | null | undefined, has: (key: string) => boolean): boolean {
  if (now.getHours() * 60 + now.getMinutes() < reportMinutes(reportTime)) return false;
  const key = ownerReportKey(now);
  return !has(key) && !has(`${key}_nag`);
}

export interface AutoWaInputs {
  loaded: boolean;
  canMessage: boolean;
  apiMode: string | undefined;
  autoDaily: string | undefined;
  total: number;
}

/** All conditions of the automatic run, before the day marker is looked at. */
export function autoWaReady(i: AutoWaInputs): boolean {
  return i.loaded && i.canMessage && i.apiMode === 'cloud' && i.autoDaily === '1' && i.total > 0;
}
