#pragma once
// Shared pieces of the crash-safety, disk-full and power-cut tests: a prepared gym on
// its own file, the writing commands as the interface sends them, the invariants a
// reopened database must keep, and a forked child that runs commands through the
// dispatcher.
//
// A child process never inherits an open SQLite connection: the parent closes its
// state before every fork and reopens the file afterwards, through the real start-up.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db/db.hpp"
#include "dispatch/dispatch.hpp"
#include "fixture.hpp"
#include "state/app_state.hpp"

namespace crash {

namespace fs = std::filesystem;

inline constexpr int IMPORT_ROWS = 10'000;
// The import that shows the next command works after a crash is a short one.
inline constexpr int NEXT_IMPORT_ROWS = 100;
inline constexpr int64_t MEMBER_PAID = 300;

// A gym on its own file: a package, two products with stock, a member to renew and
// sell to, and a super administrator's session. Closed after preparing.
struct Gym {
    fx::TempDir dir;
    fs::path db = dir.path / "gym.db";
    std::string token;

    Gym() {
        fx::TestApp app(db);
        token = app.admin_token();
        app.exec("INSERT INTO packages (id, name, price, duration_days, created_at, sessions) "
                 "VALUES ('PKG-1', 'Month', 300, 30, 0, 0)");
        for (const char* id : {"P1", "P2"})
            app.call("add_product", {{"token", token},
                                     {"product", {{"id", id}, {"name", std::string("Item ") + id}, {"price", 25},
                                                  {"costPrice", 10}, {"stockQuantity", 10'000'000}}}});
        app.call("add_member", {{"token", token},
                                {"member", member_json("R1", "Renewing member", "01000000001", "MEM-R1")},
                                {"paymentMethod", "cash"}});
    }

    static Json member_json(const std::string& id, const std::string& name, const std::string& phone,
                            const std::string& code) {
        return {{"id", id},
                {"fullName", name},
                {"gender", "male"},
                {"phoneNumber", phone},
                {"subscriptionPrice", MEMBER_PAID},
                {"subscriptionStartDate", "2026-01-01"},
                {"subscriptionEndDate", "2026-01-31"},
                {"packageId", "PKG-1"},
                {"qrCode", code},
                {"paidAmount", MEMBER_PAID},
                {"remainingAmount", 0}};
    }
};

// One writing command: its name and the JSON body of call number `n` (unique keys per n).
// A label tells apart two bodies of one command.
struct Command {
    const char* name;
    std::function<std::string(const Gym&, int64_t n, int import_rows)> body;
    const char* label = nullptr;
    const char* title() const { return label ? label : name; }
};

inline std::string digits(int64_t v, int width) {
    std::string s = std::to_string(v);
    return s.size() >= size_t(width) ? s : std::string(size_t(width) - s.size(), '0') + s;
}

// The import's body is written as text: building 10,000 rows as JSON values costs more
// than the import itself in a sanitizer build. Every value here is plain ASCII.
inline std::string import_body(const std::string& token, int64_t batch, int rows) {
    std::string out = "{\"token\":\"" + token + "\",\"recordPayments\":true,\"rows\":[";
    const std::string b = std::to_string(batch);
    for (int i = 0; i < rows; ++i) {
        const std::string n = std::to_string(i);
        if (i) out += ',';
        out += "{\"fullName\":\"Imported " + n + "\",\"phone\":\"0" +
               digits(batch * IMPORT_ROWS + i + 2'000'000'000LL, 10) + "\",\"packageName\":\"Month\",\"qrCode\":\"IMP-" +
               b + "-" + n + "\",\"notes\":\"batch-" + b + "\"}";
    }
    return out + "]}";
}

// A member registered with a debt: 100 paid of the 300 the period costs. The registration
// with a referral names it as the referrer, the check-in and the payment toward the
// balance are its own.
inline constexpr int64_t DEBT_PAID = 100, DEBT_DUE = 200, DEBT_COLLECTED = 50;
inline std::string debtor_id(int64_t n) { return "D" + std::to_string(n); }

// `n` is unique across every process of a test (the parent hands out ranges).
inline const std::vector<Command>& commands() {
    static const std::vector<Command> list = {
        {"add_member",
         [](const Gym& g, int64_t n, int) {
             std::string id = "M" + std::to_string(n);
             return (Json{{"token", g.token},
                         {"member", Gym::member_json(id, "Member " + id, "01" + digits(n, 9), "MEM-" + id)},
                         {"paymentMethod", "cash"}}).dump();
         }},
        {"import_members",
         [](const Gym& g, int64_t n, int rows) { return import_body(g.token, n, rows); }},
        {"checkout",
         [](const Gym& g, int64_t n, int) {
             Json items = Json::array({{{"productId", "P1"}, {"quantity", 1 + n % 3}},
                                       {{"productId", "P2"}, {"quantity", 2}}});
             return (Json{{"token", g.token},
                         {"req", {{"memberId", "R1"}, {"items", items}, {"paymentMethod", "cash"}}}}).dump();
         }},
        {"renew_member",
         [](const Gym& g, int64_t n, int) {
             return (Json{{"token", g.token},
                         {"req",
                          {{"memberId", "R1"}, {"packageId", "PKG-1"}, {"basePrice", 300}, {"discount", 0},
                           {"startDate", "2026-02-01"}, {"endDate", "2026-03-02"}, {"paidAmount", 100 + n % 200},
                           {"paymentMethod", "cash"}}}}).dump();
         }},
        {"close_shift",
         [](const Gym& g, int64_t n, int) {
             return (Json{{"token", g.token}, {"from", 0}, {"to", db::now_ms()}, {"tzOffset", 120},
                         {"countedCash", n}, {"note", "closing " + std::to_string(n)}}).dump();
         }},
        {"backup_now", [](const Gym& g, int64_t, int) { return Json{{"token", g.token}}.dump(); }},
        {"add_member",
         [](const Gym& g, int64_t n, int) {
             const std::string id = debtor_id(n);
             Json m = Gym::member_json(id, "Member " + id, "02" + digits(n, 9), "MEM-" + id);
             m["paidAmount"] = DEBT_PAID;
             m["remainingAmount"] = DEBT_DUE;
             return (Json{{"token", g.token}, {"member", m}, {"paymentMethod", "cash"}}).dump();
         },
         "add_member with a debt"},
        {"add_member",
         [](const Gym& g, int64_t n, int) {
             const std::string id = "F" + std::to_string(n);
             return (Json{{"token", g.token},
                         {"member", Gym::member_json(id, "Member " + id, "03" + digits(n, 9), "MEM-" + id)},
                         {"paymentMethod", "cash"},
                         {"referredBy", debtor_id(n)}}).dump();
         },
         "add_member with a referral"},
        {"log_checkin",
         [](const Gym& g, int64_t n, int) {
             return (Json{{"token", g.token}, {"memberId", debtor_id(n)}, {"method", "manual"}}).dump();
         }},
        {"collect_member_payment",
         [](const Gym& g, int64_t n, int) {
             return (Json{{"token", g.token}, {"memberId", debtor_id(n)}, {"amount", DEBT_COLLECTED},
                         {"method", "cash"}}).dump();
         }},
    };
    return list;
}

// By its label, or by its name when it has none.
inline const Command& command(const std::string& name) {
    for (const auto& c : commands())
        if (name == c.title()) return c;
    throw std::runtime_error("no such command " + name);
}

inline std::vector<std::string> strings(db::Conn* c, const std::string& sql) {
    return db::collect<std::string>(c, sql, {}, [](db::Stmt& s) { return s.is_null(0) ? "<null>" : s.text(0); });
}

// What must hold in any state a crash can leave. Returns the broken rules, empty when sound.
inline std::vector<std::string> broken_invariants(db::Conn* c) {
    static_assert(IMPORT_ROWS == 10'000 && NEXT_IMPORT_ROWS == 100, "the import rule below names both sizes");
    std::vector<std::string> out;
    auto integrity = strings(c, "PRAGMA integrity_check");
    if (integrity != std::vector<std::string>{"ok"}) out.push_back("integrity_check: " + integrity.front());
    if (!strings(c, "PRAGMA foreign_key_check").empty()) out.push_back("foreign_key_check reports rows");
    struct Rule {
        const char* what;
        const char* sql;  // counts the rows that break the rule
    };
    static const Rule rules[] = {
        {"a member without its history row",
         "SELECT COUNT(*) FROM members m WHERE NOT EXISTS (SELECT 1 FROM subscriptions s WHERE s.member_id = m.id)"},
        {"a member's card without its code row",
         "SELECT COUNT(*) FROM members m WHERE m.qr_code IS NOT NULL AND NOT EXISTS "
         "(SELECT 1 FROM qr_codes q WHERE q.code = m.qr_code AND q.assigned_member_id = m.id)"},
        // Imports are checked by batch below; a period a gift paid takes no money. Money
        // collected toward a balance later adds to the latest period's paid amount.
        {"a paid period (registration or renewal) without its ledger row",
         "SELECT COUNT(*) FROM subscriptions s JOIN members m ON m.id = s.member_id "
         "WHERE s.paid > 0 AND COALESCE(m.notes, '') NOT LIKE 'batch-%' AND NOT EXISTS "
         "(SELECT 1 FROM gift_cards g WHERE g.redeemed_member_id = s.member_id) AND NOT EXISTS "
         "(SELECT 1 FROM payments p WHERE p.member_id = s.member_id AND p.created_at = s.created_at "
         "AND p.amount <= s.paid AND p.kind IN ('subscription', 'renewal'))"},
        {"a member whose ledger rows differ from what its periods were paid (a payment without its ledger row)",
         "SELECT COUNT(*) FROM members m WHERE COALESCE(m.notes, '') NOT LIKE 'batch-%' AND NOT EXISTS "
         "(SELECT 1 FROM gift_cards g WHERE g.redeemed_member_id = m.id) AND "
         "(SELECT COALESCE(SUM(s.paid), 0) FROM subscriptions s WHERE s.member_id = m.id) <> "
         "(SELECT COALESCE(SUM(p.amount), 0) FROM payments p WHERE p.member_id = m.id "
         "AND p.kind IN ('subscription', 'renewal', 'installment'))"},
        {"a member's paid amount that differs from its latest period's",
         "SELECT COUNT(*) FROM members m WHERE m.paid_amount IS NOT (SELECT s.paid FROM subscriptions s "
         "WHERE s.member_id = m.id ORDER BY s.created_at DESC, s.rowid DESC LIMIT 1)"},
        {"a referral without its new member's link",
         "SELECT COUNT(*) FROM referrals r WHERE NOT EXISTS "
         "(SELECT 1 FROM members m WHERE m.id = r.referred_id AND m.referred_by = r.referrer_id)"},
        {"a referred member without its referral",
         "SELECT COUNT(*) FROM members m WHERE m.referred_by IS NOT NULL AND NOT EXISTS "
         "(SELECT 1 FROM referrals r WHERE r.referred_id = m.id AND r.referrer_id = m.referred_by)"},
        {"a sale without its lines",
         "SELECT COUNT(*) FROM orders o WHERE NOT EXISTS (SELECT 1 FROM order_items i WHERE i.order_id = o.id)"},
        {"a sale without its ledger row",
         "SELECT COUNT(*) FROM orders o WHERE o.total_amount > 0 AND NOT EXISTS "
         "(SELECT 1 FROM payments p WHERE p.ref_id = o.id AND p.kind = 'pos' AND p.amount = o.total_amount)"},
        {"a sale's ledger row without its sale",
         "SELECT COUNT(*) FROM payments p WHERE p.kind = 'pos' AND NOT EXISTS (SELECT 1 FROM orders o WHERE o.id = p.ref_id)"},
        {"a sale's line without its stock movement",
         "SELECT COUNT(*) FROM order_items i WHERE NOT EXISTS (SELECT 1 FROM stock_movements s "
         "WHERE s.ref_id = i.order_id AND s.product_id = i.product_id AND s.change = -i.quantity)"},
        {"stock that differs from its movements",
         "SELECT COUNT(*) FROM products p WHERE p.stock_quantity <> "
         "(SELECT COALESCE(SUM(change), 0) FROM stock_movements s WHERE s.product_id = p.id)"},
        {"a half-written import (a batch of other than every row)",
         "SELECT COUNT(*) FROM (SELECT notes FROM members WHERE notes LIKE 'batch-%' GROUP BY notes "
         "HAVING COUNT(*) NOT IN (10000, 100))"},
        {"an imported member without the money it paid",
         "SELECT COUNT(*) FROM members m WHERE m.notes LIKE 'batch-%' AND m.paid_amount > 0 AND NOT EXISTS "
         "(SELECT 1 FROM payments p WHERE p.member_id = m.id AND p.kind = 'subscription')"},
    };
    for (const auto& r : rules)
        if (int64_t n = db::q_i64(c, r.sql); n != 0) out.push_back(std::string(r.what) + " (" + std::to_string(n) + ")");
    return out;
}

// Every ".db" file in the backups folder opens, is sound and holds the gym. Nothing else
// is left there (no temporary copy, no journal of one, no replaced copy still being cut
// down), except right after a kill: a
// killed backup cannot tidy up, the next one must. Copies are in the rollback journal
// whatever the database's own mode, so a -wal or -shm file beside one is never right.
inline std::vector<std::string> broken_backups(const fs::path& db_path, bool just_killed = false) {
    std::vector<std::string> out;
    fs::path folder = db_path.parent_path() / "backups";
    std::error_code ec;
    if (!fs::exists(folder, ec)) return out;
    for (const auto& e : fs::directory_iterator(folder)) {
        std::string name = e.path().filename().string();
        if (!name.ends_with(".db")) {
            if (just_killed && (name.ends_with(".db.tmp") || name.ends_with(".db.tmp-journal") || name.ends_with(".db.retired")))
                continue;
            out.push_back("left in the backups folder: " + name);
            continue;
        }
        db::Conn* b = nullptr;
        try {
            b = db::open_connection(e.path());
            auto integrity = strings(b, "PRAGMA integrity_check");
            if (integrity != std::vector<std::string>{"ok"}) out.push_back(name + ": " + integrity.front());
            else if (db::q_i64(b, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'members'") != 1)
                out.push_back(name + ": the gym's tables are missing");
            else if (db::q_i64(b, "SELECT COUNT(*) FROM sessions") != 0)
                out.push_back(name + ": holds live sessions");
        } catch (const std::exception& ex) {
            out.push_back(name + ": " + ex.what());
        }
        db::close_connection(b);
    }
    return out;
}

// Row counts of every table the commands write: equal before and after a refused command.
inline std::string footprint(db::Conn* c) {
    std::string out;
    for (const char* t : {"members", "subscriptions", "payments", "qr_codes", "orders", "order_items",
                          "stock_movements", "shift_closings"})
        out += std::string(t) + "=" + std::to_string(db::q_i64(c, std::string("SELECT COUNT(*) FROM ") + t)) + " ";
    out += "stock=" + std::to_string(db::q_i64(c, "SELECT SUM(stock_quantity) FROM products"));
    out += " points=" + std::to_string(db::q_i64(c, "SELECT SUM(total_loyalty_points) FROM members"));
    return out;
}

// The backups folder's ".db" files by name with their size and change time.
inline std::string backup_listing(const fs::path& db_path) {
    std::string out;
    std::error_code ec;
    fs::path folder = db_path.parent_path() / "backups";
    if (!fs::exists(folder, ec)) return out;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string() + ":" + std::to_string(e.file_size()) + ":" +
                        std::to_string(e.last_write_time().time_since_epoch().count()));
    std::sort(names.begin(), names.end());
    for (auto& n : names) out += n + " ";
    return out;
}

// Frames at the end of a write-ahead log that no commit frame closes: a transaction was
// writing to the log when the process died (none of it counts). Frames are read as the
// engine reads them: while their salts are the header's and their checksums chain; what
// follows is left over from an earlier pass over the file.
inline int frames_after_last_commit(const fs::path& wal) {
    std::ifstream in(wal, std::ios::binary);
    std::string d((std::istreambuf_iterator<char>(in)), {});
    auto be32 = [&](size_t at) {
        const auto* p = reinterpret_cast<const unsigned char*>(d.data() + at);
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
    };
    if (d.size() < 32) return 0;
    const uint32_t magic = be32(0);
    if (magic != 0x377f0682 && magic != 0x377f0683) return 0;
    // The checksum reads 32-bit words big-endian for the one magic, little-endian for the other.
    auto word = [&](size_t at) {
        uint32_t v = be32(at);
        return (magic & 1) ? v : __builtin_bswap32(v);
    };
    uint32_t s0 = 0, s1 = 0;
    auto sum = [&](size_t at, size_t n) {
        for (size_t i = at; i < at + n; i += 8) {
            s0 += word(i) + s1;
            s1 += word(i + 4) + s0;
        }
    };
    sum(0, 24);
    if (s0 != be32(24) || s1 != be32(28)) return 0;
    const size_t page = be32(8), frame = 24 + page;
    int open = 0;
    for (size_t at = 32; at + frame <= d.size(); at += frame) {
        if (be32(at + 8) != be32(16) || be32(at + 12) != be32(20)) break;
        sum(at, 8);
        sum(at + 24, page);
        if (s0 != be32(at + 16) || s1 != be32(at + 20)) break;
        open = be32(at + 4) != 0 ? 0 : open + 1;  // a commit frame carries the page count
    }
    return open;
}

// One call through the dispatcher, as the hosts make it.
inline dispatch::Reply call(AppState& st, const Command& c, const std::string& body) {
    auto r = dispatch::dispatch_command(st, c.name, body);
    return r ? *r : dispatch::Reply{false, "unknown command"};
}

// A pipe from a forked child to the parent.
struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (::pipe(fd) != 0) throw std::runtime_error("pipe");
    }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void close_read() { ::close(fd[0]), fd[0] = -1; }
    void close_write() { ::close(fd[1]), fd[1] = -1; }
    void put(const std::string& s) const {
        size_t off = 0;
        while (off < s.size()) {
            ssize_t w = ::write(fd[1], s.data() + off, s.size() - off);
            if (w <= 0) return;
            off += size_t(w);
        }
    }
    // Everything until the child's end closes.
    std::string drain() const {
        std::string out;
        char buf[4096];
        for (;;) {
            ssize_t r = ::read(fd[0], buf, sizeof buf);
            if (r <= 0) break;
            out.append(buf, size_t(r));
        }
        return out;
    }
    bool wait_byte() const {
        char ch;
        return ::read(fd[0], &ch, 1) == 1;
    }
};

}  // namespace crash
