// The money screens open WhatsApp chats through the interface's one sender.
export { openChat } from '../messaging/whatsapp';
