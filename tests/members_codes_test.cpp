// Member codes: the two numbering series, batches, binding free codes, stock.
#include <gtest/gtest.h>

#include "db/db.hpp"
#include "fixture.hpp"
#include "members_util.hpp"

namespace {

using mt::member;
using mt::num;
using mt::str;

// Generates member codes through the dispatcher on a fresh app and checks numbering, batches,
// stock and binding, reading the SQLite tables directly where a reply doesn't show what was
// stored. The clock is fixed before the app is built and the admin token is drawn from that app,
// so the declaration order of the fields matters. Tests move the clock by hand to give batches
// distinct instants. Within a test, state builds up: each generated, typed or bound code changes
// the numbers and the stock that later steps expect.
struct Codes : ::testing::Test {
    fx::FixedClock clock{mt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string adm = app.admin_token();

    // A null batch leaves `batchId` out of the arguments altogether, which is how a test asks the
    // command to name the batch itself.
    Json gen(int64_t count, const std::string& format, const Json& batch = nullptr) {
        Json args = {{"token", adm}, {"count", count}, {"format", format}};
        if (!batch.is_null()) args["batchId"] = batch;
        return app.call("generate_qr_codes", args);
    }
    // Keeps the order of the reply, so comparisons against a list check sorting as well as
    // content.
    static std::vector<std::string> codes(const Json& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r["code"]);
        return out;
    }
};

TEST_F(Codes, TwoSeriesAndBatches) {
    Json first = gen(3, "both", "cards-1");
    EXPECT_EQ(codes(first), (std::vector<std::string>{"MEM-000001", "MEM-000002", "MEM-000003"}));
    EXPECT_EQ(first[0], Json({{"code", "MEM-000001"}, {"batchId", "cards-1"}, {"createdAt", clock.now},
                              {"assignedMemberId", nullptr}, {"codeFormat", "both"}}));
    clock.advance(1000);
    // "both" drew from the MEM- series above, while "barcode" starts its own at 1 even though
    // three codes already exist.
    EXPECT_EQ(codes(gen(3, "barcode", "bars")), (std::vector<std::string>{"BAR-000001", "BAR-000002", "BAR-000003"}));
    clock.advance(1000);
    // Taken before the clock moves on, because the generated batch name is built from this
    // instant.
    int64_t unnamed_at = clock.now;
    EXPECT_EQ(codes(gen(1, "qr")), (std::vector<std::string>{"MEM-000004"}));

    // The same batch id grows; its newest instant moves.
    clock.advance(5000);
    // This call asks for "qr" in a batch begun as "both". The batch then counts 3 + 2 = 5 codes,
    // still reports "both", and moves to the front of the list, which runs newest first.
    gen(2, "qr", "cards-1");
    Json batches = app.call("get_qr_batches", {{"token", adm}});
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0], Json({{"batchId", "cards-1"}, {"createdAt", clock.now}, {"count", 5}, {"codeFormat", "both"}}));
    // A batch generated without a name is "batch-" and the 13-digit instant.
    EXPECT_EQ(batches[1], Json({{"batchId", "batch-" + std::to_string(unnamed_at)}, {"createdAt", unnamed_at},
                                {"count", 1}, {"codeFormat", "qr"}}));
    EXPECT_EQ(batches[2]["batchId"], "bars");
    EXPECT_EQ(batches[2]["codeFormat"], "barcode");

    // The batch's numbers have a gap: MEM-000004 went to the unnamed batch generated between its
    // two calls.
    Json listed = app.call("get_qr_codes_by_batch", {{"token", adm}, {"batchId", "cards-1"}});
    EXPECT_EQ(codes(listed), (std::vector<std::string>{"MEM-000001", "MEM-000002", "MEM-000003", "MEM-000005", "MEM-000006"}));
    EXPECT_EQ(app.call("get_qr_codes_by_batch", {{"token", adm}, {"batchId", "nope"}}), Json::array());
    // The audit detail is the number of codes made by each call, here 3, 3, 1 and then 2 for the
    // regrown batch.
    EXPECT_EQ(str(app, "SELECT group_concat(details, ',') FROM audit_logs WHERE action = 'generate_qr'"), "3,3,1,2");
}

TEST_F(Codes, CountLimitsAndNumbering) {
    // Zero and negative counts succeed with no rows, yet each call is audited. The -4 is logged as
    // 0, so the count is clamped before it is recorded.
    EXPECT_EQ(gen(0, "qr"), Json::array());
    EXPECT_EQ(gen(-4, "qr"), Json::array());
    EXPECT_EQ(str(app, "SELECT group_concat(details, ',') FROM audit_logs WHERE action = 'generate_qr'"), "0,0");
    // A request above 5000 is cut to 5000 rather than refused, and the table count confirms that
    // no more were stored than returned.
    EXPECT_EQ(gen(7000, "qr").size(), 5000u);
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM qr_codes"), 5000);

    // A high code typed into a member record moves the series on, past six digits.
    app.call("add_member", {{"token", adm}, {"member", member("M", "X", "male", {{"qrCode", "MEM-999999"}})}});
    // Generation had reached MEM-005000, so the jump comes from the member's code alone. Six
    // digits is a minimum width: 999999 + 1 is written in full with seven.
    EXPECT_EQ(codes(gen(2, "qr")), (std::vector<std::string>{"MEM-1000000", "MEM-1000001"}));
    // BAR- series is independent of it.
    EXPECT_EQ(codes(gen(1, "barcode")), (std::vector<std::string>{"BAR-000001"}));
    // A number at the top of 64 bits cannot be continued: a clear error and nothing written.
    db::exec(app.conn(), "INSERT INTO qr_codes (code, batch_id, created_at, code_format) VALUES ('BAR-9223372036854775807', 'x', 0, 'barcode')");
    // Counted after the planted row, so the comparison below sees just what the failing call
    // wrote.
    int64_t before = num(app, "SELECT COUNT(*) FROM qr_codes");
    EXPECT_EQ(app.err("generate_qr_codes", {{"token", adm}, {"count", 1}, {"format", "barcode"}}), "Arithmetic overflow");
    EXPECT_EQ(num(app, "SELECT COUNT(*) FROM qr_codes"), before);
}

TEST_F(Codes, BindingFreeCodes) {
    db::set_setting(app.conn(), "qr_card_fee", "25");
    gen(1, "barcode");
    // This caller may create members but is limited to male ones, which the refusal for F further
    // down relies on.
    std::string male = app.user_token({"members:create"}, "male");
    app.call("add_member", {{"token", adm}, {"member", member("A")}});
    app.call("add_member", {{"token", adm}, {"member", member("F", "F", "female")}});

    // Only BAR- codes free: no stock, no code.
    EXPECT_EQ(app.call("check_qr_stock", {{"token", adm}}), 0);
    EXPECT_EQ(app.err("generate_unique_qr_for_member", {{"token", adm}, {"memberId", "A"}}), "ERR_NO_AVAILABLE_QR");
    // The failed binding must not charge the fee either. COALESCE is needed because joining text
    // to a NULL code gives NULL in SQL.
    EXPECT_EQ(str(app, "SELECT COALESCE(qr_code, 'none') || ':' || qr_card_fee FROM members WHERE id = 'A'"), "none:0");

    // The higher code is inserted first and both share one instant, so receiving MEM-000002 shows
    // that the lowest code is picked, not the first stored.
    db::exec(app.conn(), "INSERT INTO qr_codes (code, batch_id, created_at, code_format) VALUES "
                         "('MEM-000010', 'b', 0, 'qr'), ('MEM-000002', 'b', 0, 'qr')");
    EXPECT_EQ(app.call("check_qr_stock", {{"token", adm}}), 2);
    EXPECT_EQ(app.call("generate_unique_qr_for_member", {{"token", adm}, {"memberId", "A"}}), "MEM-000002");
    // The fee setting is copied to the member at binding time, and the code row points back to the
    // member, so both sides of the link are checked.
    EXPECT_EQ(str(app, "SELECT qr_code || ':' || qr_card_fee FROM members WHERE id = 'A'"), "MEM-000002:25");
    EXPECT_EQ(str(app, "SELECT assigned_member_id FROM qr_codes WHERE code = 'MEM-000002'"), "A");
    // A member with a code keeps it; nothing is written.
    db::set_setting(app.conn(), "qr_card_fee", "99");
    EXPECT_EQ(app.call("generate_unique_qr_for_member", {{"token", adm}, {"memberId", "A"}}), "MEM-000002");
    // Still 25 although the setting is now 99: asking again does not charge again.
    EXPECT_EQ(num(app, "SELECT qr_card_fee FROM members WHERE id = 'A'"), 25);
    // An empty stored code (from an older version) is treated as none.
    db::exec(app.conn(), "UPDATE members SET qr_code = '' WHERE id = 'F'");
    EXPECT_EQ(app.err("generate_unique_qr_for_member", {{"token", male}, {"memberId", "F"}}),
              "You're not allowed to see this member's data");
    // MEM-000010 is still free here, so the refused call above did not use it up.
    EXPECT_EQ(app.call("generate_unique_qr_for_member", {{"token", adm}, {"memberId", "F"}}), "MEM-000010");
    EXPECT_EQ(app.call("check_qr_stock", {{"token", adm}}), 0);

    // An unknown member is refused instead of binding a code to nobody.
    gen(1, "qr");
    EXPECT_EQ(app.err("generate_unique_qr_for_member", {{"token", adm}, {"memberId", "NOPE"}}), "Member not found");
    EXPECT_EQ(app.call("check_qr_stock", {{"token", adm}}), 1);
}

TEST_F(Codes, DeletingABatchKeepsBoundCodes) {
    gen(50, "qr", "fifty");
    // The three members take the lowest codes, MEM-000001 to MEM-000003, leaving 47 of the 50 free
    // for the deletion to remove.
    for (const char* id : {"A", "B", "C"}) {
        app.call("add_member", {{"token", adm}, {"member", member(id)}});
        app.call("generate_unique_qr_for_member", {{"token", adm}, {"memberId", id}});
    }
    app.call("delete_qr_batch", {{"token", adm}, {"batchId", "fifty"}});
    Json batches = app.call("get_qr_batches", {{"token", adm}});
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0]["count"], 3);
    EXPECT_EQ(app.call("check_qr_stock", {{"token", adm}}), 0);
    // Deleting a batch that doesn't exist succeeds and is audited like a real deletion.
    app.call("delete_qr_batch", {{"token", adm}, {"batchId", "unknown"}});
    EXPECT_EQ(str(app, "SELECT group_concat(resource_id, ',') FROM audit_logs WHERE action = 'delete_qr_batch'"), "fifty,unknown");
    // Numbering continues above the highest remaining code.
    EXPECT_EQ(codes(gen(1, "qr")), (std::vector<std::string>{"MEM-000004"}));
}

}  // namespace
