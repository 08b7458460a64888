// Template commands and the message log through the dispatcher.
#include <gtest/gtest.h>

#include "training_helpers.hpp"

namespace {

// Builds a template as a client sends it. The isSystem true and createdAt 5 are there to be
// ignored: the first row saved below is expected with is_system 0 and the clock's own time.
Json tmpl(const std::string& id, const std::string& title, const std::string& body = "Hi {first_name}") {
    return {{"id", id}, {"category", "offers"}, {"title", title}, {"body", body}, {"isSystem", true}, {"createdAt", 5}};
}

// The steps build on each other: the rows added here under a generated id, MY-ID and NEW-2 make up
// the 3 in the later count.
TEST(Templates, SaveRulesAndDelete) {
    fx::FixedClock clock{tt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string admin = app.admin_token();
    std::string none = app.user_token({});
    // Required fields come before the permission.
    EXPECT_EQ(app.err("save_template", {{"token", none}, {"template", tmpl("", "  ")}}), "Title and text are required");
    EXPECT_EQ(app.err("save_template", {{"token", none}, {"template", tmpl("", "T", " \n ")}}),
              "Title and text are required");
    // With title and text valid, the permission is checked next. The id is empty, so this is an
    // add, yet the refusal names messages:edit, not messages:create.
    EXPECT_EQ(app.err("save_template", {{"token", none}, {"template", tmpl("", "T")}}), "PERMISSION_DENIED:messages:edit");

    std::string creator = app.user_token({"messages:create"});
    // An empty id asks for a generated one of 36 characters. The title is stored trimmed while the
    // body keeps its leading spaces, though a body of nothing but blanks was refused above.
    std::string id = app.call("save_template", {{"token", creator}, {"template", tmpl("", "  Promo  ", "  body")}});
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(tt::str(app, "SELECT title || '|' || body || '|' || is_system || '|' || created_at FROM message_templates "
                           "WHERE id = ?1",
                      {id}),
              "Promo|  body|0|" + std::to_string(clock.now));
    // An id with no row yet is kept as given and counts as an add, so messages:create is enough.
    // Once the row exists, the same id means a change.
    EXPECT_EQ(app.call("save_template", {{"token", creator}, {"template", tmpl("MY-ID", "Given")}}), "MY-ID");
    // messages:create adds but cannot change.
    EXPECT_EQ(app.err("save_template", {{"token", creator}, {"template", tmpl("MY-ID", "Changed")}}),
              "PERMISSION_DENIED:messages:edit");
    std::string editor = app.user_token({"messages:edit"});
    EXPECT_EQ(app.call("save_template", {{"token", editor}, {"template", tmpl("MY-ID", "Changed")}}), "MY-ID");
    // messages:edit covers adding as well as changing, so an editor needs no messages:create.
    EXPECT_EQ(app.call("save_template", {{"token", editor}, {"template", tmpl("NEW-2", "Editor adds")}}), "NEW-2");
    EXPECT_EQ(tt::str(app, "SELECT title FROM message_templates WHERE id = 'MY-ID'"), "Changed");
    // An edited built-in template stays built-in and keeps its time.
    std::string sys_id = tt::str(app, "SELECT id FROM message_templates WHERE is_system = 1 LIMIT 1");
    int64_t sys_at = tt::num(app, "SELECT created_at FROM message_templates WHERE id = ?1", {sys_id});
    app.call("save_template", {{"token", admin}, {"template", tmpl(sys_id, "Mine now")}});
    Json all = app.call("get_templates", {{"token", admin}});
    // Saving over MY-ID and over the built-in row replaced them in place, so the edits add nothing
    // to the 50.
    EXPECT_EQ(all.size(), 47u + 3u);
    for (const auto& t : all)
        if (t["id"] == sys_id) {
            EXPECT_EQ(t["isSystem"], true);
            EXPECT_EQ(t["createdAt"], sys_at);
            EXPECT_EQ(t["category"], "offers");
        }
    EXPECT_EQ(all.front()["category"], "absence");
    app.call("delete_template", {{"token", admin}, {"id", sys_id}});
    app.call("delete_template", {{"token", admin}, {"id", "missing"}});
    // 50 less the one built-in row; deleting an id that has no row removes nothing.
    EXPECT_EQ(app.call("get_templates", {{"token", admin}}).size(), 49u);
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST(MessageLog, LogListAndMessagedToday) {
    // 23:30 UTC: at +120 the local day began at 22:00 UTC.
    int64_t day = *db::parse_date_ms("2025-03-10", 0);
    // 21:59 UTC is 23:59 local at +120, one minute before the local day turns. EARLY must
    // therefore fall outside the local today but inside the UTC one.
    fx::FixedClock clock{day + 21 * 3'600'000 + 59 * 60'000};
    fx::TestApp app;
    std::string sender_id;
    std::string sender = app.user_token({"messages:create", "messages:view"}, "all", false, &sender_id);
    app.call("log_messages", {{"token", sender}, {"entries", {{{"memberId", "EARLY"}, {"body", "x"}}}}});
    // Exactly local midnight, so the entries logged here test that the start of the day is
    // inclusive.
    clock.set(day + 22 * 3'600'000);
    app.call("log_messages", {{"token", sender},
                              {"entries",
                               {{{"memberId", "M1"}, {"memberName", "Ann"}, {"phone", "0100"}, {"templateTitle", "T"},
                                 {"body", "first"}},
                                {{"memberId", nullptr}, {"body", "second"}}}}});
    clock.set(day + 23 * 3'600'000 + 30 * 60'000);
    app.call("log_messages", {{"token", sender}, {"entries", {{{"memberId", "M1"}, {"body", "again"}}}}});
    app.call("log_messages", {{"token", sender}, {"entries", Json::array()}});
    // 1 + 2 + 1 entries; the empty list is accepted and adds no row.
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM message_logs"), 4);
    // M1 was logged twice but is listed once, the entry with a null memberId gives no item, and
    // EARLY belongs to yesterday.
    EXPECT_EQ(app.call("get_messaged_today", {{"token", sender}, {"tzOffset", 120}}), Json::array({"M1"}));
    EXPECT_EQ(app.call("get_messaged_today", {{"token", sender}, {"tzOffset", 0}}).size(), 2u);   // since 00:00 UTC
    EXPECT_NE(app.err("get_messaged_today", {{"token", sender}}).find("missing required key tzOffset"),
              std::string::npos);
    // 2^62 minutes would overflow int64 when turned into milliseconds, so the offset has to be
    // refused before it is used.
    EXPECT_EQ(app.err("get_messaged_today", {{"token", sender}, {"tzOffset", int64_t(1) << 62}}),
              "Invalid time-zone offset");

    Json logs = app.call("get_message_logs", {{"token", sender}});
    ASSERT_EQ(logs.size(), 4u);
    EXPECT_EQ(logs[0]["body"], "again");
    // The two entries of one call share one instant; both come back.
    EXPECT_EQ(logs[1]["createdAt"], logs[2]["createdAt"]);
    // Rows with the same createdAt may come back in either order, so the entry is found by its
    // body.
    Json first = logs[1]["body"] == "first" ? logs[1] : logs[2];
    // The whole object is compared, so an extra or missing key fails too. The id and userName are
    // copied from the result because the test does not know them beforehand.
    EXPECT_EQ(first, Json({{"id", first["id"]},
                           {"memberId", "M1"},
                           {"memberName", "Ann"},
                           {"phone", "0100"},
                           {"templateTitle", "T"},
                           {"body", "first"},
                           {"userName", first["userName"]},
                           {"createdAt", day + 22 * 3'600'000}}));
    EXPECT_FALSE(first["userName"].is_null());
    // A deleted sender leaves userName null.
    app.exec("DELETE FROM sessions");
    // The log rows outlive their sender. With the sessions gone as well, the next read goes
    // through a newly made user.
    db::exec(app.conn(), "DELETE FROM users WHERE id = ?1", {sender_id});
    std::string viewer = app.user_token({"messages:view"});
    EXPECT_EQ(app.call("get_message_logs", {{"token", viewer}})[0]["userName"], nullptr);
    // One entry that does not decode refuses the whole call.
    std::string writer = app.user_token({"messages:create"});
    // The first entry is fine and the second has no body. The count of 4 below proves that the
    // good one was not stored either.
    EXPECT_NE(app.err("log_messages", {{"token", writer}, {"entries", {{{"body", "ok"}}, {{"memberId", "M9"}}}}})
                  .find("invalid args `entries`"),
              std::string::npos);
    EXPECT_NE(app.err("log_messages", {{"token", writer}}).find("missing required key entries"), std::string::npos);
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM message_logs"), 4);
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM audit_logs"), 0);
}

TEST(MessageLog, LimitDefaultsTo300AndPassesThrough) {
    fx::TestApp app;
    std::string admin = app.admin_token();
    {
        db::Tx tx(app.conn());
        // Times run from 0 to 319, one per row, so the newest row is known. The shared transaction
        // spares a commit per insert.
        for (int i = 0; i < 320; ++i)
            db::exec(app.conn(), "INSERT INTO message_logs (body, created_at) VALUES ('b', ?1)", {int64_t(i)});
        tx.commit();
    }
    // A negative limit returns everything, as LIMIT does in SQLite, and 500 is not cut to 300:
    // that number is a default, not a maximum.
    struct Case {
        Json limit;
        size_t rows;
    } cases[] = {{nullptr, 300}, {-1, 320}, {0, 0}, {5, 5}, {500, 320}};
    for (const auto& c : cases) {
        Json a = {{"token", admin}};
        // A null case means the key is left out of the call, not sent as null.
        if (!c.limit.is_null()) a["limit"] = c.limit;
        Json rows = app.call("get_message_logs", a);
        EXPECT_EQ(rows.size(), c.rows) << c.limit;
        if (!rows.empty()) {
            // Newest first: a short limit must drop the oldest rows, so 5 gives 319 down to 315.
            EXPECT_EQ(rows[0]["createdAt"], 319);
        }
    }
}

}  // namespace
