/*
 * Wraps SQLite statements and transactions, and supplies the parsing, date, money, id, ledger and
 * audit helpers that sit beside them. A query goes through Stmt: prepare, check against the
 * connection's mode, bind, step, then typed column reads. The free functions are short runs over
 * that path, and a failure surfaces as CommandError unless the helper turns it into a default
 * value. Tx brackets several such calls on one connection and rolls back when it goes out of scope
 * uncommitted. Dates travel from text to milliseconds and back through a pair of day-count
 * conversions, with the clock hook as the one piece of mutable state held here.
 */
#include "db/db.hpp"

#include "db/i18n.hpp"
#include "db/shared.hpp"

#include <sqlite3.h>
#include <sys/random.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace db {

namespace {

// A statement prepared on a read-only connection must be a read. A write there comes from
// a command marked as a read that is not one: with the checks on it stops the program
// whether or not the write would have changed a row.
void check_read_only(Conn* c, sqlite3_stmt* st) {
    // SQLite counts plain BEGIN, COMMIT, SAVEPOINT and RELEASE as read-only statements, so a Tx
    // can still be opened on a reader. The null test covers SQL that holds nothing but white space
    // or comments.
    if (!st || !read_checks() || sqlite3_db_readonly(c, "main") != 1 || sqlite3_stmt_readonly(st)) return;
    std::fprintf(stderr, "gym: a statement that writes was prepared on a read-only connection: %s\n",
                 sqlite3_sql(st));
    std::fflush(stderr);
    std::abort();
}

// A write refused on the command's reader: the dispatcher runs the command again on the writer.
void note_failure(Conn* c, int rc) {
    // The low byte is the primary result code; masking lets the extended read-only codes match as
    // well.
    if ((rc & 0xff) != SQLITE_READONLY) return;
    if (CommandScope* s = CommandScope::current()) s->note_readonly(c);
}

}  // namespace

Param opt(const std::optional<std::string>& v) { return v ? Param(*v) : Param(nullptr); }
Param opt(const std::optional<int64_t>& v) { return v ? Param(*v) : Param(nullptr); }
Param opt(const std::optional<double>& v) { return v ? Param(*v) : Param(nullptr); }

// Returns a copy because SQLite reuses the message buffer: the next call on the connection may
// overwrite it. Callers here take the message before they finalise a statement, for the same
// reason.
std::string errmsg(Conn* c) { return c ? sqlite3_errmsg(c) : "out of memory"; }

std::string os_error(int errnum) {
    return std::string(std::strerror(errnum)) + " (os error " + std::to_string(errnum) + ")";
}

// Compiles the first statement in sql and ignores any text after it, since no tail pointer is
// asked for; several statements need exec_batch(). The destructor does not run when a constructor
// throws, so the failure path finalises by hand.
Stmt::Stmt(Conn* c, std::string_view sql) : c_(c) {
    if (sqlite3_prepare_v2(c, sql.data(), int(sql.size()), &st_, nullptr) != SQLITE_OK) {
        std::string m = errmsg(c);
        sqlite3_finalize(st_);
        st_ = nullptr;
        throw CommandError(m);
    }
    check_read_only(c, st_);
}

Stmt::~Stmt() { sqlite3_finalize(st_); }

// Binding is allowed before the first step() or after reset(); in between, SQLite answers misuse
// and this throws. An empty statement has nothing to bind and is passed over.
Stmt& Stmt::bind(int idx, const Param& p) {
    int rc = SQLITE_OK;
    if (!st_) return *this;
    if (std::holds_alternative<std::nullptr_t>(p)) rc = sqlite3_bind_null(st_, idx);
    else if (auto* i = std::get_if<int64_t>(&p)) rc = sqlite3_bind_int64(st_, idx, *i);
    else if (auto* d = std::get_if<double>(&p)) rc = sqlite3_bind_double(st_, idx, *d);
    else {
        const auto& s = std::get<std::string>(p);
        // SQLITE_TRANSIENT makes SQLite take its own copy. Parameters are often temporaries built
        // in the call, gone before a later step() would read them.
        rc = sqlite3_bind_text(st_, idx, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw CommandError(errmsg(c_));
    return *this;
}

Stmt& Stmt::bind_all(const Params& ps) {
    // SQLite reports the highest parameter index, not the number of places, so a query that uses
    // ?1 twice takes one value.
    int declared = st_ ? sqlite3_bind_parameter_count(st_) : 0;
    if (int(ps.size()) != declared) {
        // Counted only up to one more than the declared count, like the binder that stops there.
        size_t got = std::min(ps.size(), size_t(declared) + 1);
        throw CommandError("Wrong number of parameters passed to query. Got " + std::to_string(got) +
                           ", needed " + std::to_string(declared));
    }
    for (size_t i = 0; i < ps.size(); ++i) bind(int(i) + 1, ps[i]);
    return *this;
}

bool Stmt::step() {
    if (!st_) return false;  // empty statement (only white space or comments)
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Reported before the throw, so the command scope hears of a read-only refusal even when
    // q_i64(), get_setting() or log_audit() swallows the exception.
    note_failure(c_, rc);
    throw CommandError(errmsg(c_));
}

int Stmt::exec() {
    // Rows are stepped over and dropped, so a statement that returns some still runs to its end.
    while (step()) {
    }
    // This counter belongs to the connection and is set by INSERT, UPDATE and DELETE. After any
    // other kind of statement it still holds the count of an earlier one.
    return sqlite3_changes(c_);
}

void Stmt::reset() {
    if (st_) {
        sqlite3_reset(st_);
        // sqlite3_reset() alone keeps the old values. Clearing them means a parameter that is not
        // bound again reads as NULL instead of carrying over from the last run.
        sqlite3_clear_bindings(st_);
    }
}

int Stmt::columns() const { return st_ ? sqlite3_column_count(st_) : 0; }
bool Stmt::is_null(int col) const { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
std::string Stmt::column_name(int col) const {
    const char* n = sqlite3_column_name(st_, col);
    return n ? n : "";
}

void Stmt::type_fail(int col) const {
    // Indexed by SQLite's type codes, which run from 1 for integer to 5 for null; slot 0 only
    // fills the gap.
    static const char* names[] = {"", "Integer", "Real", "Text", "Blob", "Null"};
    int t = sqlite3_column_type(st_, col);
    throw CommandError(std::string("Invalid column type ") + names[t] + " at index: " +
                       std::to_string(col) + ", name: " + column_name(col));
}

std::string Stmt::text(int col) const {
    // The type is tested before the value is fetched, because sqlite3_column_text() converts a
    // number to text in place and the stored type could no longer be told. The byte count is
    // likewise read after the text, so that it describes the converted form.
    if (sqlite3_column_type(st_, col) != SQLITE_TEXT) type_fail(col);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return sanitize_utf8(std::string_view(p ? p : "", size_t(sqlite3_column_bytes(st_, col))));
}
static bool valid_utf8(std::string_view s);  // below, beside sanitize_utf8

// The result points either into SQLite's row buffer or into spare. The first dies at the next
// step(), reset() or destruction; the second lasts until spare changes, so two columns held at
// once need two spares.
std::string_view Stmt::text_view(int col, std::string& spare) const {
    if (sqlite3_column_type(st_, col) != SQLITE_TEXT) type_fail(col);
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    std::string_view v(p ? p : "", size_t(sqlite3_column_bytes(st_, col)));
    if (valid_utf8(v)) return v;
    spare = sanitize_utf8(v);
    return spare;
}
std::optional<std::string> Stmt::opt_text(int col) const {
    if (is_null(col)) return std::nullopt;
    return text(col);
}
int64_t Stmt::i64(int col) const {
    if (sqlite3_column_type(st_, col) != SQLITE_INTEGER) type_fail(col);
    return sqlite3_column_int64(st_, col);
}
std::optional<int64_t> Stmt::opt_i64(int col) const {
    // Only NULL becomes an empty optional; a value of another wrong type still throws, as in the
    // other optional readers.
    if (is_null(col)) return std::nullopt;
    return i64(col);
}
double Stmt::f64(int col) const {
    int t = sqlite3_column_type(st_, col);
    // An integer is accepted because SQLite can hold a whole number such as 5 as INTEGER where a
    // real is expected.
    if (t == SQLITE_INTEGER) return double(sqlite3_column_int64(st_, col));
    if (t != SQLITE_FLOAT) type_fail(col);
    return sqlite3_column_double(st_, col);
}
std::optional<double> Stmt::opt_f64(int col) const {
    if (is_null(col)) return std::nullopt;
    return f64(col);
}
bool Stmt::boolean(int col) const { return i64(col) != 0; }

int exec(Conn* c, std::string_view sql, const Params& ps) {
    Stmt st(c, sql);
    st.bind_all(ps);
    return st.exec();
}

void exec_batch(Conn* c, std::string_view sql) {
    if (sqlite3_db_readonly(c, "main") == 1) {
        // Statement by statement, so that each is checked like any other on a reader.
        const char* p = sql.data();
        const char* end = sql.data() + sql.size();
        while (p < end) {
            sqlite3_stmt* st = nullptr;
            const char* tail = nullptr;
            // Prepare compiles one statement and points tail just past it, which is where the next
            // turn starts. Statements that ran before a failing one keep their effect unless a
            // surrounding transaction is rolled back.
            if (sqlite3_prepare_v2(c, p, int(end - p), &st, &tail) != SQLITE_OK) {
                std::string m = errmsg(c);
                sqlite3_finalize(st);
                throw CommandError(m);
            }
            p = tail;
            if (!st) continue;  // white space or a comment
            check_read_only(c, st);
            int rc;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            }
            std::string m = rc == SQLITE_DONE ? std::string() : errmsg(c);
            sqlite3_finalize(st);
            if (rc != SQLITE_DONE) {
                note_failure(c, rc);
                throw CommandError(m);
            }
        }
        return;
    }
    // sqlite3_exec() needs a terminating zero, which a string_view does not promise.
    std::string s(sql);
    char* err = nullptr;
    if (sqlite3_exec(c, s.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string m = err ? err : errmsg(c);
        sqlite3_free(err);
        throw CommandError(m);
    }
}

// An answer of 0 can mean a real zero, no row, a value that is not an integer, or a failed query.
// Use query_row() where the caller must tell these apart.
int64_t q_i64(Conn* c, std::string_view sql, const Params& ps) {
    try {
        Stmt st(c, sql);
        st.bind_all(ps);
        if (!st.step()) return 0;
        if (sqlite3_column_type(st.raw(), 0) != SQLITE_INTEGER) return 0;
        return sqlite3_column_int64(st.raw(), 0);
    } catch (const CommandError&) {
        return 0;
    }
}

// Autocommit is off exactly while a transaction is open, which is how an enclosing one is noticed.
// SQLite cannot nest BEGIN, so the inner level becomes a savepoint. Its random name keeps levels
// apart, and the sp_ prefix keeps the name from starting with a digit, which would not parse
// unquoted.
Tx::Tx(Conn* c) : c_(c), nested_(sqlite3_get_autocommit(c) == 0) {
    if (nested_) {
        name_ = "sp_" + random_hex(6);
        exec_batch(c_, "SAVEPOINT " + name_);
    } else {
        exec_batch(c_, "BEGIN");
    }
}

Tx::~Tx() {
    if (done_) return;
    char* err = nullptr;
    if (nested_) {
        // ROLLBACK TO undoes the work but leaves the savepoint on the stack; RELEASE then removes
        // it, and the outer transaction goes on.
        std::string s = "ROLLBACK TO " + name_ + "; RELEASE " + name_;
        sqlite3_exec(c_, s.c_str(), nullptr, nullptr, &err);
    } else if (sqlite3_get_autocommit(c_) == 0) {
        // Skipped when SQLite has already ended the transaction itself after a serious error. The
        // raw call is used here because exec_batch() throws, and an exception leaving a destructor
        // ends the program.
        sqlite3_exec(c_, "ROLLBACK", nullptr, nullptr, &err);
    }
    sqlite3_free(err);
}

void Tx::commit() {
    // Releasing a savepoint only merges its changes into the outer transaction, whose rollback
    // still undoes them. done_ is set after the call, so a COMMIT that throws is still rolled back
    // by the destructor.
    exec_batch(c_, nested_ ? "RELEASE " + name_ : std::string("COMMIT"));
    done_ = true;
}

// A missing key, a value that is not text and a failed read all give nothing. finance_backfill()
// therefore reads any of them as a run that has not happened.
std::optional<std::string> get_setting(Conn* c, std::string_view key) {
    try {
        Stmt st(c, "SELECT value FROM settings WHERE key = ?1");
        st.bind(1, std::string(key));
        if (!st.step()) return std::nullopt;
        return st.text(0);
    } catch (const CommandError&) {
        return std::nullopt;
    }
}

int set_setting(Conn* c, std::string_view key, std::string_view value) {
    return exec(c,
                "INSERT INTO settings(key, value) VALUES(?1, ?2)\n"
                "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                {std::string(key), std::string(value)});
}

// Unicode White_Space code points, as UTF-8 sequences.
static size_t ws_len(std::string_view s, size_t i, bool backward) {
    static const char* const seqs[] = {
        "\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
        "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84",
        "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
        "\xE3\x80\x80"};
    for (const char* q : seqs) {
        std::string_view w(q);
        if (!backward) {
            if (s.substr(i).starts_with(w)) return w.size();
        } else if (i >= w.size() && s.substr(0, i).ends_with(w)) {
            return w.size();
        }
    }
    return 0;
}

// The result is a view into the argument, so the text passed in must outlive it. Text that is all
// white space gives an empty view.
std::string_view trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e) {
        size_t n = ws_len(s, b, false);
        if (!n) break;
        b += n;
    }
    while (e > b) {
        size_t n = ws_len(s, e, true);
        if (!n) break;
        e -= n;
    }
    return s.substr(b, e - b);
}

// Does no trimming itself: " 5" is refused, so callers trim first. A leading '+' is accepted, and
// a sign with no digits is not.
std::optional<int64_t> parse_i64(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool neg = false;
    size_t i = 0;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        i = 1;
    }
    if (i >= s.size()) return std::nullopt;
    // Accumulate negatively so INT64_MIN parses without overflow.
    int64_t v = 0;
    for (; i < s.size(); ++i) {
        char ch = s[i];
        if (ch < '0' || ch > '9') return std::nullopt;
        int d = ch - '0';
        // Tests before multiplying, so v never leaves the range. With v at -922337203685477580, a
        // next digit 8 passes and gives INT64_MIN exactly; a 9 makes the bound -922337203685477579
        // and is refused.
        if (v < (std::numeric_limits<int64_t>::min() + d) / 10) return std::nullopt;
        v = v * 10 - d;
    }
    if (!neg) {
        // INT64_MIN has no positive counterpart, so "9223372036854775808" without a minus sign is
        // refused here.
        if (v == std::numeric_limits<int64_t>::min()) return std::nullopt;
        v = -v;
    }
    return v;
}

int64_t get_setting_i64(Conn* c, std::string_view key, int64_t def) {
    auto v = get_setting(c, key);
    if (!v) return def;
    auto p = parse_i64(trim(*v));
    return p ? *p : def;
}

void random_bytes(void* buf, size_t n) {
    auto* p = static_cast<unsigned char*>(buf);
    while (n > 0) {
        // getrandom() may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on until the buffer is full.
        ssize_t r = getrandom(p, n, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            throw CommandError(os_error(errno));
        }
        p += r;
        n -= size_t(r);
    }
}

static const char HEX[] = "0123456789abcdef";

// Strict standard base64: the alphabet, then at most two '=' that complete the last
// group. No white space: data URLs made by the interface carry none.
std::optional<std::string> decode_base64(std::string_view s) {
    size_t pad = 0;
    while (!s.empty() && s.back() == '=' && pad < 2) {
        s.remove_suffix(1);
        ++pad;
    }
    // One character over a whole group carries only 6 bits, too few for a byte. Padding may be
    // absent, but when present it must complete the group: "TWE=" has 3 characters plus 1 and
    // passes. Empty input gives nothing.
    if (s.empty() || s.size() % 4 == 1 || (pad && (s.size() + pad) % 4 != 0)) return std::nullopt;
    // A table and whole groups of four: a member's photo is decoded at every request for it,
    // and a character at a time took most of the request's time.
    static const auto VAL = [] {
        std::array<int8_t, 256> t{};
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(alphabet[i])] = int8_t(i);
        return t;
    }();
    const auto* in = reinterpret_cast<const unsigned char*>(s.data());
    const size_t whole = s.size() / 4, rest = s.size() % 4;
    // A remainder of 2 characters yields 1 byte and one of 3 yields 2, so "TWE=" decodes to the
    // two bytes "Ma".
    std::string out(whole * 3 + (rest ? rest - 1 : 0), '\0');
    char* o = out.data();
    for (size_t g = 0; g < whole; ++g, in += 4, o += 3) {
        const int a = VAL[in[0]], b = VAL[in[1]], c = VAL[in[2]], d = VAL[in[3]];
        // Characters outside the alphabet map to -1, whose sign bit survives the OR, so one test
        // covers all four.
        if ((a | b | c | d) < 0) return std::nullopt;
        const uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | uint32_t(d);
        o[0] = char(v >> 16);
        o[1] = char(v >> 8);
        o[2] = char(v);
    }
    if (rest) {
        uint32_t v = 0;
        for (size_t i = 0; i < rest; ++i) {
            const int x = VAL[in[i]];
            if (x < 0) return std::nullopt;
            // Places the characters where a whole group would have them, so the bytes come out by
            // the same shifts as above.
            v |= uint32_t(x) << (18 - 6 * i);
        }
        o[0] = char(v >> 16);
        if (rest == 3) o[1] = char(v >> 8);
    }
    return out;
}

std::string random_hex(size_t bytes) {
    std::string raw(bytes, '\0');
    random_bytes(raw.data(), bytes);
    std::string out;
    out.reserve(bytes * 2);
    for (unsigned char b : raw) {
        out.push_back(HEX[b >> 4]);
        out.push_back(HEX[b & 15]);
    }
    return out;
}

std::string new_id() {
    unsigned char b[16];
    random_bytes(b, sizeof b);
    // Sets the UUID version to 4 and, on the next line, the variant bits to 10: byte 6 of 0xAB
    // becomes 0x4B, and byte 8 of 0xFF becomes 0xBF. The other 122 bits stay random.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(HEX[b[i] >> 4]);
        out.push_back(HEX[b[i] & 15]);
    }
    return out;
}

// Being a local static, the hook is built at first use, whatever the start-up order. No lock
// guards it, so it must be set while no other thread reads the clock.
static std::function<int64_t()>& clock_hook() {
    static std::function<int64_t()> hook;
    return hook;
}

void set_clock_for_tests(std::function<int64_t()> clock) { clock_hook() = std::move(clock); }

int64_t now_ms() {
    if (auto& h = clock_hook()) return h();
    auto d = std::chrono::system_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : int64_t(ms);
}

std::string msg_overflow() { return i18n::tr("الحساب تخطى الحد المسموح", "Arithmetic overflow"); }

int64_t checked_add(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) throw CommandError(msg_overflow());
    return r;
}

int64_t checked_sub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) throw CommandError(msg_overflow());
    return r;
}

int64_t checked_mul(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) throw CommandError(msg_overflow());
    return r;
}

std::string msg_money_limit() {
    return i18n::tr("المبلغ أكبر من الحد المسموح (1,000,000,000)", "The amount is above the allowed limit (1,000,000,000)");
}
// Both language texts spell out the number, so a changed bound stops the build until they are
// brought into line.
static_assert(MONEY_MAX == 1'000'000'000, "msg_money_limit() names the bound");

std::string msg_negative_discount() { return i18n::tr("الخصم مينفعش يكون بالسالب", "The discount can't be negative"); }

int64_t money(int64_t amount) {
    // Compares both ends instead of taking an absolute value, which would overflow for INT64_MIN.
    // The bound itself is accepted.
    if (amount > MONEY_MAX || amount < -MONEY_MAX) throw CommandError(msg_money_limit());
    return amount;
}

int64_t saturate(__int128 v) {
    if (v > INT64_MAX) return INT64_MAX;
    if (v < INT64_MIN) return INT64_MIN;
    return int64_t(v);
}

// Howard Hinnant's days_from_civil; false when the arithmetic would overflow.
static bool days_from_civil(int64_t y, int64_t m, int64_t d, int64_t& out) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end, where it shifts no other month.
    __int128 yy = (m < 3) ? __int128(y) - 1 : __int128(y);
    // Division truncates toward zero, so negative years are shifted first to round down; yoe then
    // stays within 0 to 399.
    __int128 era = yy >= 0 ? yy / 400 : (yy - 399) / 400;
    __int128 yoe = yy - era * 400;
    // Truncating remainder, as the stored dates were always read (month 15 is March).
    __int128 mp = (__int128(m) + 9) % 12;
    // Month and day are not range checked: a day past the month's end runs on into the next month,
    // so 2024-02-31 counts as 2 March.
    __int128 doy = (153 * mp + 2) / 5 + __int128(d) - 1;
    __int128 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    __int128 days = era * 146097 + doe - 719468;
    if (days > INT64_MAX || days < INT64_MIN) return false;
    out = int64_t(days);
    return true;
}

// The inverse of days_from_civil(). Day 19783 shifts to 739251, which is era 5 with 8766 days
// left; that is year 24 of the era, day 0 from March, and so 2024-03-01.
static void civil_from_days(int64_t z, int64_t& y, int64_t& m, int64_t& d) {
    __int128 zz = __int128(z) + 719468;
    __int128 era = (zz >= 0 ? zz : zz - 146096) / 146097;
    __int128 doe = zz - era * 146097;
    __int128 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    __int128 yy = yoe + era * 400;
    __int128 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    __int128 mp = (5 * doy + 2) / 153;
    d = int64_t(doy - (153 * mp + 2) / 5 + 1);
    m = int64_t(mp < 10 ? mp + 3 : mp - 9);
    y = int64_t(m <= 2 ? yy + 1 : yy);
}

// Gives the instant of local midnight. "2024-03-01" at offset 120 is day 19783, or 1709251200000
// ms, less 7200000 for the offset: 1709244000000. Anything after the first ten bytes, such as a
// time of day, is ignored.
std::optional<int64_t> parse_date_ms(std::string_view text, int64_t offset_min) {
    std::string_view s = trim(text);
    if (s.size() < 10) return std::nullopt;
    // The 11th byte must start a character, not continue one.
    if (s.size() > 10 && (static_cast<unsigned char>(s[10]) & 0xC0) == 0x80) return std::nullopt;
    std::string_view head = s.substr(0, 10);
    int64_t parts[3];
    size_t n = 0, start = 0;
    // Runs one step past the last byte so that the end of the text closes the third piece, as a
    // dash closes the others.
    for (size_t i = 0; i <= head.size(); ++i) {
        if (i == head.size() || head[i] == '-') {
            // Must come before the store below: a fourth piece would write past the end of parts.
            if (n == 3) return std::nullopt;
            std::string_view piece = head.substr(start, i - start);
            if (piece.empty() || piece[0] == '-') return std::nullopt;
            auto v = parse_i64(piece);
            if (!v) return std::nullopt;
            parts[n++] = *v;
            start = i + 1;
        }
    }
    if (n != 3) return std::nullopt;
    int64_t days;
    if (!days_from_civil(parts[0], parts[1], parts[2], days)) return std::nullopt;
    int64_t ms, off, r;
    if (__builtin_mul_overflow(days, DAY_MS, &ms)) return std::nullopt;
    if (__builtin_mul_overflow(offset_min, int64_t(60'000), &off)) return std::nullopt;
    if (__builtin_sub_overflow(ms, off, &r)) return std::nullopt;
    return r;
}

std::string local_date_str(int64_t instant_ms, int64_t offset_min) {
    __int128 local = __int128(instant_ms) + __int128(offset_min) * 60'000;
    // Rounds down, so instants before 1970 land on the right day: -1 ms gives day -1, which is
    // 1969-12-31, where plain division would give day 0.
    __int128 days128 = local >= 0 ? local / DAY_MS : (local - (DAY_MS - 1)) / DAY_MS;
    int64_t days = days128 > INT64_MAX / 2 ? INT64_MAX / 2 : days128 < INT64_MIN / 2 ? INT64_MIN / 2 : int64_t(days128);
    int64_t y, m, d;
    civil_from_days(days, y, m, d);
    char buf[64];
    // The sign is written apart from the digits so that the year keeps a width of four characters:
    // year -5 prints as -005.
    if (y < 0) std::snprintf(buf, sizeof buf, "-%03lld-%02lld-%02lld", (long long)-y, (long long)m, (long long)d);
    else std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", (long long)y, (long long)m, (long long)d);
    return buf;
}

// Parsing and printing both use offset 0, so no time zone enters the sum: "2024-02-28" plus 2 days
// gives 2024-03-01. Text that does not parse comes back unchanged, without an error.
std::string add_days_str(std::string_view date, int64_t days) {
    auto ms = parse_date_ms(date, 0);
    if (!ms) return std::string(date);
    __int128 r = __int128(*ms) + __int128(days) * DAY_MS;
    if (r > INT64_MAX || r < INT64_MIN) return std::string(date);  // saturate: keep the input
    return local_date_str(int64_t(r), 0);
}

// The day turns at midnight in the service's fixed offset: at 22:30 UTC this already gives the
// next date.
std::string today_str() { return local_date_str(now_ms(), SERVICE_TZ_OFFSET_MIN); }

int64_t offset_ms(std::optional<int64_t> tz_offset_min) {
    int64_t off = tz_offset_min.value_or(SERVICE_TZ_OFFSET_MIN);
    // Real offsets lie within ±14 h; anything far beyond would overflow instant arithmetic.
    if (off < -100'000'000 || off > 100'000'000)
        throw CommandError(i18n::tr("فرق التوقيت غير صحيح", "Invalid time-zone offset"));
    return off * 60'000;
}

// The match is exact and case-sensitive, so "Card" is stored as cash too.
std::string normalize_method(std::string_view m) {
    if (m == "card" || m == "wallet" || m == "transfer" || m == "instapay") return std::string(m);
    return "cash";
}

// Opens no transaction of its own: the row stands or falls with the caller's Tx, which should also
// hold the change being paid for. Negative amounts are accepted down to the bound.
void record_payment(Conn* c, const std::optional<std::string>& member_id,
                    const std::optional<std::string>& member_name, std::string_view kind,
                    int64_t amount, std::string_view method, const std::optional<std::string>& note,
                    const std::optional<std::string>& ref_id, const std::optional<std::string>& user_id,
                    int64_t created_at) {
    if (amount == 0) return;
    money(amount);
    exec(c,
         "INSERT INTO payments (id, member_id, member_name, kind, amount, method, note, ref_id, user_id, created_at)\n"
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
         {new_id(), opt(member_id), opt(member_name), std::string(kind), amount, normalize_method(method),
          opt(note), opt(ref_id), opt(user_id), created_at});
}

void log_audit(Conn* c, const std::optional<std::string>& user_id, std::string_view action,
               std::string_view resource_type, const std::optional<std::string>& resource_id,
               const std::optional<std::string>& details) {
    // Must be read before the insert. Afterwards, autocommit being on could mean either that no
    // transaction was ever open or that SQLite has just rolled one back.
    const bool in_tx = sqlite3_get_autocommit(c) == 0;
    try {
        exec(c,
             "INSERT INTO audit_logs (user_id, action, resource_type, resource_id, details, timestamp)\n"
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
             {opt(user_id), std::string(action), std::string(resource_type), opt(resource_id), opt(details),
              now_ms()});
    } catch (const CommandError&) {
        // An audit row never undoes the change it records. But when the engine itself
        // rolled the whole transaction back (a full disk, an I/O error), the change is
        // already gone: the command must stop here, not carry on outside any transaction.
        if (in_tx && sqlite3_get_autocommit(c) != 0) throw;
    }
}

static bool valid_utf8(std::string_view s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        // Skip ASCII eight bytes at a time.
        while (i + 8 <= n) {
            // memcpy reads the eight bytes without needing them aligned; the mask then tests the
            // top bit of each, which is clear in ASCII.
            uint64_t w;
            std::memcpy(&w, s.data() + i, 8);
            if (w & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i >= n) break;
        unsigned char c = s[i];
        if (c < 0x80) { ++i; continue; }
        size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        if (!len || i + len > n) return false;
        // Keeps the lead byte's payload bits: the mask is 0x1F for two bytes, 0x0F for three and
        // 0x07 for four.
        uint32_t cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses forms that are well shaped but not allowed: C0 80 decodes to 0, which needs only
        // one byte, and ED A0 80 decodes to the surrogate D800.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The rules below must stay the same as those in valid_utf8(), which decides whether this rebuild
// runs at all.
std::string sanitize_utf8(std::string_view s) {
    if (valid_utf8(s)) return std::string(s);  // the usual case: one copy, no rebuild
    std::string out;
    size_t i = 0, n = s.size();
    bool changed = false;
    out.reserve(n);
    while (i < n) {
        unsigned char c = s[i];
        size_t len = 0;
        uint32_t cp = 0;
        if (c < 0x80) { out.push_back(char(c)); ++i; continue; }
        else if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            unsigned char cc = s[i + k];
            if ((cc & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (cc & 0x3F);
        }
        if (ok) {
            if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
                cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
                ok = false;
        }
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            // Moves on by one byte only, so a valid character right after a broken sequence is
            // kept. E2 82 followed by "b" gives two replacement characters and then "b".
            ++i;
            changed = true;
        }
    }
    (void)changed;
    return out;
}

}  // namespace db
