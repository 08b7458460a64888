// Member training programs and their done-checks. The document is stored as the
// interface wrote it; the core reads only `days[].exercises` to count exercises and to
// keep the checks inside the program's shape.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "state/app_state.hpp"
#include "training/training.hpp"

namespace training {
namespace {

constexpr size_t MAX_DOCUMENT_BYTES = 400'000;

// Exercises per day of a document; empty when it has no `days` list.
std::vector<int64_t> day_counts(const Json& doc) {
    std::vector<int64_t> out;
    if (!doc.is_object()) return out;
    auto it = doc.find("days");
    if (it == doc.end() || !it->is_array()) return out;
    for (const auto& d : *it) {
        int64_t n = 0;
        if (d.is_object()) {
            auto ex = d.find("exercises");
            if (ex != d.end() && ex->is_array()) n = int64_t(ex->size());
        }
        out.push_back(n);
    }
    return out;
}

std::optional<Json> parse_document(const std::string& text) {
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
}

// Per-week exercise counts of the listed programs. Parsing hundreds of large documents
// on every list call would dominate it, so the count is kept per (program, updated_at);
// save_program and delete_program drop their entry once their change is committed, since
// two saves can share one millisecond. A list reads on a reader beside the writes: it
// keeps what it counted only when no change was dropped since it began, so a count from
// an older snapshot never outlives the change.
struct CountCache {
    std::mutex mu;
    std::unordered_map<std::string, std::pair<int64_t, int64_t>> by_id;  // id -> (updated_at, items)
    uint64_t changes = 0;  // entries dropped so far
};
CountCache& cache() {
    static CountCache c;
    return c;
}
void forget_counts(const std::string& id) {
    std::lock_guard lk(cache().mu);
    cache().by_id.erase(id);
    ++cache().changes;
}

uint64_t count_changes() {
    std::lock_guard lk(cache().mu);
    return cache().changes;
}

std::string msg_program_not_found() { return i18n::tr("البرنامج غير موجود", "Program not found"); }

void guard_stored_member(const auth::Ctx& ctx, const std::string& program_id) {
    std::optional<std::optional<std::string>> member;
    try {
        member = db::query_opt<std::optional<std::string>>(ctx.conn(),
                                                            "SELECT member_id FROM member_programs WHERE id = ?1",
                                                            {program_id}, [](db::Stmt& s) { return s.opt_text(0); });
    } catch (const CommandError&) {
        return;  // an unreadable program is treated as none
    }
    if (member && *member) ctx.guard_member(**member);
}

// Removes checks outside the program's shape: weeks beyond `weeks`, days that no longer
// exist, exercise positions past the end of their day.
void trim_checks(db::Conn* c, const std::string& id, int64_t weeks, const std::string& document) {
    std::vector<int64_t> days;
    if (auto doc = parse_document(document)) days = day_counts(*doc);
    db::exec(c, "DELETE FROM program_checks WHERE program_id = ?1 AND (week > ?2 OR day >= ?3)",
             {id, weeks, int64_t(days.size())});
    for (size_t i = 0; i < days.size(); ++i)
        db::exec(c, "DELETE FROM program_checks WHERE program_id = ?1 AND day = ?2 AND ex >= ?3",
                 {id, int64_t(i), days[i]});
}

bool is_program_status(const std::string& s) {
    return s == "active" || s == "paused" || s == "completed" || s == "archived";
}

// The columns both program replies start with, in this order: id, member id, name and
// phone, title, goal, level, weeks, start date, status, template flag.
template <class Row>
void read_program_head(const db::Stmt& s, Row& r) {
    r.id = s.text(0);
    r.memberId = s.opt_text(1);
    r.memberName = s.opt_text(2);
    r.memberPhone = s.opt_text(3);
    r.title = s.text(4);
    r.goal = s.opt_text(5);
    r.level = s.opt_text(6);
    r.weeks = s.i64(7);
    r.startDate = s.opt_text(8);
    r.status = s.text(9);
    r.isTemplate = s.i64(10) == 1;
}

}  // namespace

void clear_count_cache() {
    std::lock_guard lk(cache().mu);
    cache().by_id.clear();
}

int64_t items_per_week(const std::string& document) {
    auto doc = parse_document(document);
    if (!doc) return 0;
    int64_t n = 0;
    for (int64_t d : day_counts(*doc)) n += d;
    return n;
}

std::string first_chars(const std::string& s, size_t n) {
    size_t i = 0, chars = 0;
    while (i < s.size()) {
        if (chars == n) return s.substr(0, i);
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        i += len;
        ++chars;
    }
    return s;
}

std::vector<ProgramSummary> get_programs(AppState& st, const std::string& token,
                                         const std::optional<std::string>& memberId,
                                         const std::optional<bool>& templates) {
    const uint64_t changes_before = count_changes();  // before the snapshot's first read
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"workouts", "view"}, {"members", "view"}});
    db::Conn* c = ctx.conn();
    bool tmpl = templates.value_or(false);

    std::string sql =
        "SELECT p.id, p.member_id, m.full_name, m.phone_number, p.title, p.goal, p.level, p.weeks, p.start_date, "
        "p.status, p.is_template, p.updated_at, "
        "(SELECT COUNT(*) FROM program_checks k WHERE k.program_id = p.id), "
        "(SELECT MAX(k.done_at) FROM program_checks k WHERE k.program_id = p.id) "
        "FROM member_programs p LEFT JOIN members m ON m.id = p.member_id WHERE p.is_template = ?1";
    db::Params ps{int64_t(tmpl ? 1 : 0)};
    if (ctx.gender_scope && !tmpl) {
        sql += " AND (m.gender = ?2 OR p.member_id IS NULL)";
        ps.emplace_back(*ctx.gender_scope);
    }
    if (memberId) {
        ctx.guard_member(*memberId);
        ps.emplace_back(*memberId);
        sql += " AND p.member_id = ?" + std::to_string(ps.size()) + " ORDER BY p.updated_at DESC";
    } else {
        sql += " ORDER BY p.updated_at DESC LIMIT 500";
    }
    auto rows = db::collect<ProgramSummary>(c, sql, ps, [](const db::Stmt& s) {
        ProgramSummary r;
        read_program_head(s, r);
        r.updatedAt = s.i64(11);
        r.doneItems = s.i64(12);
        r.lastDoneAt = s.opt_i64(13);
        return r;
    });

    // Exercise counts: from the cache, else from the stored document.
    std::lock_guard lk(cache().mu);
    auto& known = cache().by_id;
    if (known.size() > 50'000) known.clear();
    const bool keep = cache().changes == changes_before;
    std::optional<db::Stmt> doc_stmt;
    for (auto& r : rows) {
        int64_t items = 0;
        auto it = known.find(r.id);
        if (it != known.end() && it->second.first == r.updatedAt) {
            items = it->second.second;
        } else {
            if (!doc_stmt) doc_stmt.emplace(c, "SELECT data FROM member_programs WHERE id = ?1");
            doc_stmt->reset();
            doc_stmt->bind(1, r.id);
            if (doc_stmt->step()) items = items_per_week(doc_stmt->text(0));
            if (keep) known[r.id] = {r.updatedAt, items};
        }
        r.totalItems = db::checked_mul(std::max<int64_t>(r.weeks, 1), items);
    }
    return rows;
}

ProgramFull get_program(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"workouts", "view"}, {"members", "view"}});
    db::Conn* c = ctx.conn();
    std::optional<ProgramFull> p;
    try {
        p = db::query_opt<ProgramFull>(
            c,
            "SELECT p.id, p.member_id, m.full_name, m.phone_number, p.title, p.goal, p.level, p.weeks, p.start_date, "
            "p.status, p.is_template, p.data, p.notes, p.trainer_id, p.created_at, p.updated_at "
            "FROM member_programs p LEFT JOIN members m ON m.id = p.member_id WHERE p.id = ?1",
            {id}, [](const db::Stmt& s) {
                ProgramFull r;
                read_program_head(s, r);
                r.data = s.text(11);
                r.notes = s.opt_text(12);
                r.trainerId = s.opt_text(13);
                r.createdAt = s.i64(14);
                r.updatedAt = s.i64(15);
                return r;
            });
    } catch (const CommandError&) {
        p.reset();
    }
    if (!p) throw CommandError(msg_program_not_found());
    if (p->memberId) ctx.guard_member(*p->memberId);
    p->checks = db::collect<ProgramCheck>(
        c, "SELECT week, day, ex, weight, reps, note, done_at FROM program_checks WHERE program_id = ?1", {id},
        [](const db::Stmt& s) {
            return ProgramCheck{s.i64(0), s.i64(1), s.i64(2), s.opt_f64(3), s.opt_text(4), s.opt_text(5), s.i64(6)};
        });
    return std::move(*p);
}

std::string save_program(AppState& st, const std::string& token, const ProgramInput& p) {
    auto ctx = auth::ctx(st, token);
    db::Conn* c = ctx.conn();
    bool existing = p.id && db::q_i64(c, "SELECT COUNT(*) FROM member_programs WHERE id = ?1", {*p.id}) > 0;
    ctx.require("workouts", existing ? "edit" : "create");

    std::string title(db::trim(p.title));
    if (title.empty()) throw CommandError(i18n::tr("اكتب اسم البرنامج", "Enter the program name"));
    if (p.data.size() > MAX_DOCUMENT_BYTES || !parse_document(p.data))
        throw CommandError(i18n::tr("بيانات البرنامج غير صالحة", "Invalid program data"));
    if (p.memberId) ctx.guard_member(*p.memberId);
    // The stored member too: otherwise a scoped caller could overwrite or reassign the
    // other gender's program by its id.
    if (existing) guard_stored_member(ctx, *p.id);

    int64_t weeks = std::clamp<int64_t>(p.weeks, 1, 52);
    int64_t now = db::now_ms();
    if (!existing) {
        std::string id = db::new_id();
        db::exec(c,
                 "INSERT INTO member_programs (id, member_id, title, goal, level, weeks, start_date, status, "
                 "is_template, data, notes, trainer_id, created_by, created_at, updated_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'active', ?8, ?9, ?10, ?11, ?12, ?13, ?13)",
                 {id, db::opt(p.memberId), title, db::opt(p.goal), db::opt(p.level), weeks, db::opt(p.startDate),
                  int64_t(p.isTemplate ? 1 : 0), p.data, db::opt(p.notes), db::opt(p.trainerId), ctx.user_id, now});
        db::log_audit(c, ctx.user_id, "create_program", "workouts", id, title);
        return id;
    }
    const std::string& id = *p.id;
    {
        // The update and the trimming of the checks stand or fall together.
        db::Tx tx(c);
        db::exec(c,
                 "UPDATE member_programs SET member_id = ?2, title = ?3, goal = ?4, level = ?5, weeks = ?6, "
                 "start_date = ?7, is_template = ?8, data = ?9, notes = ?10, trainer_id = ?11, updated_at = ?12 "
                 "WHERE id = ?1",
                 {id, db::opt(p.memberId), title, db::opt(p.goal), db::opt(p.level), weeks, db::opt(p.startDate),
                  int64_t(p.isTemplate ? 1 : 0), p.data, db::opt(p.notes), db::opt(p.trainerId), now});
        trim_checks(c, id, weeks, p.data);
        tx.commit();
    }
    forget_counts(id);
    db::log_audit(c, ctx.user_id, "update_program", "workouts", id, title);
    return id;
}

void delete_program(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("workouts", "delete");
    db::Conn* c = ctx.conn();
    guard_stored_member(ctx, id);
    {
        db::Tx tx(c);
        db::exec(c, "DELETE FROM program_checks WHERE program_id = ?1", {id});
        db::exec(c, "DELETE FROM member_programs WHERE id = ?1", {id});
        tx.commit();
    }
    forget_counts(id);
    db::log_audit(c, ctx.user_id, "delete_program", "workouts", id, std::nullopt);
}

void set_program_status(AppState& st, const std::string& token, const std::string& id, const std::string& status) {
    auto ctx = auth::ctx(st, token);
    ctx.require("workouts", "edit");
    if (!is_program_status(status)) throw CommandError(i18n::tr("حالة غير صحيحة", "Invalid status"));
    guard_stored_member(ctx, id);
    db::exec(ctx.conn(), "UPDATE member_programs SET status = ?2, updated_at = ?3 WHERE id = ?1",
             {id, status, db::now_ms()});
}

void toggle_program_check(AppState& st, const std::string& token, const std::string& programId, int64_t week,
                          int64_t day, int64_t ex, bool done, const std::optional<double>& weight,
                          const std::optional<std::string>& reps, const std::optional<std::string>& note) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"workouts", "edit"}, {"workouts", "create"}, {"progress", "create"}});
    db::Conn* c = ctx.conn();
    guard_stored_member(ctx, programId);
    // A tick belongs to a program: one that is gone (or never was) gets none.
    if (db::q_i64(c, "SELECT COUNT(*) FROM member_programs WHERE id = ?1", {programId}) == 0)
        throw CommandError(msg_program_not_found());
    // The tick and the program's updated_at move together.
    db::Tx tx(c);
    if (done) {
        std::optional<std::string> r, n;
        if (reps) r = first_chars(*reps, 40);
        if (note) n = first_chars(*note, 200);
        db::exec(c,
                 "INSERT INTO program_checks (program_id, week, day, ex, weight, reps, note, user_id, done_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
                 "ON CONFLICT (program_id, week, day, ex) DO UPDATE SET weight = excluded.weight, "
                 "reps = excluded.reps, note = excluded.note, done_at = excluded.done_at",
                 {programId, week, day, ex, db::opt(weight), db::opt(r), db::opt(n), ctx.user_id, db::now_ms()});
    } else {
        db::exec(c, "DELETE FROM program_checks WHERE program_id = ?1 AND week = ?2 AND day = ?3 AND ex = ?4",
                 {programId, week, day, ex});
    }
    db::exec(c, "UPDATE member_programs SET updated_at = ?2 WHERE id = ?1", {programId, db::now_ms()});
    tx.commit();
}

}  // namespace training
