/*
 * Declares the records that carry the gym's figures and two layers of functions over them.
 * Functions taking an AppState and a token act for a caller, whom the shift and ledger code
 * resolves before touching any row; functions taking a db::Conn know no caller, so permission has
 * to be settled before they run. Closing a shift shows the path: close_shift resolves the user,
 * build_cash_report gathers that user's CashReport, and its Totals are copied into a stored
 * ShiftClosing. Periods are half-open, so a row stamped exactly at the end belongs to the next
 * period. Report offsets are minutes, while the calendar helpers at the end take milliseconds.
 */
#pragma once
// The gym's money and figures: the expense reader, the cash report, manual income and
// expenses, shift closing, the home dashboard, attendance analytics and the
// subscriptions report.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"
#include "finance/payments.hpp"
#include "members/frontdesk.hpp"
#include "members/member.hpp"

// A forward declaration is enough because this header only passes AppState by reference; a source
// file that looks inside it includes state/app_state.hpp itself.
struct AppState;

namespace finance {

// ---- readers ----------------------------------------------------------------------

struct ExpenseRow {
    std::string id;
    std::string category;
    // Kept as a positive figure: add_expense refuses zero and below, so money going out carries no
    // minus sign here.
    int64_t amount = 0;
    std::string method;
    std::optional<std::string> note;
    std::optional<std::string> userId;
    // Comes from a LEFT JOIN on users, so it is empty when the expense names no user or the user
    // row no longer exists. The expense itself is still listed.
    std::optional<std::string> userName;
    int64_t createdAt = 0;
};
// The names repeat the struct's fields by hand and in declaration order, so a field that is added,
// renamed or removed has to be changed in both places. The same holds for the other records below.
GYM_RECORD(ExpenseRow, id, category, amount, method, note, userId, userName, createdAt)

inline constexpr std::string_view EXPENSE_SELECT =
    "SELECT e.id, e.category, e.amount, e.method, e.note, e.user_id, u.full_name, e.created_at "
    "FROM expenses e LEFT JOIN users u ON u.id = e.user_id";

// get_expenses pairs this reader with EXPENSE_SELECT. The query returns eight columns, from id at
// position 0 to created_at at position 7, and a change to their order must be made in the reader
// as well.
ExpenseRow map_expense(const db::Stmt& st);

// ---- the cash report --------------------------------------------------------------

// One grouped figure: a method, kind, user, category, product or package.
struct Bucket {
    // The same shape serves the cash report's groupings, the packages of the subscriptions report
    // and three dashboard lists, so what key means depends on the list that holds the bucket.
    std::string key;
    // Optional, so code that shows a bucket needs an answer for a group that has a key but no
    // label.
    std::optional<std::string> label;
    int64_t amount = 0;
    int64_t count = 0;
};
GYM_RECORD(Bucket, key, label, amount, count)

struct DayRow {
    std::string date;
    int64_t checkins = 0;
    int64_t uniqueVisitors = 0;
    int64_t newMembers = 0;
    int64_t renewals = 0;
    int64_t subscriptionIncome = 0;
    int64_t posIncome = 0;
    int64_t otherIncome = 0;
    int64_t refunds = 0;
    int64_t expenses = 0;
    int64_t income = 0;
    int64_t net = 0;
};
GYM_RECORD(DayRow, date, checkins, uniqueVisitors, newMembers, renewals, subscriptionIncome, posIncome,
           otherIncome, refunds, expenses, income, net)

struct Totals {
    int64_t checkins = 0;
    int64_t uniqueVisitors = 0;
    int64_t newMembers = 0;
    int64_t renewals = 0;
    int64_t subscriptionIncome = 0;
    int64_t posIncome = 0;
    int64_t otherIncome = 0;
    int64_t refunds = 0;
    int64_t expenses = 0;
    int64_t income = 0;
    int64_t net = 0;
    int64_t cashIncome = 0;
    int64_t cashExpenses = 0;
    // close_shift copies this figure and measures the counted cash against it. A change in how it
    // is computed affects later closings only, because earlier ones keep the number that was
    // stored with them.
    int64_t expectedCash = 0;
    int64_t transactions = 0;
};
GYM_RECORD(Totals, checkins, uniqueVisitors, newMembers, renewals, subscriptionIncome, posIncome, otherIncome,
           refunds, expenses, income, net, cashIncome, cashExpenses, expectedCash, transactions)

struct CashReport {
    int64_t from = 0;
    int64_t to = 0;
    std::optional<std::string> userId;
    std::vector<DayRow> days;
    Totals totals;
    std::vector<Bucket> byMethod;
    std::vector<Bucket> byKind;
    std::vector<Bucket> byUser;
    std::vector<Bucket> expensesByCategory;
    std::vector<PaymentRow> payments;
    std::vector<ExpenseRow> expenses;
};
GYM_RECORD(CashReport, from, to, userId, days, totals, byMethod, byKind, byUser, expensesByCategory, payments,
           expenses)

// How the ledger reads one payment row (sign first, then the exact kind).
enum class LedgerClass { Refund, Store, Subscription, Other };
// The kind alone does not settle the class, which is why the amount is passed too: its sign is
// looked at before the kind is compared.
LedgerClass classify(std::string_view kind, int64_t amount);

// The cash report of [from, to) at the offset; a user filter keeps only that user's rows.
CashReport build_cash_report(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min,
                             const std::optional<std::string>& user_filter);

// The offset is in minutes, as in build_cash_report. Do not hand it a value already converted by
// db::offset_ms.
CashReport get_cash_report(AppState& st, const std::string& token, int64_t from, int64_t to, int64_t tzOffset,
                           const std::optional<std::string>& userId);

// ---- income, expenses, payment deletion ---------------------------------------------

void add_income(AppState& st, const std::string& token, const std::string& kind, int64_t amount,
                const std::optional<std::string>& method, const std::optional<std::string>& note,
                const std::optional<std::string>& customerName);
void add_expense(AppState& st, const std::string& token, const std::string& category, int64_t amount,
                 const std::optional<std::string>& method, const std::optional<std::string>& note);
std::vector<ExpenseRow> get_expenses(AppState& st, const std::string& token, int64_t from, int64_t to);
void delete_expense(AppState& st, const std::string& token, const std::string& id);
void delete_payment(AppState& st, const std::string& token, const std::string& id);

// ---- shift closing ------------------------------------------------------------------

struct ShiftClosing {
    std::string id;
    std::string userId;
    // close_shift fills this from the caller's session, while get_shift_closings joins users. A
    // listed closing therefore shows the name held there now, or none if the user row is gone.
    std::optional<std::string> userName;
    int64_t periodFrom = 0;
    // Also marks where the user's next shift may begin: get_open_shift_start takes the largest
    // stored value. With half-open periods, closings of [1000, 2000) and [2000, 3000) count a row
    // stamped 2000 once, in the second.
    int64_t periodTo = 0;
    // This and the other figures are stored at closing time and read back as they are, so deleting
    // a payment or expense later does not change a past closing.
    int64_t expectedCash = 0;
    int64_t countedCash = 0;
    // Counted minus expected, so a shortage is negative: 48000 counted against 50000 expected
    // gives -2000, and 51000 gives 1000.
    int64_t difference = 0;
    int64_t totalIncome = 0;
    int64_t totalExpenses = 0;
    int64_t checkins = 0;
    std::optional<std::string> note;
    int64_t createdAt = 0;
};
GYM_RECORD(ShiftClosing, id, userId, userName, periodFrom, periodTo, expectedCash, countedCash, difference,
           totalIncome, totalExpenses, checkins, note, createdAt)

int64_t get_open_shift_start(AppState& st, const std::string& token, int64_t tzOffset);
ShiftClosing close_shift(AppState& st, const std::string& token, int64_t from, int64_t to, int64_t tzOffset,
                         int64_t countedCash, const std::optional<std::string>& note);
std::vector<ShiftClosing> get_shift_closings(AppState& st, const std::string& token,
                                             const std::optional<int64_t>& limit);

// ---- attendance analytics -------------------------------------------------------------

struct TopMember {
    std::string memberId;
    std::string name;
    std::string phone;
    int64_t visits = 0;
    int64_t lastVisit = 0;
};
GYM_RECORD(TopMember, memberId, name, phone, visits, lastVisit)

using Heatmap = std::vector<std::vector<int64_t>>;   // 7 weekdays (Sunday first) x 24 hours

struct AttendanceAnalytics {
    int64_t total = 0;
    int64_t uniqueMembers = 0;
    double avgPerDay = 0;
    // The weekday is the outer index and the hour the inner one, so heatmap[1][18] holds the
    // visits on Mondays from 18:00 up to 19:00.
    Heatmap heatmap;
    // A vector of pairs keeps its entries in the order they were added, which a map keyed by the
    // string would not promise.
    std::vector<std::pair<std::string, int64_t>> daily;
    std::vector<TopMember> topMembers;
    // Hour 0 is a real answer, the one after midnight, so having no busiest hour needs a state of
    // its own. Test for a value before using it as an index.
    std::optional<int64_t> busiestHour;
    std::optional<int64_t> busiestDay;
};
GYM_RECORD(AttendanceAnalytics, total, uniqueMembers, avgPerDay, heatmap, daily, topMembers, busiestHour,
           busiestDay)

AttendanceAnalytics attendance_analytics(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min);
// The weekday-by-hour grid of the visits in [from, to), as attendance_analytics gives it.
Heatmap visit_heatmap(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min);

AttendanceAnalytics get_attendance_analytics(AppState& st, const std::string& token, int64_t from, int64_t to,
                                             int64_t tzOffset);

// ---- subscriptions report -------------------------------------------------------------

struct SubscriptionsReport {
    std::vector<members::SubscriptionRow> rows;
    int64_t countNew = 0;
    int64_t countRenewal = 0;
    int64_t gross = 0;
    int64_t discounts = 0;
    int64_t total = 0;
    int64_t paid = 0;
    int64_t outstanding = 0;
    std::vector<Bucket> byPackage;
    int64_t activeMembers = 0;
    int64_t expiredMembers = 0;
    int64_t totalDebts = 0;
    int64_t debtors = 0;
};
GYM_RECORD(SubscriptionsReport, rows, countNew, countRenewal, gross, discounts, total, paid, outstanding,
           byPackage, activeMembers, expiredMembers, totalDebts, debtors)

SubscriptionsReport get_subscriptions_report(AppState& st, const std::string& token, int64_t from, int64_t to,
                                             int64_t tzOffset);

// ---- home dashboard -------------------------------------------------------------------

struct MiniMember {
    std::string id;
    std::string name;
    std::string phone;
    std::optional<std::string> photo;   // the photo's address, never its bytes
    // Text, unlike lastVisit, which is an integer; the two cannot be compared without converting
    // one of them.
    std::string endDate;
    // Holds the balance column that follows the end date in the row, not the days left until
    // endDate.
    int64_t remaining = 0;
    std::optional<int64_t> lastVisit;
    // Not among the columns listed for mini, so a list that needs it has to set it separately.
    std::optional<std::string> extra;
};
GYM_RECORD(MiniMember, id, name, phone, photo, endDate, remaining, lastVisit, extra)

// Row reader of the member lists: id, name, phone, whether a photo exists, end date,
// balance, latest visit (or, in the recent check-ins, that visit).
MiniMember mini(const db::Stmt& st);

struct SeriesPoint {
    std::string label;
    int64_t a = 0;
    int64_t b = 0;
};
GYM_RECORD(SeriesPoint, label, a, b)

struct Dashboard {
    std::vector<std::string> widgets;
    // The figures from here on are optional, which keeps one that was not filled in apart from one
    // that came out as zero. Collapsing the two with value_or(0) would show a real-looking zero
    // for a figure nobody computed.
    std::optional<int64_t> totalMembers, activeMembers, expiredMembers;
    std::optional<int64_t> checkinsToday, checkinsYesterday, checkinsWeek, insideNow;
    std::optional<int64_t> newMembersToday, newMembersMonth, renewalsMonth;
    std::optional<int64_t> expiring7, expiringToday;
    std::optional<int64_t> revenueToday, revenueYesterday;
    std::optional<int64_t> revenueMonth, revenueLastMonth, expensesMonth;
    std::optional<int64_t> posToday, posMonth;
    std::optional<int64_t> debtsTotal, debtors;
    std::optional<int64_t> monthlyTarget;
    // For the lists an unset optional and an empty vector are likewise different states: the first
    // means no list was supplied, the second a list with no entries.
    std::optional<std::vector<SeriesPoint>> revenueSeries, checkinsSeries;
    std::optional<Heatmap> heatmap;
    std::optional<std::vector<MiniMember>> expiring, recentlyExpired, atRisk, debts, birthdays, recentCheckins;
    std::optional<std::vector<Bucket>> lowStock, topProducts, packagesSplit;
    std::optional<std::vector<members::LeaderRow>> leaderboard;
    std::optional<int64_t> frozenNow;
    std::optional<std::vector<MiniMember>> lowSessions;
};
GYM_RECORD(Dashboard, widgets, totalMembers, activeMembers, expiredMembers, checkinsToday, checkinsYesterday,
           checkinsWeek, insideNow, newMembersToday, newMembersMonth, renewalsMonth, expiring7, expiringToday,
           revenueToday, revenueYesterday, revenueMonth, revenueLastMonth, expensesMonth, posToday, posMonth,
           debtsTotal, debtors, monthlyTarget, revenueSeries, checkinsSeries, heatmap, expiring, recentlyExpired,
           atRisk, debts, birthdays, recentCheckins, lowStock, topProducts, packagesSplit, leaderboard, frozenNow,
           lowSessions)

Dashboard get_dashboard(AppState& st, const std::string& token, int64_t tzOffset);

// ---- shared calendar arithmetic -----------------------------------------------------------

// floor((t + off) / day): the local day number of an instant (day 0 = 1970-01-01).
int64_t local_day_number(int64_t t, int64_t off_ms);
// floor((t + off) / day) * day - off: the UTC instant of the local midnight of t's day.
int64_t local_midnight(int64_t t, int64_t off_ms);

}  // namespace finance
