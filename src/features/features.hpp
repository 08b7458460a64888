/*
 * Declares the feature commands and the plain records they take and return. Apart from a few
 * helpers, the functions receive the AppState and the caller's token, and the implementation turns
 * these into an auth::Ctx that supplies the permission checks, the user id and the database
 * connection. Each record struct is followed by a GYM_RECORD line that names its fields in
 * declaration order. Features meet in the database more than in these types: a locker or a family
 * refers to members by id, and money taken for lockers and gifts is recorded as payments.
 */
#pragma once
// Gym operations: lockers, group classes, gift cards, contracts, family groups,
// personal training and trainer pay, face prints, staff attendance, challenges and
// the crowd meter. Every command resolves its session first; those that name a
// member refuse a gender-scoped caller on a member of the other gender.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"
#include "features/challenges.hpp"
#include "features/gifts.hpp"

// The functions here take it by reference only, so a forward declaration is enough and
// state/app_state.hpp stays out of this header.
struct AppState;

namespace features {

// The member's full name, or "" when there is none or the read fails.
std::string member_name(db::Conn* c, const std::string& member_id);

// ---- Lockers ----
struct Locker {
    // get_lockers fills this struct by position, so the order of the fields must match the columns
    // of its SELECT.
    std::string id;
    std::string number;
    std::string size;
    // Whole-number price; add_lockers and update_locker raise a negative one to 0 before storing
    // it.
    int64_t priceMonth = 0;
    // Empty means the locker is free. assign_locker sets it, release_locker clears it, and
    // delete_locker refuses while it is set.
    std::optional<std::string> memberId;
    // Comes from a LEFT JOIN on members, as does the phone, so it is empty for a free locker and
    // also when the member row no longer exists.
    std::optional<std::string> memberName;
    std::optional<std::string> memberPhone;
    // Stays the same when the same member renews; it restarts at today's date once the locker has
    // been released and is rented again.
    std::optional<std::string> startDate;
    // Date text compared as a string with today's date. A renewal counts on from here if the date
    // has not passed.
    std::optional<std::string> endDate;
    std::optional<std::string> note;
};
GYM_RECORD(Locker, id, number, size, priceMonth, memberId, memberName, memberPhone, startDate, endDate, note)

std::vector<Locker> get_lockers(AppState& st, const std::string& token);
// Both ends of the range are included, and it may cover at most 501 numbers. Returns how many
// lockers were really added, which can be fewer than the range holds.
int64_t add_lockers(AppState& st, const std::string& token, int64_t from, int64_t to, const std::string& size,
                    int64_t priceMonth);
// Rents a free locker or renews it for the member who already has it, and returns the new end
// date. Months are held to 1 through 24 and count 30 days each.
std::string assign_locker(AppState& st, const std::string& token, const std::string& id,
                          const std::string& memberId, int64_t months, int64_t amount,
                          const std::optional<std::string>& method);
// Clears the member and both dates; size, price and note stay on the locker.
void release_locker(AppState& st, const std::string& token, const std::string& id);
// Replaces size, price and note together, so a caller changing one of them must send the current
// values of the others.
void update_locker(AppState& st, const std::string& token, const std::string& id, const std::string& size,
                   int64_t priceMonth, const std::optional<std::string>& note);
// Throws while a member holds the locker; release_locker has to come first.
void delete_locker(AppState& st, const std::string& token, const std::string& id);

// ---- Group classes ----
struct ClassInput {
    std::optional<std::string> id;
    std::string title;
    std::optional<std::string> trainerId;
    int64_t startTs = 0;
    int64_t durationMin = 0;
    int64_t capacity = 0;
    int64_t price = 0;
    std::optional<std::string> note;
    int64_t repeatWeeks = 0;
};
GYM_RECORD(ClassInput, id, title, trainerId, startTs, durationMin, capacity, price, note, repeatWeeks)
GYM_RECORD_REQUIRED(ClassInput, "title", "startTs", "durationMin", "capacity")

struct ClassBooking {
    std::string memberId;
    std::string name;
    std::string phone;
    std::string status;
    int64_t createdAt = 0;
};
GYM_RECORD(ClassBooking, memberId, name, phone, status, createdAt)

struct GymClass {
    std::string id;
    std::string title;
    std::optional<std::string> trainerId;
    std::optional<std::string> trainerName;
    int64_t startTs = 0;
    int64_t durationMin = 0;
    int64_t capacity = 0;
    int64_t price = 0;
    std::optional<std::string> note;
    std::vector<ClassBooking> booked;
    std::vector<ClassBooking> waitlist;
};
GYM_RECORD(GymClass, id, title, trainerId, trainerName, startTs, durationMin, capacity, price, note, booked,
           waitlist)

struct BookResult {
    std::string status;
    int64_t position = 0;
};
GYM_RECORD(BookResult, status, position)

// The class's bookings that are not cancelled, oldest first; "—" for a deleted member.
std::vector<ClassBooking> bookings(db::Conn* c, const std::string& class_id);
// A trainer's deletion: the classes it led keep no trainer, on the caller's connection
// and transaction.
void forget_class_trainer(db::Conn* c, const std::string& trainer_id);

std::vector<GymClass> get_classes(AppState& st, const std::string& token, int64_t from, int64_t to);
void save_class(AppState& st, const std::string& token, const ClassInput& klass);
void delete_class(AppState& st, const std::string& token, const std::string& id);
BookResult book_class(AppState& st, const std::string& token, const std::string& classId,
                      const std::string& memberId);
std::optional<ClassBooking> cancel_class_booking(AppState& st, const std::string& token,
                                                 const std::string& classId, const std::string& memberId);
void mark_class_attended(AppState& st, const std::string& token, const std::string& classId,
                         const std::string& memberId, bool attended);

// ---- Gift cards ----
// "GIFT-XXXX-XXXX" from the first 8 bytes of a fresh version-4 UUID.
std::string gift_code();
// Reads the package id, amount, names, phones and message from `gift`. The code, status, creation
// time and expiry are set by the function, whatever the argument holds. The returned card is the
// one read back from the database.
Gift create_gift(AppState& st, const std::string& token, const Gift& gift, const std::optional<std::string>& method);
// The newest 500 cards, whatever their status.
std::vector<Gift> get_gifts(AppState& st, const std::string& token);
// Throws for an unknown, used or expired code and otherwise returns the card without redeeming it.
Gift check_gift(AppState& st, const std::string& token, const std::string& code);

// ---- Signed contracts ----
struct Contract {
    std::string id;
    std::string memberId;
    std::string signature;
    std::string terms;
    int64_t signedAt = 0;
    std::optional<std::string> userName;
};
GYM_RECORD(Contract, id, memberId, signature, terms, signedAt, userName)

void sign_contract(AppState& st, const std::string& token, const std::string& memberId,
                   const std::string& signature, const std::string& terms);
std::optional<Contract> get_member_contract(AppState& st, const std::string& token, const std::string& memberId);

// ---- Family groups ----
struct FamilyMember {
    // Filled by position in get_families, so the field order must follow that query's columns.
    std::string id;
    std::string name;
    std::string phone;
    std::string endDate;
    // 0 also stands for a member whose stored amount is NULL.
    int64_t remaining = 0;
};
GYM_RECORD(FamilyMember, id, name, phone, endDate, remaining)

struct Family {
    std::string id;
    std::string name;
    // save_family keeps this between 0 and 90.
    int64_t discountPct = 0;
    // Sorted by full name; empty for a group nobody belongs to.
    std::vector<FamilyMember> members;
};
GYM_RECORD(Family, id, name, discountPct, members)

std::vector<Family> get_families(AppState& st, const std::string& token);
// Creates a group when `id` is absent or empty, else updates that one; returns the group's id
// either way. `memberIds` replaces the membership, so leaving a member out removes them from the
// group.
std::string save_family(AppState& st, const std::string& token, const std::optional<std::string>& id,
                        const std::string& name, int64_t discountPct, const std::vector<std::string>& memberIds);
// Removes the group only; its members stay and lose their family_id.
void delete_family(AppState& st, const std::string& token, const std::string& id);
// The percent and the group's name, or 0 and no name for a member without a group.
std::pair<int64_t, std::optional<std::string>> get_member_family_discount(AppState& st, const std::string& token,
                                                                          const std::string& memberId);

// ---- Personal training and trainer pay ----
struct TrainerPayout {
    std::string trainerId;
    std::string name;
    int64_t commissionPct = 0;
    int64_t ptRate = 0;
    int64_t salary = 0;
    int64_t sessions = 0;
    int64_t revenue = 0;
    int64_t commission = 0;
    int64_t classes = 0;
    int64_t classAttendees = 0;
    int64_t totalDue = 0;
};
GYM_RECORD(TrainerPayout, trainerId, name, commissionPct, ptRate, salary, sessions, revenue, commission, classes,
           classAttendees, totalDue)

int64_t record_pt_session(AppState& st, const std::string& token, const std::string& trainerId,
                          const std::optional<std::string>& memberId, int64_t amount,
                          const std::optional<std::string>& method, const std::optional<std::string>& note);
void set_trainer_pay(AppState& st, const std::string& token, const std::string& trainerId, int64_t commissionPct,
                     int64_t ptRate, int64_t salary);
std::vector<TrainerPayout> get_trainer_payouts(AppState& st, const std::string& token, int64_t from, int64_t to);

// ---- Face prints ----
struct FaceRow {
    std::string memberId;
    std::string name;
    std::string descriptor;
};
GYM_RECORD(FaceRow, memberId, name, descriptor)

// True for the text of a JSON array of exactly 128 numbers that each fit a 32-bit float.
bool valid_face_print(const std::string& text);
void set_face_descriptor(AppState& st, const std::string& token, const std::string& memberId,
                         const std::optional<std::string>& descriptor);
std::vector<FaceRow> get_face_descriptors(AppState& st, const std::string& token);
// The prints the caller would read (their count) and the change counter: a scanner reads
// the whole list again only when this differs from what it holds.
struct FacePrintsVersion {
    int64_t count = 0;
    int64_t counter = 0;
};
GYM_RECORD(FacePrintsVersion, count, counter)
FacePrintsVersion get_face_descriptors_version(AppState& st, const std::string& token);

// ---- Staff attendance and shifts ----
struct StaffDay {
    std::string userId;
    std::string name;
    // The local date at clock-in, worked out from the offset the caller sent. With an offset of
    // 120 minutes, a clock-in at 22:30 UTC belongs to the next day.
    std::string date;
    // Milliseconds since the epoch, as is checkOut.
    int64_t checkIn = 0;
    // Empty while the user is still clocked in.
    std::optional<int64_t> checkOut;
    // Whole minutes between the two times; 0 while there is no clock-out.
    int64_t minutes = 0;
    // 0 for an early or punctual clock-in, and also when the user has no readable shift start.
    int64_t lateMin = 0;
};
GYM_RECORD(StaffDay, userId, name, date, checkIn, checkOut, minutes, lateMin)

std::string clock_in_out(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset);
// The clock-in time of the caller's open row for today, or nothing when the caller is not clocked
// in.
std::optional<int64_t> my_clock_state(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset);
// Both dates are included. The offset affects only the minutes late; rows are chosen by their
// stored date.
std::vector<StaffDay> get_staff_attendance(AppState& st, const std::string& token, const std::string& fromDate,
                                           const std::string& toDate, const std::optional<int64_t>& tzOffset);
// An absent or empty `shiftStart` removes the shift, after which the user is no longer counted as
// late.
void set_user_shift(AppState& st, const std::string& token, const std::string& userId,
                    const std::optional<std::string>& shiftStart);
// Maps user id to shift start; users without a shift are left out.
std::map<std::string, std::string> get_user_shifts(AppState& st, const std::string& token);

// ---- Attendance challenges ----
struct ChallengeRow {
    std::string memberId;
    std::string name;
    std::string phone;
    int64_t progress = 0;
};
GYM_RECORD(ChallengeRow, memberId, name, phone, progress)

struct Challenge {
    std::string id;
    std::string title;
    int64_t target = 0;
    std::string startDate;
    std::string endDate;
    std::optional<std::string> prize;
    int64_t participants = 0;
    int64_t completed = 0;
    std::vector<ChallengeRow> leaders;
};
GYM_RECORD(Challenge, id, title, target, startDate, endDate, prize, participants, completed, leaders)

// The half-open period [midnight UTC+2 of the first day, midnight after the last day).
std::pair<int64_t, int64_t> challenge_period(const std::string& start_date, const std::string& end_date);

std::vector<Challenge> get_challenges(AppState& st, const std::string& token);
void save_challenge(AppState& st, const std::string& token, const std::optional<std::string>& id,
                    const std::string& title, int64_t target, const std::string& startDate,
                    const std::string& endDate, const std::optional<std::string>& prize);
void delete_challenge(AppState& st, const std::string& token, const std::string& id);

// ---- Crowd meter ----
struct HourPoint {
    int64_t hour = 0;
    double expected = 0;
};
GYM_RECORD(HourPoint, hour, expected)

struct Crowd {
    int64_t inside = 0;
    int64_t capacity = 0;
    int64_t pct = 0;
    std::string level;
    std::vector<HourPoint> today;
    std::vector<int64_t> bestHours;
    std::optional<int64_t> peakHour;
};
GYM_RECORD(Crowd, inside, capacity, pct, level, today, bestHours, peakHour)

Crowd get_crowd(AppState& st, const std::string& token, const std::optional<int64_t>& tzOffset);

}  // namespace features
