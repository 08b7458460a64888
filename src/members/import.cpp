// Member import from a spreadsheet's rows: every valid row becomes a member with its
// first period, a history row, an optional free card code and, on request, the money
// paid; all in one transaction, so a failing row leaves nothing of the import behind.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_set>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "members/frontdesk.hpp"
#include "state/app_state.hpp"

namespace members {

std::string msg_gender_outside_scope();  // members.hpp, whose Package this file's own would clash with

namespace {

constexpr int64_t NOON_MS = 43'200'000;

// Duplicate key of a mobile number: its ASCII digits, the last 10 of longer numbers.
std::string phone_key(std::string_view phone) {
    std::string d;
    for (char ch : phone)
        if (ch >= '0' && ch <= '9') d.push_back(ch);
    if (d.size() > 10) d.erase(0, d.size() - 10);
    return d;
}

bool reads_as_date(const std::optional<std::string>& s) {
    return s && s->size() >= 10 && db::parse_date_ms(*s, db::SERVICE_TZ_OFFSET_MIN).has_value();
}

std::string import_gender(const std::optional<std::string>& g) {
    if (!g) return "male";
    std::string v(db::trim(*g));
    for (char& ch : v) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (v == "f" || v == "female" || v == "woman" || v == "أنثى" || v == "انثى") return "female";
    return "male";
}

struct Package {
    std::string id, name;
    int64_t price, days, sessions;
};

}  // namespace

ImportResult import_members(AppState& st, const std::string& token, const std::vector<ImportRow>& rows,
                            bool recordPayments) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("members", "create");
    db::Conn* c = ctx.conn();

    // All members, whatever the caller's scope: a number is registered or it is not.
    std::unordered_set<std::string> known;
    {
        db::Stmt s(c, "SELECT phone_number FROM members");
        while (s.step()) known.insert(phone_key(s.text(0)));
    }
    auto packages = db::collect<Package>(c, "SELECT id, name, price, duration_days, sessions FROM packages", {},
                                         [](db::Stmt& s) {
                                             return Package{s.text(0), s.text(1), s.i64(2), s.i64(3), s.i64(4)};
                                         });
    for (auto& p : packages) p.name = std::string(db::trim(p.name));

    const std::string today = db::today_str();
    const int64_t instant = db::now_ms();
    const std::string invalid = i18n::tr("اسم أو رقم غير صالح", "Invalid name or number");
    const std::string taken = i18n::tr("الرقم مسجل بالفعل", "Number already registered");
    const std::string pay_note = i18n::tr("استيراد من Excel", "Imported from Excel");

    ImportResult out;
    db::Tx tx(c);
    db::Stmt code_holders(c, "SELECT COUNT(*) FROM members WHERE qr_code = ?1");
    db::Stmt ins_member(c,
                        "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                        "subscription_start_date, subscription_end_date, package_id, offer_id, qr_code, qr_card_fee, "
                        "vip_status, total_loyalty_points, paid_amount, remaining_amount, payment_status, photo, "
                        "birth_date, goal, notes, discount_amount, created_at, sessions_total, sessions_used) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, NULL, ?9, 0, 0, 0, ?10, ?11, ?12, NULL, ?13, NULL, "
                        "?14, 0, ?15, ?16, 0)");
    db::Stmt ins_code(c,
                      "INSERT OR IGNORE INTO qr_codes (code, batch_id, created_at, assigned_member_id, code_format) "
                      "VALUES (?1, 'import', ?2, ?3, 'qr')");
    db::Stmt bind_code(c, "UPDATE qr_codes SET assigned_member_id = ?1 WHERE code = ?2");
    db::Stmt ins_sub(c,
                     "INSERT INTO subscriptions (id, member_id, package_id, offer_id, start_date, end_date, "
                     "base_price, discount, total, paid, kind, user_id, created_at) "
                     "VALUES (?1, ?2, ?3, NULL, ?4, ?5, ?6, 0, ?6, ?7, 'new', ?8, ?9)");

    for (size_t p = 0; p < rows.size(); ++p) {
        const ImportRow& row = rows[p];
        std::string name(db::trim(row.fullName));
        std::string key = phone_key(row.phone);
        if (name.empty()) {
            out.skipped.emplace_back(row.phone, invalid);
            continue;
        }
        if (key.size() < 8) {
            out.skipped.emplace_back(name, invalid);
            continue;
        }
        // A scoped caller imports its own gender only, as add_member allows: a row that
        // names none takes the caller's, a row of the other gender is left out.
        std::string gender;
        if (ctx.gender_scope && (!row.gender || db::trim(*row.gender).empty())) gender = *ctx.gender_scope;
        else gender = import_gender(row.gender);
        if (ctx.gender_scope && gender != *ctx.gender_scope) {
            out.skipped.emplace_back(name, msg_gender_outside_scope());
            continue;
        }
        if (known.count(key)) {
            out.skipped.emplace_back(name, taken);
            continue;
        }

        const Package* pkg = nullptr;
        if (row.packageName) {
            std::string_view want = db::trim(*row.packageName);
            for (const auto& cand : packages)
                if (cand.name == want) {
                    pkg = &cand;
                    break;
                }
        }
        // A file without a date column sends null: the period starts today and lasts the
        // package's days (30 without one). A date that is sent must read as one, and a row
        // with an unreadable or reversed period, or a negative or absurd amount, is a bad
        // row like the others: registered, it would be charged and show expired at once.
        // Its number is not taken, so a later sound row with it still comes in.
        int64_t price = row.price ? *row.price : pkg ? pkg->price : 0;
        int64_t paid = row.paid ? *row.paid : price;
        std::string start = row.startDate.value_or(today);
        std::string end = row.endDate ? *row.endDate
                          : reads_as_date(start) ? db::add_days_str(start, pkg ? pkg->days : 30)
                                                 : std::string();
        auto problem = period_problem(start, end);
        if (!problem) problem = price_paid_problem(price, paid);
        if (problem) {
            out.skipped.emplace_back(name, *problem);
            continue;
        }
        known.insert(key);   // later rows of the same file with this number are duplicates too
        int64_t remaining = std::max<int64_t>(0, price - paid);  // both within the bound: no overflow
        const char* status = remaining <= 0 ? "paid" : paid > 0 ? "partial" : "unpaid";

        char pos[32];
        std::snprintf(pos, sizeof pos, "%04zu", p);
        std::string id = std::to_string(instant) + pos;

        std::optional<std::string> code;
        if (row.qrCode) {
            std::string want(db::trim(*row.qrCode));
            if (!want.empty()) {
                // Only a code no member holds is taken; otherwise the member comes in without a card.
                try {
                    code_holders.reset();
                    code_holders.bind(1, want);
                    if (code_holders.step() && code_holders.i64(0) == 0) code = want;
                    code_holders.reset();
                } catch (const CommandError&) {
                }
            }
        }
        std::optional<std::string> birth = reads_as_date(row.birthDate) ? row.birthDate : std::nullopt;

        ins_member.reset();
        ins_member.bind_all({id, name, gender, std::string(db::trim(row.phone)), price, start, end,
                             pkg ? db::Param(pkg->id) : db::Param(nullptr), db::opt(code), paid, remaining,
                             std::string(status), db::opt(birth), db::opt(row.notes), instant,
                             pkg ? pkg->sessions : int64_t(0)});
        ins_member.exec();

        if (code) {
            ins_code.reset();
            ins_code.bind_all({*code, instant, id});
            ins_code.exec();
            bind_code.reset();
            bind_code.bind_all({id, *code});
            bind_code.exec();
        }

        // Dated within the start day, but never after the import itself, so a renewal
        // made later is always the member's latest row.
        int64_t sub_at = instant;
        if (auto d = db::parse_date_ms(start, db::SERVICE_TZ_OFFSET_MIN)) {
            int64_t noon;
            if (!__builtin_add_overflow(*d, NOON_MS, &noon)) sub_at = std::min(noon, instant);
        }
        ins_sub.reset();
        ins_sub.bind_all({db::new_id(), id, pkg ? db::Param(pkg->id) : db::Param(nullptr), start, end, price, paid,
                          ctx.user_id, sub_at});
        ins_sub.exec();

        if (recordPayments && paid > 0)
            db::record_payment(c, id, name, "subscription", paid, "cash", pay_note, std::nullopt, ctx.user_id,
                               instant);
        ++out.imported;
    }
    tx.commit();

    db::log_audit(c, ctx.user_id, "import_members", "members", std::nullopt,
                  std::to_string(out.imported) + i18n::tr(" عضو", " members"));
    return out;
}

}  // namespace members
