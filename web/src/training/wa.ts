// The one place the training screens hand a WhatsApp text to the messaging
// module's link sender. Until that module is on this branch it opens the
// chat link the settings screen builds, through the core's external opener.
import { chatLink } from '../admin/wa';
import { call } from '../lib/command';
import type { WaSettings } from '../frame/data';

export async function sendWhatsApp(phone: string, text: string, wa: Pick<WaSettings, 'countryCode' | 'mode'>): Promise<void> {
  const url = chatLink(phone, text, wa);
  try {
    await call('open_external', { url });
  } catch {
    window.open(url, '_blank', 'noopener');
  }
}
