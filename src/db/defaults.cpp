// Seeded default settings and the switch of the stored default texts between the two
// languages.
#include <string>
#include <string_view>
#include <utility>

#include "db/i18n.hpp"
#include "db/schema.hpp"
#include "db/schema_internal.hpp"

namespace db {

namespace {

// Same in both languages, in insertion order.
constexpr std::pair<const char*, const char*> PLAIN_DEFAULTS[] = {
    {"qr_card_fee", "0"},
    {"tax_percent", "0"},
    {"loyalty_points_per_100_currency", "10"},
    {"loyalty_points_per_currency_unit", "10"},
    {"gym_name", "Gym Quorvel"},
    {"gym_phone", ""},
    {"gym_address", ""},
    {"country_code", "20"},
    {"whatsapp_mode", "app"},
    {"monthly_target", "0"},
    {"checkin_cooldown_min", "60"},
    {"at_risk_days", "10"},
    {"auto_backup", "1"},
    {"day_pass_price", "50"},
    {"max_freeze_days", "30"},
    {"low_sessions_alert", "2"},
    {"morning_brief", "1"},
    {"referral_reward_days", "7"},
    {"owner_phone", ""},
    {"owner_report_time", "22:00"},
    {"streak_min_visits", "2"},
    {"gym_capacity", "60"},
    {"avg_stay_min", "90"},
    {"season_mode", "auto"},
    {"season_hours", ""},
    {"wa_api_mode", "manual"},
    {"auto_whatsapp_daily", "0"},
};

// Texts that exist in both languages: (key, Arabic, English), in insertion order. The
// switch below compares against these exact texts, so a value the user changed stays.
struct LangDefault {
    const char* key;
    const char* ar;
    const char* en;
};
constexpr LangDefault LANGUAGE_DEFAULTS[] = {
    {"currency", "ج.م", "EGP"},
    {"kiosk_message", "يلا نكسّر الدنيا النهارده 💪", "Let's crush it today 💪"},
    {"opening_hours", "من 7 الصبح لـ 12 بالليل", "7 AM to 12 midnight"},
    {"contract_terms",
     "1. الاشتراك شخصي ولا يجوز التنازل عنه لشخص آخر.\n"
     "2. المبالغ المدفوعة غير قابلة للاسترداد بعد بدء الاشتراك.\n"
     "3. يلتزم العضو بتعليمات المدربين وقواعد استخدام الأجهزة.\n"
     "4. إدارة الصالة غير مسؤولة عن المتعلقات الشخصية خارج الخزائن.\n"
     "5. يحق للإدارة إيقاف الاشتراك في حالة الإساءة أو مخالفة القواعد.\n"
     "6. يقر العضو بأن حالته الصحية تسمح بممارسة التمارين الرياضية.",
     "1. The membership is personal and cannot be transferred to anyone else.\n"
     "2. Payments are non-refundable once the membership has started.\n"
     "3. The member follows the trainers' instructions and the rules for using the equipment.\n"
     "4. The gym is not responsible for personal belongings left outside the lockers.\n"
     "5. The gym may suspend the membership for misconduct or for breaking the rules.\n"
     "6. The member confirms that their health allows them to exercise."},
};

constexpr std::string_view INSERT_MISSING = "INSERT OR IGNORE INTO settings (key, value) VALUES (?1, ?2)";

}  // namespace

void seed_plain_settings(Conn* c) {
    Stmt st(c, INSERT_MISSING);
    for (const auto& [key, value] : PLAIN_DEFAULTS) {
        st.bind(1, std::string(key)).bind(2, std::string(value));
        st.exec();
        st.reset();
    }
    // The first-run password that sign-in refuses and reports lives in the settings
    // rather than in the code; it is not one of the keys the settings screen edits.
    st.bind(1, std::string("default_password")).bind(2, std::string("velum847"));
    st.exec();
}

void seed_language_settings(Conn* c) {
    Stmt st(c, INSERT_MISSING);
    for (const auto& d : LANGUAGE_DEFAULTS) {
        st.bind(1, std::string(d.key)).bind(2, std::string(i18n::ENGLISH ? d.en : d.ar));
        st.exec();
        st.reset();
    }
}

void seed_default_settings(Conn* c) {
    seed_plain_settings(c);
    seed_language_settings(c);
}

// No transaction: the caller decides; rows changed before a failure stay changed.
int switch_default_language(Conn* c, bool english) {
    int changed = 0;
    for (const auto& d : LANGUAGE_DEFAULTS) {
        changed += exec(c, "UPDATE settings SET value = ?1 WHERE key = ?2 AND value = ?3",
                        {std::string(english ? d.en : d.ar), std::string(d.key),
                         std::string(english ? d.ar : d.en)});
    }
    return changed;
}

}  // namespace db
