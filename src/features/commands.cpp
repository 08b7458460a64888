// Command rows of the features module: lockers, classes, gifts, families, contracts,
// trainer pay, face prints, staff attendance, challenges and the crowd meter.
#include "dispatch/modules.hpp"
#include "features/features.hpp"

// Fills the dispatch table, tying each public command name to its handler and to the names of its
// arguments. Those names follow the handler's parameters in order, after the AppState, which has
// no name here. Order matters: swapping classId and memberId in the book_class row would still
// compile, yet pass each value as the other. A row states no permission, so a new handler has to
// check its own. Some rows also carry a reads() or short_read() mark; the class, contract and face
// print handlers that write carry neither.
void features::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // Lockers.
    t.push_back(cmd<&get_lockers>("get_lockers", "token").reads());
    t.push_back(cmd<&add_lockers>("add_lockers", "token", "from", "to", "size", "priceMonth"));
    t.push_back(cmd<&assign_locker>("assign_locker", "token", "id", "memberId", "months", "amount", "method"));
    t.push_back(cmd<&release_locker>("release_locker", "token", "id"));
    t.push_back(cmd<&update_locker>("update_locker", "token", "id", "size", "priceMonth", "note"));
    t.push_back(cmd<&delete_locker>("delete_locker", "token", "id"));
    // Group classes.
    t.push_back(cmd<&get_classes>("get_classes", "token", "from", "to").reads());
    // The argument called class fills the whole ClassInput; a non-empty id inside it makes this an
    // edit instead of a new class or series.
    t.push_back(cmd<&save_class>("save_class", "token", "class"));
    t.push_back(cmd<&delete_class>("delete_class", "token", "id"));
    t.push_back(cmd<&book_class>("book_class", "token", "classId", "memberId"));
    // Returns the waiting member who gained the place, if there is one.
    t.push_back(cmd<&cancel_class_booking>("cancel_class_booking", "token", "classId", "memberId"));
    // Sending attended as false turns the mark back into a plain booking.
    t.push_back(cmd<&mark_class_attended>("mark_class_attended", "token", "classId", "memberId", "attended"));
    // Gift subscriptions.
    t.push_back(cmd<&create_gift>("create_gift", "token", "gift", "method"));
    t.push_back(cmd<&check_gift>("check_gift", "token", "code").short_read());
    t.push_back(cmd<&get_gifts>("get_gifts", "token").reads());
    // Family groups.
    t.push_back(cmd<&get_families>("get_families", "token").reads());
    t.push_back(cmd<&save_family>("save_family", "token", "id", "name", "discountPct", "memberIds"));
    t.push_back(cmd<&delete_family>("delete_family", "token", "id"));
    t.push_back(cmd<&get_member_family_discount>("get_member_family_discount", "token", "memberId").short_read());
    // Signed contracts.
    t.push_back(cmd<&sign_contract>("sign_contract", "token", "memberId", "signature", "terms"));
    t.push_back(cmd<&get_member_contract>("get_member_contract", "token", "memberId").short_read());
    // Personal training and trainer pay.
    t.push_back(cmd<&record_pt_session>("record_pt_session", "token", "trainerId", "memberId", "amount", "method", "note"));
    t.push_back(cmd<&set_trainer_pay>("set_trainer_pay", "token", "trainerId", "commissionPct", "ptRate", "salary"));
    t.push_back(cmd<&get_trainer_payouts>("get_trainer_payouts", "token", "from", "to").reads());
    // Face prints.
    t.push_back(cmd<&set_face_descriptor>("set_face_descriptor", "token", "memberId", "descriptor"));
    // Sends every print the caller may read, so it is the heavy one of this pair.
    t.push_back(cmd<&get_face_descriptors>("get_face_descriptors", "token").reads());
    // Gives only a count and a change counter; a scanner compares them with its last values and
    // fetches the prints when they differ.
    t.push_back(cmd<&get_face_descriptors_version>("get_face_descriptors_version", "token").reads());
    // Staff attendance and shifts.
    t.push_back(cmd<&clock_in_out>("clock_in_out", "token", "tzOffset"));
    t.push_back(cmd<&my_clock_state>("my_clock_state", "token", "tzOffset").short_read());
    t.push_back(cmd<&get_staff_attendance>("get_staff_attendance", "token", "fromDate", "toDate", "tzOffset").reads());
    t.push_back(cmd<&set_user_shift>("set_user_shift", "token", "userId", "shiftStart"));
    t.push_back(cmd<&get_user_shifts>("get_user_shifts", "token").reads());
    // Attendance challenges and the crowd meter.
    t.push_back(cmd<&get_challenges>("get_challenges", "token").reads());
    t.push_back(cmd<&save_challenge>("save_challenge", "token", "id", "title", "target", "startDate", "endDate", "prize"));
    t.push_back(cmd<&delete_challenge>("delete_challenge", "token", "id"));
    t.push_back(cmd<&get_crowd>("get_crowd", "token", "tzOffset").reads());
}
