// Numbers the database cannot keep are refused by the argument decoder.
#include "fixture.hpp"
#include "members_frontdesk_helpers.hpp"

namespace {

TEST(DispatchFiniteNumbers, InfinityIsRefusedWithTheTypeReason) {
    fx::TestApp app;
    std::string token = app.admin_token();
    fdt::add_member(app, {});
    std::string member = fdt::str(app, "SELECT id FROM members LIMIT 1");
    struct Case {
        std::string weight;
        std::string reason;  // "" when accepted
    } cases[] = {
        {"1e999", "invalid type: floating point `inf`, expected f64"},
        {"-1e999", "invalid type: floating point `-inf`, expected f64"},
        {"1e308", ""},
        {"72.5", ""},
        {"72", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weight);
        // Sent as text: a JSON value built here could not hold 1e999 at all.
        std::string body = R"({"token":")" + token + R"(","entry":{"memberId":")" + member +
                           R"(","weightKg":)" + c.weight + "}}";
        auto r = dispatch::dispatch_command(*app.state, "add_progress", body);
        ASSERT_TRUE(r);
        if (c.reason.empty()) {
            EXPECT_TRUE(r->ok) << r->text;
        } else {
            EXPECT_FALSE(r->ok);
            EXPECT_EQ(r->text, "invalid args `entry` for command `add_progress`: " + c.reason);
        }
    }
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM member_progress"), 3);  // the three finite ones only
}

}  // namespace
