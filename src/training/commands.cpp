// Command rows of the training module.
#include "dispatch/modules.hpp"
#include "training/training.hpp"

// Appends the training module's rows to the command table, each tying a function to its command
// name and to argument names in the order of the function's parameters after AppState. List
// queries are marked reads() and the single-program fetch short_read(); rows that change data
// carry neither mark.
void training::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // Programs and their done-checks.
    t.push_back(cmd<&get_programs>("get_programs", "token", "memberId", "templates").reads());
    t.push_back(cmd<&get_program>("get_program", "token", "id").short_read());
    // Serves both creating and updating: save_program updates when the program's id is already
    // stored, and otherwise inserts under a new id and returns it.
    t.push_back(cmd<&save_program>("save_program", "token", "program"));
    t.push_back(cmd<&set_program_status>("set_program_status", "token", "id", "status"));
    // When a program is saved, trim_checks keeps week up to and including its weeks, but day and
    // ex stay below their counts: a day of 3 exercises keeps ex 0 to 2.
    t.push_back(cmd<&toggle_program_check>("toggle_program_check", "token", "programId", "week", "day", "ex", "done",
                                           "weight", "reps", "note"));
    t.push_back(cmd<&delete_program>("delete_program", "token", "id"));
    // Trainers.
    t.push_back(cmd<&get_trainers>("get_trainers", "token").reads());
    t.push_back(cmd<&add_trainer>("add_trainer", "token", "trainer"));
    t.push_back(cmd<&update_trainer>("update_trainer", "token", "trainer"));
    t.push_back(cmd<&delete_trainer>("delete_trainer", "token", "id"));
    // Workout plans.
    t.push_back(cmd<&get_workout_plans>("get_workout_plans", "token", "memberId").reads());
    t.push_back(cmd<&add_workout_plan>("add_workout_plan", "token", "plan"));
    t.push_back(cmd<&delete_workout_plan>("delete_workout_plan", "token", "id"));
    // Trainer bookings.
    t.push_back(cmd<&get_bookings>("get_bookings", "token").reads());
    t.push_back(cmd<&add_booking>("add_booking", "token", "booking"));
    t.push_back(cmd<&update_booking_status>("update_booking_status", "token", "id", "status"));
    t.push_back(cmd<&delete_booking>("delete_booking", "token", "id"));
}
