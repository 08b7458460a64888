// Count texts: the forms a text takes by the plural rules of each language
// (Intl.PluralRules). The key is the text's Arabic source, as the interface
// passes it to the Text translator; `counts` names the values it is counted by.
// A form is picked by the category of each count, joined by spaces in the
// order of `counts` ("one", or "few other" for two counts); a category that no
// form of the language names at that place reads "other". Without a form the
// text is the usual one: the dictionary's English (the "other" form) or the
// Arabic source.
//
// Arabic: 3 to 10 (and 103 to 110, …) count a plural noun ("few"); 11 to 99
// ("many") and 100 to 102 ("other") a singular one, as do 1 and 2 written with
// digits; a source written with the plural noun names itself as "few" and its
// singular as "other". English: 1 is "one".
import type { Plural } from './types';

export const plurals: Readonly<Record<string, Plural>> = {
  // ------------------------------------------------------------ relative time, frame
  'منذ {m} دقيقة': { counts: ['m'], ar: { few: 'منذ {m} دقائق' } },
  'منذ {h} ساعة': { counts: ['h'], ar: { few: 'منذ {h} ساعات' } },
  'منذ {d} يوم': { counts: ['d'], ar: { few: 'منذ {d} أيام' } },
  'منذ {mo} شهر': { counts: ['mo'], en: { one: '{mo} month ago' }, ar: { few: 'منذ {mo} شهور' } },
  'منذ {v0} سنة': { counts: ['v0'], en: { one: '{v0} year ago' }, ar: { few: 'منذ {v0} سنين' } },
  'واتساب التلقائي: اتبعت {sent} رسالة النهارده': {
    counts: ['sent'],
    en: { one: 'Auto WhatsApp: {sent} message sent today' },
    ar: { few: 'واتساب التلقائي: اتبعت {sent} رسائل النهارده' },
  },
  'باقي {subscriptionEndDate} يوم': {
    counts: ['subscriptionEndDate'],
    en: { one: '{subscriptionEndDate} day left' },
    ar: { few: 'باقي {subscriptionEndDate} أيام' },
  },
  'منتهي منذ {v0} يوم': { counts: ['v0'], en: { one: 'Expired {v0} day ago' }, ar: { few: 'منتهي منذ {v0} أيام' } },
  'غائبين أكثر من {riskDays} يوم': {
    counts: ['riskDays'],
    en: { one: 'Absent for more than {riskDays} day' },
    ar: { few: 'غائبين أكثر من {riskDays} أيام' },
  },
  'لازم {min} حروف على الأقل': {
    counts: ['min'],
    en: { one: 'At least {min} character' },
    ar: { few: 'لازم {min} حروف على الأقل', other: 'لازم {min} حرف على الأقل' },
  },
  'الاسم طويل: {max} حرف بالكتير': {
    counts: ['max'],
    en: { one: 'The name is too long: {max} character at most' },
    ar: { few: 'الاسم طويل: {max} حروف بالكتير' },
  },

  // ------------------------------------------------------------ administration
  '{permissionCount} صلاحية': {
    counts: ['permissionCount'],
    en: { one: '{permissionCount} permission' },
    ar: { few: '{permissionCount} صلاحيات' },
  },
  'مستخدم •': { counts: ['n'], en: { one: 'user •' }, ar: { few: 'مستخدمين •' } },
  'هيظهر لهذا الدور ({length} صفحة):': {
    counts: ['length'],
    en: { one: 'Visible to this role ({length} page):' },
    ar: { few: 'هيظهر لهذا الدور ({length} صفحات):' },
  },

  // ------------------------------------------------------------ members and front desk
  عضو: { counts: ['n'], en: { one: 'member' }, ar: { few: 'أعضاء' } },
  '{count} عضو': { counts: ['count'], en: { one: '{count} member' }, ar: { few: '{count} أعضاء' } },
  '{v} عضو': { counts: ['v'], en: { one: '{v} member' }, ar: { few: '{v} أعضاء' } },
  '{length} عضو مسجل • {v1} اشتراك نشط': {
    counts: ['length', 'v1'],
    en: {
      'one other': '{length} registered member • {v1} active subscriptions',
      'other one': '{length} registered members • {v1} active subscription',
      'one one': '{length} registered member • {v1} active subscription',
    },
    ar: {
      'few other': '{length} أعضاء مسجلين • {v1} اشتراك نشط',
      'other few': '{length} عضو مسجل • {v1} اشتراكات نشطة',
      'few few': '{length} أعضاء مسجلين • {v1} اشتراكات نشطة',
    },
  },
  'تم استيراد {imported} عضو ✅': {
    counts: ['imported'],
    en: { one: '{imported} member imported ✅' },
    ar: { few: 'تم استيراد {imported} أعضاء ✅' },
  },
  'تم استيراد {imported} عضو': {
    counts: ['imported'],
    en: { one: '{imported} member imported' },
    ar: { few: 'تم استيراد {imported} أعضاء' },
  },
  'جاري استيراد {ok} عضو…': { counts: ['ok'], en: { one: 'Importing {ok} member…' }, ar: { few: 'جاري استيراد {ok} أعضاء…' } },
  'استيراد {ok} عضو': { counts: ['ok'], en: { one: 'Import {ok} member' }, ar: { few: 'استيراد {ok} أعضاء' } },
  '{dup} مكرر (هيتخطى)': { counts: ['dup'], en: { one: '{dup} duplicate (will be skipped)' } },
  'تم استخراج {length} رمز فريد': {
    counts: ['length'],
    en: { one: '{length} unique code extracted' },
    ar: { few: 'تم استخراج {length} رموز فريدة' },
  },
  'تم توليد {length} رموز {v1}': {
    counts: ['length'],
    en: { one: '{length} code generated {v1}' },
    ar: { few: 'تم توليد {length} رموز {v1}', other: 'تم توليد {length} رمز {v1}' },
  },
  'تم توليد {length} رمز في مجموعة: {v1}': {
    counts: ['length'],
    en: { one: '{length} code generated in batch: {v1}' },
    ar: { few: 'تم توليد {length} رموز في مجموعة: {v1}' },
  },
  كود: { counts: ['n'], en: { one: 'code', other: 'codes' }, ar: { few: 'أكواد' } },
  'عضو مسجل وشه': {
    counts: ['n'],
    en: { one: 'member with a registered face' },
    ar: { few: 'أعضاء مسجلين وشهم' },
  },
  'باقي {sessionsLeft} حصة': { counts: ['sessionsLeft'], en: { one: '{sessionsLeft} session left' }, ar: { few: 'باقي {sessionsLeft} حصص' } },
  'باقي {s} حصة': { counts: ['s'], en: { one: '{s} session left' }, ar: { few: 'باقي {s} حصص' } },
  'باقي {d} يوم': { counts: ['d'], en: { one: '{d} day left' }, ar: { few: 'باقي {d} أيام' } },
  'باقي {days} يوم': { counts: ['days'], en: { one: '{days} day left' }, ar: { few: 'باقي {days} أيام' } },
  '{s} حصة • {d} يوم': {
    counts: ['s', 'd'],
    en: { 'one other': '{s} session • {d} days', 'other one': '{s} sessions • {d} day', 'one one': '{s} session • {d} day' },
    ar: { 'few other': '{s} حصص • {d} يوم', 'other few': '{s} حصة • {d} أيام', 'few few': '{s} حصص • {d} أيام' },
  },
  '{sessions} حصة / {durationDays} يوم': {
    counts: ['sessions', 'durationDays'],
    en: {
      'one other': '{sessions} session / {durationDays} days',
      'other one': '{sessions} sessions / {durationDays} day',
      'one one': '{sessions} session / {durationDays} day',
    },
    ar: {
      'few other': '{sessions} حصص / {durationDays} يوم',
      'other few': '{sessions} حصة / {durationDays} أيام',
      'few few': '{sessions} حصص / {durationDays} أيام',
    },
  },
  '{sessions} حصة': { counts: ['sessions'], en: { one: '{sessions} session' }, ar: { few: '{sessions} حصص' } },
  ' ({sessions} حصة)': { counts: ['sessions'], en: { one: ' ({sessions} session)' }, ar: { few: ' ({sessions} حصص)' } },
  '{v0} يوم': { counts: ['v0'], en: { one: '{v0} day' }, ar: { few: '{v0} أيام' } },
  '{days} يوم': { counts: ['days'], en: { one: '{days} day' }, ar: { few: '{days} أيام' } },
  '{d} يوم': { counts: ['d'], en: { one: '{d} day' }, ar: { few: '{d} أيام' } },
  '{durationDays} يوم': { counts: ['durationDays'], en: { one: '{durationDays} day' }, ar: { few: '{durationDays} أيام' } },
  يوم: { counts: ['n'], en: { one: 'day' }, ar: { few: 'أيام' } },
  '{remainingDays} من {maxDays} يوم': {
    counts: ['maxDays'],
    en: { one: '{remainingDays} of {maxDays} day' },
    ar: { few: '{remainingDays} من {maxDays} أيام' },
  },
  '{startDate} ← {endDate} • {days} يوم {v3}': {
    counts: ['days'],
    en: { one: '{startDate} → {endDate} • {days} day {v3}' },
    ar: { few: '{startDate} ← {endDate} • {days} أيام {v3}' },
  },
  'هياخد {v0} أيام هدية على اشتراكه تلقائيًا 🎁': {
    counts: ['v0'],
    en: { one: "They'll get {v0} bonus day on their subscription automatically 🎁" },
    ar: { few: 'هياخد {v0} أيام هدية على اشتراكه تلقائيًا 🎁', other: 'هياخد {v0} يوم هدية على اشتراكه تلقائيًا 🎁' },
  },
  'زيارة/شهر': { counts: ['n'], en: { one: 'visit/month' }, ar: { few: 'زيارات/شهر' } },
  'أهلاً {first}. {streakWeeks} أسابيع ورا بعض. كمّل': {
    counts: ['streakWeeks'],
    en: { one: 'Welcome {first}. {streakWeeks} week in a row. Keep going' },
    ar: { few: 'أهلاً {first}. {streakWeeks} أسابيع ورا بعض. كمّل', other: 'أهلاً {first}. {streakWeeks} أسبوع ورا بعض. كمّل' },
  },
  '{streakWeeks} أسابيع ورا بعض': {
    counts: ['streakWeeks'],
    en: { one: '{streakWeeks} week in a row' },
    ar: { few: '{streakWeeks} أسابيع ورا بعض', other: '{streakWeeks} أسبوع ورا بعض' },
  },

  // ------------------------------------------------------------ finance and shop
  '{transactions} عملية': { counts: ['transactions'], en: { one: '{transactions} transaction' }, ar: { few: '{transactions} عمليات' } },
  '{newMembers} جديد • {renewals} تجديد': {
    counts: ['renewals'],
    en: { one: '{newMembers} new • {renewals} renewal' },
    ar: { few: '{newMembers} جديد • {renewals} تجديدات' },
  },
  '{newMembersToday} اليوم • {renewalsMonth} تجديد': {
    counts: ['renewalsMonth'],
    en: { one: '{newMembersToday} today • {renewalsMonth} renewal' },
    ar: { few: '{newMembersToday} اليوم • {renewalsMonth} تجديدات' },
  },
  '{uniqueVisitors} عضو مختلف': {
    counts: ['uniqueVisitors'],
    en: { one: '{uniqueVisitors} unique member' },
    ar: { few: '{uniqueVisitors} أعضاء مختلفين' },
  },
  '👥 الحضور: *{checkins}* دخول ({uniqueVisitors} عضو)': {
    counts: ['checkins', 'uniqueVisitors'],
    en: {
      'one other': '👥 Attendance: *{checkins}* check-in ({uniqueVisitors} members)',
      'other one': '👥 Attendance: *{checkins}* check-ins ({uniqueVisitors} member)',
      'one one': '👥 Attendance: *{checkins}* check-in ({uniqueVisitors} member)',
    },
    ar: { 'other few': '👥 الحضور: *{checkins}* دخول ({uniqueVisitors} أعضاء)' },
  },
  'على {debtors} عضو': { counts: ['debtors'], en: { one: 'across {debtors} member' }, ar: { few: 'على {debtors} أعضاء' } },
  'من {totalMembers} عضو • {expiredMembers} منتهي{v2}': {
    counts: ['totalMembers'],
    en: { one: 'of {totalMembers} member • {expiredMembers} expired{v2}' },
    ar: { few: 'من {totalMembers} أعضاء • {expiredMembers} منتهي{v2}' },
  },
  'عضو داخل الجيم وقت التحديث': {
    counts: ['n'],
    en: { one: 'member in the gym at the last refresh' },
    ar: { few: 'أعضاء داخل الجيم وقت التحديث' },
  },
  '{length} بند': { counts: ['length'], en: { one: '{length} entry' }, ar: { few: '{length} بنود' } },
  '{length} فاتورة': { counts: ['length'], en: { one: '{length} invoice' }, ar: { few: '{length} فواتير' } },
  'الأرقام دي بتغطي أحدث {count} فاتورة بس في الفترة دي': {
    counts: ['count'],
    en: { one: 'These figures cover only the newest {count} order of this period' },
    ar: { few: 'الأرقام دي بتغطي أحدث {count} فواتير بس في الفترة دي' },
  },
  '⭐ كسب {loyaltyPointsEarned} نقطة ولاء': {
    counts: ['loyaltyPointsEarned'],
    en: { one: '⭐ Earned {loyaltyPointsEarned} loyalty point' },
    ar: { few: '⭐ كسب {loyaltyPointsEarned} نقاط ولاء' },
  },
  'يكفي ~{days} يوم': { counts: ['days'], en: { one: 'Lasts ~{days} day' }, ar: { few: 'يكفي ~{days} أيام' } },
  'الإجمالي ({count} حصة)': { counts: ['count'], en: { one: 'Total ({count} session)' }, ar: { few: 'الإجمالي ({count} حصص)' } },
  'الإجمالي ({length} اشتراك)': {
    counts: ['length'],
    en: { one: 'Total ({length} subscription)' },
    ar: { few: 'الإجمالي ({length} اشتراكات)' },
  },
  'شرفتنا {visits} مرات في {gym} 💪 وشكرًا على ثقتك!': {
    counts: ['visits'],
    en: { one: "You've visited {gym} {visits} time 💪 thanks for your trust!" },
    ar: { few: 'شرفتنا {visits} مرات في {gym} 💪 وشكرًا على ثقتك!', other: 'شرفتنا {visits} مرة في {gym} 💪 وشكرًا على ثقتك!' },
  },
  'جه قبل كده {visits} مرة — هتتسجل حصة جديدة النهارده': {
    counts: ['visits'],
    en: { one: 'Came {visits} time before — a new session will be recorded today' },
    ar: { few: 'جه قبل كده {visits} مرات — هتتسجل حصة جديدة النهارده' },
  },
  'جه حصص يومية {visits} مرة قبل الاشتراك': {
    counts: ['visits'],
    en: { one: 'Came for day passes {visits} time before subscribing' },
    ar: { few: 'جه حصص يومية {visits} مرات قبل الاشتراك' },
  },
  '• باقة {name}: {price} ({durationDays} يوم)': {
    counts: ['durationDays'],
    en: { one: '• {name} package: {price} ({durationDays} day)' },
    ar: { few: '• باقة {name}: {price} ({durationDays} أيام)' },
  },
  '{totalSoldQty} قطعة • {ordersCount} فاتورة': {
    counts: ['totalSoldQty', 'ordersCount'],
    en: {
      'one other': '{totalSoldQty} item • {ordersCount} invoices',
      'other one': '{totalSoldQty} items • {ordersCount} invoice',
      'one one': '{totalSoldQty} item • {ordersCount} invoice',
    },
    ar: {
      'few other': '{totalSoldQty} قطع • {ordersCount} فاتورة',
      'other few': '{totalSoldQty} قطعة • {ordersCount} فواتير',
      'few few': '{totalSoldQty} قطع • {ordersCount} فواتير',
    },
  },
  '{count} قطعة • {amount}': { counts: ['count'], en: { one: '{count} item • {amount}' }, ar: { few: '{count} قطع • {amount}' } },
  '{count} عيد ميلاد يوم {date}': {
    counts: ['count'],
    en: { one: '{count} birthday on {date}' },
    ar: { few: '{count} أعياد ميلاد يوم {date}' },
  },
  '{day} {hour} • {count} زيارة': { counts: ['count'], en: { one: '{day} {hour} • {count} visit' }, ar: { few: '{day} {hour} • {count} زيارات' } },
  زيارة: { counts: ['n'], en: { one: 'visit' }, ar: { few: 'زيارات' } },
  'خلصت {done} من {total} خطوات': {
    counts: ['total'],
    en: { one: '{done} of {total} step done' },
    ar: { few: 'خلصت {done} من {total} خطوات', other: 'خلصت {done} من {total} خطوة' },
  },

  // ------------------------------------------------------------ operations
  'اتضاف {n} خزنة ✅': { counts: ['n'], en: { one: '{n} locker added ✅' }, ar: { few: 'اتضاف {n} خزن ✅' } },
  '{v0} أسابيع': { counts: ['v0'], en: { one: '{v0} week' }, ar: { few: '{v0} أسابيع', other: '{v0} أسبوع' } },
  '{n} شهور': { counts: ['n'], en: { one: '{n} month' }, ar: { few: '{n} شهور', other: '{n} شهر' } },
  'خلّصت *{title}* — {target} يوم حضور.': {
    counts: ['target'],
    en: { one: 'You finished *{title}* — {target} day of attendance.' },
    ar: { few: 'خلّصت *{title}* — {target} أيام حضور.' },
  },
  '{size} يوم • {minutes}{v2}': { counts: ['size'], en: { one: '{size} day • {minutes}{v2}' }, ar: { few: '{size} أيام • {minutes}{v2}' } },
  ' • اتأخر {lateDays} مرة': { counts: ['lateDays'], en: { one: ' • late {lateDays} time' }, ar: { few: ' • اتأخر {lateDays} مرات' } },
  '• {classAttendees} مشترك': { counts: ['classAttendees'], en: { one: '• {classAttendees} attendee' }, ar: { few: '• {classAttendees} مشتركين' } },
  دقيقة: { counts: ['n'], ar: { few: 'دقائق' } },

  // ------------------------------------------------------------ training and growth
  'الهدف: {v0} • المستوى: {v1} • {days} أيام في الأسبوع': {
    counts: ['days'],
    en: { one: 'Goal: {v0} • Level: {v1} • {days} day a week' },
    ar: { few: 'الهدف: {v0} • المستوى: {v1} • {days} أيام في الأسبوع', other: 'الهدف: {v0} • المستوى: {v1} • {days} يوم في الأسبوع' },
  },
  '🏋️ *برنامج التمرين: {name} — {days} أيام*': {
    counts: ['days'],
    en: { one: '🏋️ *Workout program: {name} — {days} day*' },
    ar: { few: '🏋️ *برنامج التمرين: {name} — {days} أيام*', other: '🏋️ *برنامج التمرين: {name} — {days} يوم*' },
  },
  'الإجمالي: *{v0}%* ({doneCount} من {total} تمرين)': {
    counts: ['total'],
    en: { one: 'Total: *{v0}%* ({doneCount} of {total} exercise)' },
    ar: { few: 'الإجمالي: *{v0}%* ({doneCount} من {total} تمارين)' },
  },
  تمرين: { counts: ['n'], en: { one: 'exercise', other: 'exercises' }, ar: { few: 'تمارين' } },
  أيام: { counts: ['n'], en: { one: 'day' }, ar: { few: 'أيام', other: 'يوم' } },
  أسابيع: { counts: ['n'], en: { one: 'week' }, ar: { few: 'أسابيع', other: 'أسبوع' } },
  'باقي لهم {lowS} حصص أو أقل': {
    counts: ['lowS'],
    en: { one: '{lowS} session or fewer left' },
    ar: { few: 'باقي لهم {lowS} حصص أو أقل', other: 'باقي لهم {lowS} حصة أو أقل' },
  },
  'بقالهم {riskDays} يوم ما جوش': {
    counts: ['riskDays'],
    en: { one: "Haven't come in for {riskDays} day" },
    ar: { few: 'بقالهم {riskDays} أيام ما جوش' },
  },
  '{v0} أيام هدية': { counts: ['v0'], en: { one: '{v0} bonus day' }, ar: { few: '{v0} أيام هدية', other: '{v0} يوم هدية' } },
  '+{days} يوم هدية • {createdAt}': {
    counts: ['days'],
    en: { one: '+{days} bonus day • {createdAt}' },
    ar: { few: '+{days} أيام هدية • {createdAt}' },
  },
  '🤝 {referrerName} كسب {days} أيام هدية': {
    counts: ['days'],
    en: { one: '🤝 {referrerName} earned {days} bonus day' },
    ar: { few: '🤝 {referrerName} كسب {days} أيام هدية', other: '🤝 {referrerName} كسب {days} يوم هدية' },
  },
  ' و{streakWeeks} أسابيع ورا بعض من غير ما تقطع 🔥': {
    counts: ['streakWeeks'],
    en: { one: ' and {streakWeeks} week in a row without a break 🔥' },
    ar: { few: ' و{streakWeeks} أسابيع ورا بعض من غير ما تقطع 🔥', other: ' و{streakWeeks} أسبوع ورا بعض من غير ما تقطع 🔥' },
  },
  'اتواصلنا {contacts} مرة • {lastContact}': {
    counts: ['contacts'],
    en: { one: 'Contacted {contacts} time • {lastContact}' },
    ar: { few: 'اتواصلنا {contacts} مرات • {lastContact}' },
  },
  'عضو وكسب': { counts: ['n'], en: { one: 'member and earned' }, ar: { few: 'أعضاء وكسب' } },
  'يوم هدية:': { counts: ['n'], en: { one: 'bonus day:' }, ar: { few: 'أيام هدية:' } },
  'أسبوع ورا بعض': { counts: ['n'], en: { one: 'week in a row' }, ar: { few: 'أسابيع ورا بعض' } },
  أسبوع: { counts: ['n'], en: { one: 'week' }, ar: { few: 'أسابيع' } },

  // ------------------------------------------------------------ messaging
  'تم فتح {v0} محادثة': { counts: ['v0'], en: { one: '{v0} chat opened' }, ar: { few: 'تم فتح {v0} محادثات' } },
  'تم فتح {sentCount} محادثة': { counts: ['sentCount'], en: { one: '{sentCount} chat opened' }, ar: { few: 'تم فتح {sentCount} محادثات' } },
  'اتبعت تلقائي لـ {done} عضو ✅': {
    counts: ['done'],
    en: { one: 'Sent automatically to {done} member ✅' },
    ar: { few: 'اتبعت تلقائي لـ {done} أعضاء ✅' },
  },
  'اتبعت تلقائي لـ {sent} عضو ✅': {
    counts: ['sent'],
    en: { one: 'Sent automatically to {sent} member ✅' },
    ar: { few: 'اتبعت تلقائي لـ {sent} أعضاء ✅' },
  },
  'رسالة واتساب جماعية — {length} عضو': {
    counts: ['length'],
    en: { one: 'Bulk WhatsApp message — {length} member' },
    ar: { few: 'رسالة واتساب جماعية — {length} أعضاء' },
  },
  '{length} حرف': { counts: ['length'], en: { one: '{length} character' }, ar: { few: '{length} حروف' } },
  '{length} رقم صالح': { counts: ['length'], en: { one: '{length} valid number' }, ar: { few: '{length} أرقام صالحة' } },
  '{v0} رقم غير صالح': { counts: ['v0'], en: { one: '{v0} invalid number' }, ar: { few: '{v0} أرقام غير صالحة' } },
  'حملات ذكية للأعضاء بضغطة — اتبعت النهارده {sentToday} رسالة': {
    counts: ['sentToday'],
    en: { one: 'Smart member campaigns in one click — {sentToday} message sent today' },
    ar: { few: 'حملات ذكية للأعضاء بضغطة — اتبعت النهارده {sentToday} رسائل' },
  },
  'ابعت الكل تلقائي ({v0} رسالة)': {
    counts: ['v0'],
    en: { one: 'Send all automatically ({v0} message)' },
    ar: { few: 'ابعت الكل تلقائي ({v0} رسائل)' },
  },
  'أنجزت {done} من {total} رسالة': {
    counts: ['total'],
    en: { one: 'Done {done} of {total} message' },
    ar: { few: 'أنجزت {done} من {total} رسائل' },
  },
};
