// The one place the money screens open a WhatsApp chat. It hands over to the
// shared chat opener, so the link rules live in a single sender; when the
// messaging module's opener lands, only this import changes.
import { openChat as sharedOpenChat } from '../admin/wa';
import type { WaSettings } from '../frame/data';

export function openChat(phone: string, text: string, wa: WaSettings): Promise<void> {
  return sharedOpenChat(phone, text, wa);
}
