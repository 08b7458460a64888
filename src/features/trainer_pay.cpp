// Personal-training sessions and the monthly trainer payout statement. A session's
// commission is fixed when it is recorded; salary and per-session rate are read when
// the statement is made.
#include <algorithm>

#include "auth/ctx.hpp"
#include "db/i18n.hpp"
#include "features/features.hpp"
#include "state/app_state.hpp"

namespace features {

// Stores private sessions together with the payment they bring in, keeps each trainer's pay terms,
// and adds up what active trainers are due. The functions hand data on through the trainers and
// pt_sessions tables. record_pt_session copies the result of the current percentage onto the
// session row, so a later set_trainer_pay changes the commission of later sessions only.
// get_trainer_payouts sums those stored commissions but multiplies the session count by the rate
// of today, so a new rate also alters statements of past periods.
int64_t record_pt_session(AppState& st, const std::string& token, const std::string& trainerId,
                          const std::optional<std::string>& memberId, int64_t amount,
                          const std::optional<std::string>& method, const std::optional<std::string>& note) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"trainers", "edit"}, {"cashbox", "create"}});
    if (memberId) ctx.guard_member(*memberId);
    db::Conn* c = ctx.conn();
    struct Trainer {
        std::string name;
        int64_t pct;
    };
    std::optional<Trainer> t;
    // A CommandError raised by this read ends like an absent row: the caller gets "Trainer not
    // found" either way.
    try {
        t = db::query_opt<Trainer>(c, "SELECT full_name, COALESCE(commission_pct, 0) FROM trainers WHERE id = ?1",
                                   {trainerId}, [](db::Stmt& s) { return Trainer{s.text(0), s.i64(1)}; });
    } catch (const CommandError&) {
        t.reset();
    }
    if (!t) throw CommandError(i18n::tr("المدرب مش موجود", "Trainer not found"));

    const int64_t paid = std::max<int64_t>(db::money(amount), 0);
    // The product is taken in 128 bits before dividing, and the division drops the fraction: 250
    // at 15 percent is 3750 / 100 = 37.
    const int64_t commission = db::money(db::saturate(__int128(paid) * t->pct / 100));
    const std::string how = method.value_or("cash");
    const std::string id = db::new_id();
    const int64_t now = db::now_ms();
    std::optional<std::string> name;
    if (memberId) name = member_name(c, *memberId);

    // Session and payment commit together, so income never appears without the session that its
    // reference id names, nor a session without its payment.
    db::Tx tx(c);
    db::exec(c,
             "INSERT INTO pt_sessions (id, trainer_id, member_id, amount, commission, method, note, user_id, "
             "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
             {id, trainerId, db::opt(memberId), paid, commission, how, db::opt(note), ctx.user_id, now});
    // The kind "pt" is none of those classify() names, so the cash report counts this payment as
    // other income.
    db::record_payment(c, memberId, name, "pt", paid, how,
                       i18n::tr("حصة خاصة مع " + t->name, "Private session with " + t->name), id, ctx.user_id, now);
    tx.commit();
    return commission;
}

void set_trainer_pay(AppState& st, const std::string& token, const std::string& trainerId, int64_t commissionPct,
                     int64_t ptRate, int64_t salary) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require("trainers", "edit");
    // The results of these two calls are dropped; the update below clamps for itself, so a
    // percentage of 130 is stored as 100 and a negative rate or salary as 0.
    db::money(ptRate);
    db::money(salary);
    db::exec(ctx.conn(), "UPDATE trainers SET commission_pct = ?2, pt_rate = ?3, monthly_salary = ?4 WHERE id = ?1",
             {trainerId, std::clamp<int64_t>(commissionPct, 0, 100), std::max<int64_t>(ptRate, 0),
              std::max<int64_t>(salary, 0)});
}

// The period is half-open: a session at exactly `to` belongs to the next one. Salary is added
// whole, whatever the period's length. With salary 3000, rate 50, 4 sessions and commission 120,
// totalDue is 3000 + 200 + 120 = 3320; revenue and class counts are shown but not added.
std::vector<TrainerPayout> get_trainer_payouts(AppState& st, const std::string& token, int64_t from, int64_t to) {
    auth::Ctx ctx = auth::ctx(st, token);
    ctx.require_any({{"trainers", "view"}, {"reports", "view"}});
    db::Conn* c = ctx.conn();
    auto out = db::collect<TrainerPayout>(
        c,
        "SELECT id, full_name, COALESCE(commission_pct, 0), COALESCE(pt_rate, 0), COALESCE(monthly_salary, 0) "
        "FROM trainers WHERE active = 1 ORDER BY full_name",
        {}, [](db::Stmt& s) {
            TrainerPayout p;
            p.trainerId = s.text(0);
            p.name = s.text(1);
            p.commissionPct = s.i64(2);
            p.ptRate = s.i64(3);
            p.salary = s.i64(4);
            return p;
        });
    db::Stmt sessions(c,
                      "SELECT COUNT(*), COALESCE(money_sum(amount), 0), COALESCE(money_sum(commission), 0) FROM pt_sessions "
                      "WHERE trainer_id = ?1 AND created_at >= ?2 AND created_at < ?3");
    for (auto& p : out) {
        // The statement is prepared once for the whole list; SQLite refuses new bindings on a
        // stepped statement until it is reset.
        sessions.reset();
        sessions.bind_all({p.trainerId, from, to});
        if (sessions.step()) {
            p.sessions = sessions.i64(0);
            p.revenue = sessions.i64(1);
            p.commission = sessions.i64(2);
        }
        p.classes = db::q_i64(c, "SELECT COUNT(*) FROM classes WHERE trainer_id = ?1 AND start_ts >= ?2 AND start_ts < ?3",
                              {p.trainerId, from, to});
        // Counts bookings, not people, by the start of the class: one member in two classes counts
        // twice.
        p.classAttendees = db::q_i64(c,
                                     "SELECT COUNT(*) FROM class_bookings b JOIN classes k ON k.id = b.class_id "
                                     "WHERE k.trainer_id = ?1 AND k.start_ts >= ?2 AND k.start_ts < ?3 "
                                     "AND b.status IN ('booked', 'attended')",
                                     {p.trainerId, from, to});
        // A statement figure: 128 bits, so stored rates from before the bound can't fail it.
        p.totalDue = db::saturate(__int128(p.salary) + __int128(p.ptRate) * p.sessions + p.commission);
    }
    return out;
}

}  // namespace features
