// One-time copy of earlier versions' data into the subscription history and the
// payments ledger, and the subtotals of older shop orders.
#include <optional>
#include <string>
#include <vector>

#include "db/schema.hpp"

namespace db {

namespace {

constexpr const char* MARKER = "finance_backfill_v1";
// Stored in Arabic whatever the message language.
constexpr const char* NOTE = "ترحيل بيانات قديمة";
// Noon of the start day at UTC+2.
constexpr int64_t NOON_MS = 43'200'000;

struct LegacyMember {
    std::string id, full_name;
    int64_t price;
    std::string start, end;
    std::optional<std::string> package_id, offer_id;
    int64_t paid, remaining, created_at;
};

// The instant the member's copied records are dated with.
int64_t record_instant(const LegacyMember& m) {
    if (m.created_at > 0) return m.created_at;
    int64_t r;
    auto start = parse_date_ms(m.start, SERVICE_TZ_OFFSET_MIN);
    if (start && !__builtin_add_overflow(*start, NOON_MS, &r)) return r;
    return NOON_MS;
}

std::vector<LegacyMember> read_members(Conn* c) {
    Stmt st(c,
            "SELECT id, full_name, subscription_price, subscription_start_date, subscription_end_date, "
            "package_id, offer_id, paid_amount, remaining_amount, created_at FROM members");
    std::vector<LegacyMember> out;
    try {
        while (st.step()) {
            try {
                out.push_back({st.text(0), st.text(1), st.i64(2), st.text(3), st.text(4), st.opt_text(5),
                               st.opt_text(6), st.i64(7), st.i64(8), st.i64(9)});
            } catch (const CommandError&) {
                // A row of unexpected types is left out of the copy.
            }
        }
    } catch (const CommandError&) {
        // A read that breaks off part way: the rows read so far are copied.
    }
    return out;
}

}  // namespace

void finance_backfill(Conn* c) {
    if (get_setting(c, MARKER)) return;

    // Everything with its marker in one transaction: an interrupted run leaves
    // nothing behind, so the next start neither duplicates nor half-copies rows.
    Tx tx(c);
    for (const auto& m : read_members(c)) {
        int64_t total, discount;
        // Amounts too large to add up cannot be carried over meaningfully; such a
        // member is left out, like a row that does not read.
        if (__builtin_add_overflow(m.paid, m.remaining, &total)) continue;
        if (__builtin_sub_overflow(m.price, total, &discount)) continue;
        if (discount < 0) discount = 0;
        const int64_t at = record_instant(m);

        if (q_i64(c, "SELECT COUNT(*) FROM subscriptions WHERE member_id = ?1", {m.id}) == 0) {
            exec(c,
                 "INSERT INTO subscriptions (id, member_id, package_id, offer_id, start_date, end_date, "
                 "base_price, discount, total, paid, kind, user_id, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'new', NULL, ?11)",
                 {new_id(), m.id, opt(m.package_id), opt(m.offer_id), m.start, m.end, m.price, discount, total,
                  m.paid, at});
        }
        if (m.paid > 0 && q_i64(c, "SELECT COUNT(*) FROM payments WHERE member_id = ?1", {m.id}) == 0) {
            record_payment(c, m.id, m.full_name, "subscription", m.paid, "cash", std::string(NOTE), std::nullopt,
                           std::nullopt, at);
        }
    }

    exec(c,
         "INSERT INTO payments (id, member_id, member_name, kind, amount, method, note, ref_id, user_id, created_at) "
         "SELECT lower(hex(randomblob(16))), o.member_id, "
         "(SELECT m.full_name FROM members m WHERE m.id = o.member_id), "
         "'pos', o.total_amount, 'cash', ?1, o.id, NULL, o.created_at "
         "FROM orders o WHERE o.payment_status = 'completed' "
         "AND NOT EXISTS (SELECT 1 FROM payments p WHERE p.ref_id = o.id)",
         {std::string(NOTE)});
    exec(c, "UPDATE orders SET subtotal = total_amount - tax_amount + discount_amount WHERE subtotal = 0");

    set_setting(c, MARKER, "1");
    tx.commit();
}

}  // namespace db
