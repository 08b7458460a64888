#pragma once
// Thin RAII layer over the SQLite C API and the shared helpers every module uses:
// settings store, scalar query, row collector, ids, clock, dates, ledger, audit.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace db {

using Conn = sqlite3;

// A positional parameter: NULL, integer, real or text.
using Param = std::variant<std::nullptr_t, int64_t, double, std::string>;
using Params = std::vector<Param>;

// Optional values bind as NULL when absent.
Param opt(const std::optional<std::string>& v);
Param opt(const std::optional<int64_t>& v);
Param opt(const std::optional<double>& v);

// A prepared statement, finalised on destruction. Every failure throws CommandError
// carrying the engine's message (or the exact reader texts below).
class Stmt {
public:
    Stmt(Conn* c, std::string_view sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int idx, const Param& p);          // 1-based like ?1
    Stmt& bind_all(const Params& ps);             // checks the declared count
    bool step();                                  // true while a row is available
    int exec();                                   // steps to the end; returns changed rows
    void reset();

    int columns() const;
    bool is_null(int col) const;
    // Readers check the stored type themselves and fail with
    // "Invalid column type <T> at index: <i>, name: <n>".
    std::string text(int col) const;              // TEXT only; invalid UTF-8 replaced
    std::optional<std::string> opt_text(int col) const;
    // text() without the copy: the stored text, good while the row is current; only text
    // that is not valid UTF-8 is repaired, into `spare`.
    std::string_view text_view(int col, std::string& spare) const;
    int64_t i64(int col) const;                   // INTEGER only
    std::optional<int64_t> opt_i64(int col) const;
    double f64(int col) const;                    // REAL or INTEGER
    std::optional<double> opt_f64(int col) const;
    bool boolean(int col) const;                  // INTEGER, non-zero is true
    std::string column_name(int col) const;

    sqlite3_stmt* raw() const { return st_; }

private:
    [[noreturn]] void type_fail(int col) const;
    Conn* c_;
    sqlite3_stmt* st_ = nullptr;
};

// The engine's current message for the connection.
std::string errmsg(Conn* c);
// "description (os error N)".
std::string os_error(int errnum);

// Runs one statement with parameters; returns changed rows.
int exec(Conn* c, std::string_view sql, const Params& ps = {});
// Runs a batch of statements without parameters.
void exec_batch(Conn* c, std::string_view sql);

// Single-row read; "Query returned no rows" when there is none.
template <class T, class F>
T query_row(Conn* c, std::string_view sql, const Params& ps, F&& reader) {
    Stmt st(c, sql);
    st.bind_all(ps);
    if (!st.step()) throw CommandError("Query returned no rows");
    return reader(st);
}
// Single-row read that gives nothing when there is no row.
template <class T, class F>
std::optional<T> query_opt(Conn* c, std::string_view sql, const Params& ps, F&& reader) {
    Stmt st(c, sql);
    st.bind_all(ps);
    if (!st.step()) return std::nullopt;
    return reader(st);
}

// Row collector: the first failing row fails the whole list.
template <class T, class F>
std::vector<T> collect(Conn* c, std::string_view sql, const Params& ps, F&& reader) {
    Stmt st(c, sql);
    st.bind_all(ps);
    std::vector<T> out;
    while (st.step()) out.push_back(reader(st));
    return out;
}

// Scalar query: the first column of the first row when it is an integer, else 0; never fails.
int64_t q_i64(Conn* c, std::string_view sql, const Params& ps = {});

// Transaction: BEGIN on construction (a SAVEPOINT when one is already open),
// rolled back unless commit() was called.
class Tx {
public:
    explicit Tx(Conn* c);
    ~Tx();
    void commit();
    Tx(const Tx&) = delete;
    Tx& operator=(const Tx&) = delete;
private:
    Conn* c_;
    bool nested_;
    bool done_ = false;
    std::string name_;
};

// Settings store.
std::optional<std::string> get_setting(Conn* c, std::string_view key);
int set_setting(Conn* c, std::string_view key, std::string_view value);   // throws on error
int64_t get_setting_i64(Conn* c, std::string_view key, int64_t def);
// Strict signed decimal parse after trimming Unicode white space (the settings rule).
std::optional<int64_t> parse_i64(std::string_view s);
// Trims Unicode white space from both ends.
std::string_view trim(std::string_view s);

// Ids and clock.
std::string new_id();              // random UUID v4, lower case, 36 chars
std::string random_hex(size_t bytes);
// Strict standard base64 (padding optional, no white space); nothing when malformed.
std::optional<std::string> decode_base64(std::string_view s);
void random_bytes(void* buf, size_t n);
int64_t now_ms();                  // wall clock; 0 before 1970
// Test seam: replaces the wall clock (nullptr restores it).
void set_clock_for_tests(std::function<int64_t()> clock);

// Calendar dates at a fixed offset (minutes east of UTC), no DST.
inline constexpr int64_t SERVICE_TZ_OFFSET_MIN = 120;
inline constexpr int64_t DAY_MS = 86'400'000;
std::optional<int64_t> parse_date_ms(std::string_view text, int64_t offset_min);
std::string local_date_str(int64_t instant_ms, int64_t offset_min);
std::string add_days_str(std::string_view date, int64_t days);
std::string today_str();
// Checked offset conversion for a command's tzOffset (default 120): refuses offsets
// whose arithmetic would overflow instead of wrapping.
int64_t offset_ms(std::optional<int64_t> tz_offset_min);
// Checked arithmetic: an overflow throws msg_overflow() instead of wrapping.
int64_t checked_add(int64_t a, int64_t b);
int64_t checked_sub(int64_t a, int64_t b);
int64_t checked_mul(int64_t a, int64_t b);
// "Arithmetic overflow" in the message language: every overflow a command refuses says this.
std::string msg_overflow();

// Money bound: every amount a command takes in, and every amount it works out and
// stores (a line's price times its quantity, a fee, a ledger row), lies within
// ±MONEY_MAX. Far above any real price, and small enough that no sum of real rows
// comes near the 64-bit range.
inline constexpr int64_t MONEY_MAX = 1'000'000'000;
// "The amount is above the allowed limit (1,000,000,000)" in the message language.
std::string msg_money_limit();
// "The discount can't be negative" in the message language.
std::string msg_negative_discount();
// Refuses an amount beyond ±MONEY_MAX with msg_money_limit(); returns it unchanged.
int64_t money(int64_t amount);
// The nearest 64-bit value: a sum beyond the range answers its end.
int64_t saturate(__int128 v);
// A sum of stored amounts. Exact in 128 bits whatever rows it meets (rows stored before
// the bound included, in any order), read back through saturate().
struct MoneySum {
    __int128 v = 0;
    MoneySum& operator+=(int64_t a) { v += a; return *this; }
    MoneySum& operator-=(int64_t a) { v -= a; return *this; }
    int64_t get() const { return saturate(v); }
};

// Payments ledger: one writer. Amount 0 writes nothing; unknown methods fold to "cash";
// an amount beyond ±MONEY_MAX is refused (db::money), so no row breaks a period's sums.
void record_payment(Conn* c, const std::optional<std::string>& member_id,
                    const std::optional<std::string>& member_name, std::string_view kind,
                    int64_t amount, std::string_view method,
                    const std::optional<std::string>& note,
                    const std::optional<std::string>& ref_id,
                    const std::optional<std::string>& user_id, int64_t created_at);
std::string normalize_method(std::string_view method);

// Audit rows: failures are ignored (an unknown user writes nothing).
void log_audit(Conn* c, const std::optional<std::string>& user_id, std::string_view action,
               std::string_view resource_type, const std::optional<std::string>& resource_id,
               const std::optional<std::string>& details);

// Replaces invalid UTF-8 sequences with U+FFFD.
std::string sanitize_utf8(std::string_view s);

}  // namespace db
