// Arabic → English pairs of the interface frame: start-up, language choice,
// formatters and their label tables.
import type { Dict } from './types';

export const frame: Dict = {
  // Language choice and saving
  'اختار اللغة': 'Choose your language',
  'استخدم جيم كورفيل بالعربي': 'Use Gym Quorvel in Arabic',
  'تقدر تغيّرها بعدين من الإعدادات.': 'You can change this later in Settings.',
  'تعذر الحفظ': "Couldn't save",

  // Currency and digits (the digit converter indexes this string, so it maps to itself)
  'ج.م': 'EGP',
  '٠١٢٣٤٥٦٧٨٩': '٠١٢٣٤٥٦٧٨٩',

  // Clock marks
  'ص': 'AM',
  'م': 'PM',

  // Weekdays, from Sunday
  'الأحد': 'Sunday',
  'الاثنين': 'Monday',
  'الثلاثاء': 'Tuesday',
  'الأربعاء': 'Wednesday',
  'الخميس': 'Thursday',
  'الجمعة': 'Friday',
  'السبت': 'Saturday',

  // Months, from January
  'يناير': 'January',
  'فبراير': 'February',
  'مارس': 'March',
  'أبريل': 'April',
  'مايو': 'May',
  'يونيو': 'June',
  'يوليو': 'July',
  'أغسطس': 'August',
  'سبتمبر': 'September',
  'أكتوبر': 'October',
  'نوفمبر': 'November',
  'ديسمبر': 'December',

  // Payment methods
  'كاش': 'Cash',
  'فيزا': 'Card',
  'محفظة': 'Wallet',
  'إنستاباي': 'InstaPay',
  'تحويل': 'Transfer',

  // Payment kinds
  'اشتراك جديد': 'New subscription',
  'تجديد': 'Renew',
  'سداد مديونية': 'Debt payment',
  'كارت': 'Card',
  'مبيعات المتجر': 'Store sales',
  'زائر / حصة يومية': 'Visitor / day pass',
  'حصة تدريب خاص': 'Personal training session',
  'إيجار خزنة': 'Locker rental',
  'اشتراك هدية': 'Gift subscription',
  'إيراد آخر': 'Other income',
  'استرجاع': 'Refund',
  'تسوية': 'Adjustment',

  // Member goals
  'خسارة وزن': 'Weight loss',
  'بناء عضل': 'Muscle gain',
  'لياقة عامة': 'General fitness',
  'قوة': 'Strength',
  'تأهيل': 'Rehab',

  // Relative time
  'لم يحضر': 'Never visited',
  'الآن': 'Just now',
  'منذ {m} دقيقة': '{m} min ago',
  'منذ {h} ساعة': '{h} h ago',
  'أمس': 'Yesterday',
  'منذ {d} يوم': '{d} days ago',
  'منذ {mo} شهر': '{mo} months ago',
  'منذ {v0} سنة': '{v0} years ago',

  // Visit thanks line
  'شرفتنا {visits} مرات في {gym} 💪 وشكرًا على ثقتك!': "You've visited {gym} {visits} times 💪 thanks for your trust!",
};
