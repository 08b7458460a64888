// Shared database helpers: settings, scalar query, collector, ids, clock, dates,
// ledger and audit rows, on a bare connection with just the tables they touch.
#include <gtest/gtest.h>

#include <set>

#include "db/db.hpp"
#include "db/i18n.hpp"
#include "db/shared.hpp"
#include "fixture.hpp"

namespace {

// Fixture for the tests that need a database. The connection is opened by the member initialiser,
// before the constructor body creates the tables, and the destructor closes it, so each test
// starts from empty tables in its own memory. The tables are written out by hand: a helper that
// starts using another column needs it added here too.
struct Helpers : ::testing::Test {
    db::Conn* c = db::open_connection(":memory:");
    Helpers() {
        // SQLite leaves foreign keys unenforced on a connection unless told otherwise, and the
        // audit test depends on them. Column n of t has no declared type, so it applies no
        // conversion to what is inserted.
        db::exec_batch(c, R"(
            PRAGMA foreign_keys = ON;
            CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
            CREATE TABLE users (id TEXT PRIMARY KEY, full_name TEXT);
            CREATE TABLE audit_logs (id INTEGER PRIMARY KEY AUTOINCREMENT,
                user_id TEXT REFERENCES users(id) ON DELETE SET NULL, action TEXT NOT NULL,
                resource_type TEXT NOT NULL, resource_id TEXT, details TEXT, ip_address TEXT,
                timestamp INTEGER NOT NULL);
            CREATE TABLE payments (id TEXT PRIMARY KEY, member_id TEXT, member_name TEXT, kind TEXT NOT NULL,
                amount INTEGER NOT NULL, method TEXT NOT NULL DEFAULT 'cash', note TEXT, ref_id TEXT,
                user_id TEXT, created_at INTEGER NOT NULL);
            CREATE TABLE t (name TEXT, n);
        )");
    }
    ~Helpers() override { db::close_connection(c); }
};

TEST_F(Helpers, SettingsStore) {
    EXPECT_EQ(db::get_setting(c, "missing"), std::nullopt);
    db::set_setting(c, "empty", "");
    EXPECT_EQ(db::get_setting(c, "empty"), std::optional<std::string>(""));
    db::set_setting(c, "k", "1");
    // The key is the primary key, so a second set has to replace the row rather than fail or add
    // another.
    db::set_setting(c, "k", " two ");
    EXPECT_EQ(db::get_setting(c, "k"), std::optional<std::string>(" two "));  // never trimmed

    // Text that is not a whole number within int64 yields the caller's fallback, here -1, so one
    // past INT64_MAX falls back instead of wrapping. Surrounding blanks are skipped, including the
    // no-break space (C2 A0) and the ideographic space (E3 80 80), but Arabic-Indic digits are not
    // accepted. The literal with the 5 is split because a hex escape would otherwise swallow that
    // digit.
    struct Case {
        const char* stored;
        int64_t expect;
    } cases[] = {
        {" 42 ", 42}, {"+7", 7}, {"-3", -3}, {"4.5", -1}, {"1e3", -1}, {"12abc", -1}, {"", -1},
        {"+", -1}, {"-", -1}, {"9223372036854775807", INT64_MAX}, {"9223372036854775808", -1},
        {"-9223372036854775808", INT64_MIN}, {"\xD9\xA4\xD9\xA2", -1}, {"\xC2\xA0" "5\xE3\x80\x80", 5},
        {"--5", -1}, {"+-5", -1}, {"0x10", -1},
    };
    for (const auto& cs : cases) {
        db::set_setting(c, "n", cs.stored);
        EXPECT_EQ(db::get_setting_i64(c, "n", -1), cs.expect) << "'" << cs.stored << "'";
    }
    EXPECT_EQ(db::get_setting_i64(c, "absent", 99), 99);
}

TEST_F(Helpers, ScalarQueryNeverFails) {
    db::exec_batch(c, "INSERT INTO t VALUES ('a', 1), ('b', 2)");
    // One result, 0, covers a NULL sum over no rows, a real, a text, a blob, a missing table and
    // an empty result. A caller therefore cannot tell a failed query from a true zero.
    struct Case {
        const char* sql;
        int64_t expect;
    } cases[] = {
        {"SELECT COUNT(*) FROM t", 2},
        {"SELECT COUNT(*) FROM t WHERE name = 'zz'", 0},
        {"SELECT SUM(n) FROM t WHERE name = 'zz'", 0},
        {"SELECT 2.5", 0},
        {"SELECT '7'", 0},
        {"SELECT x'01'", 0},
        {"SELECT COUNT(*) FROM no_such_table", 0},
        {"SELECT n FROM t WHERE 0", 0},
        {"SELECT SUM(n) FROM t", 3},
    };
    for (const auto& cs : cases) EXPECT_EQ(db::q_i64(c, cs.sql), cs.expect) << cs.sql;
    EXPECT_EQ(db::q_i64(c, "SELECT n FROM t WHERE name = ?1", {std::string("b")}), 2);
    EXPECT_EQ(db::q_i64(c, "SELECT n FROM t WHERE name = ?1", {}), 0);  // wrong count: 0, no error
}

TEST_F(Helpers, CollectorFailsOnTheFirstBadRow) {
    db::exec_batch(c, "INSERT INTO t VALUES ('a', 1), ('b', 2), (NULL, 3), ('d', 4)");
    auto read = [](db::Stmt& s) { return s.text(0); };
    EXPECT_TRUE((db::collect<std::string>(c, "SELECT name FROM t WHERE 0", {}, read).empty()));
    try {
        // Ordered by n, the NULL name comes third, after two good rows. The call throws instead of
        // returning those two, and the index in the message is the column's, not the row's.
        db::collect<std::string>(c, "SELECT name FROM t ORDER BY n", {}, read);
        FAIL() << "expected a failure";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Invalid column type Null at index: 0, name: name");
    }
    try {
        db::collect<std::string>(c, "SELECT name FROM t WHERE n IN (?1, ?2, ?3)", {int64_t(1), int64_t(2)}, read);
        FAIL() << "expected a failure";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Wrong number of parameters passed to query. Got 2, needed 3");
    }
    try {
        // Three values for one placeholder are still reported as "Got 2": the figure is the first
        // count past what is needed, not the number passed.
        db::collect<std::string>(c, "SELECT name FROM t WHERE n = ?1", {int64_t(1), int64_t(2), int64_t(3)}, read);
        FAIL() << "expected a failure";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Wrong number of parameters passed to query. Got 2, needed 1");
    }
    try {
        db::query_row<int64_t>(c, "SELECT n FROM t WHERE name = 'zz'", {}, [](db::Stmt& s) { return s.i64(0); });
        FAIL() << "expected a failure";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Query returned no rows");
    }
    try {
        // The error names the column by its alias, and a text value is refused rather than
        // converted to a number.
        db::query_row<int64_t>(c, "SELECT name AS label FROM t WHERE n = 1", {}, [](db::Stmt& s) { return s.i64(0); });
        FAIL() << "expected a failure";
    } catch (const CommandError& e) {
        EXPECT_STREQ(e.what(), "Invalid column type Text at index: 0, name: label");
    }
}

TEST_F(Helpers, TextReadersReplaceInvalidUtf8) {
    // The cast from a blob puts the lone byte FF, which is never valid UTF-8, into a TEXT value.
    db::exec_batch(c, "INSERT INTO t VALUES (CAST(x'41ff42' AS TEXT), 1)");
    auto v = db::query_row<std::string>(c, "SELECT name FROM t", {}, [](db::Stmt& s) { return s.text(0); });
    // EF BF BD is U+FFFD, the replacement character. The literal is split so that B is not read as
    // another hex digit.
    EXPECT_EQ(v, "A\xEF\xBF\xBD" "B");
}

TEST_F(Helpers, TransactionsRollBackUnlessCommitted) {
    {
        // The scope ends with no commit, so the destructor has to undo the insert.
        db::Tx tx(c);
        db::exec(c, "INSERT INTO t VALUES ('x', 1)");
    }
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM t"), 0);
    {
        db::Tx outer(c);
        db::exec(c, "INSERT INTO t VALUES ('x', 1)");
        {
            // SQLite refuses a BEGIN inside an open transaction, so the nested Tx must work in
            // another way. Its end without a commit undoes 'y' alone, and the outer commit keeps
            // 'x', which leaves one row.
            db::Tx inner(c);
            db::exec(c, "INSERT INTO t VALUES ('y', 2)");
        }
        outer.commit();
    }
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM t"), 1);
}

TEST(Ids, ShapeOfIdsAndTokens) {
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = db::new_id();
        // An assertion rather than an expectation, because the fixed indexes below need all 36
        // characters: 32 hex digits and 4 dashes.
        ASSERT_EQ(id.size(), 36u);
        // Index 14 holds the UUID version, 4 for random ones, and index 19 the variant, which
        // limits that digit to 8, 9, a or b.
        EXPECT_EQ(id[14], '4');
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos);
        for (size_t k = 0; k < id.size(); ++k) {
            if (k == 8 || k == 13 || k == 18 || k == 23) EXPECT_EQ(id[k], '-');
            else EXPECT_TRUE((id[k] >= '0' && id[k] <= '9') || (id[k] >= 'a' && id[k] <= 'f')) << id;
        }
        EXPECT_TRUE(seen.insert(id).second);
    }
}

TEST(Clock, TestClockAndToday) {
    {
        fx::FixedClock clock(1999);
        EXPECT_EQ(db::now_ms(), 1999);
        // 22:30 UTC is 00:30 the next day at two hours ahead, so the expected date shows that
        // today_str works in local time, not UTC.
        clock.set(1'709'591'400'000);  // 2024-03-04 22:30 UTC
        EXPECT_EQ(db::today_str(), "2024-03-05");
    }
    // The fixed clock has gone out of scope, so now_ms must be back on real time.
    EXPECT_GT(db::now_ms(), 1'700'000'000'000);
}

TEST(Dates, ParseAtOffset) {
    // The offset is in minutes ahead of UTC and the result is local midnight: 1,709,596,800,000
    // less 120 × 60,000 gives 1,709,589,600,000. Blanks around the text are dropped and anything
    // after the tenth byte is ignored, which is why the form with a time parses.
    struct Case {
        const char* text;
        int64_t offset;
        std::optional<int64_t> expect;
    } cases[] = {
        {"2024-03-05", 120, 1'709'589'600'000},
        {"2024-03-05", 0, 1'709'596'800'000},
        {"  2024-03-05 \n", 120, 1'709'589'600'000},
        {"2024-03-05T10:00", 0, 1'709'596'800'000},
        {"2024-3-5", 0, std::nullopt},
        {"2024/03/05", 0, std::nullopt},
        {"+024-03-05", 0, db::parse_date_ms("0024-03-05", 0)},
        {"-024-03-05", 0, std::nullopt},
        {"2024-03-0x", 0, std::nullopt},
        {"abcdefghij", 0, std::nullopt},
        {"", 0, std::nullopt},
        {"2024-03-0\xD9\xA5", 0, std::nullopt},  // a character straddling byte 10
    };
    for (const auto& cs : cases) EXPECT_EQ(db::parse_date_ms(cs.text, cs.offset), cs.expect) << cs.text;
    // Overflowing offsets or years give nothing instead of wrapping.
    EXPECT_EQ(db::parse_date_ms("2024-03-05", INT64_MAX / 2), std::nullopt);
    EXPECT_EQ(db::parse_date_ms("9999999999", 0), std::nullopt);
}

TEST(Dates, WriteAndMove) {
    // The first two rows sit one millisecond either side of local midnight. The row with -1 shows
    // that times before 1970 round down to the earlier day, not towards zero.
    struct Out {
        int64_t ms, offset;
        const char* expect;
    } outs[] = {
        {1'709'589'599'999, 120, "2024-03-04"},
        {1'709'589'600'000, 120, "2024-03-05"},
        {-1, 0, "1969-12-31"},
        {1'709'591'400'000, 120, "2024-03-05"},
        // Only ten bytes are read, so "12345-01-01" is day 0 of 12345-01: add one day.
        {*db::parse_date_ms("12345-01-01", 0) + db::DAY_MS, 0, "12345-01-01"},
    };
    for (const auto& o : outs) EXPECT_EQ(db::local_date_str(o.ms, o.offset), o.expect) << o.ms;
    // The parts are split at the dashes, not taken from fixed positions: year 5, month 3, day
    // 2024. Counting 2,023 days on from 0005-03-01 gives 0010-09-14.
    EXPECT_EQ(db::local_date_str(*db::parse_date_ms("05-03-2024", 0), 0), "0010-09-14");
    // Years below zero keep a width of four with the sign included, hence "-005".
    EXPECT_EQ(db::local_date_str(*db::parse_date_ms("0000-01-01", 0) - 1825 * db::DAY_MS, 0), "-005-01-02");

    // Days outside the month carry over, so 2024-02-30 becomes 1 March and day 0 the last day of
    // the month before. Text that does not parse, or a shift that would overflow, returns the
    // input unchanged, blanks included.
    struct Move {
        const char* date;
        int64_t days;
        const char* expect;
    } moves[] = {
        {"2024-02-28", 1, "2024-02-29"}, {"2024-02-28", 2, "2024-03-01"}, {"2023-02-28", 1, "2023-03-01"},
        {"2024-01-31", -31, "2023-12-31"}, {"soon", 7, "soon"}, {"2024-02-30", 0, "2024-03-01"},
        {"2024-00-01", 0, "2023-12-01"}, {"2024-13-01", 0, "2025-01-01"}, {"2024-15-01", 0, "2024-03-01"},
        {"2024-14-01", 0, "2025-02-01"}, {"2024-03-00", 0, "2024-02-29"}, {" soon ", 1, " soon "},
        {"2024-01-01", INT64_MAX, "2024-01-01"},
    };
    for (const auto& m : moves) EXPECT_EQ(db::add_days_str(m.date, m.days), m.expect) << m.date << " " << m.days;
}

TEST(Dates, OffsetArgumentIsChecked) {
    // With no offset given, the default is 120 minutes, or 7,200,000 ms.
    EXPECT_EQ(db::offset_ms(std::nullopt), 7'200'000);
    EXPECT_EQ(db::offset_ms(-300), -18'000'000);
    // Turning minutes into milliseconds multiplies by 60,000, which these extremes overflow, so
    // the call throws instead of wrapping.
    EXPECT_THROW(db::offset_ms(INT64_MAX), CommandError);
    EXPECT_THROW(db::offset_ms(INT64_MIN), CommandError);
}

TEST_F(Helpers, PaymentsLedger) {
    // A zero amount leaves no ledger row.
    db::record_payment(c, std::nullopt, std::nullopt, "pos", 0, "card", std::nullopt, std::nullopt, std::nullopt, 1);
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM payments"), 0);
    // Methods match exactly, including case and blanks; whatever is not in the known list is
    // stored as cash rather than refused.
    struct Case {
        const char* method;
        const char* stored;
    } cases[] = {
        {"card", "card"}, {"wallet", "wallet"}, {"transfer", "transfer"}, {"instapay", "instapay"},
        {"cash", "cash"}, {"Cash", "cash"}, {"InstaPay", "cash"}, {"bank", "cash"}, {"", "cash"}, {" card", "cash"},
    };
    for (const auto& cs : cases) {
        // Emptying the table first makes the count of 1 speak for this call alone.
        db::exec(c, "DELETE FROM payments");
        db::record_payment(c, std::string("m1"), std::string("Ali"), "refund", -150, cs.method, std::nullopt,
                           std::nullopt, std::nullopt, 5);
        EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM payments WHERE amount = -150 AND method = ?1",
                            {std::string(cs.stored)}),
                  1)
            << cs.method;
    }
    // Two identical payments at the same moment must both be kept, so the id cannot be derived
    // from the contents or the time.
    db::record_payment(c, std::nullopt, std::nullopt, "pos", 10, "cash", std::nullopt, std::nullopt, std::nullopt, 7);
    db::record_payment(c, std::nullopt, std::nullopt, "pos", 10, "cash", std::nullopt, std::nullopt, std::nullopt, 7);
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(DISTINCT id) FROM payments WHERE created_at = 7"), 2);
}

TEST_F(Helpers, AuditRows) {
    fx::FixedClock clock(123'456);
    db::exec(c, "INSERT INTO users (id, full_name) VALUES ('u1', 'Mona')");
    db::log_audit(c, std::string("u1"), "create", "member", std::string("m1"), std::nullopt);
    db::log_audit(c, std::string("nobody"), "create", "member", std::nullopt, std::nullopt);  // FK fails: ignored
    db::log_audit(c, std::nullopt, "login", "session", std::nullopt, std::string("x"));
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM audit_logs"), 2);
    EXPECT_EQ(db::q_i64(c, "SELECT timestamp FROM audit_logs WHERE user_id = 'u1'"), 123'456);
    // Deleting the user clears user_id but keeps the audit row. The 2 counted next are that row
    // and the login row, which never had a user.
    db::exec(c, "DELETE FROM users WHERE id = 'u1'");
    EXPECT_EQ(db::q_i64(c, "SELECT COUNT(*) FROM audit_logs WHERE user_id IS NULL"), 2);
}

TEST_F(Helpers, MessageLanguageFlag) {
    // Only the exact text "ar" selects Arabic; other values, even "AR" or an empty one, mean
    // English.
    struct Case {
        const char* stored;
        bool english;
    } cases[] = {{"ar", false}, {"en", true}, {"AR", true}, {" ar", true}, {"", true}};
    for (const auto& cs : cases) {
        db::set_setting(c, "language", cs.stored);
        i18n::load(c);
        EXPECT_EQ(i18n::ENGLISH, cs.english) << cs.stored;
        EXPECT_EQ(i18n::tr("نعم", "yes"), cs.english ? "yes" : "نعم");
    }
    db::exec(c, "DELETE FROM settings WHERE key = 'language'");
    // The flag is global and outlives this test. Loading with the setting absent brings it back to
    // English for whatever runs next in the process.
    i18n::load(c);
    EXPECT_TRUE(i18n::ENGLISH);
}

TEST(OpenConnection, FailuresCarryTheEngineText) {
    fx::TempDir dir;
    try {
        // SQLite creates a missing file but not a missing directory, so this open has to fail. The
        // message must join the engine's own text with the full path.
        db::open_connection(dir.path / "missing" / "x.db");
        FAIL();
    } catch (const CommandError& e) {
        EXPECT_EQ(std::string(e.what()), "unable to open database file: " + (dir.path / "missing" / "x.db").string());
    }
}

}  // namespace
