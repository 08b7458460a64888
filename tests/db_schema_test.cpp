// Schema upkeep at start: a fresh file, a second start, files of earlier versions,
// what stops start-up, the expired-session purge and the default-language switch.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "auth/catalogue.hpp"
#include "db/db.hpp"
#include "db/i18n.hpp"
#include "db/schema.hpp"
#include "fixture.hpp"
#include "startup/startup.hpp"

namespace fs = std::filesystem;

namespace {

// The path lives in the open state, so this needs app.state to be set; once the state has been
// released, use a copy taken earlier.
fs::path db_file(const fx::TestApp& app) { return app.state->db_path; }

// Plays a program restart on the same file: the old state is released, then open_state runs the
// whole start-up again. Tests fetch app.conn() anew after this call instead of reusing a
// connection pointer taken before it. If open_state throws, app.state stays empty.
void restart(fx::TestApp& app) {
    // Copied before the reset, because db_file reads the path out of the state that the next line
    // destroys.
    fs::path p = db_file(app);
    // Released first on purpose: a plain assignment would build the new state while the old one
    // still existed, so two states would share the file for a moment.
    app.state.reset();
    app.state = app::open_state(p);
}

// Gives the first column of each row, in the order the query returns them; ps fills ?1, ?2 and so
// on. Queries passed here wrap nullable columns in COALESCE, since one NULL joined with || turns
// the whole text into NULL.
std::vector<std::string> texts(db::Conn* c, const std::string& sql, const db::Params& ps = {}) {
    return db::collect<std::string>(c, sql, ps, [](db::Stmt& s) { return s.text(0); });
}

// Order and duplicates are lost in the set, so a comparison through it proves which values exist
// but not how many rows hold them. Tests that must catch a doubled row compare the vector from
// texts or a COUNT(*) instead.
std::set<std::string> text_set(db::Conn* c, const std::string& sql) {
    auto v = texts(c, sql);
    return {v.begin(), v.end()};
}

std::vector<std::string> columns(db::Conn* c, const std::string& table) {
    return texts(c, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", {table});
}

// Leaves out the engine's own tables, such as sqlite_sequence, which SQLite adds by itself for
// AUTOINCREMENT keys. The sorted set also gives both dumps a fixed table order that does not
// depend on when each table was created.
std::set<std::string> user_tables(db::Conn* c) {
    return text_set(c, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
}

// Every row of every table plus the schema text, to compare two starts.
std::string dump(db::Conn* c) {
    // The schema text goes in first, so a changed column definition, index or trigger shows up
    // even when no row differs.
    std::string out;
    for (const auto& sql : texts(c, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master "
                                    "ORDER BY type, name"))
        out += sql + "\n";
    for (const auto& t : user_tables(c)) {
        // Rowid order makes the output repeatable for an unchanged file. It also means each table
        // must have a rowid: one created WITHOUT ROWID would make this query fail.
        db::Stmt st(c, "SELECT * FROM " + t + " ORDER BY rowid");
        while (st.step()) {
            out += t + ":";
            for (int i = 0; i < st.columns(); ++i) {
                // For a NULL column sqlite3_column_text returns a null pointer, which must not be
                // turned into a string; it is written as empty text.
                const unsigned char* v = sqlite3_column_text(st.raw(), i);
                out += "|" + std::to_string(sqlite3_column_type(st.raw(), i)) + ":" +
                       (v ? reinterpret_cast<const char*>(v) : "");
            }
            out += "\n";
        }
    }
    return out;
}

// The dump of a file with what depends on the day and on chance masked: instants near the
// clock (seed times, built-in rows' created_at), today's date (the backup marker) and
// random ids. An id is named by the row it keys (its table and next two values), so the
// links between rows still show. Rows come in the order they were written (the order of
// the steps shows in the settings' markers), but for the link tables, which are not keyed
// by their first column: the order in which a role's permissions are linked follows the
// random ids, so their rows are sorted. The engine's own
// statistics table is left out: ANALYZE decides it, not start-up's steps.
std::string masked_dump(db::Conn* c) {
    // The clock and the date are read once, so that all rows are masked against the same instant.
    const int64_t now = db::now_ms();
    const std::string today = db::today_str();
    const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
    // Turns one column into text with the time-dependent parts masked. Both passes use it, so a
    // row's label in pass 1 and its contents in pass 2 are masked alike. NULL comes back as empty
    // text.
    auto value = [&](db::Stmt& st, int i) -> std::string {
        int type = sqlite3_column_type(st.raw(), i);
        if (type == SQLITE_NULL) return "";
        if (type == SQLITE_INTEGER) {
            int64_t n = sqlite3_column_int64(st.raw(), i);
            // The window is two days, 172,800,000 ms, on either side of the clock. Ordinary
            // numbers lie far outside it: a price of 500 or a created_at of 0 is over a trillion
            // away and is printed as it is. A fixed instant in seed data would be masked too if it
            // fell inside the window.
            return std::llabs(n - now) < 2 * 86'400'000LL ? "<now>" : std::to_string(n);
        }
        const unsigned char* text = sqlite3_column_text(st.raw(), i);
        std::string v = text ? reinterpret_cast<const char*>(text) : "";
        // The whole value must equal today's date; a date inside a longer text is left as it
        // stands and would make the dump differ from day to day.
        return v == today ? "<today>" : v;
    };
    // Pass 1: the name of every id that keys a row of its own table (the table's one
    // primary-key column).
    auto keyed_by_first_column = [&](const std::string& t) {
        return db::q_i64(c, "SELECT COUNT(*) FROM pragma_table_info(?1) WHERE pk > 0", {t}) == 1 &&
               db::q_i64(c, "SELECT pk FROM pragma_table_info(?1) WHERE cid = 0", {t}) == 1;
    };
    // Maps each random id to its readable label. The map must be complete before pass 2 starts,
    // because a row may refer to an id in a table that comes later in the alphabet.
    std::map<std::string, std::string> names;
    // Labels already given out, over all tables, so that two ids cannot end up with the same one.
    std::set<std::string> taken;
    for (const auto& t : user_tables(c)) {
        if (!keyed_by_first_column(t)) continue;
        db::Stmt st(c, "SELECT * FROM " + t + " ORDER BY rowid");
        while (st.step()) {
            std::string key = value(st, 0);
            // Keys that are not random, such as the names in settings or counted integers, are the
            // same on each run and stay readable without a label.
            if (!std::regex_match(key, uuid)) continue;
            // The label is built from the table and up to two following values: a row of table t
            // holding A and B becomes <t|A|B>. Ids within those values are written as ? since they
            // are random too, and each value is cut to 40 bytes to keep long texts short. The min
            // covers tables with fewer than three columns.
            std::string name = "<" + t;
            for (int i = 1; i < std::min(3, st.columns()); ++i)
                name += "|" + std::regex_replace(value(st, i), uuid, "?").substr(0, 40);
            std::string unique = name + ">";
            // Rows whose label would be equal are numbered from 2 in rowid order: the second
            // <t|A|B> becomes <t|A|B#2>, the third <t|A|B#3>. Without the number, a link to the
            // wrong one of two similar rows would not show in the dump.
            for (int n = 2; taken.count(unique); ++n) unique = name + "#" + std::to_string(n) + ">";
            taken.insert(unique);
            // emplace keeps the first label if the same id also keys a row in a later table.
            names.emplace(key, unique);
        }
    }
    // Replaces each id found anywhere in a value, so ids embedded in longer text are handled as
    // well as plain key columns. An id that keys no row becomes <id>, which still shows that
    // something was there.
    auto rename_ids = [&](const std::string& v) {
        std::string out;
        size_t last = 0;
        for (auto it = std::sregex_iterator(v.begin(), v.end(), uuid); it != std::sregex_iterator(); ++it) {
            auto found = names.find(it->str());
            // Copies the text between the previous match and this one, then the label. last marks
            // the end of the previous match, and the return below adds what follows the final one;
            // a value without ids passes through unchanged.
            out += v.substr(last, size_t(it->position()) - last) + (found != names.end() ? found->second : "<id>");
            last = size_t(it->position() + it->length());
        }
        return out + v.substr(last);
    };
    std::string out;
    for (const char* pragma : {"user_version", "application_id", "page_size", "auto_vacuum", "encoding"})
        out += std::string("pragma ") + pragma + " " +
               db::collect<std::string>(c, std::string("PRAGMA ") + pragma, {}, [&](db::Stmt& s) {
                   return value(s, 0);
               }).at(0) + "\n";
    // The filter is needed just for the schema text; the rows of that table are already left out,
    // because user_tables skips names that begin with sqlite_.
    for (const auto& sql : texts(c, "SELECT type || ' ' || name || ' ' || COALESCE(sql, '') FROM sqlite_master "
                                    "WHERE name <> 'sqlite_stat1' ORDER BY type, name"))
        out += sql + "\n";
    // Pass 2: the rows.
    for (const auto& t : user_tables(c)) {
        // Rows are gathered per table before they are written, so that those of a link table can
        // be sorted.
        std::vector<std::string> rows;
        db::Stmt st(c, "SELECT * FROM " + t + " ORDER BY rowid");
        while (st.step()) {
            std::string row = t + ":";
            for (int i = 0; i < st.columns(); ++i)
                row += "|" + std::to_string(sqlite3_column_type(st.raw(), i)) + ":" + rename_ids(value(st, i));
            rows.push_back(row);
        }
        // Sorting comes after the ids were replaced by labels. Sorted on the raw ids, the rows
        // would come out in a different order on each run. For the other tables the written order
        // is kept, as it is part of what the dump checks.
        if (!keyed_by_first_column(t)) std::sort(rows.begin(), rows.end());
        for (const auto& r : rows) out += r + "\n";
    }
    return out;
}

// Makes a database file from a script, the way an earlier version left it.
void write_file(const fs::path& path, const std::string& script) {
    // Uses a bare connection and not open_state, so no upkeep touches the file and the script's
    // tables are all it holds. It is closed again before a test starts the program on the same
    // path.
    db::Conn* c = db::open_connection(path);
    db::exec_batch(c, script);
    db::close_connection(c);
}

// Serves two checks: the keys are the complete list of tables, and each number is the column count
// in a newly made file. A new table or column needs an entry here as well as a new dump fixture.
// An upgraded file may have more columns, as users does when it keeps its old username.
const std::map<std::string, int> EXPECTED_COLUMN_COUNTS = {
    {"users", 11},           {"roles", 4},           {"permissions", 3},        {"user_roles", 2},
    {"role_permissions", 2}, {"sessions", 4},        {"audit_logs", 8},         {"settings", 2},
    {"members", 29},         {"packages", 9},        {"offers", 6},             {"qr_codes", 5},
    {"subscriptions", 13},   {"subscription_freezes", 10}, {"attendance_logs", 5}, {"member_progress", 14},
    {"payments", 10},        {"expenses", 7},        {"shift_closings", 12},    {"products", 12},
    {"orders", 16},          {"order_items", 7},     {"stock_movements", 9},    {"day_passes", 12},
    {"lockers", 9},          {"classes", 9},         {"class_bookings", 5},     {"pt_sessions", 9},
    {"staff_attendance", 5}, {"member_contracts", 6}, {"gift_cards", 14},       {"challenges", 8},
    {"family_groups", 4},    {"trainers", 10},       {"trainer_notes", 5},      {"workout_plans", 6},
    {"workout_exercises", 7}, {"bookings", 9},       {"member_programs", 15},   {"program_checks", 9},
    {"leads", 15},           {"referrals", 6},       {"message_templates", 6},  {"message_logs", 8},
};

// Compared as a complete set, on a new file and on an upgraded one, so an extra index fails the
// tests just as a missing one does. Indexes that SQLite makes itself for keys are filtered out by
// the queries.
const std::set<std::string> EXPECTED_INDEXES = {
    "idx_classes_start",    "idx_staff_att",        "idx_leads_status",        "idx_referrals_referrer",
    "idx_payments_created", "idx_payments_member",  "idx_subscriptions_member", "idx_expenses_created",
    "idx_stock_mov_created", "idx_attendance_ts",   "idx_attendance_member",   "idx_programs_member",
    "idx_daypass_date",     "idx_daypass_phone",    "idx_members_qr_code_unique",
    // Added for speed: the activity log, the card/phone lookup, the member list's visit counts.
    "idx_audit_logs_timestamp", "idx_members_phone", "idx_attendance_member_ts",
    // The message log's newest rows, today's messaged members, a member's newest messages.
    "idx_message_logs_created", "idx_message_logs_member",
    // The shop's period reads and the day-pass visit count by name.
    "idx_orders_created", "idx_order_items_order", "idx_daypass_name",
    // Added for speed: the dashboard and the finance reports.
    "idx_subscriptions_created", "idx_members_end_date", "idx_members_remaining", "idx_members_birth_md",
    "idx_members_sessions_left", "idx_payments_created_kind", "idx_attendance_ts_member",
    // Added for speed: the member list's order, columns and photos, its freeze ends, members' names by id.
    "idx_members_list", "idx_members_photo", "idx_freezes_member", "idx_members_id_names",
    // Added for speed: the face scanners' version check.
    "idx_members_face",
};

// Names of the settings a new file must hold. Values are checked for a sample in the fresh-file
// test and in full by the checked-in dump. The first-run password and the backup date are not
// listed, as the test treats them separately.
const std::set<std::string> SEEDED_KEYS = {
    "qr_card_fee", "tax_percent", "loyalty_points_per_100_currency", "loyalty_points_per_currency_unit",
    "gym_name", "gym_phone", "gym_address", "country_code", "whatsapp_mode", "monthly_target",
    "checkin_cooldown_min", "at_risk_days", "auto_backup", "day_pass_price", "max_freeze_days",
    "low_sessions_alert", "morning_brief", "referral_reward_days", "owner_phone", "owner_report_time",
    "streak_min_visits", "gym_capacity", "avg_stay_min", "season_mode", "season_hours", "wa_api_mode",
    "auto_whatsapp_daily", "currency", "kiosk_message", "opening_hours", "contract_terms",
};

// These sit in the settings table next to the real settings, so a test that lists the keys must
// expect them too. Later tests delete finance_backfill_v1 to make the finance copy run again.
const std::set<std::string> MARKERS = {
    "finance_backfill_v1", "rbac_defaults_v2", "rbac_defaults_v3", "rbac_defaults_v4", "rbac_defaults_v5",
    "rbac_defaults_v6", "templates_seed_v1", "templates_seed_v2", "templates_seed_v3", "templates_seed_v4",
};

// Tables, indexes and setting keys are compared as whole sets, so anything extra in a new file
// fails as well. Column names and order are spelled out for members and users; the other tables
// are checked here by their column count.
TEST(SchemaUpkeep, FreshFileGetsFullSchemaSettingsAndMarkers) {
    fx::TestApp app;
    auto* c = app.conn();

    std::set<std::string> want_tables;
    for (const auto& [t, n] : EXPECTED_COLUMN_COUNTS) want_tables.insert(t);
    EXPECT_EQ(user_tables(c), want_tables);
    for (const auto& [t, n] : EXPECTED_COLUMN_COUNTS) EXPECT_EQ(columns(c, t).size(), size_t(n)) << t;
    EXPECT_EQ(text_set(c, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"),
              EXPECTED_INDEXES);

    // Column order of a new file.
    EXPECT_EQ(columns(c, "members"),
              (std::vector<std::string>{"id", "full_name", "gender", "phone_number", "subscription_price",
                                        "subscription_start_date", "subscription_end_date", "package_id", "offer_id",
                                        "qr_code", "qr_card_fee", "vip_status", "total_loyalty_points",
                                        "paid_amount", "remaining_amount", "payment_status", "photo", "birth_date",
                                        "goal", "notes", "discount_amount", "created_at", "sessions_total",
                                        "sessions_used", "blocked", "block_reason", "referred_by",
                                        "face_descriptor", "family_id"}));
    EXPECT_EQ(columns(c, "users"),
              (std::vector<std::string>{"id", "email", "full_name", "password_hash", "active", "last_login",
                                        "created_at", "is_super_admin", "shift_start", "gender_scope", "phone"}));
    // SQLite keeps this switch per connection, not in the file, and has it off by default, so the
    // check shows that opening the state turned it on.
    EXPECT_EQ(db::q_i64(c, "PRAGMA foreign_keys"), 1);

    // The 31 defaults in English, the first-run password, the ten markers, nothing else.
    std::set<std::string> want_keys = SEEDED_KEYS;
    want_keys.insert(MARKERS.begin(), MARKERS.end());
    auto keys = text_set(c, "SELECT key FROM settings");
    keys.erase("last_auto_backup");  // written by the daily backup when it succeeds
    want_keys.insert("default_password");
    EXPECT_EQ(keys, want_keys);
    EXPECT_EQ(db::get_setting(c, "default_password"), "velum847");
    EXPECT_EQ(db::get_setting(c, "finance_backfill_v1"), "1");
    // A sample across kinds of setting: an empty text, numbers and switches stored as text, and
    // texts that depend on the language.
    std::map<std::string, std::string> values = {
        {"gym_name", "Gym Quorvel"},       {"gym_phone", ""},          {"country_code", "20"},
        {"owner_report_time", "22:00"},    {"auto_backup", "1"},       {"wa_api_mode", "manual"},
        {"auto_whatsapp_daily", "0"},      {"currency", "EGP"},        {"kiosk_message", "Let's crush it today 💪"},
        {"opening_hours", "7 AM to 12 midnight"},
    };
    for (const auto& [k, v] : values) EXPECT_EQ(db::get_setting(c, k), v) << k;
    // With value_or a missing setting fails the two checks below with a readable message, where
    // dereferencing an empty optional would be undefined. They look at the first and last clause;
    // the clauses between are held by the checked-in dump.
    auto terms = db::get_setting(c, "contract_terms").value_or("");
    EXPECT_TRUE(terms.starts_with("1. The membership is personal and cannot be transferred to anyone else.\n2. "));
    EXPECT_TRUE(terms.ends_with("\n6. The member confirms that their health allows them to exercise.")) << terms;
    EXPECT_TRUE(i18n::ENGLISH);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM sessions"), 0);
}

// The plain dump is used, not the masked one, so a row deleted and seeded again under a new random
// id would be caught.
TEST(SchemaUpkeep, SecondStartChangesNothing) {
    // Must stand before the app, whose construction already runs a start. With the clock held at
    // one instant, 2025-10-09 08:53:20 UTC, any time written by the second start would equal the
    // first, and a remaining difference comes from the steps themselves.
    fx::FixedClock clock(1'760'000'000'000);
    fx::TestApp app;
    std::string before = dump(app.conn());
    restart(app);
    EXPECT_EQ(dump(app.conn()), before);
}

// A new gym.db is exactly the file this start-up has always made: the same steps in the
// same order, the same markers and rows (fixture written by the start-up before the
// seeding moved out of the store). GYM_WRITE_FIXTURES=1 writes it anew.
TEST(SchemaUpkeep, FreshFileIsTheCheckedInDump) {
    // The fixture is found through the source directory given at build time, so the working
    // directory of the test run does not matter.
    const fs::path fixture = fs::path(GYM_TESTS_DIR) / "fixtures" / "fresh_gym.dump";
    fx::TestApp app;
    std::string got = masked_dump(app.conn());
    // getenv returns a null pointer when the variable is unset, so w is tested before a string is
    // made from it. When the fixture is rewritten the test still goes on and compares against the
    // new file, so that run passes this comparison by construction.
    if (const char* w = std::getenv("GYM_WRITE_FIXTURES"); w && std::string(w) == "1") {
        fs::create_directories(fixture.parent_path());
        // The temporary stream is closed at the end of the statement, so the text is on file
        // before it is read back below. Binary mode here and on reading keeps line ends from being
        // translated on Windows.
        std::ofstream(fixture, std::ios::binary) << got;
    }
    std::ifstream in(fixture, std::ios::binary);
    // ASSERT ends the test here; without the fixture, the comparison below would only print the
    // whole dump against nothing.
    ASSERT_TRUE(in) << "missing " << fixture;
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
    // The live clock runs here, so the second start is compared in masked form; the exact
    // comparison is made in SecondStartChangesNothing under a fixed clock.
    restart(app);
    EXPECT_EQ(masked_dump(app.conn()), got) << "a second start changed the file";
}

TEST(SchemaUpkeep, SettingsKeepUserValuesAndComeBackWhenDeleted) {
    // Each case edits a new file, restarts and reads one key. A value that is present is kept even
    // when empty or '0'; a deleted row gets its default back. The two language cases show that the
    // stored code is matched by exact case: 'ar' brings the Arabic text, while 'AR' leaves the
    // currency at the English EGP.
    struct Case {
        const char* setup;
        const char* key;
        const char* want;
    } cases[] = {
        {"UPDATE settings SET value = '' WHERE key = 'gym_name'", "gym_name", ""},
        {"UPDATE settings SET value = '0' WHERE key = 'auto_backup'", "auto_backup", "0"},
        {"DELETE FROM settings WHERE key = 'day_pass_price'", "day_pass_price", "50"},
        // The language-dependent texts follow the stored language at the next start.
        {"DELETE FROM settings WHERE key = 'kiosk_message';"
         "INSERT INTO settings (key, value) VALUES ('language', 'ar')",
         "kiosk_message", "يلا نكسّر الدنيا النهارده 💪"},
        {"DELETE FROM settings WHERE key = 'currency';"
         "INSERT INTO settings (key, value) VALUES ('language', 'AR')",
         "currency", "EGP"},
        // A marker counts by its presence, whatever it holds.
        {"UPDATE settings SET value = '0' WHERE key = 'finance_backfill_v1'", "finance_backfill_v1", "0"},
    };
    for (const auto& k : cases) {
        // A new app for each case, so a language stored by one case cannot affect the defaults of
        // the next.
        fx::TestApp app;
        app.exec(k.setup);
        restart(app);
        EXPECT_EQ(db::get_setting(app.conn(), k.key), k.want) << k.setup;
    }
}

// The limit is strict: a session is removed when expires_at lies before the clock. With the clock
// at now, old at now - 1 goes, while edge at exactly now and live at now + 1 stay.
TEST(SchemaUpkeep, ExpiredSessionsArePurgedAtStart) {
    const int64_t now = 1'760'000'000'000;
    // Stays in force until the end of the test, so the restart judges the sessions by the same
    // instant that their expiry times were built from.
    fx::FixedClock clock(now);
    fx::TestApp app;
    std::string uid;
    // Supplies a real user id for the session rows. The sessions are cleared right after, so the
    // ones left at the end come from the loop below.
    app.admin_token(&uid);
    app.exec("DELETE FROM sessions");
    // The first entry names std::pair so that the type of the list can be deduced; the others are
    // converted to it from plain braces.
    for (auto [token, expires] : {std::pair{"old", now - 1}, {"edge", now}, {"live", now + 1}})
        db::exec(app.conn(), "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, 0)",
                 {std::string(token), uid, expires});
    restart(app);
    EXPECT_EQ(text_set(app.conn(), "SELECT token FROM sessions"), (std::set<std::string>{"edge", "live"}));
}

// An early file: members with only its seven base columns and millisecond ids, users
// before the account columns, other tables before their later columns, no ledger.
constexpr const char* OLD_FILE = R"SQL(
CREATE TABLE members (id TEXT PRIMARY KEY, full_name TEXT NOT NULL, gender TEXT NOT NULL,
    phone_number TEXT NOT NULL, subscription_price INTEGER NOT NULL,
    subscription_start_date TEXT NOT NULL, subscription_end_date TEXT NOT NULL);
INSERT INTO members VALUES ('1700000000000', 'Old Timer', 'male', '0100', 500, '2023-11-14', '2023-12-14');
INSERT INTO members VALUES ('m-legacy', 'Date Only', 'female', '0101', 300, '2024-01-15', '2024-02-14');
CREATE TABLE users (id TEXT PRIMARY KEY, username TEXT);
INSERT INTO users VALUES ('u1', 'boss');
CREATE TABLE packages (id TEXT PRIMARY KEY, name TEXT NOT NULL, price INTEGER NOT NULL, duration_days INTEGER NOT NULL);
INSERT INTO packages VALUES ('PKG-1', 'Month', 500, 30);
CREATE TABLE offers (id TEXT PRIMARY KEY, name TEXT NOT NULL);
INSERT INTO offers VALUES ('OFF-1', 'Summer');
CREATE TABLE qr_codes (code TEXT PRIMARY KEY);
INSERT INTO qr_codes VALUES ('MEM-000001');
CREATE TABLE products (id TEXT PRIMARY KEY, name TEXT NOT NULL, category TEXT, price INTEGER NOT NULL,
    stock_quantity INTEGER NOT NULL DEFAULT 0, min_stock_alert INTEGER NOT NULL DEFAULT 5,
    tax_applicable INTEGER NOT NULL DEFAULT 1, loyalty_points INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL);
INSERT INTO products (id, name, price, created_at) VALUES ('PRD-1', 'Water', 10, 1);
CREATE TABLE orders (id TEXT PRIMARY KEY, member_id TEXT, total_amount INTEGER NOT NULL, tax_amount INTEGER NOT NULL,
    discount_amount INTEGER NOT NULL, loyalty_points_earned INTEGER NOT NULL DEFAULT 0,
    loyalty_points_spent INTEGER NOT NULL DEFAULT 0, payment_status TEXT NOT NULL, created_at INTEGER NOT NULL);
INSERT INTO orders (id, member_id, total_amount, tax_amount, discount_amount, payment_status, created_at)
    VALUES ('ORD-1', '1700000000000', 110, 10, 0, 'completed', 1700000100000),
           ('ORD-2', NULL, 50, 0, 0, 'refunded', 1700000200000),
           ('ORD-3', NULL, 80, 0, 5, 'completed', 1700000300000);
CREATE TABLE order_items (id INTEGER PRIMARY KEY AUTOINCREMENT, order_id TEXT NOT NULL, product_id TEXT NOT NULL,
    quantity INTEGER NOT NULL, unit_price INTEGER NOT NULL);
INSERT INTO order_items (order_id, product_id, quantity, unit_price) VALUES ('ORD-1', 'PRD-1', 10, 10);
CREATE TABLE attendance_logs (id INTEGER PRIMARY KEY AUTOINCREMENT, member_id TEXT NOT NULL,
    timestamp INTEGER NOT NULL, method TEXT NOT NULL);
INSERT INTO attendance_logs (member_id, timestamp, method) VALUES ('1700000000000', 1700000000500, 'manual');
CREATE TABLE trainers (id TEXT PRIMARY KEY, full_name TEXT NOT NULL, specialty TEXT, phone TEXT, bio TEXT,
    active INTEGER NOT NULL DEFAULT 1, created_at INTEGER NOT NULL);
CREATE TABLE member_progress (id INTEGER PRIMARY KEY AUTOINCREMENT, member_id TEXT NOT NULL, weight_kg REAL,
    body_fat_pct REAL, chest_cm REAL, waist_cm REAL, hips_cm REAL, recorded_at INTEGER NOT NULL);
CREATE TABLE subscription_freezes (id TEXT PRIMARY KEY, member_id TEXT NOT NULL, start_date TEXT NOT NULL,
    end_date TEXT NOT NULL, reason TEXT, status TEXT NOT NULL);
CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO settings VALUES ('gym_name', 'Iron Den'), ('gym_phone', '');
)SQL";

TEST(SchemaUpkeep, EarlierVersionIsBroughtUpToDateKeepingItsRows) {
    // A new file made by the same program serves as the pattern, so the tables and columns to
    // expect need not be repeated here.
    fx::TestApp fresh;
    fx::TempDir tmp;
    fs::path path = tmp.path / "gym.db";
    // The file must exist before the app is built on its path, since the constructor's start is
    // the upgrade under test.
    write_file(path, OLD_FILE);
    fx::TestApp app(path);
    auto* c = app.conn();

    // Every column of a new file is there; the early users columns are the weak kind.
    EXPECT_EQ(user_tables(c), user_tables(fresh.conn()));
    // Checked in one direction: each column of a new file must be in the old one, while columns
    // the old file had of its own, such as users.username, may stay.
    for (const auto& t : user_tables(c)) {
        auto have = columns(c, t);
        std::set<std::string> have_set(have.begin(), have.end());
        for (const auto& col : columns(fresh.conn(), t)) EXPECT_TRUE(have_set.count(col)) << t << "." << col;
    }
    // For members the order must match too. SQLite appends added columns at the end, so this holds
    // because the old table has the first seven columns in the same order and the rest are added
    // in the order of a new file.
    EXPECT_EQ(columns(c, "members"), columns(fresh.conn(), "members"));
    // Expects email to be nullable here. SQLite refuses to add a NOT NULL column without a default
    // other than NULL, and the old row has no address to give. The quotes are needed because
    // NOTNULL is also an SQL operator.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM pragma_table_info('users') "
                        "WHERE name = 'email' AND type = 'TEXT' AND \"notnull\" = 0"),
              1);
    EXPECT_EQ(text_set(c, "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%'"),
              EXPECTED_INDEXES);

    // Old rows kept, with the defaults of the added columns and the fixed-up creation times.
    struct Row {
        // Must yield a single value, because check_rows wraps it in a scalar subquery: further
        // rows would be dropped silently and no row would give NULL. Queries over several rows
        // therefore join them with group_concat.
        const char* sql;
        // Worked values: an order's subtotal is total - tax + discount, so ORD-1 gives 110 - 10 +
        // 0 = 100 and ORD-3 gives 80 - 0 + 5 = 85. ORD-2 is refunded and gets a subtotal but no
        // ledger row. Old Timer's created_at is his id read as milliseconds. His subscription
        // total is paid + remaining = 0, so the whole price of 500 counts as discount.
        const char* want;
    } rows[] = {
        {"SELECT created_at || '/' || payment_status || '/' || paid_amount || '/' || COALESCE(qr_code, '-') "
         "FROM members WHERE id = '1700000000000'",
         "1700000000000/paid/0/-"},
        {"SELECT created_at FROM members WHERE id = 'm-legacy'", "1705276800000"},  // 2024-01-15 00:00 UTC
        {"SELECT username || '/' || COALESCE(email, 'null') || '/' || active || '/' || created_at || '/' || "
         "gender_scope || '/' || is_super_admin FROM users",
         "boss/null/1/0/all/0"},
        {"SELECT name || '/' || created_at || '/' || active || '/' || sessions FROM packages", "Month/0/1/0"},
        {"SELECT offer_type || '/' || value || '/' || active FROM offers", "percent/0/1"},
        {"SELECT batch_id || '/' || code_format || '/' || created_at FROM qr_codes", "legacy/qr/0"},
        {"SELECT COALESCE(user_id, 'null') FROM attendance_logs", "null"},
        {"SELECT group_concat(id || '=' || subtotal || ':' || payment_method, ' ') FROM orders",
         "ORD-1=100:cash ORD-2=50:cash ORD-3=85:cash"},
        {"SELECT value FROM settings WHERE key = 'gym_name'", "Iron Den"},
        {"SELECT value FROM settings WHERE key = 'gym_phone'", ""},
        // Backfill: one subscription per member, no payment without a paid amount,
        // one ledger row per completed order.
        {"SELECT group_concat(member_id || ':' || base_price || '/' || discount || '/' || total || '/' || paid || "
         "'/' || kind || '@' || created_at, ' ') FROM (SELECT * FROM subscriptions ORDER BY member_id)",
         "1700000000000:500/500/0/0/new@1700000000000 m-legacy:300/300/0/0/new@1705276800000"},
        {"SELECT COUNT(*) FROM payments WHERE kind <> 'pos'", "0"},
        {"SELECT group_concat(ref_id || ':' || amount || '/' || COALESCE(member_name, 'null') || '/' || method || "
         "'/' || created_at || '/' || length(id) || '/' || (id GLOB '*[^0-9a-f]*') || '/' || note, ' ') "
         "FROM (SELECT * FROM payments ORDER BY ref_id)",
         "ORD-1:110/Old Timer/cash/1700000100000/32/0/ترحيل بيانات قديمة "
         "ORD-3:80/null/cash/1700000300000/32/0/ترحيل بيانات قديمة"},
    };
    // Runs the same expectations after each start, with when naming the start in a failure. It
    // asks for app.conn() each time because the restarts below replace the state that c was taken
    // from.
    auto check_rows = [&](const char* when) {
        for (const auto& r : rows) {
            // The cast brings counts and times to text, so one comparison fits all the rows.
            auto got = texts(app.conn(), std::string("SELECT CAST((") + r.sql + ") AS TEXT)");
            EXPECT_EQ(got, std::vector<std::string>{r.want}) << when << ": " << r.sql;
        }
    };
    check_rows("first start");

    // Neither a second start nor a lost marker copies anything twice.
    restart(app);
    check_rows("second start");
    // With the marker gone the backfill runs again, and it must pass over members that already
    // have a subscription and orders that already have a ledger row. Otherwise the counts and
    // joined lists would grow.
    app.exec("DELETE FROM settings WHERE key = 'finance_backfill_v1'");
    restart(app);
    check_rows("after the marker was removed");
}

// One member for each branch of the copy, plus one order whose ledger row exists and one whose
// does not. The app starts on a new file first, so the marker has to be deleted before the restart
// will copy anything.
TEST(SchemaUpkeep, FinanceBackfillCases) {
    fx::TestApp app;
    // Data as an earlier version left it: member columns only, no history or ledger.
    app.exec(R"SQL(
        DELETE FROM settings WHERE key = 'finance_backfill_v1';
        INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date,
                             subscription_end_date, package_id, paid_amount, remaining_amount, created_at) VALUES
          ('0000000000000', 'Noon Dated', 'male', '1', 500, '2024-03-10', '2024-04-09', 'PKG-1', 300, 100, 0),
          ('m-over', 'Over Price', 'male', '2', 300, '2024-01-01', '2024-01-31', NULL, 300, 100, 1704067200000),
          ('m-unpaid', 'Unpaid', 'female', '3', 200, '2024-01-01', '2024-01-31', NULL, 0, 200, 1704067200000),
          ('m-hassub', 'Has Sub', 'female', '4', 200, '2024-01-01', '2024-01-31', NULL, 150, 50, 1704067200000),
          ('m-haspay', 'Has Pay', 'male', '5', 200, '2024-01-01', '2024-01-31', NULL, 200, 0, 1704067200000),
          ('0-bad-date-xx', 'Bad Date', 'male', '6', 100, 'someday', 'later', NULL, 100, 0, 0);
        INSERT INTO subscriptions (id, member_id, start_date, end_date, base_price, total, paid, created_at)
          VALUES ('s-old', 'm-hassub', '2023-12-01', '2023-12-31', 200, 200, 0, 5);
        INSERT INTO payments (id, member_id, kind, amount, method, created_at)
          VALUES ('p-old', 'm-haspay', 'subscription', 200, 'card', 7);
        INSERT INTO orders (id, total_amount, tax_amount, discount_amount, payment_status, created_at, subtotal) VALUES
          ('ORD-paid', 110, 10, 0, 'completed', 100, 0),
          ('ORD-kept', 110, 10, 0, 'completed', 200, 95);
        INSERT INTO payments (id, kind, amount, method, ref_id, created_at)
          VALUES ('p-pos', 'pos', 110, 'card', 'ORD-paid', 100);
    )SQL");
    restart(app);

    // Noon of 2024-03-10 at UTC+2 is 10:00 UTC.
    const std::string noon = std::to_string(*db::parse_date_ms("2024-03-10", 0) + 10 * 3'600'000);
    // The total is paid + remaining and the discount is what the price exceeds it by, but not
    // below zero. Noon Dated: 300 + 100 = 400, discount 500 - 400 = 100. Over Price: 300 + 100 =
    // 400 against a price of 300, so the discount is 0. An unreadable start date falls back to
    // 43200000, twelve hours in milliseconds.
    struct Case {
        std::string member;
        std::string subscription;  // base/discount/total/paid@created_at
        std::string payment;       // amount/method@created_at of its one ledger row, "" for none
    } cases[] = {
        // created_at still 0 after the id fix-up: dated noon of the start day.
        {"0000000000000", "500/100/400/300@" + noon, "300/cash@" + noon},
        {"m-over", "300/0/400/300@1704067200000", "300/cash@1704067200000"},
        {"m-unpaid", "200/0/200/0@1704067200000", ""},
        {"m-hassub", "200/0/200/0@5", "150/cash@1704067200000"},
        {"m-haspay", "200/0/200/200@1704067200000", "200/card@7"},
        {"0-bad-date-xx", "100/0/100/100@43200000", "100/cash@43200000"},
    };
    // All rows of a member are fetched and compared as a list, so a second subscription or payment
    // fails the case. Has Sub and Has Pay show that the two copies are decided separately: each
    // keeps the row it had and gets just the one it lacked.
    for (const auto& k : cases) {
        auto sub = texts(app.conn(),
                         "SELECT base_price || '/' || discount || '/' || total || '/' || paid || '@' || created_at "
                         "FROM subscriptions WHERE member_id = ?1",
                         {k.member});
        auto pay = texts(app.conn(),
                         "SELECT amount || '/' || method || '@' || created_at FROM payments WHERE member_id = ?1",
                         {k.member});
        EXPECT_EQ(sub, std::vector<std::string>{k.subscription}) << k.member;
        // An empty expectation means no ledger row at all, as for a member who has paid nothing,
        // and not one row with empty text.
        EXPECT_EQ(pay, k.payment.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.payment})
            << k.member;
    }
    // By id, ORD-kept comes first: its subtotal of 95 was already set and stays, though the
    // formula would give 100. ORD-paid had 0 and gets 110 - 10 + 0 = 100.
    EXPECT_EQ(texts(app.conn(), "SELECT CAST(subtotal AS TEXT) FROM orders ORDER BY id"),
              (std::vector<std::string>{"95", "100"}));
    // ORD-paid was already in the ledger under its ref_id, so its count stays 1; ORD-kept had no
    // row and gains one.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments WHERE ref_id = 'ORD-paid'"), 1);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments WHERE ref_id = 'ORD-kept'"), 1);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscriptions WHERE member_id = '0000000000000' AND package_id = 'PKG-1'"),
              1);

    // A marker with any value skips the backfill.
    app.exec("UPDATE settings SET value = '0' WHERE key = 'finance_backfill_v1';"
             "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date,"
             " subscription_end_date, paid_amount, created_at) VALUES ('m-late', 'Late', 'male', '7', 50,"
             " '2024-05-01', '2024-05-31', 50, 1)");
    // Late has a price and a paid amount and would be copied if the backfill ran, so a count of 0
    // proves that it was skipped.
    restart(app);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscriptions WHERE member_id = 'm-late'"), 0);
}

// The trigger makes the insert of the marker fail, which must undo the copied rows and subtotals
// too. Were the copy kept without its marker, or the marker without the copy, a later start could
// not tell what was done.
TEST(SchemaUpkeep, InterruptedBackfillLeavesNothingAndRunsOnceLater) {
    fx::TestApp app;
    fs::path path = db_file(app);
    app.exec(R"SQL(
        DELETE FROM settings WHERE key = 'finance_backfill_v1';
        INSERT INTO members (id, full_name, gender, phone_number, subscription_price, subscription_start_date,
                             subscription_end_date, paid_amount, created_at)
          VALUES ('m1', 'One', 'male', '1', 100, '2024-01-01', '2024-01-31', 100, 1);
        INSERT INTO orders (id, total_amount, tax_amount, discount_amount, payment_status, created_at)
          VALUES ('ORD-1', 60, 0, 0, 'completed', 1);
        CREATE TRIGGER fail_marker BEFORE INSERT ON settings WHEN NEW.key = 'finance_backfill_v1'
          BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;
    )SQL");
    // The state is released before the failing start and stays empty after it, so the checks in
    // between work on a connection of their own.
    app.state.reset();
    try {
        app::open_state(path);
        // Records a failure without leaving the test, so the state of the file is still examined
        // below.
        ADD_FAILURE() << "start-up should fail";
    } catch (const CommandError& e) {
        EXPECT_NE(std::string(e.what()).find("disk trouble"), std::string::npos) << e.what();
    }
    // A bare connection shows the file as the failed start left it; opening it through open_state
    // would run the backfill again.
    db::Conn* c = db::open_connection(path);
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM subscriptions"), 0);
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(db::q_i64(c, "SELECT subtotal FROM orders"), 0);
    // The trigger has to go before the next start, or that start would fail in the same way.
    db::exec_batch(c, "DROP TRIGGER fail_marker");
    db::close_connection(c);

    app.state = app::open_state(path);
    // A second successful start follows at once, to show that the copy is made once and not on
    // each start.
    restart(app);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscriptions"), 1);
    // One payment for the member's 100 and one for the completed order of 60.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments"), 2);
    EXPECT_EQ(app.count("SELECT subtotal FROM orders"), 60);
}

// Bad data in an earlier file stops the start with the engine's text, and because the
// upkeep of the tables runs in one transaction, the file is left as it was.
TEST(SchemaUpkeep, BadLegacyDataStopsStartUpAndLeavesTheFileAsItWas) {
    // Left open without the closing bracket, so that a case can add a column before it ends the
    // statement.
    const std::string members =
        "CREATE TABLE members (id TEXT PRIMARY KEY, full_name TEXT NOT NULL, gender TEXT NOT NULL, "
        "phone_number TEXT NOT NULL, subscription_price INTEGER NOT NULL, subscription_start_date TEXT NOT NULL, "
        "subscription_end_date TEXT NOT NULL";
    // In the first case A and B share a code, which breaks the unique index; C and D both hold
    // NULL, which SQLite does not count as equal. In the second, neither the id m-1 nor the date
    // 'soon' yields a time, so created_at would be NULL.
    struct Case {
        std::string script, error;
    } cases[] = {
        {members + ", qr_code TEXT);"
                   "INSERT INTO members VALUES ('1700000000000', 'A', 'male', '1', 1, '2024-01-01', '2024-02-01', 'MEM-1');"
                   "INSERT INTO members VALUES ('1700000000001', 'B', 'male', '2', 1, '2024-01-01', '2024-02-01', 'MEM-1');"
                   "INSERT INTO members VALUES ('1700000000002', 'C', 'male', '3', 1, '2024-01-01', '2024-02-01', NULL);"
                   "INSERT INTO members VALUES ('1700000000003', 'D', 'male', '4', 1, '2024-01-01', '2024-02-01', NULL);",
         "UNIQUE constraint failed: members.qr_code"},
        {members + ");INSERT INTO members VALUES ('m-1', 'A', 'male', '1', 1, 'soon', 'later');",
         "NOT NULL constraint failed: members.created_at"},
    };
    for (const auto& k : cases) {
        // A new directory for each case, so the second script does not meet the tables of the
        // first.
        fx::TempDir tmp;
        fs::path path = tmp.path / "gym.db";
        write_file(path, k.script);
        try {
            app::open_state(path);
            ADD_FAILURE() << "start-up should fail: " << k.error;
        } catch (const CommandError& e) {
            EXPECT_NE(std::string(e.what()).find(k.error), std::string::npos) << e.what();
        }
        db::Conn* c = db::open_connection(path);
        // The query has no name filter, so members must be the one table of any kind. SQLite can
        // roll back CREATE TABLE and ALTER TABLE, which is why a single transaction is enough to
        // take back the new tables and, checked next, the added vip_status column.
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 1) << k.error;
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM pragma_table_info('members') WHERE name = 'vip_status'"), 0);
        db::close_connection(c);
    }
}

// The whole start-up, daily backup included, against the targets the desk expects:
// a median of 50 ms on an up-to-date file and under half a second on a fresh one.
// The language switch's rewrite of the stored defaults: settings and role descriptions.
int switch_defaults(db::Conn* c, bool english) {
    // Adds up how many texts each part rewrote, so the tests see one number for the whole switch:
    // 8 on an untouched new file.
    return db::switch_default_language(c, english) + auth::switch_builtin_role_language(c, english);
}

// A text is replaced when it still equals the default of the other language. A changed currency, a
// changed role description or a deleted setting each lowers the count from 8 to 7, and the deleted
// one is not brought back by the switch.
TEST(DefaultLanguage, SwitchRewritesOnlyUntouchedDefaults) {
    struct Case {
        const char* setup;
        bool english;
        // Results of two calls in a row. The second is 0 in each case because the texts are then
        // already in the wanted language; the first is 0 too when a new English file is switched
        // to English.
        int first, second;
        const char* currency;
    } cases[] = {
        {"", false, 8, 0, "ج.م"},
        {"", true, 0, 0, "EGP"},
        {"UPDATE settings SET value = 'USD' WHERE key = 'currency'", false, 7, 0, "USD"},
        {"UPDATE roles SET description = 'Owners only' WHERE name = 'Super Admin'", false, 7, 0, "ج.م"},
        {"DELETE FROM settings WHERE key = 'opening_hours'", false, 7, 0, "ج.م"},
    };
    for (const auto& k : cases) {
        fx::TestApp app;
        // No restart follows: the switch works on the open connection, and a start would put a
        // deleted setting back before it could be counted.
        app.exec(k.setup);
        auto* c = app.conn();
        EXPECT_EQ(switch_defaults(c, k.english), k.first) << k.setup;
        EXPECT_EQ(switch_defaults(c, k.english), k.second) << k.setup;
        EXPECT_EQ(db::get_setting(c, "currency"), k.currency) << k.setup;
        // Expects 1 in the case whose setup wrote the description and 0 in the others, which is
        // why the setup text is searched for the word.
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM roles WHERE name = 'Super Admin' AND description = 'Owners only'"),
                  std::string(k.setup).find("Owners") != std::string::npos ? 1 : 0);
    }
    // There and back again.
    fx::TestApp app;
    auto* c = app.conn();
    // Going back must also count 8: each Arabic text written here has to be recognised as an
    // untouched default, or it would be taken for the user's own and stay Arabic.
    EXPECT_EQ(switch_defaults(c, false), 8);
    EXPECT_EQ(db::get_setting(c, "kiosk_message"), "يلا نكسّر الدنيا النهارده 💪");
    EXPECT_TRUE(db::get_setting(c, "contract_terms").value_or("").starts_with("1. الاشتراك شخصي"));
    EXPECT_EQ(switch_defaults(c, true), 8);
    EXPECT_EQ(db::get_setting(c, "opening_hours"), "7 AM to 12 midnight");
}

}  // namespace
