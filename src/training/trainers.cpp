// Trainers, workout plans and trainer bookings.
#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"
#include "training/training.hpp"

namespace training {

// Keeps trainers, members' workout plans and trainer bookings in the database. Every command opens
// a context from the session token first, and all but the trainer list then require a permission.
// Adding a plan or booking guards the member named in the request, while changing or deleting one
// by id looks up the stored row's member. New rows take their id from the caller and their
// creation time from the clock. Each change ends with an audit entry, written after the commit
// where a transaction is used.
std::vector<Trainer> get_trainers(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    // Inactive trainers are listed too, after the active ones. The mapper reads columns by
    // position, so the SELECT order and the Trainer fields must change together.
    return db::collect<Trainer>(
        ctx.conn(),
        "SELECT id, full_name, specialty, phone, bio, active, created_at FROM trainers "
        "ORDER BY active DESC, full_name ASC",
        {}, [](const db::Stmt& s) {
            return Trainer{s.text(0), s.text(1), s.opt_text(2), s.opt_text(3), s.opt_text(4), s.i64(5), s.i64(6)};
        });
}

void add_trainer(AppState& st, const std::string& token, const Trainer& t) {
    auto ctx = auth::ctx(st, token);
    ctx.require("trainers", "create");
    db::Conn* c = ctx.conn();
    db::exec(c,
             "INSERT INTO trainers (id, full_name, specialty, phone, bio, active, created_at) "
             "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
             {t.id, t.fullName, db::opt(t.specialty), db::opt(t.phone), db::opt(t.bio), t.active, db::now_ms()});
    db::log_audit(c, ctx.user_id, "create_trainer", "trainers", t.id, t.fullName);
}

// Overwrites all five editable columns from t, so the caller has to send the whole record, not
// just the fields that changed. created_at is left as stored.
void update_trainer(AppState& st, const std::string& token, const Trainer& t) {
    auto ctx = auth::ctx(st, token);
    ctx.require("trainers", "edit");
    db::Conn* c = ctx.conn();
    db::exec(c, "UPDATE trainers SET full_name = ?2, specialty = ?3, phone = ?4, bio = ?5, active = ?6 WHERE id = ?1",
             {t.id, t.fullName, db::opt(t.specialty), db::opt(t.phone), db::opt(t.bio), t.active});
    db::log_audit(c, ctx.user_id, "update_trainer", "trainers", t.id, t.fullName);
}

void delete_trainer(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("trainers", "delete");
    db::Conn* c = ctx.conn();
    // Its classes keep no trainer rather than one that is gone (no declared link does it,
    // as for bookings and plans): both changes or neither.
    db::Tx tx(c);
    features::forget_class_trainer(c, id);
    db::exec(c, "DELETE FROM trainers WHERE id = ?1", {id});
    tx.commit();
    db::log_audit(c, ctx.user_id, "delete_trainer", "trainers", id, std::nullopt);
}

// Stores the plan and its exercises in one commit, so a failure on any exercise leaves no partial
// plan behind. A plan with no exercises is accepted.
void add_workout_plan(AppState& st, const std::string& token, const WorkoutPlan& p) {
    auto ctx = auth::ctx(st, token);
    ctx.require("workouts", "create");
    db::Conn* c = ctx.conn();
    ctx.guard_member(p.memberId);
    {
        db::Tx tx(c);
        db::exec(c,
                 "INSERT INTO workout_plans (id, member_id, trainer_id, name, goal, created_at) "
                 "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                 {p.id, p.memberId, db::opt(p.trainerId), p.name, db::opt(p.goal), db::now_ms()});
        // Prepared once and run per exercise; the reset clears the previous run before new values
        // are bound. The INSERT names no id, so the table supplies the one get_workout_plans sorts
        // by.
        db::Stmt ins(c,
                     "INSERT INTO workout_exercises (plan_id, exercise_name, sets, reps, weight_kg, notes) "
                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (const auto& e : p.exercises) {
            ins.reset();
            ins.bind_all({p.id, e.exerciseName, db::opt(e.sets), db::opt(e.reps), db::opt(e.weightKg),
                          db::opt(e.notes)});
            ins.exec();
        }
        tx.commit();
    }
    db::log_audit(c, ctx.user_id, "create_workout", "workouts", p.id, p.name);
}

// Works in two steps: the member's plans are read first, newest first, with empty exercise lists,
// then one prepared query is rerun for each plan to fill its list. Three plans mean one plan query
// and three exercise runs.
std::vector<WorkoutPlan> get_workout_plans(AppState& st, const std::string& token, const std::string& memberId) {
    auto ctx = auth::ctx(st, token);
    ctx.require_any({{"workouts", "view"}, {"members", "view"}});
    db::Conn* c = ctx.conn();
    ctx.guard_member(memberId);
    auto plans = db::collect<WorkoutPlan>(
        c,
        "SELECT id, member_id, trainer_id, name, goal, created_at FROM workout_plans WHERE member_id = ?1 "
        "ORDER BY created_at DESC",
        {memberId}, [](const db::Stmt& s) {
            return WorkoutPlan{s.text(0), s.text(1), s.opt_text(2), s.text(3), s.opt_text(4), s.i64(5), {}};
        });
    db::Stmt ex(c,
                "SELECT id, plan_id, exercise_name, sets, reps, weight_kg, notes FROM workout_exercises "
                "WHERE plan_id = ?1 ORDER BY id");
    for (auto& p : plans) {
        ex.reset();
        ex.bind(1, p.id);
        while (ex.step())
            p.exercises.push_back(WorkoutExercise{ex.opt_i64(0), ex.text(1), ex.text(2), ex.opt_i64(3), ex.opt_i64(4),
                                                  ex.opt_f64(5), ex.opt_text(6)});
    }
    return plans;
}

void delete_workout_plan(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("workouts", "delete");
    // The request carries just the plan's id, so the member to guard is taken from the stored
    // plan, before anything is deleted.
    ctx.guard_member_of("SELECT member_id FROM workout_plans WHERE id = ?1", {id});
    db::Conn* c = ctx.conn();
    {
        // Never a plan left without its exercises.
        db::Tx tx(c);
        db::exec(c, "DELETE FROM workout_exercises WHERE plan_id = ?1", {id});
        db::exec(c, "DELETE FROM workout_plans WHERE id = ?1", {id});
        tx.commit();
    }
    db::log_audit(c, ctx.user_id, "delete_workout", "workouts", id, std::nullopt);
}

// Depends on the column order of the SELECT in get_bookings; a column added or moved there must be
// matched here.
Booking map_booking(const db::Stmt& s) {
    return Booking{s.text(0), s.text(1), s.opt_text(2), s.text(3),    s.i64(4),
                   s.i64(5),  s.text(6), s.opt_text(7), s.i64(8)};
}

void add_booking(AppState& st, const std::string& token, const Booking& b) {
    auto ctx = auth::ctx(st, token);
    ctx.require("booking", "create");
    db::Conn* c = ctx.conn();
    ctx.guard_member(b.memberId);
    // Equal times are refused as well, so a booking has a length above zero.
    if (b.endTime <= b.startTime)
        throw CommandError(
            i18n::tr("وقت النهاية يجب أن يكون بعد وقت البداية", "The end time must be after the start time"));
    // Two bookings clash when each starts before the other ends. Against a stored 100 to 200, a
    // new 150 to 250 is refused (100 < 250 and 200 > 150), but 200 to 300 passes because 200 > 200
    // is false. Cancelled bookings don't block, while other statuses, no_show included, do. A
    // booking without a trainer skips the check.
    if (b.trainerId &&
        db::q_i64(c,
                  "SELECT COUNT(*) FROM bookings WHERE trainer_id = ?1 AND status <> 'cancelled' "
                  "AND start_time < ?3 AND end_time > ?2",
                  {*b.trainerId, b.startTime, b.endTime}) > 0)
        throw CommandError(
            i18n::tr("المدرب لديه حجز آخر في نفس الوقت", "The trainer has another booking at the same time"));
    db::exec(c,
             "INSERT INTO bookings (id, member_id, trainer_id, booking_type, start_time, end_time, status, "
             "recurring_rule, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
             {b.id, b.memberId, db::opt(b.trainerId), b.bookingType, b.startTime, b.endTime, b.status,
              db::opt(b.recurringRule), db::now_ms()});
    db::log_audit(c, ctx.user_id, "create_booking", "booking", b.id, std::nullopt);
}

std::vector<Booking> get_bookings(AppState& st, const std::string& token) {
    auto ctx = auth::ctx(st, token);
    ctx.require("booking", "view");
    return db::collect<Booking>(ctx.conn(),
                                "SELECT id, member_id, trainer_id, booking_type, start_time, end_time, status, "
                                "recurring_rule, created_at FROM bookings ORDER BY start_time ASC",
                                {}, map_booking);
}

void update_booking_status(AppState& st, const std::string& token, const std::string& id, const std::string& status) {
    auto ctx = auth::ctx(st, token);
    ctx.require("booking", "edit");
    // The accepted statuses are a closed list, checked before the booking is looked up. Setting
    // cancelled frees the trainer's time for add_booking, whose clash check leaves such rows out.
    if (status != "confirmed" && status != "cancelled" && status != "attended" && status != "no_show" &&
        status != "waiting")
        throw CommandError(i18n::tr("حالة غير صحيحة", "Invalid status"));
    ctx.guard_member_of("SELECT member_id FROM bookings WHERE id = ?1", {id});
    db::Conn* c = ctx.conn();
    db::exec(c, "UPDATE bookings SET status = ?2 WHERE id = ?1", {id, status});
    db::log_audit(c, ctx.user_id, "update_booking", "booking", id, status);
}

// Removes the row itself, unlike a cancelled status, which keeps the booking in the list. The
// member guard reads that row, so it has to run before the DELETE.
void delete_booking(AppState& st, const std::string& token, const std::string& id) {
    auto ctx = auth::ctx(st, token);
    ctx.require("booking", "delete");
    ctx.guard_member_of("SELECT member_id FROM bookings WHERE id = ?1", {id});
    db::Conn* c = ctx.conn();
    db::exec(c, "DELETE FROM bookings WHERE id = ?1", {id});
    db::log_audit(c, ctx.user_id, "delete_booking", "booking", id, std::nullopt);
}

}  // namespace training
