// Records the frame reads from the core. Screens of the subsystems that own
// them may extend these; the frame relies only on the fields listed.

export interface UserInfo {
  id: string;
  email: string;
  fullName: string;
  roles: string[];
  isSuperAdmin: boolean;
  genderScope: string;
}

export interface SessionInfo {
  token: string;
  user: UserInfo;
  permissions: string[];
  defaultPassword: boolean;
}

/** The member record (30 keys); flags travel as 0/1. */
export interface Member {
  id: string;
  fullName: string;
  gender: string;
  phoneNumber: string;
  subscriptionPrice: number;
  subscriptionStartDate: string;
  subscriptionEndDate: string;
  packageId: string | null;
  offerId: string | null;
  qrCode: string | null;
  qrCardFee: number;
  vipStatus: number;
  totalLoyaltyPoints: number;
  paidAmount: number;
  remainingAmount: number;
  paymentStatus: string;
  photo: string | null;
  birthDate: string | null;
  goal: string | null;
  notes: string | null;
  discountAmount: number;
  createdAt: number;
  sessionsTotal: number;
  sessionsUsed: number;
  blocked: number;
  blockReason: string | null;
  frozenUntil: string | null;
  lastVisit: number | null;
  visits30d: number;
  totalVisits: number;
}

export interface Package {
  id: string;
  name: string;
  [key: string]: unknown;
}

export interface Offer {
  id: string;
  name: string;
  [key: string]: unknown;
}

/** What the low-stock check reads of a product. */
export interface ProductLite {
  id: string;
  name: string;
  stockQuantity: number;
  minStockAlert: number;
  active?: number;
}

export type Settings = Readonly<Record<string, string>>;
