/*
 * Gives callers plain records and free functions, with no class and no state kept here: the
 * commands reach the database through the AppState passed in, and the token says who is calling.
 * Packages and offers are set up on their own and then named by id when a member is registered or
 * renewed; deleting one clears that id from the members instead of removing them. assign_qr and
 * release_qr take an open connection instead, so they join whatever transaction the caller has
 * already begun, as add_member does.
 */
#pragma once
// Member commands: registration, maintenance, list and lookup, renewal, balance
// collection, timeline, member codes, packages and offers.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "finance/payments.hpp"
#include "growth/referrals.hpp"
#include "members/member.hpp"
#include "messaging/log.hpp"

// Forward declared to keep this header light; a .cpp file includes state/app_state.hpp before it
// uses the state.
struct AppState;

namespace members {

// ---- records --------------------------------------------------------------------

struct Package {
    // get_packages fills this record by position, so a field added or moved here must also move in
    // its SELECT list and row reader.
    std::string id;
    std::string name;
    int64_t price = 0;
    // Registration takes the start and end dates from the received member and does not work them
    // out from this number.
    int64_t durationDays = 0;
    std::optional<std::string> notes;
    // Ignored on input: add_package stamps the current time in milliseconds and update_package
    // leaves the column alone.
    int64_t createdAt = 0;
    // Written to the table as received, whereas Offer has a bool that is turned into 1 or 0 on the
    // way.
    int64_t active = 1;
    // Negative input is stored as 0 by add_package and update_package, so -3 becomes 0 and 12
    // stays 12. The same holds for maxFreezeDays.
    int64_t sessions = 0;
    int64_t maxFreezeDays = 0;
};
GYM_RECORD(Package, id, name, price, durationDays, notes, createdAt, active, sessions, maxFreezeDays)
GYM_RECORD_REQUIRED(Package, "id", "name", "price", "durationDays")

struct Offer {
    // get_offers also builds its rows by position, so keep this field order and its SELECT list in
    // step.
    std::string id;
    std::string name;
    std::string offerType;
    // Held to the same money bound whatever offerType says, because one column carries both
    // percentages and amounts.
    int64_t value = 0;
    bool active = false;
    int64_t createdAt = 0;
};
GYM_RECORD(Offer, id, name, offerType, value, active, createdAt)
GYM_RECORD_REQUIRED(Offer, "id", "name", "offerType", "value", "active")

struct RenewRequest {
    std::string memberId;
    // Package and offer are both optional and not in the required list below, so a request may
    // name neither.
    std::optional<std::string> packageId;
    std::optional<std::string> offerId;
    int64_t basePrice = 0;
    int64_t discount = 0;
    std::string startDate;
    std::string endDate;
    int64_t paidAmount = 0;
    std::optional<std::string> paymentMethod;
    bool carryDebt = false;
};
GYM_RECORD(RenewRequest, memberId, packageId, offerId, basePrice, discount, startDate, endDate, paidAmount,
           paymentMethod, carryDebt)
GYM_RECORD_REQUIRED(RenewRequest, "memberId", "basePrice", "discount", "startDate", "endDate", "paidAmount")

struct MemberTimeline {
    std::vector<SubscriptionRow> subscriptions;
    std::vector<finance::PaymentRow> payments;
    std::vector<int64_t> visits;
    std::vector<messaging::MessageLog> messages;
};
GYM_RECORD(MemberTimeline, subscriptions, payments, visits, messages)

struct QrCodeRow {
    std::string code;
    std::string batchId;
    int64_t createdAt = 0;
    // Empty while the code is free; assign_qr sets the holder and release_qr clears it.
    std::optional<std::string> assignedMemberId;
    std::string codeFormat;
};
GYM_RECORD(QrCodeRow, code, batchId, createdAt, assignedMemberId, codeFormat)

struct QrBatch {
    std::string batchId;
    int64_t createdAt = 0;
    int64_t count = 0;
    std::string codeFormat;
};
GYM_RECORD(QrBatch, batchId, createdAt, count, codeFormat)

// ---- registration and maintenance -----------------------------------------------

std::optional<growth::ReferralReward> add_member(AppState& st, const std::string& token, const Member& member,
                                                 const std::optional<std::string>& paymentMethod,
                                                 const std::optional<std::string>& referredBy,
                                                 const std::optional<std::string>& leadId,
                                                 const std::optional<std::string>& giftCode);
void update_member(AppState& st, const std::string& token, const Member& member,
                   const std::optional<std::string>& paymentMethod);
void set_member_block(AppState& st, const std::string& token, const std::string& memberId, bool blocked,
                      const std::optional<std::string>& reason);
void adjust_sessions(AppState& st, const std::string& token, const std::string& memberId, int64_t delta);
void delete_member(AppState& st, const std::string& token, const std::string& id);

// ---- list and lookup ----------------------------------------------------------------

jrec::Written<std::vector<Member>> get_members(AppState& st, const std::string& token);
std::optional<Member> get_member_by_qr(AppState& st, const std::string& token, const std::string& code);

// ---- subscriptions and balances ---------------------------------------------------

Member renew_member(AppState& st, const std::string& token, const RenewRequest& req);
Member collect_member_payment(AppState& st, const std::string& token, const std::string& memberId, int64_t amount,
                              const std::optional<std::string>& method, const std::optional<std::string>& note);
MemberTimeline get_member_timeline(AppState& st, const std::string& token, const std::string& memberId);

// ---- member codes -------------------------------------------------------------------

std::vector<QrCodeRow> generate_qr_codes(AppState& st, const std::string& token, int64_t count,
                                         const std::optional<std::string>& batchId, const std::string& format);
std::string generate_unique_qr_for_member(AppState& st, const std::string& token, const std::string& memberId);
int64_t check_qr_stock(AppState& st, const std::string& token);
std::vector<QrBatch> get_qr_batches(AppState& st, const std::string& token);
std::vector<QrCodeRow> get_qr_codes_by_batch(AppState& st, const std::string& token, const std::string& batchId);
void delete_qr_batch(AppState& st, const std::string& token, const std::string& batchId);

// Registers a typed or scanned code under the batch "member" (when new) and binds it to
// the member, on the caller's connection; the database error text fails the caller.
void assign_qr(db::Conn* c, const std::string& member_id, const std::string& code);
// Frees the code only while it is still bound to this member.
void release_qr(db::Conn* c, const std::string& member_id, const std::string& code);

// ---- texts shared by several commands ---------------------------------------------

std::string msg_member_not_found();        // "Member not found"
// Thrown by add_member when the account has a gender scope and the member's gender differs from
// it.
std::string msg_gender_outside_scope();    // registering / editing the other gender
// Stands in for the raw database text when add_member's insert fails on a UNIQUE rule.
std::string msg_code_taken();              // a card code held by another member

// ---- packages and offers ------------------------------------------------------------

std::vector<Package> get_packages(AppState& st, const std::string& token);
// The id comes from the caller and is stored as given; none is generated.
void add_package(AppState& st, const std::string& token, const Package& package);
// The id picks the row. The other columns except the creation time are overwritten, so send the
// whole record and not just what changed.
void update_package(AppState& st, const std::string& token, const Package& package);
// Members on the package stay, with their package_id emptied in the same transaction as the
// delete.
void delete_package(AppState& st, const std::string& token, const std::string& id);
std::vector<Offer> get_offers(AppState& st, const std::string& token);
void add_offer(AppState& st, const std::string& token, const Offer& offer);
void update_offer(AppState& st, const std::string& token, const Offer& offer);
void delete_offer(AppState& st, const std::string& token, const std::string& id);

}  // namespace members

