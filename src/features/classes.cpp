// Group classes with a limited number of places and a waiting list in arrival order.
// "booked" and "attended" hold a place, "waitlist" waits, "cancelled" rows are kept
// so a later booking reuses them.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

namespace {

// Schedules group classes and decides who holds a place in each. Saving edits one class or writes
// a weekly series; booking counts the held places to choose between a place and the waiting list,
// and cancelling a held place moves the earliest waiting member up. The status column of
// class_bookings is the state these steps share: no number of free places is stored, so it is
// worked out from the rows each time. Every command builds its context from the token and checks a
// permission before it touches class data.
constexpr int64_t WEEK_MS = 604'800'000;

// Either permission is enough, so staff who may only create can also cancel a booking or mark
// attendance.
void require_booking(const auth::Ctx& ctx) { ctx.require_any({{"classes", "create"}, {"classes", "edit"}}); }

std::string msg_class_not_found() { return i18n::tr("الحصة مش موجودة", "Class not found"); }

}  // namespace

// Checks no permission itself, so the caller must have done it. A booking whose member row is gone
// still appears, with a dash for the name, and so the list agrees with the number of places taken.
std::vector<ClassBooking> bookings(db::Conn* c, const std::string& class_id) {
    return db::collect<ClassBooking>(
        c,
        "SELECT b.member_id, COALESCE(m.full_name, '—'), COALESCE(m.phone_number, ''), b.status, b.created_at "
        "FROM class_bookings b LEFT JOIN members m ON m.id = b.member_id "
        "WHERE b.class_id = ?1 AND b.status <> 'cancelled' ORDER BY b.created_at",
        {class_id}, [](db::Stmt& s) { return ClassBooking{s.text(0), s.text(1), s.text(2), s.text(3), s.i64(4)}; });
}

// The classes stay on the schedule without a trainer. It opens no transaction, so it can run
// inside the caller's.
void forget_class_trainer(db::Conn* c, const std::string& trainer_id) {
    db::exec(c, "UPDATE classes SET trainer_id = NULL WHERE trainer_id = ?1", {trainer_id});
}

// The range includes from and excludes to: a class starting exactly at to belongs to the next
// range, so neighbouring ranges never show it twice.
std::vector<GymClass> get_classes(AppState& st, const std::string& token, int64_t from, int64_t to) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("classes", "view");
    db::Conn* c = ctx.conn();
    auto out = db::collect<GymClass>(
        c,
        "SELECT k.id, k.title, k.trainer_id, t.full_name, k.start_ts, k.duration_min, k.capacity, k.price, k.note "
        "FROM classes k LEFT JOIN trainers t ON t.id = k.trainer_id "
        "WHERE k.start_ts >= ?1 AND k.start_ts < ?2 ORDER BY k.start_ts",
        {from, to}, [](db::Stmt& s) {
            // Columns are read by position, so a change to the SELECT list must be matched here.
            GymClass g;
            g.id = s.text(0);
            g.title = s.text(1);
            g.trainerId = s.opt_text(2);
            g.trainerName = s.opt_text(3);
            g.startTs = s.i64(4);
            g.durationMin = s.i64(5);
            g.capacity = s.i64(6);
            g.price = s.i64(7);
            g.note = s.opt_text(8);
            return g;
        });
    // Whatever is not waiting goes to booked, so attended members remain in that list. Both lists
    // keep the arrival order of bookings().
    for (auto& g : out)
        for (auto& b : bookings(c, g.id)) (b.status == "waitlist" ? g.waitlist : g.booked).push_back(std::move(b));
    return out;
}

void save_class(AppState& st, const std::string& token, const ClassInput& k) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("classes", "create");
    // Trimmed before the check, so a title of spaces counts as empty.
    const std::string title(db::trim(k.title));
    if (title.empty() || k.capacity <= 0)
        throw CommandError(i18n::tr("اكتب اسم الحصة وعدد الأماكن", "Enter the class name and number of spots"));
    // Anything under 16 minutes becomes 15: 10 is stored as 15, while 16 is kept.
    const int64_t duration = k.durationMin >= 16 ? k.durationMin : 15;
    // A negative price is stored as 0.
    const int64_t price = std::max<int64_t>(db::money(k.price), 0);
    db::Conn* c = ctx.conn();

    // An id means an edit of that one class. repeatWeeks is ignored here, and the other weeks of a
    // series stay as they are, because nothing links their rows.
    if (k.id && !k.id->empty()) {
        int changed = db::exec(c,
                               "UPDATE classes SET title = ?2, trainer_id = ?3, start_ts = ?4, duration_min = ?5, "
                               "capacity = ?6, price = ?7, note = ?8 WHERE id = ?1",
                               {*k.id, title, db::opt(k.trainerId), k.startTs, duration, k.capacity, price,
                                db::opt(k.note)});
        if (changed == 0) throw CommandError(msg_class_not_found());   // deleted meanwhile, or never there
        return;
    }
    // Counts the extra weeks: 0 writes one class, 3 writes four, and 40 is cut to 12, which writes
    // thirteen.
    const int64_t n = std::clamp<int64_t>(k.repeatWeeks, 0, 12);
    // All start instants first, so an overflow refuses the series before anything is written.
    std::vector<int64_t> starts;
    // Week 2 starts 1,209,600,000 ms after the first. The step is a fixed span, so the hour stays
    // the same in UTC, not in a zone that changes its clocks.
    for (int64_t i = 0; i <= n; ++i) starts.push_back(db::checked_add(k.startTs, db::checked_mul(i, WEEK_MS)));
    const int64_t now = db::now_ms();
    // The series is written whole or not at all.
    db::Tx tx(c);
    db::Stmt ins(c,
                 "INSERT INTO classes (id, title, trainer_id, start_ts, duration_min, capacity, price, note, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    for (int64_t s : starts) {
        // A statement that has run must be reset before it takes new values.
        ins.reset();
        ins.bind_all({db::new_id(), title, db::opt(k.trainerId), s, duration, k.capacity, price, db::opt(k.note), now});
        ins.exec();
    }
    tx.commit();
}

void delete_class(AppState& st, const std::string& token, const std::string& id) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("classes", "delete");
    db::Conn* c = ctx.conn();
    db::Tx tx(c);
    // Bookings go first and in the same transaction, so none is left pointing at a deleted class.
    // An unknown id deletes nothing and raises no error.
    db::exec(c, "DELETE FROM class_bookings WHERE class_id = ?1", {id});
    db::exec(c, "DELETE FROM classes WHERE id = ?1", {id});
    tx.commit();
}

BookResult book_class(AppState& st, const std::string& token, const std::string& classId,
                      const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    require_booking(ctx);
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    int64_t capacity = 0;
    // Any CommandError from this lookup reaches the user as a missing class.
    try {
        capacity = db::query_row<int64_t>(c, "SELECT capacity FROM classes WHERE id = ?1", {classId},
                                          [](db::Stmt& s) { return s.i64(0); });
    } catch (const CommandError&) {
        throw CommandError(msg_class_not_found());
    }
    // Someone already waiting or marked as attended is refused too; only a cancelled row may be
    // booked again.
    auto existing = db::query_opt<std::string>(
        c, "SELECT status FROM class_bookings WHERE class_id = ?1 AND member_id = ?2", {classId, memberId},
        [](db::Stmt& s) { return s.text(0); });
    if (existing && *existing != "cancelled")
        throw CommandError(i18n::tr("العضو ده محجوز بالفعل", "This member is already booked"));

    // Attended members count as well, otherwise marking attendance would free their places.
    int64_t taken = db::q_i64(c,
                              "SELECT COUNT(*) FROM class_bookings WHERE class_id = ?1 "
                              "AND status IN ('booked', 'attended')",
                              {classId});
    // With capacity 10, the tenth member finds 9 taken and is booked; the eleventh finds 10 and
    // waits. The comparison also holds when an edit has lowered the capacity below the number
    // taken.
    const std::string status = taken >= capacity ? "waitlist" : "booked";
    // A cancelled row keeps its id and joins the end of the list with a fresh time.
    db::exec(c,
             "INSERT INTO class_bookings (id, class_id, member_id, status, created_at) VALUES (?1, ?2, ?3, ?4, ?5) "
             "ON CONFLICT(class_id, member_id) DO UPDATE SET status = excluded.status, "
             "created_at = excluded.created_at",
             {db::new_id(), classId, memberId, status, db::now_ms()});
    // Counted after the insert, so it includes this member: with two already waiting the answer is
    // 3. It stays 0 for a booked member.
    int64_t position = 0;
    if (status == "waitlist")
        position = db::q_i64(c, "SELECT COUNT(*) FROM class_bookings WHERE class_id = ?1 AND status = 'waitlist'",
                             {classId});
    return BookResult{status, position};
}

std::optional<ClassBooking> cancel_class_booking(AppState& st, const std::string& token,
                                                 const std::string& classId, const std::string& memberId) {
    auth::Ctx ctx = auth::ctx(st, token);
    require_booking(ctx);
    ctx.guard_member(memberId);
    db::Conn* c = ctx.conn();
    db::Tx tx(c);
    // Read before the update, which would overwrite the status that decides whether a place was
    // freed.
    auto status = db::query_opt<std::string>(
        c, "SELECT status FROM class_bookings WHERE class_id = ?1 AND member_id = ?2", {classId, memberId},
        [](db::Stmt& s) { return s.text(0); });
    db::exec(c, "UPDATE class_bookings SET status = 'cancelled' WHERE class_id = ?1 AND member_id = ?2",
             {classId, memberId});
    std::optional<std::string> promoted;
    // Only a freed "booked" place moves the first waiting member up.
    if (status && *status == "booked") {
        // The promoted row keeps its created_at.
        promoted = db::query_opt<std::string>(
            c, "SELECT member_id FROM class_bookings WHERE class_id = ?1 AND status = 'waitlist' "
               "ORDER BY created_at LIMIT 1",
            {classId}, [](db::Stmt& s) { return s.text(0); });
        if (promoted)
            db::exec(c, "UPDATE class_bookings SET status = 'booked' WHERE class_id = ?1 AND member_id = ?2",
                     {classId, *promoted});
    }
    // The cancellation and the promotion take effect together.
    tx.commit();
    // The result is the promoted member's booking, not the cancelled one; none means nobody moved
    // up.
    if (!promoted) return std::nullopt;
    for (auto& b : bookings(c, classId))
        if (b.memberId == *promoted) return b;
    return std::nullopt;
}

void mark_class_attended(AppState& st, const std::string& token, const std::string& classId,
                         const std::string& memberId, bool attended) {
    auth::Ctx ctx = auth::ctx(st, token);
    require_booking(ctx);
    ctx.guard_member(memberId);
    if (db::q_i64(ctx.conn(), "SELECT COUNT(*) FROM classes WHERE id = ?1", {classId}) == 0)
        throw CommandError(msg_class_not_found());
    // Switches between the two statuses that hold a place, so the number taken does not change. A
    // waiting or cancelled member is left alone, without an error.
    db::exec(ctx.conn(),
             "UPDATE class_bookings SET status = ?3 WHERE class_id = ?1 AND member_id = ?2 "
             "AND status IN ('booked', 'attended')",
             {classId, memberId, std::string(attended ? "attended" : "booked")});
}

}  // namespace features
