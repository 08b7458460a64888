/*
 * Fills a database with two years of staff, members, subscriptions, payments, expenses, shift
 * closings and shop orders, then opens login sessions on it. seed() has to run on the file first:
 * it creates the users for whom the FinanceGym constructor inserts sessions, and it stores its own
 * clock reading under FIN_MARKER. The constructor reads that value back into end, so end fits the
 * rows even when the file was generated long before the run. finance_gym() hands out one shared
 * instance.
 */
#pragma once
// The money side of the large gym (its counts at 50,000 members), added once on top of
// large_gym.hpp: two years of ledger in time order (500,000 payments of all 13 kinds, about 2% negative, taken by
// 10 staff users), 150,000 subscription rows, 20,000 expenses, 5,000 shift closings,
// a shop (200 products, 30,000 orders), members spread around today's end dates with
// balances, birthdays and session packages, and a female-scoped dashboard user.
//
// The base generator's payments and subscriptions (one kind, one user, one year out of
// order) are replaced by these. Seeded at generation (large_gym.cpp), which writes the
// settings marker; the sessions are made afresh on every run.
#include <random>
#include <string>
#include <vector>

#include "large_gym.hpp"

namespace bench {

inline constexpr int STAFF = 10;
// Payments, subscriptions and orders follow the gym's size through scaled(); staff, expenses,
// closings and products keep the same count at any size.
inline const int FIN_PAYMENTS = scaled(500'000);
inline const int FIN_SUBSCRIPTIONS = scaled(150'000);
inline constexpr int FIN_EXPENSES = 20'000;
inline constexpr int FIN_CLOSINGS = 5'000;
inline constexpr int FIN_PRODUCTS = 200;
inline const int FIN_ORDERS = scaled(30'000);
inline constexpr int64_t TWO_YEARS = 730 * db::DAY_MS;
inline constexpr const char* FIN_MARKER = "bench_finance_v1";

// seed() spells this same form out in SQL when it assigns attendance rows, so the two must change
// together.
inline std::string staff_id(int i) { return "bench-staff-" + std::to_string(i); }

struct FinanceGym {
    // Held by reference, so the gym has to outlive this object.
    LargeGym& g;
    int64_t end = 0;              // the newest instant of the seeded data (its generation time)
    std::string scoped_token;     // female scope, dashboard:view and every widget
    std::string staff_token;      // staff 0: cashbox:create, cashbox:view

    explicit FinanceGym(LargeGym& gym) : g(gym) {
        db::Conn* c = g.conn();
        end = db::get_setting_i64(c, FIN_MARKER, db::now_ms());
        scoped_token = session("bench-female");
        staff_token = session(staff_id(0));
    }

    // Each call adds a new row with its own token, valid for one day from now; earlier sessions of
    // the user stay in place.
    std::string session(const std::string& user) {
        std::string t = db::random_hex(32);
        db::exec(g.conn(), "INSERT INTO sessions (token, user_id, expires_at, created_at) VALUES (?1, ?2, ?3, 0)",
                 {t, user, db::now_ms() + db::DAY_MS});
        return t;
    }

    // Creates a role whose name equals its id and grants it each "resource:action" key, adding
    // permissions that are not there yet.
    static void role(db::Conn* c, const std::string& id, const std::vector<std::string>& keys) {
        db::exec(c, "INSERT INTO roles (id, name, description, created_at) VALUES (?1, ?1, NULL, 0)", {id});
        for (const auto& k : keys) {
            // Splits at the first colon: "widget:kpi_debts" gives resource "widget" and action
            // "kpi_debts".
            auto colon = k.find(':');
            db::exec(c, "INSERT OR IGNORE INTO permissions (id, resource, action) VALUES (?1, ?2, ?3)",
                     {db::new_id(), k.substr(0, colon), k.substr(colon + 1)});
            // The permission is looked up by resource and action because the insert above may have
            // been ignored, and then the new id was never stored.
            db::exec(c,
                     "INSERT INTO role_permissions (role_id, permission_id) SELECT ?1, id FROM permissions "
                     "WHERE resource = ?2 AND action = ?3",
                     {id, k.substr(0, colon), k.substr(colon + 1)});
        }
    }

    // Runs as one transaction and does not check for an earlier run. The roles, users, products
    // and orders have fixed ids and go in with plain INSERTs, so call it once per file.
    static void seed(LargeGym& g) {
        db::Conn* c = g.conn();
        const int64_t now = db::now_ms();
        const int64_t start = now - TWO_YEARS;
        // The fixed seed repeats the same draws for the same counts, while times move with now.
        // Adding or removing a draw changes every value drawn after it.
        std::mt19937_64 rng(7);
        // Gives 0 to n - 1; n must be above zero, since it is the divisor.
        auto pick = [&](int64_t n) { return int64_t(rng() % uint64_t(n)); };
        db::exec_batch(c, "BEGIN");

        // Staff and the scoped dashboard user.
        role(c, "bench-staff-role", {"cashbox:create", "cashbox:view"});
        std::vector<std::string> dash = {"dashboard:view"};
        for (const char* w : {"kpi_members", "kpi_checkins", "kpi_new_members", "kpi_expiring", "kpi_revenue_today",
                              "kpi_revenue_month", "kpi_pos_today", "kpi_debts", "chart_revenue", "chart_checkins",
                              "heatmap_peak", "goal_progress", "list_expiring", "list_at_risk", "list_debts",
                              "list_low_stock", "list_birthdays", "list_recent_checkins", "top_products",
                              "packages_split", "leaderboard", "churn_radar", "crowd_meter"})
            dash.push_back(std::string("widget:") + w);
        role(c, "bench-dashboard-role", dash);
        // The id also serves as full name and as the front of the e-mail address, so one string
        // identifies the user everywhere.
        auto user = [&](const std::string& id, const std::string& scope, const char* role_id) {
            db::exec(c,
                     "INSERT INTO users (id, email, full_name, password_hash, active, created_at, is_super_admin, "
                     "gender_scope) VALUES (?1, ?1 || '@gym', ?1, 'x', 1, 0, 0, ?2)",
                     {id, scope});
            db::exec(c, "INSERT INTO user_roles (user_id, role_id) VALUES (?1, ?2)", {id, std::string(role_id)});
        };
        for (int i = 0; i < STAFF; ++i) user(staff_id(i), "all", "bench-staff-role");
        user("bench-female", "female", "bench-dashboard-role");

        // Packages and the member base around today: a third ended in the last 60 days,
        // the rest run up to 120 days on; a fifth owe money, a tenth hold session packages.
        db::exec_batch(c,
                       "INSERT OR IGNORE INTO packages (id, name, price, duration_days, created_at) VALUES "
                       "('PKG-2', 'Quarter', 1300, 90, 0), ('PKG-3', 'Half year', 2400, 180, 0), "
                       "('PKG-4', 'Year', 4200, 365, 0), ('PKG-5', 'Ten sessions', 600, 60, 0)");
        const std::string today = db::today_str();
        // All values derive from rowid, without random draws. For rowid 1, 7919 % 180 is 179, less
        // 60 gives an end date 119 days ahead; rowid 2 gives 118, so any 180 consecutive rowids
        // cover each offset from -60 to 119 once. Rowid 10 owes 370 % 900 + 50 = 420 and has used
        // 10 of 10 sessions. Whoever has sessions also owes money, as a multiple of 10 is one of
        // 5.
        db::exec(c,
                 "UPDATE members SET "
                 "subscription_end_date = date(?1, ((rowid * 7919) % 180 - 60) || ' days'), "
                 "remaining_amount = CASE WHEN rowid % 5 = 0 THEN (rowid * 37) % 900 + 50 ELSE 0 END, "
                 "birth_date = date('1970-01-01', ((rowid * 104729) % 14000) || ' days'), "
                 "package_id = CASE WHEN rowid % 13 = 0 THEN NULL ELSE 'PKG-' || (rowid % 5 + 1) END, "
                 "subscription_price = 500 + (rowid % 5) * 300, "
                 "sessions_total = CASE WHEN rowid % 10 = 0 THEN 10 ELSE 0 END, "
                 "sessions_used = CASE WHEN rowid % 10 = 0 THEN rowid % 11 ELSE 0 END",
                 {today});
        // The 10 here stands for STAFF and must follow it, or some rows would name users that were
        // not created.
        db::exec(c, "UPDATE attendance_logs SET user_id = 'bench-staff-' || (id % 10)");

        // Subscriptions: a third new, the rest renewals, in time order over two years.
        db::exec_batch(c, "DELETE FROM subscriptions");
        {
            // Start and end dates are the same on every row; only created_at spreads the rows over
            // time.
            db::Stmt s(c,
                       "INSERT INTO subscriptions (id, member_id, package_id, start_date, end_date, base_price, discount, "
                       "total, paid, kind, user_id, created_at) VALUES (?1, ?2, ?3, '2025-01-01', '2025-12-31', ?4, ?5, "
                       "?6, ?7, ?8, ?9, ?10)");
            for (int i = 0; i < FIN_SUBSCRIPTIONS; ++i) {
                // Base prices run from 500 to 1700 in steps of 300, and one row in four gets 100
                // off.
                int64_t base = 500 + pick(5) * 300, discount = pick(4) == 0 ? 100 : 0, total = base - discount;
                // One in five is half paid: base 800 less 100 makes 700, of which 350 is paid.
                int64_t paid = pick(5) == 0 ? total / 2 : total;
                s.reset();
                // About one row in 13 has no package. Both branches are wrapped in db::Param
                // because the conditional needs a single type.
                s.bind_all({db::new_id(), LargeGym::member_id(int(pick(MEMBERS))),
                            pick(13) == 0 ? db::Param(nullptr) : db::Param("PKG-" + std::to_string(pick(5) + 1)), base,
                            discount, total, paid, std::string(i % 3 == 0 ? "new" : "renewal"),
                            staff_id(int(pick(STAFF))), start + int64_t(i) * (TWO_YEARS / FIN_SUBSCRIPTIONS)});
                s.exec();
            }
        }

        // The ledger: all 13 kinds, five methods, about 2% negative.
        db::exec_batch(c, "DELETE FROM payments");
        {
            // The draws below use the literal sizes 13 and 7, so a changed list needs its pick()
            // changed too.
            static const char* KINDS[] = {"subscription", "renewal", "installment", "adjustment", "qr_card",
                                          "pos",          "refund",  "day_pass",    "pt_session", "other",
                                          "pt",           "locker",  "gift"};
            // Cash is listed three times to weight the draw: 3 in 7 payments.
            static const char* METHODS[] = {"cash", "cash", "cash", "card", "wallet", "transfer", "instapay"};
            db::Stmt p(c,
                       "INSERT INTO payments (id, member_id, member_name, kind, amount, method, note, user_id, "
                       "created_at) VALUES (?1, ?2, 'Member', ?3, ?4, ?5, ?6, ?7, ?8)");
            for (int i = 0; i < FIN_PAYMENTS; ++i) {
                bool negative = pick(50) == 0;
                // Negative rows are refunds or adjustments only, but positive rows draw from all
                // 13 kinds, these two included. The kind alone therefore does not tell the sign.
                const char* kind = negative ? (pick(2) ? "refund" : "adjustment") : KINDS[pick(13)];
                // 50 to 1025 in steps of 25, before the sign is applied.
                int64_t amount = 50 + pick(40) * 25;
                p.reset();
                // Rows are evenly spaced: two years over 500,000 payments is 126,144 ms, about two
                // minutes. The last one falls one step before now.
                p.bind_all({db::new_id(), LargeGym::member_id(int(pick(MEMBERS))), std::string(kind),
                            negative ? -amount : amount, std::string(METHODS[pick(7)]),
                            pick(4) == 0 ? db::Param("desk note") : db::Param(nullptr), staff_id(int(pick(STAFF))),
                            start + int64_t(i) * (TWO_YEARS / FIN_PAYMENTS)});
                p.exec();
            }
        }
        {
            static const char* CATEGORIES[] = {"rent", "salaries", "electricity", "water", "cleaning",
                                               "equipment", "marketing", "other"};
            db::Stmt e(c,
                       "INSERT INTO expenses (id, category, amount, method, note, user_id, created_at) "
                       "VALUES (?1, ?2, ?3, ?4, NULL, ?5, ?6)");
            for (int i = 0; i < FIN_EXPENSES; ++i) {
                e.reset();
                // Amounts run from 20 to 1010 in tens, and two in three are paid in cash.
                e.bind_all({db::new_id(), std::string(CATEGORIES[pick(8)]), 20 + pick(100) * 10,
                            std::string(pick(3) ? "cash" : "card"), staff_id(int(pick(STAFF))),
                            start + int64_t(i) * (TWO_YEARS / FIN_EXPENSES)});
                e.exec();
            }
        }
        {
            db::Stmt s(c,
                       "INSERT INTO shift_closings (id, user_id, period_from, period_to, expected_cash, counted_cash, "
                       "difference, total_income, total_expenses, checkins, note, created_at) "
                       "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, 0, NULL, ?4)");
            const int64_t step = TWO_YEARS / FIN_CLOSINGS;
            for (int i = 0; i < FIN_CLOSINGS; ++i) {
                // The figures are drawn, not summed from the ledger. The count is exact or 10 or
                // 20 short, so expected 2500 with counted 2480 stores a difference of -20. Each
                // period covers the step before t, about three and a half hours, and meets the
                // next one without a gap.
                int64_t t = start + int64_t(i) * step, expected = 1000 + pick(4000), counted = expected - pick(3) * 10;
                s.reset();
                s.bind_all({db::new_id(), staff_id(i % STAFF), t - step, t, expected, counted, counted - expected,
                            expected + pick(2000)});
                s.exec();
            }
        }
        {
            db::Stmt pr(c,
                        "INSERT INTO products (id, name, price, stock_quantity, min_stock_alert, created_at) "
                        "VALUES (?1, ?2, ?3, ?4, 5, 0)");
            for (int i = 0; i < FIN_PRODUCTS; ++i) {
                pr.reset();
                // One product in eight gets a stock of 0 to 4, under its alert level of 5; the
                // others start at 10, well above it.
                pr.bind_all({"BPRD-" + std::to_string(i), "Product " + std::to_string(i), 10 + pick(20) * 5,
                             pick(8) == 0 ? pick(5) : 10 + pick(100)});
                pr.exec();
            }
            // Order totals are stored as 0, so the amounts of these sales exist only in the order
            // lines.
            db::Stmt o(c,
                       "INSERT INTO orders (id, total_amount, tax_amount, discount_amount, payment_status, created_at) "
                       "VALUES (?1, 0, 0, 0, ?2, ?3)");
            db::Stmt it(c,
                        "INSERT INTO order_items (order_id, product_id, product_name, quantity, unit_price) "
                        "VALUES (?1, ?2, ?3, ?4, ?5)");
            for (int i = 0; i < FIN_ORDERS; ++i) {
                std::string id = "BORD-" + std::to_string(i);
                o.reset();
                o.bind_all({id, std::string(pick(40) ? "completed" : "refunded"),
                            start + int64_t(i) * (TWO_YEARS / FIN_ORDERS)});
                o.exec();
                // The count is drawn once, before the loop: one to three lines per order, two on
                // average. The same product may come up twice.
                for (int64_t n = 1 + pick(3); n > 0; --n) {
                    int64_t prod = pick(FIN_PRODUCTS);
                    it.reset();
                    // The unit price is drawn anew for each line and need not match the product's
                    // own price.
                    it.bind_all({id, "BPRD-" + std::to_string(prod), "Product " + std::to_string(prod), 1 + pick(3),
                                 10 + pick(20) * 5});
                    it.exec();
                }
            }
        }
        // Stored inside the transaction, so the marker and the rows it vouches for are committed
        // together.
        db::set_setting(c, FIN_MARKER, std::to_string(now));
        db::exec_batch(c, "COMMIT");
    }
};

// The static is built on the first call, so the sessions are inserted once per process and all
// callers share the same tokens.
inline FinanceGym& finance_gym() {
    static FinanceGym f(gym());
    return f;
}

}  // namespace bench
