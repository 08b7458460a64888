/*
 * Declares the data that programs, trainers, workout plans and bookings are exchanged in, and the
 * functions that read and change them. Every function that takes the app state takes the caller's
 * token right after it. A program goes in through save_program as a ProgramInput and comes back
 * either as a ProgramSummary, with counts of its items, or as a ProgramFull, with its content text
 * and its checks. Checks and status have functions of their own, since ProgramInput has no field
 * for either. The helpers work on plain text: a document whose days list 4, 3 and 5 exercises
 * counts 12 per week.
 */
#pragma once
// Training: member programs with their week-by-week done-checks, trainers, workout
// plans and trainer bookings.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "dispatch/json.hpp"

struct AppState;

namespace training {

// ---- records --------------------------------------------------------------------

struct ProgramInput {
    // May be absent on input, while ProgramSummary and ProgramFull hold a plain id.
    std::optional<std::string> id;
    std::optional<std::string> memberId;
    std::string title;
    std::optional<std::string> goal;
    std::optional<std::string> level;
    int64_t weeks = 0;
    std::optional<std::string> startDate;
    // Not optional, yet missing from the required names below, so a program is not a template
    // unless the caller says so.
    bool isTemplate = false;
    std::string data;
    std::optional<std::string> notes;
    std::optional<std::string> trainerId;
};
// Names the struct's fields in the order they are declared. A field added to the struct needs a
// place here as well, and in the required names if a caller must supply it.
GYM_RECORD(ProgramInput, id, memberId, title, goal, level, weeks, startDate, isTemplate, data, notes, trainerId)
GYM_RECORD_REQUIRED(ProgramInput, "title", "weeks", "data")

struct ProgramSummary {
    std::string id;
    std::optional<std::string> memberId;
    std::optional<std::string> memberName;
    std::optional<std::string> memberPhone;
    std::string title;
    std::optional<std::string> goal;
    std::optional<std::string> level;
    int64_t weeks = 0;
    std::optional<std::string> startDate;
    std::string status;
    bool isTemplate = false;
    // The two counts stand in for the content and the single checks, which only ProgramFull
    // carries.
    int64_t totalItems = 0;
    int64_t doneItems = 0;
    // Optional, so that a program without any finished item can be told from one with a time of 0.
    std::optional<int64_t> lastDoneAt;
    int64_t updatedAt = 0;
};
GYM_RECORD(ProgramSummary, id, memberId, memberName, memberPhone, title, goal, level, weeks, startDate, status,
           isTemplate, totalItems, doneItems, lastDoneAt, updatedAt)

struct ProgramCheck {
    // Week, day and ex together say which item a check belongs to; toggle_program_check takes the
    // same three numbers.
    int64_t week = 0;
    int64_t day = 0;
    int64_t ex = 0;
    std::optional<double> weight;
    // Text here but a whole number in WorkoutExercise, so a value cannot move between the two
    // without conversion.
    std::optional<std::string> reps;
    std::optional<std::string> note;
    int64_t doneAt = 0;
};
GYM_RECORD(ProgramCheck, week, day, ex, weight, reps, note, doneAt)

struct ProgramFull {
    std::string id;
    std::optional<std::string> memberId;
    std::optional<std::string> memberName;
    std::optional<std::string> memberPhone;
    std::string title;
    std::optional<std::string> goal;
    std::optional<std::string> level;
    int64_t weeks = 0;
    std::optional<std::string> startDate;
    std::string status;
    bool isTemplate = false;
    std::string data;
    std::optional<std::string> notes;
    std::optional<std::string> trainerId;
    int64_t createdAt = 0;
    int64_t updatedAt = 0;
    std::vector<ProgramCheck> checks;
};
GYM_RECORD(ProgramFull, id, memberId, memberName, memberPhone, title, goal, level, weeks, startDate, status,
           isTemplate, data, notes, trainerId, createdAt, updatedAt, checks)

struct Trainer {
    std::string id;
    std::string fullName;
    std::optional<std::string> specialty;
    std::optional<std::string> phone;
    std::optional<std::string> bio;
    // A number rather than a bool, unlike isTemplate in the program records. A Trainer built
    // without it starts as active.
    int64_t active = 1;
    int64_t createdAt = 0;
};
GYM_RECORD(Trainer, id, fullName, specialty, phone, bio, active, createdAt)
GYM_RECORD_REQUIRED(Trainer, "id", "fullName")

struct WorkoutExercise {
    // An optional number, where the other records with an id use text.
    std::optional<int64_t> id;
    // Not among the required names, so an exercise nested in a plan can leave it out and it stays
    // an empty string; the enclosing plan must give its own id.
    std::string planId;
    std::string exerciseName;
    std::optional<int64_t> sets;
    std::optional<int64_t> reps;
    std::optional<double> weightKg;
    std::optional<std::string> notes;
};
GYM_RECORD(WorkoutExercise, id, planId, exerciseName, sets, reps, weightKg, notes)
GYM_RECORD_REQUIRED(WorkoutExercise, "exerciseName")

struct WorkoutPlan {
    std::string id;
    std::string memberId;
    std::optional<std::string> trainerId;
    std::string name;
    std::optional<std::string> goal;
    int64_t createdAt = 0;
    std::vector<WorkoutExercise> exercises;
};
GYM_RECORD(WorkoutPlan, id, memberId, trainerId, name, goal, createdAt, exercises)
GYM_RECORD_REQUIRED(WorkoutPlan, "id", "memberId", "name", "exercises")

struct Booking {
    std::string id;
    std::string memberId;
    std::optional<std::string> trainerId;
    std::string bookingType;
    // Start and end are both required names, so 0 is merely the value of a freshly built struct.
    int64_t startTime = 0;
    int64_t endTime = 0;
    std::string status;
    std::optional<std::string> recurringRule;
    int64_t createdAt = 0;
};
GYM_RECORD(Booking, id, memberId, trainerId, bookingType, startTime, endTime, status, recurringRule, createdAt)
GYM_RECORD_REQUIRED(Booking, "id", "memberId", "bookingType", "startTime", "endTime", "status")

// ---- helpers --------------------------------------------------------------------

// Exercises in one program week: the lengths of the `exercises` lists under `days`;
// 0 for a document that does not parse or has no `days` list.
int64_t items_per_week(const std::string& document);
// Forgets every cached exercise count (benchmarks time the first list call with it).
void clear_count_cache();
// The first n characters (code points) of a UTF-8 text.
std::string first_chars(const std::string& s, size_t n);

// ---- programs and checks --------------------------------------------------------

std::vector<ProgramSummary> get_programs(AppState& st, const std::string& token,
                                         const std::optional<std::string>& memberId,
                                         const std::optional<bool>& templates);
ProgramFull get_program(AppState& st, const std::string& token, const std::string& id);
// The input has no creation or update time either, so a caller cannot set those through a save.
std::string save_program(AppState& st, const std::string& token, const ProgramInput& program);
void delete_program(AppState& st, const std::string& token, const std::string& id);
void set_program_status(AppState& st, const std::string& token, const std::string& id, const std::string& status);
// The caller states the wanted result in done. Weight, reps and note are optional details that
// match the fields of ProgramCheck.
void toggle_program_check(AppState& st, const std::string& token, const std::string& programId, int64_t week,
                          int64_t day, int64_t ex, bool done, const std::optional<double>& weight,
                          const std::optional<std::string>& reps, const std::optional<std::string>& note);

// ---- trainers, plans, bookings --------------------------------------------------

std::vector<Trainer> get_trainers(AppState& st, const std::string& token);
void add_trainer(AppState& st, const std::string& token, const Trainer& trainer);
void update_trainer(AppState& st, const std::string& token, const Trainer& trainer);
void delete_trainer(AppState& st, const std::string& token, const std::string& id);

void add_workout_plan(AppState& st, const std::string& token, const WorkoutPlan& plan);
// Reads the plans of one member, whereas get_bookings below takes no member to narrow its list.
std::vector<WorkoutPlan> get_workout_plans(AppState& st, const std::string& token, const std::string& memberId);
void delete_workout_plan(AppState& st, const std::string& token, const std::string& id);

void add_booking(AppState& st, const std::string& token, const Booking& booking);
std::vector<Booking> get_bookings(AppState& st, const std::string& token);
void update_booking_status(AppState& st, const std::string& token, const std::string& id, const std::string& status);
void delete_booking(AppState& st, const std::string& token, const std::string& id);

// Takes a statement, not a connection, so preparing the query and moving to a row are the caller's
// work.
Booking map_booking(const db::Stmt& s);

}  // namespace training
