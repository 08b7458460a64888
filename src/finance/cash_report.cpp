// The expense reader, the ledger reading rules and the cash report of one period.
#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>

#include "auth/ctx.hpp"
#include "db/text_numbers.hpp"
#include "finance/finance.hpp"
#include "finance/visit_members.hpp"
#include "state/app_state.hpp"

namespace finance {

ExpenseRow map_expense(const db::Stmt& st) {
    ExpenseRow r;
    r.id = st.text(0);
    r.category = st.text(1);
    r.amount = st.i64(2);
    r.method = st.text(3);
    r.note = st.opt_text(4);
    r.userId = st.opt_text(5);
    r.userName = st.opt_text(6);
    r.createdAt = st.i64(7);
    return r;
}

LedgerClass classify(std::string_view kind, int64_t amount) {
    if (amount < 0) return LedgerClass::Refund;
    if (kind == "pos") return LedgerClass::Store;
    if (kind == "subscription" || kind == "renewal" || kind == "installment" || kind == "adjustment" ||
        kind == "qr_card")
        return LedgerClass::Subscription;
    return LedgerClass::Other;
}

int64_t local_day_number(int64_t t, int64_t off_ms) {
    __int128 local = __int128(t) + off_ms;
    return int64_t(local >= 0 ? local / db::DAY_MS : (local - (db::DAY_MS - 1)) / db::DAY_MS);
}

int64_t local_midnight(int64_t t, int64_t off_ms) {
    __int128 local = __int128(t) + off_ms;
    __int128 day = local >= 0 ? local / db::DAY_MS : (local - (db::DAY_MS - 1)) / db::DAY_MS;
    __int128 start = day * db::DAY_MS - off_ms;
    if (start > INT64_MAX || start < INT64_MIN) throw CommandError(db::msg_overflow());
    return int64_t(start);
}

namespace {

constexpr int MAX_PREFILLED_DAYS = 1100;
const std::string NO_USER;   // the byUser key of payments without a user

using db::checked_add;

// The money figures of a day or of the whole period. Summed in 128 bits: rows stored
// before amounts were bounded can't make a period fail, whatever their order.
struct Sums {
    db::MoneySum subscription, pos, other, refunds, expenses, income;
};

// Writes the sums into a day row or the totals (the same field names).
template <class Row>
void put(Row& r, const Sums& s) {
    r.subscriptionIncome = s.subscription.get();
    r.posIncome = s.pos.get();
    r.otherIncome = s.other.get();
    r.refunds = s.refunds.get();
    r.expenses = s.expenses.get();
    r.income = s.income.get();
    r.net = db::saturate(s.income.v - s.expenses.v);
}

struct Group {
    std::optional<std::string> label;
    db::MoneySum amount;
    int64_t count = 0;
};

void add_to(std::map<std::string, Group>& groups, const std::string& key, int64_t amount,
            const std::optional<std::string>& label = std::nullopt) {
    auto [it, fresh] = groups.try_emplace(key);
    if (fresh) it->second.label = label;
    it->second.amount += amount;
    it->second.count += 1;
}

// The last second date() still names a day (9999-12-31 23:59:59).
constexpr int64_t LAST_DATE_S = 253'402'300'799;

struct VisitDay {
    int64_t day, checkins, visitors;   // local day number, visits, distinct members
};
struct Visits {
    std::vector<VisitDay> days;   // ascending
    int64_t visitors = 0;         // distinct members of the whole period
};

// From this long a period on, most members visit: they are numbered before the walk, and
// the visits' members looked up a batch at a time.
constexpr int64_t NUMBER_MEMBERS_FROM = 60 * db::DAY_MS;

// The period's visits read once in time order from the (timestamp, member_id, user_id)
// index and counted here: each member is numbered once, and a member counts for a day at
// its first visit that day. Counting them in the engine sorted every visit twice. nullopt
// where a visit is not what this reading assumes (an instant that is not an integer or
// lies before 1970, a member id that is not text, a day date() would not name): the
// grouped statements count those.
std::optional<Visits> count_visits(db::Conn* c, int64_t from, int64_t to, int64_t off_s, int64_t filtered,
                                   const db::Param& uid) {
    db::Stmt st(c,
                "SELECT member_id, timestamp FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 "
                "AND (?3 = 0 OR user_id = ?4) ORDER BY timestamp");
    st.bind_all({from, to, filtered, uid});
    VisitMembers known;   // unsigned: the ends come from the interface
    if (to > from && uint64_t(to) - uint64_t(from) >= uint64_t(NUMBER_MEMBERS_FROM) && !known.load(c, false))
        return std::nullopt;
    std::vector<int64_t> known_on(known.size(), -1);   // per member number: the last day it was counted for
    db::TextNumbers others;                             // ids no member has now, or all of a short period
    std::vector<int64_t> others_on;
    Visits v;
    auto ahead = [&](size_t n) { __builtin_prefetch(&known_on[n], 1); };
    const bool read = known.walk(st, ahead, [&](size_t n, std::string_view id, int64_t ts) {
        if (ts < 0) return false;
        const int64_t local = ts / 1000 + off_s;   // as the engine's date((timestamp / 1000) + offset)
        if (local < 0 || local > LAST_DATE_S) return false;
        const int64_t day = local / 86'400;
        if (v.days.empty() || v.days.back().day != day) v.days.push_back(VisitDay{day, 0, 0});
        VisitDay& d = v.days.back();
        d.checkins += 1;
        int64_t* on;
        if (n != VisitMembers::NONE) {
            on = &known_on[n];
        } else {
            const size_t m = others.of(id);
            if (m == others_on.size()) others_on.push_back(-1);
            on = &others_on[m];
        }
        if (*on == -1) v.visitors += 1;
        if (*on != day) {
            *on = day;
            d.visitors += 1;
        }
        return true;
    });
    if (!read) return std::nullopt;
    return v;
}

// The columns of PAYMENT_SELECT from the payments alone: the member's current name and the
// staff user's name are filled in by name_payments. Joined in the statement, every row of
// a year (a quarter of a million) paid two lookups; here each member and user costs one.
constexpr std::string_view PAYMENT_ROWS =
    "SELECT p.id, p.member_id, p.member_name, p.kind, p.amount, p.method, p.note, p.ref_id, p.user_id, NULL, "
    "p.created_at FROM payments p";

// From this many rows on, most members are named: their names are read in one pass over
// idx_members_id_names rather than one lookup each (every lookup is a statement run of its
// own, a few microseconds of locking before its seek).
constexpr size_t NAME_EVERY_MEMBER_FROM = 5000;

// As PAYMENT_SELECT names them: the member's current name where the member exists, else
// the name stored with the payment; the user's name where the user exists.
void name_payments(db::Conn* c, std::vector<PaymentRow>& rows) {
    struct Names {
        db::Stmt lookup;
        db::TextNumbers ids;
        std::vector<std::optional<std::string>> names;   // per number
        bool complete = false;                           // every existing id numbered already
        const std::optional<std::string>& of(const std::string& id) {
            const size_t n = ids.of(id);
            if (n == names.size()) {
                if (complete) {
                    names.emplace_back();
                } else {
                    lookup.reset();
                    lookup.bind_all({id});
                    names.push_back(lookup.step() ? lookup.opt_text(0) : std::nullopt);
                }
            }
            return names[n];
        }
    };
    Names members{db::Stmt(c, "SELECT full_name FROM members WHERE id = ?1"), {}, {}};
    Names users{db::Stmt(c, "SELECT full_name FROM users WHERE id = ?1"), {}, {}};
    if (rows.size() >= NAME_EVERY_MEMBER_FROM) {
        db::Stmt all(c, "SELECT id, full_name FROM members ORDER BY id");
        sqlite3_stmt* r = all.raw();
        while (all.step()) {
            // Only a text id can equal the text a payment names its member by.
            if (sqlite3_column_type(r, 0) != SQLITE_TEXT) continue;
            const size_t n = members.ids.of(std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(r, 0)),
                                                             size_t(sqlite3_column_bytes(r, 0))));
            if (n == members.names.size()) members.names.push_back(all.opt_text(1));
        }
        members.complete = true;
    }
    for (PaymentRow& p : rows) {
        if (p.memberId)
            if (const auto& name = members.of(*p.memberId)) p.memberName = name;
        if (p.userId) p.userName = users.of(*p.userId);
    }
}

// Largest amount first; the map's key order breaks ties (stable sort).
std::vector<Bucket> buckets(std::map<std::string, Group>& groups) {
    std::vector<Bucket> out;
    out.reserve(groups.size());
    for (auto& [k, g] : groups) out.push_back(Bucket{k, std::move(g.label), g.amount.get(), g.count});
    std::stable_sort(out.begin(), out.end(), [](const Bucket& a, const Bucket& b) { return a.amount > b.amount; });
    return out;
}

}  // namespace

CashReport build_cash_report(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min,
                             const std::optional<std::string>& user_filter) {
    const int64_t off = db::offset_ms(tz_offset_min);
    const int64_t off_s = off / 1000;
    const int64_t filtered = user_filter ? 1 : 0;
    const db::Param uid = db::opt(user_filter);

    CashReport r;
    r.from = from;
    r.to = to;
    r.userId = user_filter;

    {
        const std::string where = " WHERE p.created_at >= ?1 AND p.created_at < ?2 AND (?3 = 0 OR p.user_id = ?4)";
        const db::Params ps = {from, to, filtered, uid};
        // A year holds a quarter of a million rows: counted first, so the list is not moved as it grows.
        r.payments.reserve(size_t(std::max<int64_t>(0, db::q_i64(c, "SELECT COUNT(*) FROM payments p" + where, ps))));
        db::Stmt st(c, std::string(PAYMENT_ROWS) + where + " ORDER BY p.created_at");
        st.bind_all(ps);
        while (st.step()) r.payments.push_back(map_payment(st));
    }
    name_payments(c, r.payments);
    r.expenses = db::collect<ExpenseRow>(
        c, std::string(EXPENSE_SELECT) +
               " WHERE e.created_at >= ?1 AND e.created_at < ?2 AND (?3 = 0 OR e.user_id = ?4) ORDER BY e.created_at",
        {from, to, filtered, uid}, map_expense);

    // Days from the one holding `from` to the one holding the last instant before `to`,
    // keyed by local day number (ascending numbers are ascending dates). Rows come oldest
    // first, so the day of the previous row is tried before the map.
    struct Day {
        DayRow row;
        Sums sum;
    };
    std::map<int64_t, Day> days;
    int64_t last_num = 0;
    Day* last_day = nullptr;
    auto day_of = [&](int64_t t) -> Day& {
        int64_t num = local_day_number(t, off);
        if (last_day && num == last_num) return *last_day;
        auto [it, fresh] = days.try_emplace(num);
        if (fresh) it->second.row.date = db::local_date_str(t, tz_offset_min);
        last_num = num;
        last_day = &it->second;
        return it->second;
    };
    {
        int64_t start = local_midnight(from, off);
        for (int n = 0; n < MAX_PREFILLED_DAYS && start < to; ++n) {
            day_of(start);
            if (__builtin_add_overflow(start, db::DAY_MS, &start)) break;   // past every `to`
        }
    }
    // The engine's day keys are dates; they name days already present or none.
    auto find_day = [&](const std::string& date) -> DayRow* {
        auto ms = db::parse_date_ms(date, 0);
        if (!ms) return nullptr;
        auto it = days.find(*ms / db::DAY_MS);
        return it == days.end() ? nullptr : &it->second.row;
    };

    Totals& t = r.totals;
    Sums total;
    db::MoneySum cash_in, cash_out;
    std::map<std::string, Group> by_method, by_kind, by_user, by_category;
    for (const PaymentRow& p : r.payments) {
        Sums& d = day_of(p.createdAt).sum;
        switch (classify(p.kind, p.amount)) {
            case LedgerClass::Refund:   // counted as the money given back
                d.refunds -= p.amount;
                total.refunds -= p.amount;
                break;
            case LedgerClass::Store:
                d.pos += p.amount;
                total.pos += p.amount;
                break;
            case LedgerClass::Subscription:
                d.subscription += p.amount;
                total.subscription += p.amount;
                break;
            case LedgerClass::Other:
                d.other += p.amount;
                total.other += p.amount;
                break;
        }
        d.income += p.amount;
        total.income += p.amount;
        if (p.method == "cash") cash_in += p.amount;
        add_to(by_method, p.method, p.amount);
        add_to(by_kind, p.kind, p.amount);
        add_to(by_user, p.userId ? *p.userId : NO_USER, p.amount, p.userName);
        t.transactions += 1;
    }
    for (const ExpenseRow& e : r.expenses) {
        day_of(e.createdAt).sum.expenses += e.amount;
        total.expenses += e.amount;
        if (e.method == "cash") cash_out += e.amount;
        add_to(by_category, e.category, e.amount);
    }

    // Visits per local day; sold subscriptions are counted by the engine, per local day.
    if (auto v = count_visits(c, from, to, off_s, filtered, uid)) {
        for (const VisitDay& vd : v->days) {
            if (auto it = days.find(vd.day); it != days.end()) {
                it->second.row.checkins = vd.checkins;
                it->second.row.uniqueVisitors = vd.visitors;
            }
            t.checkins = checked_add(t.checkins, vd.checkins);
        }
        t.uniqueVisitors = v->visitors;
    } else {
        db::Stmt st(c,
                    "SELECT date((timestamp / 1000) + ?5, 'unixepoch'), COUNT(*), COUNT(DISTINCT member_id) "
                    "FROM attendance_logs WHERE timestamp >= ?1 AND timestamp < ?2 AND (?3 = 0 OR user_id = ?4) "
                    "GROUP BY 1");
        st.bind_all({from, to, filtered, uid, off_s});
        while (st.step()) {
            int64_t n = st.i64(1);
            if (DayRow* d = find_day(st.text(0))) {
                d->checkins = n;
                d->uniqueVisitors = st.i64(2);
            }
            t.checkins = checked_add(t.checkins, n);
        }
        t.uniqueVisitors = db::q_i64(c,
                                     "SELECT COUNT(DISTINCT member_id) FROM attendance_logs "
                                     "WHERE timestamp >= ?1 AND timestamp < ?2 AND (?3 = 0 OR user_id = ?4)",
                                     {from, to, filtered, uid});
    }
    {
        db::Stmt st(c,
                    "SELECT date((created_at / 1000) + ?5, 'unixepoch'), kind, COUNT(*) FROM subscriptions "
                    "WHERE created_at >= ?1 AND created_at < ?2 AND (?3 = 0 OR user_id = ?4) GROUP BY 1, 2");
        st.bind_all({from, to, filtered, uid, off_s});
        while (st.step()) {
            bool renewal = !st.is_null(1) && st.text(1) == "renewal";
            int64_t n = st.i64(2);
            DayRow* d = find_day(st.text(0));
            if (renewal) {
                if (d) d->renewals = checked_add(d->renewals, n);
                t.renewals = checked_add(t.renewals, n);
            } else {
                if (d) d->newMembers = checked_add(d->newMembers, n);
                t.newMembers = checked_add(t.newMembers, n);
            }
        }
    }

    r.days.reserve(days.size());
    for (auto& [num, d] : days) {
        put(d.row, d.sum);
        r.days.push_back(std::move(d.row));
    }
    put(t, total);
    t.cashIncome = cash_in.get();
    t.cashExpenses = cash_out.get();
    t.expectedCash = db::saturate(cash_in.v - cash_out.v);

    r.byMethod = buckets(by_method);
    r.byKind = buckets(by_kind);
    r.byUser = buckets(by_user);
    r.expensesByCategory = buckets(by_category);
    return r;
}

CashReport get_cash_report(AppState& st, const std::string& token, int64_t from, int64_t to, int64_t tzOffset,
                           const std::optional<std::string>& userId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"cashbox", "view"}, {"reports", "view"}});
    std::optional<std::string> filter;
    if (ctx.can("cashbox", "view_all") || ctx.can("reports", "view")) {
        if (userId && !userId->empty()) filter = userId;
    } else {
        filter = ctx.user_id;
    }
    return build_cash_report(ctx.conn(), from, to, tzOffset, filter);
}

}  // namespace finance
