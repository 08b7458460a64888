// Schema upkeep at every start: tables, indexes, column migrations, fix-ups, seeded
// settings and the expired-session purge. The modules' own seeds run after it, from
// start-up.
#include "db/schema.hpp"

#include <string>
#include <string_view>

#include "db/i18n.hpp"
#include "db/schema_internal.hpp"

namespace db {

namespace {

// The base table script: 41 tables and 11 indexes. Column order is the order of a new
// file; later columns of members, users and a few others arrive through the column
// migrations below, on new and old files alike.
constexpr std::string_view BASE_SCRIPT = R"SQL(
CREATE TABLE IF NOT EXISTS members (
    id TEXT PRIMARY KEY,
    full_name TEXT NOT NULL,
    gender TEXT NOT NULL,
    phone_number TEXT NOT NULL,
    subscription_price INTEGER NOT NULL,
    subscription_start_date TEXT NOT NULL,
    subscription_end_date TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS packages (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    price INTEGER NOT NULL,
    duration_days INTEGER NOT NULL,
    notes TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS offers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    offer_type TEXT NOT NULL,
    value INTEGER NOT NULL,
    active INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS qr_codes (
    code TEXT PRIMARY KEY,
    batch_id TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    assigned_member_id TEXT,
    code_format TEXT NOT NULL DEFAULT 'qr'
);
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS attendance_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    timestamp INTEGER NOT NULL,
    method TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS family_groups (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    discount_pct INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS lockers (
    id TEXT PRIMARY KEY,
    number TEXT NOT NULL UNIQUE,
    size TEXT NOT NULL DEFAULT 'small',
    price_month INTEGER NOT NULL DEFAULT 0,
    member_id TEXT,
    start_date TEXT,
    end_date TEXT,
    note TEXT,
    created_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS classes (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    trainer_id TEXT,
    start_ts INTEGER NOT NULL,
    duration_min INTEGER NOT NULL DEFAULT 60,
    capacity INTEGER NOT NULL DEFAULT 10,
    price INTEGER NOT NULL DEFAULT 0,
    note TEXT,
    created_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_classes_start ON classes(start_ts);
CREATE TABLE IF NOT EXISTS class_bookings (
    id TEXT PRIMARY KEY,
    class_id TEXT NOT NULL,
    member_id TEXT NOT NULL,
    status TEXT NOT NULL,
    created_at INTEGER NOT NULL DEFAULT 0,
    UNIQUE(class_id, member_id)
);
CREATE TABLE IF NOT EXISTS pt_sessions (
    id TEXT PRIMARY KEY,
    trainer_id TEXT NOT NULL,
    member_id TEXT,
    amount INTEGER NOT NULL DEFAULT 0,
    commission INTEGER NOT NULL DEFAULT 0,
    method TEXT,
    note TEXT,
    user_id TEXT,
    created_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS staff_attendance (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    date TEXT NOT NULL,
    check_in INTEGER NOT NULL,
    check_out INTEGER
);
CREATE INDEX IF NOT EXISTS idx_staff_att ON staff_attendance(date, user_id);
CREATE TABLE IF NOT EXISTS member_contracts (
    id TEXT PRIMARY KEY,
    member_id TEXT NOT NULL,
    signature TEXT NOT NULL,
    terms TEXT NOT NULL,
    signed_at INTEGER NOT NULL,
    user_id TEXT
);
CREATE TABLE IF NOT EXISTS gift_cards (
    code TEXT PRIMARY KEY,
    package_id TEXT,
    amount INTEGER NOT NULL DEFAULT 0,
    buyer_name TEXT NOT NULL,
    buyer_phone TEXT,
    recipient_name TEXT NOT NULL,
    recipient_phone TEXT,
    message TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    created_at INTEGER NOT NULL DEFAULT 0,
    expires_at TEXT,
    user_id TEXT,
    redeemed_member_id TEXT,
    redeemed_at INTEGER
);
CREATE TABLE IF NOT EXISTS challenges (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'visits',
    target INTEGER NOT NULL,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    prize TEXT,
    created_at INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS leads (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    phone TEXT NOT NULL,
    source TEXT,
    interest TEXT,
    status TEXT NOT NULL DEFAULT 'new',
    note TEXT,
    next_follow_up TEXT,
    lost_reason TEXT,
    member_id TEXT,
    last_contact INTEGER,
    contacts INTEGER NOT NULL DEFAULT 0,
    user_id TEXT,
    created_at INTEGER NOT NULL DEFAULT 0,
    updated_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_leads_status ON leads(status, next_follow_up);
CREATE TABLE IF NOT EXISTS referrals (
    id TEXT PRIMARY KEY,
    referrer_id TEXT NOT NULL,
    referred_id TEXT NOT NULL,
    reward_days INTEGER NOT NULL DEFAULT 0,
    user_id TEXT,
    created_at INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS idx_referrals_referrer ON referrals(referrer_id);
CREATE TABLE IF NOT EXISTS subscription_freezes (
    id TEXT PRIMARY KEY,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    reason TEXT,
    status TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    category TEXT,
    price INTEGER NOT NULL,
    stock_quantity INTEGER NOT NULL DEFAULT 0,
    min_stock_alert INTEGER NOT NULL DEFAULT 5,
    tax_applicable INTEGER NOT NULL DEFAULT 1,
    loyalty_points INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS orders (
    id TEXT PRIMARY KEY,
    member_id TEXT REFERENCES members(id) ON DELETE SET NULL,
    total_amount INTEGER NOT NULL,
    tax_amount INTEGER NOT NULL,
    discount_amount INTEGER NOT NULL,
    loyalty_points_earned INTEGER NOT NULL DEFAULT 0,
    loyalty_points_spent INTEGER NOT NULL DEFAULT 0,
    payment_status TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS order_items (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    order_id TEXT NOT NULL REFERENCES orders(id) ON DELETE CASCADE,
    product_id TEXT NOT NULL,
    quantity INTEGER NOT NULL,
    unit_price INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS trainers (
    id TEXT PRIMARY KEY,
    full_name TEXT NOT NULL,
    specialty TEXT,
    phone TEXT,
    bio TEXT,
    active INTEGER NOT NULL DEFAULT 1,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS trainer_notes (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    trainer_id TEXT NOT NULL REFERENCES trainers(id) ON DELETE CASCADE,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    note TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS workout_plans (
    id TEXT PRIMARY KEY,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    trainer_id TEXT REFERENCES trainers(id) ON DELETE SET NULL,
    name TEXT NOT NULL,
    goal TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS workout_exercises (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    plan_id TEXT NOT NULL REFERENCES workout_plans(id) ON DELETE CASCADE,
    exercise_name TEXT NOT NULL,
    sets INTEGER,
    reps INTEGER,
    weight_kg REAL,
    notes TEXT
);
CREATE TABLE IF NOT EXISTS bookings (
    id TEXT PRIMARY KEY,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    trainer_id TEXT REFERENCES trainers(id) ON DELETE SET NULL,
    booking_type TEXT NOT NULL,
    start_time INTEGER NOT NULL,
    end_time INTEGER NOT NULL,
    status TEXT NOT NULL,
    recurring_rule TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS member_progress (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    weight_kg REAL,
    body_fat_pct REAL,
    chest_cm REAL,
    waist_cm REAL,
    hips_cm REAL,
    recorded_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    email TEXT UNIQUE NOT NULL,
    full_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    active INTEGER NOT NULL DEFAULT 1,
    last_login INTEGER,
    created_at INTEGER NOT NULL,
    is_super_admin INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS roles (
    id TEXT PRIMARY KEY,
    name TEXT UNIQUE NOT NULL,
    description TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS permissions (
    id TEXT PRIMARY KEY,
    resource TEXT NOT NULL,
    action TEXT NOT NULL,
    UNIQUE(resource, action)
);
CREATE TABLE IF NOT EXISTS user_roles (
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
    PRIMARY KEY (user_id, role_id)
);
CREATE TABLE IF NOT EXISTS role_permissions (
    role_id TEXT NOT NULL REFERENCES roles(id) ON DELETE CASCADE,
    permission_id TEXT NOT NULL REFERENCES permissions(id) ON DELETE CASCADE,
    PRIMARY KEY (role_id, permission_id)
);
CREATE TABLE IF NOT EXISTS audit_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id TEXT REFERENCES users(id) ON DELETE SET NULL,
    action TEXT NOT NULL,
    resource_type TEXT NOT NULL,
    resource_id TEXT,
    details TEXT,
    ip_address TEXT,
    timestamp INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS sessions (
    token TEXT PRIMARY KEY,
    user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS payments (
    id TEXT PRIMARY KEY,
    member_id TEXT,
    member_name TEXT,
    kind TEXT NOT NULL,
    amount INTEGER NOT NULL,
    method TEXT NOT NULL DEFAULT 'cash',
    note TEXT,
    ref_id TEXT,
    user_id TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_payments_created ON payments(created_at);
CREATE INDEX IF NOT EXISTS idx_payments_member ON payments(member_id);
CREATE TABLE IF NOT EXISTS subscriptions (
    id TEXT PRIMARY KEY,
    member_id TEXT NOT NULL REFERENCES members(id) ON DELETE CASCADE,
    package_id TEXT,
    offer_id TEXT,
    start_date TEXT NOT NULL,
    end_date TEXT NOT NULL,
    base_price INTEGER NOT NULL DEFAULT 0,
    discount INTEGER NOT NULL DEFAULT 0,
    total INTEGER NOT NULL DEFAULT 0,
    paid INTEGER NOT NULL DEFAULT 0,
    kind TEXT NOT NULL DEFAULT 'new',
    user_id TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_subscriptions_member ON subscriptions(member_id);
CREATE TABLE IF NOT EXISTS expenses (
    id TEXT PRIMARY KEY,
    category TEXT NOT NULL,
    amount INTEGER NOT NULL,
    method TEXT NOT NULL DEFAULT 'cash',
    note TEXT,
    user_id TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_expenses_created ON expenses(created_at);
CREATE TABLE IF NOT EXISTS shift_closings (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    period_from INTEGER NOT NULL,
    period_to INTEGER NOT NULL,
    expected_cash INTEGER NOT NULL,
    counted_cash INTEGER NOT NULL,
    difference INTEGER NOT NULL,
    total_income INTEGER NOT NULL,
    total_expenses INTEGER NOT NULL,
    checkins INTEGER NOT NULL DEFAULT 0,
    note TEXT,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS stock_movements (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    product_id TEXT NOT NULL,
    change INTEGER NOT NULL,
    reason TEXT NOT NULL,
    unit_cost INTEGER NOT NULL DEFAULT 0,
    note TEXT,
    ref_id TEXT,
    user_id TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_stock_mov_created ON stock_movements(created_at);
CREATE TABLE IF NOT EXISTS message_templates (
    id TEXT PRIMARY KEY,
    category TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    is_system INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS message_logs (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    member_id TEXT,
    member_name TEXT,
    phone TEXT,
    template_title TEXT,
    body TEXT NOT NULL,
    user_id TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_attendance_ts ON attendance_logs(timestamp);
CREATE INDEX IF NOT EXISTS idx_attendance_member ON attendance_logs(member_id);
)SQL";

// The second table script: training programs with their checks, and day passes.
constexpr std::string_view SECOND_SCRIPT = R"SQL(
CREATE TABLE IF NOT EXISTS member_programs (
    id TEXT PRIMARY KEY,
    member_id TEXT,
    title TEXT NOT NULL,
    goal TEXT,
    level TEXT,
    weeks INTEGER NOT NULL DEFAULT 4,
    start_date TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    is_template INTEGER NOT NULL DEFAULT 0,
    data TEXT NOT NULL,
    notes TEXT,
    trainer_id TEXT,
    created_by TEXT,
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_programs_member ON member_programs(member_id);
CREATE TABLE IF NOT EXISTS program_checks (
    program_id TEXT NOT NULL,
    week INTEGER NOT NULL,
    day INTEGER NOT NULL,
    ex INTEGER NOT NULL,
    weight REAL,
    reps TEXT,
    note TEXT,
    user_id TEXT,
    done_at INTEGER NOT NULL,
    PRIMARY KEY (program_id, week, day, ex)
);
CREATE TABLE IF NOT EXISTS day_passes (
    id TEXT PRIMARY KEY,
    full_name TEXT NOT NULL,
    phone TEXT,
    gender TEXT NOT NULL DEFAULT 'male',
    price INTEGER NOT NULL DEFAULT 0,
    method TEXT NOT NULL DEFAULT 'cash',
    visit_date TEXT NOT NULL,
    notes TEXT,
    member_id TEXT,
    payment_id TEXT,
    user_id TEXT,
    created_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS idx_daypass_date ON day_passes(visit_date);
CREATE INDEX IF NOT EXISTS idx_daypass_phone ON day_passes(phone);
)SQL";

// Member columns added after the base script, on every file.
constexpr ColumnMigration MEMBER_COLUMNS[] = {
    {"members", "package_id", "TEXT"},
    {"members", "offer_id", "TEXT"},
    {"members", "qr_code", "TEXT"},
    {"members", "qr_card_fee", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "vip_status", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "total_loyalty_points", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "paid_amount", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "remaining_amount", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "payment_status", "TEXT NOT NULL DEFAULT 'paid'"},
    {"members", "photo", "TEXT"},
    {"members", "birth_date", "TEXT"},
    {"members", "goal", "TEXT"},
    {"members", "notes", "TEXT"},
    {"members", "discount_amount", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "created_at", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "sessions_total", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "sessions_used", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "blocked", "INTEGER NOT NULL DEFAULT 0"},
    {"members", "block_reason", "TEXT"},
};

// Columns of other tables that later versions added.
constexpr ColumnMigration OTHER_COLUMNS[] = {
    {"packages", "notes", "TEXT"},
    {"packages", "created_at", "INTEGER NOT NULL DEFAULT 0"},
    {"packages", "active", "INTEGER NOT NULL DEFAULT 1"},
    {"packages", "sessions", "INTEGER NOT NULL DEFAULT 0"},
    {"packages", "max_freeze_days", "INTEGER NOT NULL DEFAULT 0"},
    {"member_progress", "arms_cm", "REAL"},
    {"member_progress", "thigh_cm", "REAL"},
    {"member_progress", "height_cm", "REAL"},
    {"member_progress", "muscle_kg", "REAL"},
    {"member_progress", "note", "TEXT"},
    {"member_progress", "user_id", "TEXT"},
    {"subscription_freezes", "days", "INTEGER NOT NULL DEFAULT 0"},
    {"subscription_freezes", "user_id", "TEXT"},
    {"subscription_freezes", "created_at", "INTEGER NOT NULL DEFAULT 0"},
    {"subscription_freezes", "ended_at", "INTEGER"},
    {"offers", "offer_type", "TEXT NOT NULL DEFAULT 'percent'"},
    {"offers", "value", "INTEGER NOT NULL DEFAULT 0"},
    {"offers", "active", "INTEGER NOT NULL DEFAULT 1"},
    {"offers", "created_at", "INTEGER NOT NULL DEFAULT 0"},
    {"qr_codes", "batch_id", "TEXT NOT NULL DEFAULT 'legacy'"},
    {"qr_codes", "created_at", "INTEGER NOT NULL DEFAULT 0"},
    {"qr_codes", "assigned_member_id", "TEXT"},
    {"qr_codes", "code_format", "TEXT NOT NULL DEFAULT 'qr'"},
    {"products", "cost_price", "INTEGER NOT NULL DEFAULT 0"},
    {"products", "barcode", "TEXT"},
    {"products", "active", "INTEGER NOT NULL DEFAULT 1"},
    {"orders", "subtotal", "INTEGER NOT NULL DEFAULT 0"},
    {"orders", "cost_total", "INTEGER NOT NULL DEFAULT 0"},
    {"orders", "payment_method", "TEXT NOT NULL DEFAULT 'cash'"},
    {"orders", "user_id", "TEXT"},
    {"orders", "customer_name", "TEXT"},
    {"orders", "note", "TEXT"},
    {"orders", "refunded_at", "INTEGER"},
    {"order_items", "unit_cost", "INTEGER NOT NULL DEFAULT 0"},
    {"order_items", "product_name", "TEXT"},
    {"attendance_logs", "user_id", "TEXT"},
    {"members", "referred_by", "TEXT"},
    {"members", "face_descriptor", "TEXT"},
    {"members", "family_id", "TEXT"},
    {"trainers", "commission_pct", "INTEGER NOT NULL DEFAULT 0"},
    {"trainers", "pt_rate", "INTEGER NOT NULL DEFAULT 0"},
    {"trainers", "monthly_salary", "INTEGER NOT NULL DEFAULT 0"},
    {"users", "shift_start", "TEXT"},
    {"users", "gender_scope", "TEXT NOT NULL DEFAULT 'all'"},
};

// Account columns that the earliest users tables lacked. Deliberately weaker than the
// base script's declarations: an old table may hold rows that would break them.
constexpr ColumnMigration USER_COLUMNS[] = {
    {"users", "email", "TEXT"},
    {"users", "full_name", "TEXT"},
    {"users", "password_hash", "TEXT"},
    {"users", "active", "INTEGER NOT NULL DEFAULT 1"},
    {"users", "last_login", "INTEGER"},
    {"users", "created_at", "INTEGER NOT NULL DEFAULT 0"},
    {"users", "is_super_admin", "INTEGER NOT NULL DEFAULT 0"},
    {"users", "phone", "TEXT"},
};

// Older files used the 13-digit millisecond clock as member id; the others are dated by
// their start day at 00:00 UTC. A start date that does not read leaves NULL, which the
// column refuses: such a file has to be repaired by hand before it can be opened.
constexpr std::string_view FILL_MEMBER_CREATED_AT =
    "UPDATE members SET created_at = CASE "
    "WHEN length(id) = 13 AND substr(id, 1, 1) GLOB '[0-9]' THEN CAST(id AS INTEGER) "
    "ELSE CAST(strftime('%s', subscription_start_date) AS INTEGER) * 1000 END "
    "WHERE created_at = 0";

}  // namespace

// Column lists are read once per table and kept up to date as columns are added.
bool ColumnCache::add_column(Conn* c, std::string_view table, std::string_view column,
                             std::string_view decl) {
    auto it = tables_.find(std::string(table));
    if (it == tables_.end()) {
        std::set<std::string> names;
        Stmt st(c, "SELECT name FROM pragma_table_info(?1)");
        st.bind(1, std::string(table));
        while (st.step()) names.insert(st.text(0));
        it = tables_.emplace(std::string(table), std::move(names)).first;
    }
    if (it->second.count(std::string(column))) return false;
    // Names and declarations come from the fixed lists in this file, never from input.
    exec_batch(c, "ALTER TABLE " + std::string(table) + " ADD COLUMN " + std::string(column) + " " +
                      std::string(decl));
    it->second.insert(std::string(column));
    return true;
}

void ensure_schema(Conn* c) {
    // Step 1. Outside any transaction: the pragma is a no-op inside one.
    exec_batch(c, "PRAGMA foreign_keys = ON");

    // Steps 2 to 12 in one transaction: each of them is repeatable, so an interrupted
    // start leaves the file as it was and the next start does them all again. The
    // module steps after it keep their own transactions, so a one-time batch that
    // finished stays finished when a later one fails.
    {
        Tx tx(c);
        ColumnCache cols;
        exec_batch(c, BASE_SCRIPT);                                                          // 2
        for (const auto& m : MEMBER_COLUMNS) cols.add_column(c, m.table, m.column, m.decl);  // 3
        exec_batch(c,                                                                        // 4
                   "CREATE UNIQUE INDEX IF NOT EXISTS idx_members_qr_code_unique "
                   "ON members(qr_code) WHERE qr_code IS NOT NULL");
        exec(c, FILL_MEMBER_CREATED_AT);                                                     // 5
        for (const auto& m : OTHER_COLUMNS) cols.add_column(c, m.table, m.column, m.decl);   // 6
        exec_batch(c, SECOND_SCRIPT);                                                        // 7
        for (const auto& m : USER_COLUMNS) cols.add_column(c, m.table, m.column, m.decl);    // 8
        seed_plain_settings(c);                                                              // 9
        i18n::load(c);                                                                       // 10
        seed_language_settings(c);                                                           // 11
        exec(c, "DELETE FROM sessions WHERE expires_at < ?1", {now_ms()});                   // 12
        // Added for speed only (no behaviour change): the activity log reads the newest
        // rows first, the card lookup also matches phone numbers, and the member list
        // counts each member's visits; the challenge standings group a period's visits by
        // member straight from an index.
        exec_batch(c,
                   "CREATE INDEX IF NOT EXISTS idx_audit_logs_timestamp ON audit_logs(timestamp);"
                   "CREATE INDEX IF NOT EXISTS idx_members_phone ON members(phone_number);"
                   "CREATE INDEX IF NOT EXISTS idx_attendance_member_ts ON attendance_logs(member_id, timestamp);"
                   // The message log lists its newest rows, tells who was messaged today
                   // and gives a member's newest messages.
                   "CREATE INDEX IF NOT EXISTS idx_message_logs_created ON message_logs(created_at);"
                   "CREATE INDEX IF NOT EXISTS idx_message_logs_member ON message_logs(member_id, created_at);"
                   // The shop's period reads start from the orders of a period and reach
                   // their lines by order; a day pass without a phone counts its visits by name.
                   "CREATE INDEX IF NOT EXISTS idx_orders_created ON orders(created_at);"
                   "CREATE INDEX IF NOT EXISTS idx_order_items_order ON order_items(order_id);"
                   "CREATE INDEX IF NOT EXISTS idx_daypass_name ON day_passes(full_name);"
                   // The dashboard and the finance reports: subscriptions sold per period;
                   // members by end date (covering the active members' counts, lists and
                   // package split, scoped or not), by balance, birthday and sessions left;
                   // payment sums by period and kind, and the visits of a period by member
                   // and staff user, without reading the rows; the month's shop orders (indexed above).
                   "CREATE INDEX IF NOT EXISTS idx_subscriptions_created ON subscriptions(created_at);"
                   "CREATE INDEX IF NOT EXISTS idx_members_end_date "
                   "ON members(subscription_end_date, gender, id, package_id, subscription_price);"
                   "CREATE INDEX IF NOT EXISTS idx_members_remaining ON members(remaining_amount, gender);"
                   "CREATE INDEX IF NOT EXISTS idx_members_birth_md ON members(substr(birth_date, 6, 5));"
                   "CREATE INDEX IF NOT EXISTS idx_members_sessions_left "
                   "ON members(sessions_total - sessions_used) WHERE sessions_total > 0;"
                   "CREATE INDEX IF NOT EXISTS idx_payments_created_kind ON payments(created_at, kind, amount);"
                   "CREATE INDEX IF NOT EXISTS idx_attendance_ts_member ON attendance_logs(timestamp, member_id, user_id);"
                   // The member list, read in its own order from its index alone: every column
                   // it shows, so the wide rows (face prints, the photo's overflow pages) are
                   // never visited; who has a photo from a small index of its own; each
                   // member's freezes found by member.
                   "CREATE INDEX IF NOT EXISTS idx_members_list ON members(created_at, id, full_name, gender, "
                   "phone_number, subscription_price, subscription_start_date, subscription_end_date, package_id, "
                   "offer_id, qr_code, qr_card_fee, vip_status, total_loyalty_points, paid_amount, remaining_amount, "
                   "payment_status, birth_date, goal, notes, discount_amount, sessions_total, sessions_used, blocked, "
                   "block_reason);"
                   "CREATE INDEX IF NOT EXISTS idx_members_photo ON members(id) WHERE photo IS NOT NULL;"
                   "CREATE INDEX IF NOT EXISTS idx_freezes_member ON subscription_freezes(member_id);"
                   // A member's name, number and gender by id, for the rows of the ledger and of
                   // the subscriptions of a period: one small index instead of the wide table.
                   "CREATE INDEX IF NOT EXISTS idx_members_id_names ON members(id, full_name, phone_number, gender);"
                   // The face scanners' version check counts the enrolled prints (by gender
                   // for a scoped caller) without reading the prints themselves.
                   "CREATE INDEX IF NOT EXISTS idx_members_face ON members(gender) "
                   "WHERE face_descriptor IS NOT NULL AND face_descriptor != '';"
                   // (more indexes above this line)
                   );
        tx.commit();
    }
}

}  // namespace db
