#pragma once
// The system module: settings the interface may edit, branding, the interface
// language, manual backups, WhatsApp Cloud API settings, external links and system
// information. Named sys: the C library already declares a global function system.
#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "dispatch/json.hpp"

struct AppState;

namespace sys {

// The settings keys get_settings returns and save_settings writes; a key matches
// only byte for byte.
inline constexpr std::array<std::string_view, 33> SETTINGS_KEYS = {
    "gym_capacity", "avg_stay_min", "season_mode", "season_hours", "opening_hours",
    "contract_terms", "wa_api_mode", "auto_whatsapp_daily", "referral_reward_days",
    "owner_phone", "owner_report_time", "streak_min_visits", "gym_name", "gym_phone",
    "gym_address", "currency", "country_code", "whatsapp_mode", "monthly_target",
    "checkin_cooldown_min", "at_risk_days", "tax_percent", "qr_card_fee",
    "loyalty_points_per_100_currency", "loyalty_points_per_currency_unit", "auto_backup",
    "day_pass_price", "expense_categories", "receipt_footer", "max_freeze_days",
    "low_sessions_alert", "morning_brief", "kiosk_message",
};

inline constexpr std::array<std::string_view, 9> BRAND_KEYS = {
    "brand_app_name", "brand_tagline", "brand_logo", "brand_primary", "brand_font",
    "brand_text_color", "brand_font_scale", "brand_radius", "brand_mode",
};

inline constexpr size_t MAX_LOGO_BYTES = 1'500'000;
inline constexpr const char* VERSION = GYM_VERSION;  // the build's one version (CMakeLists.txt)

bool is_settings_key(std::string_view key);
bool is_brand_key(std::string_view key);

struct WaConfig {
    std::string phoneNumberId;
    std::string token;
    std::string templateName;
    std::string templateLang;
};
GYM_RECORD(WaConfig, phoneNumberId, token, templateName, templateLang)

struct SystemInfo {
    std::string dbPath;
    std::string backupDir;
    std::string lastBackup;
    std::string version;
};
GYM_RECORD(SystemInfo, dbPath, backupDir, lastBackup, version)

using StringMap = std::map<std::string, std::string>;

// Settings and the card fee.
StringMap get_settings(AppState& st, const std::string& token);
void save_settings(AppState& st, const std::string& token, const StringMap& values);
int64_t get_qr_card_fee(AppState& st, const std::string& token);
void set_qr_card_fee(AppState& st, const std::string& token, int64_t fee);

// Branding.
StringMap get_branding(AppState& st);
void save_branding(AppState& st, const std::string& token, const StringMap& values);

// Interface language (no session: chosen before anyone signs in).
std::string get_language(AppState& st);
void set_language(AppState& st, const std::string& lang);
bool language_chosen(AppState& st);

// Manual backup.
std::string backup_now(AppState& st, const std::string& token);

// WhatsApp Cloud API settings, external links, system information.
WaConfig get_wa_config(AppState& st, const std::string& token);
void save_wa_config(AppState& st, const std::string& token, const WaConfig& config);
void open_external(AppState& st, const std::string& token, const std::string& url);
SystemInfo get_system_info(AppState& st, const std::string& token);

// The backup folder beside a database file ("backups" when it has no parent).
std::filesystem::path backup_dir(const std::filesystem::path& db_path);

// ---- Protected storage of the access token ----

// Encrypts a token for storage; the result names the store that holds its key.
// An empty token stays empty. Throws CommandError when no key can be had.
std::string protect_secret(const std::string& plain, const std::optional<std::string>& current);
// Reads a stored value: a legacy plain value as it is; a protected one decrypted, or
// the empty text when it cannot be decrypted.
std::string reveal_secret(const std::string& stored);

// The per-user data folder, where the key file lives when the desktop keyring can't
// serve; start-up sets it. Without one, a key file can't be had.
void set_data_dir(const std::filesystem::path& dir);
// Test seam: with a folder, keys live only in a key file there and the desktop
// keyring is never asked; std::nullopt restores the product's stores.
void set_key_dir_for_tests(std::optional<std::filesystem::path> dir);

// ---- URL opener ----

// Starts the desktop's URL opener with the URL as its only argument (no shell, not
// waited for). Throws CommandError with the system's text when it cannot start.
void open_url(const std::string& url);
// Starts program with one argument, detached from our input and output; children
// that ended are reaped on every call. Returns the child's id.
int spawn_detached(const char* program, const std::string& arg);
// Reaps ended children started by spawn_detached; returns how many still run.
size_t reap_children();

// Test seam: replaces the opener (nullptr restores xdg-open).
void set_url_opener_for_tests(std::function<void(const std::string&)> opener);

}  // namespace sys
