// What a card reader types is not always a bare code: control characters,
// zero-width marks, a JSON object or a link ending in the code. These helpers
// turn it into the text to look up, with no side effects, so they can be tested
// case by case.

import { t } from '../i18n';
import { toLatinDigits } from '../components/form';
import { fmtTime } from '../lib/format';

// Control characters (C0, DEL, C1) and the zero-width marks some readers add.
const NOISE = /[\u0000-\u001f\u007f-\u009f\u200b\u200c\u200d\ufeff]/g;

/** The scanned text cleaned: noise removed, digits typed on an Arabic keyboard made
 *  0–9, a JSON object's id/code/memberId taken, and of a path or link the last
 *  non-empty piece. */
export function cleanScan(raw: string): string {
  let s = toLatinDigits(raw.replace(NOISE, '')).trim();
  if (s.startsWith('{') && s.endsWith('}')) {
    try {
      const obj: unknown = JSON.parse(s);
      if (obj && typeof obj === 'object') {
        const o = obj as Record<string, unknown>;
        for (const k of ['id', 'code', 'memberId']) {
          const v = o[k];
          if (typeof v === 'string' || (typeof v === 'number' && Number.isFinite(v))) {
            s = String(v).trim();
            break;
          }
        }
      }
    } catch {
      /* not JSON: keep the text */
    }
  }
  const pieces = s.split(/[/\\]/).filter((p) => p !== '');
  return pieces.length > 0 ? pieces[pieces.length - 1] : '';
}

/** A number of one to six digits (Arabic-Indic ones too) is a member card number: "MEM-" and six digits. */
export function completeCode(text: string): string {
  const s = toLatinDigits(text.trim()).toUpperCase();
  return /^\d{1,6}$/.test(s) ? `MEM-${s.padStart(6, '0')}` : s;
}

export const DOUBLE_SCAN_MS = 1500;

export interface LastScan {
  text: string;
  at: number;
}

/** True when the same card came again right after a recorded or duplicate check-in. */
export function isDoubleScan(cleaned: string, last: LastScan | null, now: number): boolean {
  if (!last) return false;
  return cleaned.toUpperCase() === last.text && now - last.at < DOUBLE_SCAN_MS;
}

export type ResultKind = 'recorded' | 'duplicate' | 'expired' | 'blocked' | 'noSessions' | 'notFound' | 'error';

// Titles are Arabic source texts, translated where shown (/*tr*/ marks them for the dictionary).
export const KIND_TITLES: Readonly<Record<ResultKind, string>> = {
  recorded: /*tr*/ 'تم تسجيل الحضور',
  duplicate: /*tr*/ 'الحضور مسجل بالفعل',
  expired: /*tr*/ 'الاشتراك منتهي',
  blocked: /*tr*/ 'العضو ممنوع من الدخول',
  noSessions: /*tr*/ 'الحصص خلصت',
  notFound: /*tr*/ 'العضو غير موجود',
  error: /*tr*/ 'تعذر تسجيل الحضور',
};

export const KIND_CHIPS: Readonly<Record<ResultKind, string>> = {
  recorded: 'chip-success',
  duplicate: 'chip-info',
  expired: 'chip-danger',
  blocked: 'chip-danger',
  noSessions: 'chip-danger',
  notFound: 'chip-danger',
  error: 'chip-danger',
};

/** Tone of each kind on the station, in Hz. */
export function toneHz(kind: ResultKind): number {
  if (kind === 'recorded') return 880;
  if (kind === 'duplicate') return 480;
  return 220;
}

/** The kind a failed command ends in, from the coded error. */
export function kindOfFailure(code: string): ResultKind {
  if (code === 'BLOCKED') return 'blocked';
  if (code === 'NO_SESSIONS') return 'noSessions';
  return 'error';
}

// ---------------------------------------------------------------- texts


export interface CheckinReply {
  duplicate: boolean;
  unfrozen: boolean;
  sessionsLeft?: number | null;
  totalVisits: number;
  streakWeeks: number;
  lastVisit?: number | null;
  newBadges: ReadonlyArray<{ title: string }>;
}

/** The line under the status chip. `detail` is the block reason or the error text. */
export function statusDetail(kind: ResultKind, reply: CheckinReply | null, detail: string): string {
  switch (kind) {
    case 'recorded': {
      const parts: string[] = [];
      if (reply?.sessionsLeft != null) parts.push(t('الحصص المتبقية: {sessionsLeft}', { sessionsLeft: reply.sessionsLeft }));
      if (reply?.unfrozen) parts.push(t('تم إنهاء التجميد'));
      return parts.join(' • ');
    }
    case 'duplicate':
      return reply?.lastVisit != null
        ? t('آخر تسجيل للحضور الساعة {lastVisit}', { lastVisit: fmtTime(reply.lastVisit) })
        : t('تم تسجيل حضور العضو من قبل.');
    case 'expired':
    case 'noSessions':
      return t('العضو يحتاج تجديد الاشتراك قبل تسجيل الحضور.');
    case 'blocked': {
      const rest = t('راجع الإدارة قبل السماح بالدخول.');
      return detail.trim() ? `${detail} — ${rest}` : rest;
    }
    case 'notFound':
      return t('راجع الكود أو رقم الموبايل وجرّب تاني.');
    default:
      return detail || t('جرّب تسجيل الحضور مرة تانية.');
  }
}

/** The extras of a recorded check-in: round visit numbers, streaks, new badges. */
export function checkinExtras(reply: CheckinReply): string[] {
  const out: string[] = [];
  if (reply.totalVisits > 0 && reply.totalVisits % 25 === 0) out.push(t('الزيارة رقم {totalVisits}', { totalVisits: reply.totalVisits }));
  if (reply.streakWeeks >= 2) out.push(t('{streakWeeks} أسابيع ورا بعض', { streakWeeks: reply.streakWeeks }));
  for (const b of reply.newBadges) out.push(t('إنجاز جديد: {title}', { title: b.title }));
  return out;
}

/** The first name: the full name up to the first space. */
export function firstName(fullName: string): string {
  const s = fullName.trim();
  const i = s.indexOf(' ');
  return i < 0 ? s : s.slice(0, i);
}
