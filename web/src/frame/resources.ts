// The interface's one list of its pages. The same key names the permission
// resource, the route, the sidebar entry, the palette entry, the document
// title and the row of the role editor. Labels are translated once at load;
// a language change reloads the document.
import type { LucideIcon } from 'lucide-react';
import {
  Activity,
  Boxes,
  CalendarDays,
  ChartColumn,
  ClipboardList,
  Dumbbell,
  Flag,
  Gift,
  HandCoins,
  History,
  KeyRound,
  LayoutDashboard,
  MessageCircle,
  Package,
  QrCode,
  Receipt,
  Ruler,
  ScanLine,
  Settings,
  ShieldCheck,
  ShoppingCart,
  Ticket,
  UserCog,
  UserSearch,
  Users,
  UsersRound,
  Wallet,
} from 'lucide-react';
import { t } from '../i18n';

export type GroupKey = 'main' | 'members' | 'sales' | 'training' | 'plans' | 'finance' | 'admin';

export interface Resource {
  key: string;
  path: string;
  label: string;
  description: string;
  icon: LucideIcon;
  group: GroupKey;
  actions: readonly string[];
  hidden?: boolean;
}

type Row = [string, string, string, string, LucideIcon, GroupKey, string, boolean?];

const ROWS: Row[] = [
  ['dashboard', '/', 'لوحة التحكم', 'الإحصائيات والتنبيهات اليومية', LayoutDashboard, 'main', 'view'],
  ['members', '/members', 'الأعضاء', 'تسجيل وتجديد ومتابعة المشتركين', Users, 'members', 'view create edit delete'],
  ['progress', '/progress', 'القياسات والتقدم', 'تسجيل وزن ومقاسات الأعضاء ومتابعة تطورهم', Ruler, 'members', 'view create delete', true],
  ['leads', '/leads', 'العملاء المحتملين', 'اللي سألوا عن الأسعار ومتابعتهم لحد ما يشتركوا', UserSearch, 'members', 'view create edit delete'],
  ['challenges', '/challenges', 'التحديات', 'تحديات شهرية بجوايز للأعضاء الأكثر حضورًا', Flag, 'members', 'view create'],
  ['lockers', '/lockers', 'الخزائن', 'تأجير اللوكرز ومتابعة المتأخرين', KeyRound, 'members', 'view create delete'],
  ['checkin', '/checkin', 'تسجيل الدخول', 'مسح الكارت وتسجيل حضور الأعضاء', ScanLine, 'members', 'view create'],
  ['daypass', '/day-pass', 'الحصص اليومية', 'زوار بيلعبوا حصة واحدة بسعر من غير اشتراك', Ticket, 'members', 'view create delete'],
  ['attendance', '/attendance', 'سجل الحضور', 'حضور الأعضاء اليومي', ClipboardList, 'members', 'view delete'],
  ['messages', '/messages', 'رسائل واتساب', 'القوالب والإرسال الجماعي وسجل الرسائل', MessageCircle, 'members', 'view create edit delete'],
  ['pos', '/pos', 'نقطة البيع', 'بيع المنتجات من المتجر', ShoppingCart, 'sales', 'view create'],
  ['sales', '/sales', 'المبيعات', 'الفواتير والعمليات المباعة والاسترجاع', Receipt, 'sales', 'view refund'],
  ['inventory', '/inventory', 'المخزن', 'المنتجات والكميات وحركة المخزن', Boxes, 'sales', 'view create edit delete'],
  ['trainers', '/trainers', 'المدربين', 'بيانات المدربين', Dumbbell, 'training', 'view create edit delete'],
  ['workouts', '/workouts', 'برامج التمارين', 'برامج تمارين الأعضاء', Activity, 'training', 'view create edit delete'],
  ['classes', '/classes', 'الحصص الجماعية', 'حصص بعدد أماكن محدود وقايمة انتظار', UsersRound, 'training', 'view create edit delete'],
  ['booking', '/booking', 'المواعيد', 'حجوزات المدربين والحصص', CalendarDays, 'training', 'view create edit delete'],
  ['packages', '/packages', 'الباقات', 'باقات الاشتراك وأسعارها', Package, 'plans', 'view create edit delete'],
  ['offers', '/offers', 'العروض', 'الخصومات والعروض', Gift, 'plans', 'view create edit delete'],
  ['qr', '/qr', 'الأكواد والكروت', 'توليد وطباعة أكواد الأعضاء', QrCode, 'plans', 'view create delete'],
  ['cashbox', '/cashbox', 'الخزنة والجرد', 'تقفيل الوردية وحساب المدير', Wallet, 'finance', 'view create view_all'],
  ['expenses', '/expenses', 'المصروفات', 'تسجيل مصروفات الصالة', HandCoins, 'finance', 'view create delete'],
  ['reports', '/reports', 'التقارير', 'تقارير الإيراد والاشتراكات والحضور والمخزن', ChartColumn, 'finance', 'view export'],
  ['users', '/users', 'المستخدمين', 'حسابات الموظفين', UserCog, 'admin', 'view create edit delete'],
  ['roles', '/roles', 'الأدوار والصلاحيات', 'تحديد ما يظهر لكل دور', ShieldCheck, 'admin', 'view create edit delete'],
  ['audit', '/audit', 'سجل النشاط', 'كل العمليات التي تمت على النظام', History, 'admin', 'view'],
  ['settings', '/settings', 'الإعدادات', 'بيانات الصالة والنسخ الاحتياطي', Settings, 'admin', 'view edit'],
];

export const RESOURCES: readonly Resource[] = ROWS.map(([key, path, label, description, icon, group, actions, hidden]) => ({
  key,
  path,
  label: t(label),
  description: t(description),
  icon,
  group,
  actions: actions.split(' '),
  ...(hidden ? { hidden: true } : {}),
}));

export const RESOURCE_BY_KEY: ReadonlyMap<string, Resource> = new Map(RESOURCES.map((r) => [r.key, r]));

export const GROUPS: ReadonlyArray<{ key: GroupKey; label: string }> = (
  [
    ['main', 'الرئيسية'],
    ['members', 'الأعضاء'],
    ['sales', 'المبيعات والمخزن'],
    ['training', 'التدريب'],
    ['plans', 'الاشتراكات'],
    ['finance', 'المالية والتقارير'],
    ['admin', 'الإدارة'],
  ] as Array<[GroupKey, string]>
).map(([key, label]) => ({ key, label: t(label) }));

export const ACTION_LABELS: Readonly<Record<string, string>> = {
  view: t('عرض الصفحة'),
  create: t('إضافة'),
  edit: t('تعديل'),
  delete: t('حذف'),
  refund: t('استرجاع فواتير'),
  export: t('تصدير وطباعة'),
  view_all: t('رؤية خزنة كل الموظفين'),
};

export interface Widget {
  key: string;
  label: string;
  kind: 'kpi' | 'chart' | 'list';
  financial: boolean;
}

export const WIDGETS: readonly Widget[] = (
  [
    ['kpi_members', 'عدد الأعضاء (نشط / منتهي)', 'kpi', false],
    ['kpi_checkins', 'حضور اليوم والأسبوع', 'kpi', false],
    ['kpi_new_members', 'المشتركين الجدد والتجديدات', 'kpi', false],
    ['kpi_expiring', 'اشتراكات تنتهي قريبًا', 'kpi', false],
    ['kpi_revenue_today', 'إيراد اليوم', 'kpi', true],
    ['kpi_revenue_month', 'إيراد الشهر', 'kpi', true],
    ['kpi_pos_today', 'مبيعات المتجر', 'kpi', true],
    ['kpi_debts', 'إجمالي المديونيات', 'kpi', true],
    ['goal_progress', 'التقدم نحو هدف الشهر', 'chart', true],
    ['chart_revenue', 'رسم الإيرادات (30 يوم)', 'chart', true],
    ['chart_checkins', 'رسم الحضور (14 يوم)', 'chart', false],
    ['heatmap_peak', 'خريطة أوقات الذروة', 'chart', false],
    ['packages_split', 'توزيع الباقات', 'chart', false],
    ['top_products', 'الأكثر مبيعًا', 'list', true],
    ['list_expiring', 'قائمة الاشتراكات المنتهية قريبًا', 'list', false],
    ['list_at_risk', 'أعضاء مهددين بالانقطاع', 'list', false],
    ['list_debts', 'قائمة المديونيات', 'list', true],
    ['list_birthdays', 'أعياد الميلاد اليوم', 'list', false],
    ['list_recent_checkins', 'آخر من دخل الجيم', 'list', false],
    ['list_low_stock', 'منتجات قاربت على النفاد', 'list', false],
    ['leaderboard', 'لوحة الشرف (الأكثر حضورًا)', 'list', false],
    ['churn_radar', 'رادار الانسحاب (أعضاء ممكن يمشوا)', 'list', false],
    ['crowd_meter', 'مؤشر الزحمة وأنسب وقت', 'chart', false],
  ] as Array<[string, string, Widget['kind'], boolean]>
).map(([key, label, kind, financial]) => ({ key, label: t(label), kind, financial }));

type Can = (resource: string, action?: string) => boolean;

/** Rows the sidebar and the palette list: not hidden, view permission held. */
export function visibleResources(can: Can): Resource[] {
  return RESOURCES.filter((r) => !r.hidden && can(r.key, 'view'));
}

/** Where "/" sends a user without the dashboard: the first permitted page, or none. */
export function dashboardFallback(can: Can): string | null {
  return visibleResources(can)[0]?.path ?? null;
}

/** The row of a path: exact match first, then the first non-root row whose path is a prefix. */
export function resourceOfPath(pathname: string): Resource | undefined {
  const exact = RESOURCES.find((r) => r.path === pathname);
  if (exact) return exact;
  return RESOURCES.find((r) => r.path !== '/' && pathname.startsWith(r.path));
}

/** "<page> • <app name>", or the app name alone for a path without a row. */
export function documentTitle(pathname: string, appName: string): string {
  const r = resourceOfPath(pathname);
  return r ? `${r.label} • ${appName}` : appName;
}
