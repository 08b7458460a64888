/*
 * Declares the records and functions behind the front desk commands. Functions that take AppState
 * and a token are the command handlers; those that take a db::Conn work directly on the database
 * and leave access checks to their caller. In the freeze part, handlers check the caller and then
 * use freeze_quota, shift_member_end and end_freeze, which keep the freeze rows and the members'
 * end dates in step. Each record is followed by a GYM_RECORD line that repeats its fields, so a
 * new field has to be added in both places.
 */
#pragma once
// The front desk: subscription freezes, check-in, attendance lists and the visit
// leaderboard, member import and progress measurements.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"
#include "features/challenges.hpp"
#include "growth/achievements.hpp"
#include "members/member.hpp"

// A forward declaration is enough because the functions below take AppState by reference only.
struct AppState;

namespace members {

// ---- Freezes ----

struct FreezeRow {
    std::string id;
    std::string memberId;
    // Empty when the freeze's member row no longer exists.
    std::optional<std::string> memberName;
    std::string startDate;
    // Last frozen day, inclusive: a start on the 10th with 5 days gives the 14th.
    std::string endDate;
    // The planned length while the freeze is open; ending it replaces this with the days used, or
    // 0 when it is cancelled.
    int64_t days = 0;
    std::optional<std::string> reason;
    // "scheduled" or "active" when created, depending on whether the start lies after today;
    // "completed" or "cancelled" once ended through end_freeze.
    std::string status;
    std::optional<std::string> userName;
    int64_t createdAt = 0;
};
GYM_RECORD(FreezeRow, id, memberId, memberName, startDate, endDate, days, reason, status, userName, createdAt)

struct FreezeQuota {
    int64_t maxDays = 0;
    // Cancelled freezes and those created before the latest subscription row are left out.
    int64_t usedDays = 0;
    // Never below 0, even when usedDays exceeds maxDays.
    int64_t remainingDays = 0;
    std::vector<FreezeRow> freezes;
};
GYM_RECORD(FreezeQuota, maxDays, usedDays, remainingDays, freezes)

// The ten FreezeRow columns, without WHERE.
extern const char* const FREEZE_SELECT;
// Works only on a statement whose columns come from FREEZE_SELECT, since it reads them by
// position.
FreezeRow map_freeze(db::Stmt& s);

// (maximum days, used days) of the member's current subscription period.
std::pair<int64_t, int64_t> freeze_quota(db::Conn* c, const std::string& member_id);
// Ends one active or scheduled freeze as of a date; the unused days come off the end date.
void end_freeze(db::Conn* c, const std::string& freeze_id, const std::string& as_of);
// Moves the member's end date, and the latest subscription's, by whole days.
void shift_member_end(db::Conn* c, const std::string& member_id, int64_t days);

Member freeze_member(AppState& st, const std::string& token, const std::string& memberId,
                     const std::string& startDate, int64_t days, const std::optional<std::string>& reason);
void unfreeze_member(AppState& st, const std::string& token, const std::string& freezeId);
FreezeQuota get_member_freezes(AppState& st, const std::string& token, const std::string& memberId);
std::vector<FreezeRow> get_active_freezes(AppState& st, const std::string& token);

// ---- Check-in ----

struct CheckinResult {
    bool duplicate = false;
    bool unfrozen = false;
    // Having no value is distinct from 0, so test for presence before reading it.
    std::optional<int64_t> sessionsLeft;
    int64_t totalVisits = 0;
    int64_t visitsThisMonth = 0;
    std::optional<int64_t> lastVisit;
    int64_t streakWeeks = 0;
    std::vector<growth::BadgeLite> newBadges;
    std::optional<features::ChallengeProgress> challenge;
};
GYM_RECORD(CheckinResult, duplicate, unfrozen, sessionsLeft, totalVisits, visitsThisMonth, lastVisit, streakWeeks,
           newBadges, challenge)

CheckinResult log_checkin(AppState& st, const std::string& token, const std::string& memberId,
                          const std::string& method);

// ---- Attendance and leaderboard ----

struct AttendanceLog {
    int64_t id = 0;
    std::string memberId;
    int64_t timestamp = 0;
    std::string method;
};
GYM_RECORD(AttendanceLog, id, memberId, timestamp, method)

struct AttendanceWithMember {
    int64_t id = 0;
    std::string memberId;
    int64_t timestamp = 0;
    std::string method;
    std::string memberName;
    std::string memberPhone;
    std::optional<std::string> memberPhoto;
    std::string subscriptionEndDate;
    std::optional<std::string> userName;
};
GYM_RECORD(AttendanceWithMember, id, memberId, timestamp, method, memberName, memberPhone, memberPhoto,
           subscriptionEndDate, userName)

struct LeaderRow {
    std::string memberId;
    std::string name;
    std::string phone;
    std::optional<std::string> photo;
    int64_t visits = 0;
    // The ranking goes by this: a second visit on the same local date adds nothing here.
    int64_t days = 0;
    int64_t lastVisit = 0;
};
GYM_RECORD(LeaderRow, memberId, name, phone, photo, visits, days, lastVisit)

// Members ranked by distinct local visit days in [from, to); no session or scope of its own.
std::vector<LeaderRow> leaderboard(db::Conn* c, int64_t from, int64_t to, int64_t tz_offset_min, int64_t limit);

std::vector<AttendanceWithMember> get_daily_attendance(AppState& st, const std::string& token,
                                                       int64_t startTimestamp, int64_t endTimestamp);
// The member is optional here, whereas get_member_freezes and get_progress require one.
std::vector<AttendanceLog> get_attendance_logs(AppState& st, const std::string& token,
                                               const std::optional<std::string>& memberId);
void delete_attendance(AppState& st, const std::string& token, int64_t id);
std::vector<LeaderRow> get_leaderboard(AppState& st, const std::string& token, int64_t from, int64_t to,
                                       int64_t tzOffset, const std::optional<int64_t>& limit);

// ---- Import ----

struct ImportRow {
    // Trimmed on import; a row with an empty name is skipped and reported under its phone.
    std::string fullName;
    // Compared by its ASCII digits, only the last 10 of a longer number, so the same number with
    // and without a country prefix is a duplicate. Fewer than 8 digits skips the row.
    std::string phone;
    // When absent or blank, a scoped caller's own gender is used, otherwise "male". Text not
    // recognised as female also reads as male.
    std::optional<std::string> gender;
    std::optional<std::string> startDate;
    // When absent, it is the start plus the package's days, or plus 30 without a package.
    std::optional<std::string> endDate;
    // Absent means the package's price, or 0 without a package.
    std::optional<int64_t> price;
    // Absent means paid in full. With a price of 300, a paid value of 100 leaves 200 and the
    // status "partial".
    std::optional<int64_t> paid;
    // Must equal a package name exactly after trimming; otherwise the member is imported without a
    // package.
    std::optional<std::string> packageName;
    // If another member holds the code, the row is still imported, but without a card.
    std::optional<std::string> qrCode;
    std::optional<std::string> birthDate;
    std::optional<std::string> notes;
};
GYM_RECORD(ImportRow, fullName, phone, gender, startDate, endDate, price, paid, packageName, qrCode, birthDate, notes)

struct ImportResult {
    // On success this plus the size of skipped equals the number of rows sent.
    int64_t imported = 0;
    std::vector<std::pair<std::string, std::string>> skipped;  // [label, reason]
};
GYM_RECORD(ImportResult, imported, skipped)

ImportResult import_members(AppState& st, const std::string& token, const std::vector<ImportRow>& rows,
                            bool recordPayments);

// ---- Progress measurements ----

struct ProgressRow {
    std::optional<int64_t> id;  // ignored on input; always set on output
    std::string memberId;
    // Measurements are optional, so one that wasn't taken stays distinct from 0.
    std::optional<double> weightKg;
    std::optional<double> bodyFatPct;
    std::optional<double> muscleKg;
    std::optional<double> chestCm;
    std::optional<double> waistCm;
    std::optional<double> hipsCm;
    std::optional<double> armsCm;
    std::optional<double> thighCm;
    std::optional<double> heightCm;
    std::optional<std::string> note;
    std::optional<std::string> userName;  // output only
    std::optional<int64_t> recordedAt;    // absent, 0 or negative on input: now
};
GYM_RECORD(ProgressRow, id, memberId, weightKg, bodyFatPct, muscleKg, chestCm, waistCm, hipsCm, armsCm, thighCm,
           heightCm, note, userName, recordedAt)

void add_progress(AppState& st, const std::string& token, const ProgressRow& entry);
std::vector<ProgressRow> get_progress(AppState& st, const std::string& token, const std::string& memberId);
void delete_progress(AppState& st, const std::string& token, int64_t id);

}  // namespace members
