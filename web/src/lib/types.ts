// Records the frame reads from the core come from the generated contract (the core's
// own records); only types that exist in the interface alone are written here.
export type { Member, Offer, Package, SessionInfo, UserInfo } from './contract';

export type Settings = Readonly<Record<string, string>>;
