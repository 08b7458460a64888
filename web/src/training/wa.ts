// The one place the training and growth screens hand a WhatsApp text to the
// messaging module's link sender.
import { openChat } from '../messaging/whatsapp';
import type { WaSettings } from '../frame/data';

export function sendWhatsApp(phone: string, text: string, wa: Pick<WaSettings, 'countryCode' | 'mode'>): Promise<void> {
  return openChat(phone, text, wa);
}
