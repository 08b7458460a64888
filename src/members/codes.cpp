// Member card codes: batches of pre-printed codes, binding codes to members.
#include <algorithm>
#include <cstdio>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "members/members.hpp"
#include "state/app_state.hpp"

namespace members {

namespace {

// Produces numbered card codes in batches and ties them to members. A code is free while
// assigned_member_id is NULL; generate_qr_codes adds free codes, generate_unique_qr_for_member
// takes one, and release_qr frees it again. A binding made from stock is held twice, in
// members.qr_code and in qr_codes, whereas assign_qr and release_qr change only the qr_codes side
// and leave the member row to their caller. This limit bounds the codes made in one call.
constexpr int64_t MAX_BATCH = 5000;

// Positional: the query in get_qr_codes_by_batch must keep its column order in step with these
// fields.
QrCodeRow map_code(const db::Stmt& s) {
    return QrCodeRow{s.text(0), s.text(1), s.i64(2), s.opt_text(3), s.text(4)};
}

// Prefix and a number of at least six digits; larger numbers are written in full.
std::string format_code(std::string_view prefix, int64_t n) {
    // 32 bytes hold the longest 64-bit number with its sign and terminator. With prefix MEM-, 42
    // gives MEM-000042 and 1234567 gives MEM-1234567.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%06lld", static_cast<long long>(n));
    return std::string(prefix) + buf;
}

}  // namespace

// Binds a code whether or not it came from a printed batch. An unknown code is first added under
// the batch "member"; a known one keeps its batch and format because the insert is ignored. The
// UPDATE then sets the member in both cases, replacing an earlier holder.
void assign_qr(db::Conn* c, const std::string& member_id, const std::string& code) {
    std::string format = code.starts_with("BAR-") ? "barcode" : "qr";
    db::exec(c,
             "INSERT OR IGNORE INTO qr_codes (code, batch_id, created_at, assigned_member_id, code_format) "
             "VALUES (?1, 'member', ?2, ?3, ?4)",
             {code, db::now_ms(), member_id, format});
    db::exec(c, "UPDATE qr_codes SET assigned_member_id = ?2 WHERE code = ?1", {code, member_id});
}

// The member id in the condition keeps a late release from freeing a code that has since been
// bound to someone else.
void release_qr(db::Conn* c, const std::string& member_id, const std::string& code) {
    db::exec(c, "UPDATE qr_codes SET assigned_member_id = NULL WHERE code = ?1 AND assigned_member_id = ?2",
             {code, member_id});
}

std::vector<QrCodeRow> generate_qr_codes(AppState& st, const std::string& token, int64_t count,
                                         const std::optional<std::string>& batchId, const std::string& format) {
    auto ctx = auth::ctx(st, token);
    ctx.require("qr", "create");
    db::Conn* c = ctx.conn();

    int64_t now = db::now_ms();
    // A given batch id may already exist, in which case the new codes join that batch. Otherwise
    // the current time in milliseconds names it.
    std::string batch = batchId ? *batchId : "batch-" + std::to_string(now);
    // A count of 0 or less yields an empty list, and one above the limit is cut to 5000 without an
    // error. The audit entry records the number actually made.
    int64_t n = std::clamp<int64_t>(count, 0, MAX_BATCH);
    std::string prefix = format == "barcode" ? "BAR-" : "MEM-";

    std::vector<QrCodeRow> out;
    out.reserve(size_t(n));
    // Opened before the highest number is read, so the read and the inserts belong to one unit and
    // a failed insert leaves no partial batch. Both prefixes are four characters long, which is
    // why the number starts at position 5; a longer prefix would need that changed. If the highest
    // is 41, a batch of 3 runs from 42 to 44.
    db::Tx tx(c);
    // The series continues above the highest number in use anywhere in the table.
    int64_t highest = db::query_row<int64_t>(
        c, "SELECT COALESCE(MAX(CAST(substr(code, 5) AS INTEGER)), 0) FROM qr_codes WHERE code LIKE ?1",
        {prefix + "%"}, [](const db::Stmt& s) { return s.is_null(0) ? int64_t(0) : s.i64(0); });
    db::Stmt ins(c,
                 "INSERT INTO qr_codes (code, batch_id, created_at, assigned_member_id, code_format) "
                 "VALUES (?1, ?2, ?3, NULL, ?4)");
    for (int64_t i = 1; i <= n; ++i) {
        std::string code = format_code(prefix, db::checked_add(highest, i));
        // The statement is prepared once and reused; SQLite does not accept new bindings on a
        // statement that has run until it is reset.
        ins.reset();
        ins.bind_all({code, batch, now, format});
        ins.exec();
        out.push_back(QrCodeRow{code, batch, now, std::nullopt, format});
    }
    tx.commit();
    db::log_audit(c, ctx.user_id, "generate_qr", "qr", batch, std::to_string(n));
    return out;
}

// Gives a member a code from the free stock and never creates one. Calling it again returns the
// code already held, without touching the stock or the fee.
std::string generate_unique_qr_for_member(AppState& st, const std::string& token, const std::string& memberId) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"members", "create"}, {"members", "edit"}});
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();

    // An unknown member is refused rather than given a code bound to nobody.
    auto current = db::query_opt<std::optional<std::string>>(c, "SELECT qr_code FROM members WHERE id = ?1",
                                                             {memberId},
                                                             [](const db::Stmt& s) { return s.opt_text(0); });
    // The outer optional tells whether the member row exists, the inner one whether its code is
    // NULL. Only the first case is an error.
    if (!current) throw CommandError(msg_member_not_found());
    if (*current && !(*current)->empty()) return **current;

    db::Tx tx(c);
    // Takes the first free code in text order, which equals number order while the numbers have
    // six digits; MEM-1000000 would sort before MEM-999999. Codes with the BAR- prefix are not
    // handed out here.
    auto code = db::query_opt<std::string>(
        c, "SELECT code FROM qr_codes WHERE assigned_member_id IS NULL AND code LIKE 'MEM-%' ORDER BY code LIMIT 1",
        {}, [](const db::Stmt& s) { return s.text(0); });
    if (!code) throw CommandError("ERR_NO_AVAILABLE_QR");
    int64_t fee = db::money(db::get_setting_i64(c, "qr_card_fee", 0));
    // The fee is copied onto the member at this moment, so a later change of the setting does not
    // alter it. This update and the next must commit together, or the code would look free while a
    // member carries it.
    db::exec(c, "UPDATE members SET qr_code = ?2, qr_card_fee = ?3 WHERE id = ?1", {memberId, *code, fee});
    db::exec(c, "UPDATE qr_codes SET assigned_member_id = ?2 WHERE code = ?1", {*code, memberId});
    tx.commit();
    return *code;
}

// Uses the same condition as the pick in generate_unique_qr_for_member, so 0 here means that call
// would fail with ERR_NO_AVAILABLE_QR. The two conditions must change together.
int64_t check_qr_stock(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    return db::q_i64(ctx.conn(),
                     "SELECT COUNT(*) FROM qr_codes WHERE assigned_member_id IS NULL AND code LIKE 'MEM-%'");
}

std::vector<QrBatch> get_qr_batches(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    ctx.require("qr", "view");
    // A batch can be extended later, so its date is that of its newest code. The count covers
    // assigned and free codes alike.
    return db::collect<QrBatch>(
        ctx.conn(),
        "SELECT batch_id, MAX(created_at) AS newest, COUNT(*), MIN(code_format) FROM qr_codes "
        "GROUP BY batch_id ORDER BY newest DESC",
        {}, [](const db::Stmt& s) { return QrBatch{s.text(0), s.i64(1), s.i64(2), s.text(3)}; });
}

std::vector<QrCodeRow> get_qr_codes_by_batch(AppState& st, const std::string& token, const std::string& batchId) {
    auto ctx = auth::ctx(st, token);
    ctx.require("qr", "view");
    return db::collect<QrCodeRow>(
        ctx.conn(),
        "SELECT code, batch_id, created_at, assigned_member_id, code_format FROM qr_codes WHERE batch_id = ?1 "
        "ORDER BY code",
        {batchId}, map_code);
}

void delete_qr_batch(AppState& st, const std::string& token, const std::string& batchId) {
    auto ctx = auth::ctx(st, token);
    ctx.require("qr", "delete");
    db::Conn* c = ctx.conn();
    // Codes bound to a member survive, so a partly used batch stays in the list with a smaller
    // count and its cards keep their rows.
    db::exec(c, "DELETE FROM qr_codes WHERE batch_id = ?1 AND assigned_member_id IS NULL", {batchId});
    db::log_audit(c, ctx.user_id, "delete_qr_batch", "qr", batchId, std::nullopt);
}

}  // namespace members
