// The member list with its visit and freeze figures, and the lookup by card code.
#include <algorithm>
#include <tuple>
#include <type_traits>
#include <unordered_set>

#include "auth/ctx.hpp"
#include "members/members.hpp"
#include "members/photo.hpp"
#include "state/app_state.hpp"

namespace members {

namespace {

// Members registered at one instant (an imported batch) come newest row first. The
// index gives them by id, so the rows of one instant, written from `run[0]` to the end
// of `out`, are put in row order here: each entry is a row's rowid and where it starts.
void newest_row_first(std::string& out, std::vector<std::pair<int64_t, size_t>>& run) {
    auto newer = [](const auto& a, const auto& b) { return a.first > b.first; };
    if (std::is_sorted(run.begin(), run.end(), newer)) return;
    size_t from = run.front().second;
    std::string rows = out.substr(from);
    std::vector<std::string_view> text;
    for (size_t k = 0; k < run.size(); ++k) {
        size_t end = k + 1 < run.size() ? run[k + 1].second - 1 : out.size();  // before the comma
        text.push_back(std::string_view(rows).substr(run[k].second - from, end - run[k].second));
    }
    std::vector<size_t> order(run.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return newer(run[a], run[b]); });
    out.resize(from);
    for (size_t k = 0; k < order.size(); ++k) {
        if (k) out.push_back(',');
        out += text[order[k]];
    }
}

// One stored column as the field of type M that map_member reads it into (with the
// same type checks), written as jrec::write writes that field.
template <class M>
void write_column(std::string& out, const db::Stmt& s, int col, std::string& spare) {
    if constexpr (jrec::is_optional<M>::value) {
        if (s.is_null(col)) out += "null";
        else write_column<typename M::value_type>(out, s, col, spare);
    } else if constexpr (std::is_same_v<M, std::string>) {
        jrec::write_string(out, s.text_view(col, spare));
    } else {
        static_assert(std::is_same_v<M, int64_t>);
        jrec::write_int(out, s.i64(col));
    }
}

// Field positions in the record (GYM_RECORD(Member, ...)): the 26 stored columns in
// column order, then the figures, whose columns follow the stored ones in the list's
// statement (lastVisit, visits30d, totalVisits) but for the freeze end.
constexpr size_t PHOTO_FIELD = 16, FROZEN_FIELD = 26;
constexpr int ID_COL = 0, CREATED_COL = 21;

// One row of the list, written exactly as jrec::write writes the Member that map_member
// and the figures make of it, but straight from the statement's columns: 50,000 members
// are never built as records.
void write_row(std::string& out, const db::Stmt& s, const std::optional<std::string>& photo,
               const std::string* frozen) {
    const auto& heads = jrec::record_heads<Member>();
    std::string spare;
    size_t i = 0;
    out.push_back('{');
    std::apply([&](const auto&... f) {
        ([&] {
            using M = std::remove_cvref_t<decltype(std::declval<Member&>().*(f.ptr))>;
            size_t at = i++;
            out += heads[at];
            if (at == PHOTO_FIELD) jrec::write(out, photo);
            else if (at == FROZEN_FIELD) frozen ? jrec::write_string(out, *frozen) : void(out += "null");
            else write_column<M>(out, s, int(at < FROZEN_FIELD ? at : at - 1), spare);
        }(), ...);
    }, gym_record_fields((const Member*)nullptr));
    out.push_back('}');
}

}  // namespace

jrec::Written<std::vector<Member>> get_members(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    int64_t now = db::now_ms();
    int64_t since = now - 30 * db::DAY_MS;
    std::string today = db::local_date_str(now, db::SERVICE_TZ_OFFSET_MIN);
    db::Conn* c = ctx.conn();

    std::unordered_set<std::string> with_photo;
    {
        db::Stmt s(c, MEMBERS_WITH_PHOTO);
        while (s.step()) with_photo.insert(s.text(0));
    }
    // By member id, as the statement gives them: found by halving, in one small block
    // of memory.
    std::vector<std::pair<std::string, std::string>> frozen_until;
    {
        db::Stmt s(c, MEMBER_FREEZE_ENDS);
        s.bind(1, today);
        while (s.step()) frozen_until.emplace_back(s.text(0), s.text(1));
        std::sort(frozen_until.begin(), frozen_until.end());
    }
    auto frozen = [&](const std::string& id) -> const std::string* {
        auto f = std::lower_bound(frozen_until.begin(), frozen_until.end(), id,
                                  [](const auto& e, const std::string& k) { return e.first < k; });
        return f != frozen_until.end() && f->first == id ? &f->second : nullptr;
    };

    // One statement however many members, read in the order of idx_members_list, which
    // holds every column it shows: nothing is grouped or sorted, and each visit figure
    // is a seek per member on idx_attendance_member_ts (the 30-day count a range of it).
    std::string sql = "SELECT " + std::string(MEMBER_LIST_COLS) + ", " + std::string(MEMBER_VISIT_FIGURES) +
                      ", m.rowid FROM members m";
    db::Params ps{since};
    if (ctx.gender_scope) {
        // Not a term for an index to seek on: the end-date index holds the gender, and a
        // scan of it would then sort the whole list.
        sql += " WHERE +m.gender = ?2";
        ps.push_back(*ctx.gender_scope);
    }
    sql += " ORDER BY m.created_at DESC, m.id DESC";
    db::Stmt s(c, sql);
    s.bind_all(ps);

    // Each row is written as it is read: a gym's whole list is never held as records.
    jrec::Written<std::vector<Member>> reply;
    std::string& out = reply.text;
    // Room for the whole reply at once (a member takes some 600 bytes), not regrown and
    // copied a score of times on the way.
    out.reserve(size_t(db::q_i64(c, "SELECT COUNT(*) FROM members")) * 700 + 2);
    out.push_back('[');
    std::vector<std::pair<int64_t, size_t>> run;  // the rows of the latest instant
    int64_t instant = 0;
    std::string id;
    while (s.step()) {
        id = s.text(ID_COL);
        int64_t created = s.i64(CREATED_COL);
        std::optional<std::string> photo;
        if (!with_photo.empty() && with_photo.count(id)) photo = photo_address(id);
        if (!run.empty() && created != instant) {
            if (run.size() > 1) newest_row_first(out, run);
            run.clear();
        }
        instant = created;
        if (out.size() > 1) out.push_back(',');
        run.emplace_back(s.i64(MEMBER_COL_COUNT + 3), out.size());
        write_row(out, s, photo, frozen(id));
    }
    if (run.size() > 1) newest_row_first(out, run);
    out.push_back(']');
    return reply;
}

std::optional<Member> get_member_by_qr(AppState& st, const std::string& token, const std::string& code) {
    auto ctx = auth::ctx(st, token);
    std::string text(db::trim(code));
    // Code, then id, then number: each branch on its own index, stopping at the first hit.
    std::string scope = ctx.gender_scope ? " AND m.gender = ?2" : "";
    std::string head = "SELECT " + std::string(MEMBER_COLS) + " FROM members m WHERE ";
    std::string sql = head + "m.qr_code = ?1" + scope + " UNION ALL " + head + "m.id = ?1" + scope + " UNION ALL " +
                      head + "m.phone_number = ?1" + scope + " LIMIT 1";
    db::Params ps{text};
    if (ctx.gender_scope) ps.push_back(*ctx.gender_scope);
    return db::query_opt<Member>(ctx.conn(), sql, ps, map_member);
}

}  // namespace members
