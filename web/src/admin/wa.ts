// The WhatsApp pieces the settings screen needs: the chat link for the test
// message and the Cloud account's configuration and connection test. The
// messaging screens keep their own senders; these follow the same rules.
import { call } from '../lib/command';
import type { WaConfig } from './types';

const WEB_BASE = 'https://web.whatsapp.com';
const SHORT_BASE = 'https://wa.me';
const GRAPH_BASE = 'https://graph.facebook.com';

/** Digits for WhatsApp: Arabic-Indic digits made Latin, "+"/"00" dropped, local 0 → country code. */
export function normalisePhone(phone: string, countryCode = '20'): string {
  const cc = countryCode || '20';
  const latin = phone.replace(/[\u0660-\u0669]/g, (d) => String(d.charCodeAt(0) - 0x0660));
  const p = latin.replace(/[^0-9+]/g, '');
  if (p.startsWith('+')) return p.slice(1);
  if (p.startsWith('00')) return p.slice(2);
  if (p.startsWith(cc)) return p;
  if (p.startsWith('0')) return cc + p.slice(1);
  return cc + p;
}

export function chatLink(phone: string, text: string, wa: { countryCode: string; mode: string }): string {
  const p = normalisePhone(phone, wa.countryCode || '20');
  const msg = encodeURIComponent(text);
  if (wa.mode === 'web') return `${WEB_BASE}/send?phone=${p}&text=${msg}`;
  if (wa.mode === 'wame') return `${SHORT_BASE}/${p}?text=${msg}`;
  return `whatsapp://send?phone=${p}&text=${msg}`;
}

/** Opens the chat through the system; a refused or failed open falls back to a new window. */
export async function openChat(phone: string, text: string, wa: { countryCode: string; mode: string }): Promise<void> {
  const url = chatLink(phone, text, wa);
  try {
    await call('open_external', { url });
  } catch {
    window.open(url, '_blank', 'noopener');
  }
}

let cached: WaConfig | null = null;

/** The Cloud settings, kept after the first read; `force` reads them again. */
export async function loadWaConfig(force = false): Promise<WaConfig> {
  if (cached && !force) return cached;
  cached = await call('get_wa_config');
  return cached;
}

export function resetWaConfig(): void {
  cached = null;
}

export interface WaAccount {
  verified_name?: string;
  display_phone_number?: string;
}

/** Asks the Cloud API for the number's display phone and verified name. */
export async function testWaConnection(cfg: WaConfig): Promise<WaAccount> {
  const url = `${GRAPH_BASE}/v21.0/${encodeURIComponent(cfg.phoneNumberId)}?fields=display_phone_number,verified_name`;
  const res = await fetch(url, { headers: { Authorization: `Bearer ${cfg.token}` } });
  let body: Record<string, unknown> = {};
  try {
    const parsed: unknown = await res.json();
    if (parsed && typeof parsed === 'object') body = parsed as Record<string, unknown>;
  } catch {
    /* not JSON: an empty reply */
  }
  if (res.status < 200 || res.status > 299) {
    const err = body.error as { message?: unknown } | undefined;
    throw new Error(typeof err?.message === 'string' && err.message ? err.message : `HTTP ${res.status}`);
  }
  return body as WaAccount;
}
