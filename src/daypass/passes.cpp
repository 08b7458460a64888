// Registering, listing, repeating, deleting and converting day passes. A pass and its
// ledger row are written together, and deleted together.
#include "auth/ctx.hpp"
#include "daypass/daypass.hpp"
#include "db/fold.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"

namespace daypass {

namespace {

std::string invalid_date_text() { return i18n::tr("تاريخ غير صحيح", "Invalid date"); }
std::string not_found_text() { return i18n::tr("الزائر غير موجود", "Visitor not found"); }

// The first `n` characters of valid UTF-8 text (whole characters, never a cut byte).
std::string first_chars(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // A byte of the form 10xxxxxx continues a character, and any other byte starts one. For
        // two Arabic letters of two bytes each and n = 1, the second start is at i = 2, so bytes 0
        // and 1 are returned.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

}  // namespace

// The fields are filled by position, so PASS_SELECT, DayPassRow and these indexes have to change
// together. Column 9 comes from a LEFT JOIN and is NULL when the user no longer exists.
DayPassRow map_row(const db::Stmt& s) {
    return DayPassRow{s.text(0),     s.text(1),     s.opt_text(2), s.text(3),  s.i64(4),  s.text(5),
                      s.text(6),     s.opt_text(7), s.opt_text(8), s.opt_text(9), s.i64(10), s.i64(11)};
}

// "+20 100-123" becomes "+20100123", so different spellings of one number compare equal. Text
// without digits or "+" gives an empty string, and Arabic-Indic digits are dropped too.
std::string clean_phone(std::string_view s) {
    std::string out;
    for (char ch : s)
        if ((ch >= '0' && ch <= '9') || ch == '+') out.push_back(ch);
    return out;
}

// The fixed shape lets the queries compare dates as text. The length is tested first because s[4]
// and s[7] would read past the end of a shorter string. With two hyphens in ten bytes, eight
// digits means that nothing else is left.
bool valid_date_arg(std::string_view s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
    int digits = 0;
    for (char ch : s)
        if (ch >= '0' && ch <= '9') ++digits;
    return digits == 8;
}

// Shared by add_day_pass and repeat_day_pass, so both apply the same checks. Everything that can
// be refused for its input is refused before the transaction opens.
std::string insert_pass(const auth::Ctx& ctx, const DayPassInput& in) {
    db::Conn* c = ctx.conn();
    std::string name(db::trim(in.fullName));
    if (name.empty()) throw CommandError(i18n::tr("اكتب اسم الزائر", "Enter the visitor's name"));
    if (!valid_date_arg(in.visitDate)) throw CommandError(invalid_date_text());
    // Anything but exactly "female", a missing value included, is stored as "male", so the column
    // holds one of two values, and the report relies on that.
    std::string gender = in.gender && *in.gender == "female" ? "female" : "male";
    if (ctx.gender_scope && *ctx.gender_scope != gender)
        throw CommandError(i18n::tr("مش مسموح لك تسجل زائر من النوع ده",
                                    "You're not allowed to register a visitor of this type"));
    // A price of 0 that was sent is kept; only a missing one falls back to the setting, and to 50
    // without a setting. The range check below covers the setting as well.
    int64_t price = in.price ? *in.price : db::get_setting_i64(c, "day_pass_price", 50);
    if (price < 0 || price > 1'000'000) throw CommandError(i18n::tr("السعر غير صحيح", "Invalid price"));
    std::string method = db::normalize_method(in.method.value_or("cash"));
    std::optional<std::string> phone;
    if (in.phone) {
        std::string p = clean_phone(*in.phone);
        // A phone with nothing left after cleaning is stored as none, so the visitor is then
        // recognised by name.
        if (!p.empty()) phone = std::move(p);
    }
    std::optional<std::string> notes;
    if (in.notes) {
        // Trimmed before the cut, so leading blanks do not use up the 300 characters.
        std::string n = first_chars(std::string(db::trim(*in.notes)), 300);
        if (!n.empty()) notes = std::move(n);
    }
    std::string id = db::new_id();
    // One time for both rows, so the pass and its payment carry the same moment.
    int64_t now = db::now_ms();
    // A pass without its money (or money without its pass) would break the cash report.
    db::Tx tx(c);
    db::exec(c,
             "INSERT INTO day_passes (id, full_name, phone, gender, price, method, visit_date, notes, user_id, "
             "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
             {id, name, db::opt(phone), gender, price, method, in.visitDate, db::opt(notes), ctx.user_id, now});
    // The kind "day_pass" and the pass id are what delete_day_pass looks for to remove this row
    // again. It is written for a price of 0 too.
    db::record_payment(c, std::nullopt, name, "day_pass", price, method, i18n::tr("حصة يومية", "Day pass"), id,
                       ctx.user_id, now);
    tx.commit();
    db::log_audit(c, ctx.user_id, "add_day_pass", "daypass", id, name + " " + std::to_string(price));
    return id;
}

std::string add_day_pass(AppState& st, const std::string& token, const DayPassInput& pass) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("daypass", "create");
    return insert_pass(ctx, pass);
}

std::vector<DayPassRow> get_day_passes(AppState& st, const std::string& token, const std::string& from,
                                       const std::string& to, const std::optional<std::string>& q) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("daypass", "view");
    if (!valid_date_arg(from) || !valid_date_arg(to)) throw CommandError(invalid_date_text());
    std::string sql(PASS_SELECT);
    sql.append(" WHERE d.visit_date >= ?1 AND d.visit_date <= ?2");
    db::Params ps{from, to};
    if (ctx.gender_scope) {
        // The number is taken before the push: with two dates bound this becomes ?3. The search
        // below is then ?4, or ?3 for an unscoped caller.
        sql.append(" AND d.gender = ?" + std::to_string(ps.size() + 1));
        ps.push_back(*ctx.gender_scope);
    }
    // Name and search are folded alike (gym_fold), so "اسراء" finds "إسراء" and Arabic-Indic
    // digits find a phone; "%" and "_" typed stay wildcards. A phone is stored as ASCII digits
    // and "+" (clean_phone), which the fold leaves as they are. An empty search ("%%")
    // matches every pass, so it adds no condition.
    std::string folded = db::fold(db::trim(q.value_or("")));
    if (!folded.empty()) {
        // Both LIKE tests name the same placeholder, so the pattern is bound once.
        std::string n = "?" + std::to_string(ps.size() + 1);
        sql.append(" AND (gym_fold(d.full_name) LIKE " + n + " OR COALESCE(d.phone, '') LIKE " + n + ")");
        ps.push_back("%" + folded + "%");
    }
    // Past 2000 matches the oldest visits are the ones cut off.
    sql.append(" ORDER BY d.visit_date DESC, d.created_at DESC LIMIT 2000");
    return db::collect<DayPassRow>(ctx.conn(), sql, ps, map_row);
}

std::string repeat_day_pass(AppState& st, const std::string& token, const std::string& id,
                            const std::string& visitDate, const std::optional<int64_t>& price,
                            const std::optional<std::string>& method) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("daypass", "create");
    std::optional<DayPassInput> earlier;
    try {
        // Notes and the member link are not read, so the repeated pass starts without them. The
        // price is the one paid then, not today's setting, unless the caller sends another.
        earlier = db::query_opt<DayPassInput>(
            ctx.conn(), "SELECT full_name, phone, gender, price, method FROM day_passes WHERE id = ?1", {id},
            [](const db::Stmt& s) {
                DayPassInput in;
                in.fullName = s.text(0);
                in.phone = s.opt_text(1);
                in.gender = s.text(2);
                in.price = s.i64(3);
                in.method = s.text(4);
                return in;
            });
    } catch (const CommandError&) {
        throw CommandError(not_found_text());
    }
    if (!earlier) throw CommandError(not_found_text());
    if (price) earlier->price = price;
    if (method) earlier->method = method;
    // Not checked here: insert_pass validates the date, and it also applies the caller's gender
    // scope to the copied gender.
    earlier->visitDate = visitDate;
    return insert_pass(ctx, *earlier);
}

void delete_day_pass(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("daypass", "delete");
    db::Conn* c = ctx.conn();
    // Read before anything is deleted: it shows both that the pass exists and whether the caller's
    // scope covers it.
    std::optional<std::string> gender;
    try {
        gender = db::query_opt<std::string>(c, "SELECT gender FROM day_passes WHERE id = ?1", {id},
                                            [](const db::Stmt& s) { return s.text(0); });
    } catch (const CommandError&) {
        throw CommandError(not_found_text());
    }
    if (!gender) throw CommandError(not_found_text());
    if (ctx.gender_scope && *ctx.gender_scope != *gender) throw CommandError(i18n::tr("مش مسموح لك", "Not allowed"));
    db::Tx tx(c);
    // The payment and the pass go in one transaction, so a failure between the two deletes cannot
    // leave income without a visit.
    db::exec(c, "DELETE FROM payments WHERE kind = 'day_pass' AND ref_id = ?1", {id});
    db::exec(c, "DELETE FROM day_passes WHERE id = ?1", {id});
    tx.commit();
    db::log_audit(c, ctx.user_id, "delete_day_pass", "daypass", id, std::nullopt);
}

void mark_day_pass_converted(AppState& st, const std::string& token, const std::string& id,
                             const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"daypass", "create"}, {"members", "create"}});
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    struct Pass {
        std::optional<std::string> phone;
        std::string gender;
    };
    // A missing or unreadable pass is not reported: it links nothing but is still audited.
    std::optional<Pass> pass;
    try {
        pass = db::query_opt<Pass>(c, "SELECT phone, gender FROM day_passes WHERE id = ?1", {id},
                                   [](const db::Stmt& s) { return Pass{s.opt_text(0), s.text(1)}; });
    } catch (const CommandError&) {
        pass.reset();
    }
    // The same scope rule as deleting: a scoped caller touches only passes of its gender.
    if (pass && ctx.gender_scope && *ctx.gender_scope != pass->gender)
        throw CommandError(i18n::tr("مش مسموح لك", "Not allowed"));
    db::Tx tx(c);
    // The named pass is linked even if it already had a member. The other passes of the same phone
    // are linked only while they have none, so earlier links to somebody else stay.
    db::exec(c, "UPDATE day_passes SET member_id = ?1 WHERE id = ?2", {memberId, id});
    // A pass without a phone links only itself: two visitors may share a name, so the name is not
    // used to find more.
    if (pass && pass->phone && !pass->phone->empty()) {
        if (ctx.gender_scope)
            db::exec(c,
                     "UPDATE day_passes SET member_id = ?1 WHERE phone = ?2 AND member_id IS NULL AND gender = ?3",
                     {memberId, *pass->phone, *ctx.gender_scope});
        else
            db::exec(c, "UPDATE day_passes SET member_id = ?1 WHERE phone = ?2 AND member_id IS NULL",
                     {memberId, *pass->phone});
    }
    tx.commit();
    db::log_audit(c, ctx.user_id, "convert_day_pass", "daypass", id, memberId);
}

}  // namespace daypass
