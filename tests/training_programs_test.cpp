// Training programs and their done-checks through the dispatcher.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "training_helpers.hpp"

namespace {

// Two days of three exercises make 6 items a week. Saved with the default 4 weeks, that is a total
// of 24.
const char* const DAYS_2x3 =
    R"({"days":[{"day":"Sat","exercises":[{"name":"a"},{"name":"b"},{"name":"c"}]},)"
    R"({"day":"Mon","exercises":[{"name":"d"},{"name":"e"},{"name":"f"}]}],"meals":[]})";

// A valid program with defaults. Fields in `extra` replace a default of the same name or are added
// to it, so a test spells out just what matters to it.
Json program(const Json& extra = Json::object()) {
    Json p = {{"title", "Plan"}, {"weeks", 4}, {"data", DAYS_2x3}};
    for (auto it = extra.begin(); it != extra.end(); ++it) p[it.key()] = it.value();
    return p;
}

// Members are built in the order they are declared: the clock is fixed before the app starts, and
// the app exists before the admin token is requested. Keep that order when adding members.
struct Programs : ::testing::Test {
    fx::FixedClock clock{tt::local_ms("2025-03-10")};
    fx::TestApp app;
    std::string admin = app.admin_token();

    // An empty token means the admin. Returns the id that the command answers, which differs from
    // the one sent when that id matches no program.
    std::string save(const Json& p, const std::string& token = "") {
        return app.call("save_program", {{"token", token.empty() ? admin : token}, {"program", p}}).get<std::string>();
    }
    Json full(const std::string& id) { return app.call("get_program", {{"token", admin}, {"id", id}}); }
    // Weeks count from 1, days and exercises from 0, as positions in the document. `extra` adds
    // optional fields such as weight, reps and note.
    void tick(const std::string& id, int week, int day, int ex, bool done = true, const Json& extra = Json::object()) {
        Json a = {{"token", admin}, {"programId", id}, {"week", week}, {"day", day}, {"ex", ex}, {"done", done}};
        for (auto it = extra.begin(); it != extra.end(); ++it) a[it.key()] = it.value();
        app.call("toggle_program_check", a);
    }
};

TEST_F(Programs, CreateThenEditByExistenceWithAudit) {
    std::string id = save(program({{"title", "  Cut  "}}));
    EXPECT_EQ(id.size(), 36u);
    // Time has to move between the two saves, or updatedAt would equal createdAt and the strict
    // comparison below would fail.
    clock.advance(1000);
    EXPECT_EQ(save(program({{"id", id}, {"title", "Bulk"}, {"notes", ""}})), id);
    Json p = full(id);
    EXPECT_EQ(p["title"], "Bulk");
    EXPECT_EQ(p["status"], "active");
    EXPECT_EQ(p["notes"], "");           // stored as received
    EXPECT_EQ(p["memberId"], nullptr);
    EXPECT_GT(p["updatedAt"].get<int64_t>(), p["createdAt"].get<int64_t>());
    // An id that matches no program gets a new id.
    std::string other = save(program({{"id", "no-such-program"}}));
    // The unknown id is neither an error nor adopted: the save counts as a create, which the audit
    // list below confirms.
    EXPECT_NE(other, "no-such-program");
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM member_programs WHERE id = 'no-such-program'"), 0);
    // The audit details hold the trimmed title: "  Cut  " was sent and Cut is logged.
    EXPECT_EQ(tt::audits(app), (std::vector<std::string>{"create_program/workouts/" + id + "/Cut",
                                                         "update_program/workouts/" + id + "/Bulk",
                                                         "create_program/workouts/" + other + "/Plan"}));
    // An edit needs workouts:edit, a create workouts:create.
    std::string creator = app.user_token({"workouts:create"});
    // Which right is needed depends on whether the id matches a stored program. The same command
    // with the same fields but no id would have been a create, which this user may do.
    EXPECT_EQ(app.err("save_program", {{"token", creator}, {"program", program({{"id", id}})}}),
              "PERMISSION_DENIED:workouts:edit");
    std::string editor = app.user_token({"workouts:edit"});
    EXPECT_EQ(app.err("save_program", {{"token", editor}, {"program", program()}}),
              "PERMISSION_DENIED:workouts:create");
}

TEST_F(Programs, DocumentSizeWeeksAndCounts) {
    // The wrapper takes 8 bytes, 6 before the filler and 2 after it, so the result has exactly the
    // requested length. `bytes` must be at least 8, or the unsigned subtraction wraps around.
    auto doc_of = [](size_t bytes) {
        std::string s = "{\"x\":\"";
        s += std::string(bytes - 8, 'a');
        s += "\"}";
        return s;
    };
    ASSERT_EQ(doc_of(400'000).size(), 400'000u);
    // The limit is inclusive: 400,000 bytes are accepted and 400,001 are refused.
    save(program({{"data", doc_of(400'000)}}));
    EXPECT_EQ(app.err("save_program", {{"token", admin}, {"program", program({{"data", doc_of(400'001)}})}}),
              "Invalid program data");
    EXPECT_EQ(app.err("save_program", {{"token", admin}, {"program", program({{"data", "{not json"}})}}),
              "Invalid program data");
    // Title and document are both bad here; the answer shows that the title is checked first.
    EXPECT_EQ(app.err("save_program", {{"token", admin}, {"program", program({{"title", "   "}, {"data", "{"}})}}),
              "Enter the program name");

    // Weeks are clamped to 1..52 when saved, and the total is the items of one week times the
    // stored weeks. In the third row the first day has 2 exercises, while the day without a list
    // and the day with a string add none: 2 x 3 weeks = 6. In the last row 60 weeks become 52, and
    // 6 x 52 = 312.
    struct Case {
        const char* data;
        int weeks;
        int64_t stored_weeks, total;
    } cases[] = {
        {"{}", 4, 4, 0},
        {"[]", 4, 4, 0},
        {R"({"days":[{"exercises":[1,2]},{"title":"rest"},{"exercises":"x"}]})", 3, 3, 6},
        {DAYS_2x3, 0, 1, 6},
        {DAYS_2x3, -7, 1, 6},
        {DAYS_2x3, 60, 52, 312},
    };
    // Removes the program of the size check above. The loop expects a list of exactly one, so each
    // round also deletes its own program at the end.
    app.exec("DELETE FROM member_programs");
    for (const auto& c : cases) {
        std::string id = save(program({{"data", c.data}, {"weeks", c.weeks}}));
        Json list = app.call("get_programs", {{"token", admin}});
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0]["weeks"], c.stored_weeks) << c.data;
        EXPECT_EQ(list[0]["totalItems"], c.total) << c.data << " weeks " << c.weeks;
        app.call("delete_program", {{"token", admin}, {"id", id}});
    }
    // A stored week count below 1 counts one week.
    std::string id = save(program());
    // Written past the command, because a save would have raised the 0 to 1. The list must protect
    // itself too: 6 items x 1 week = 6.
    app.exec("UPDATE member_programs SET weeks = 0");
    EXPECT_EQ(app.call("get_programs", {{"token", admin}})[0]["totalItems"], 6);
    // Editing the document changes the count on the next list (no stale cached count).
    save(program({{"id", id}, {"data", R"({"days":[{"exercises":[1]}]})"}}));
    // The edit also sent the default 4 weeks, replacing the 0 written above: 1 exercise x 4 weeks
    // = 4.
    EXPECT_EQ(app.call("get_programs", {{"token", admin}})[0]["totalItems"], 4);
}

TEST_F(Programs, ListsTemplatesAndMembersSeparatelyNewestFirst) {
    tt::member(app, "M1");
    std::string a = save(program({{"memberId", "M1"}}));
    // The list is sorted by time of change, so the clock moves between saves to give each program
    // a distinct place.
    clock.advance(10);
    std::string b = save(program({{"memberId", "M1"}}));
    clock.advance(10);
    std::string t = save(program({{"isTemplate", true}}));
    Json list = app.call("get_programs", {{"token", admin}});
    // Three programs exist, but without the templates flag the template is left out.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], b);
    EXPECT_EQ(list[1]["memberName"], "Member M1");
    EXPECT_EQ(list[1]["memberPhone"], "0100M1");
    // An explicit null for memberId is accepted and does not narrow the list of templates.
    Json tl = app.call("get_programs", {{"token", admin}, {"memberId", nullptr}, {"templates", true}});
    ASSERT_EQ(tl.size(), 1u);
    EXPECT_EQ(tl[0]["id"], t);
    EXPECT_EQ(tl[0]["isTemplate"], true);
    EXPECT_EQ(app.call("get_programs", {{"token", admin}, {"memberId", "M1"}}).size(), 2u);
    // Checks count into doneItems and lastDoneAt.
    clock.advance(10);
    tick(a, 1, 0, 0);
    tick(a, 9, 5, 7);   // outside the shape, still counted until the next save
    Json first = app.call("get_programs", {{"token", admin}})[0];
    // Program b was saved later and headed the list until now.
    EXPECT_EQ(first["id"], a);   // the tick moved updated_at
    EXPECT_EQ(first["doneItems"], 2);
    EXPECT_EQ(first["lastDoneAt"], clock.now);
    // Index 1 is now b, which has no checks: its last time is null and not zero.
    EXPECT_EQ(app.call("get_programs", {{"token", admin}})[1]["lastDoneAt"], nullptr);
}

TEST_F(Programs, FemaleScopeTable) {
    tt::member(app, "F1", "female");
    tt::member(app, "M1", "male");
    std::string pf = save(program({{"memberId", "F1"}}));
    std::string pm = save(program({{"memberId", "M1"}}));
    std::string pn = save(program());
    std::string tm = save(program({{"memberId", "M1"}, {"isTemplate", true}}));
    // The user holds all four workouts rights, so the refusals below can come from the female
    // scope alone and not from a missing right.
    std::string female = app.user_token({"workouts:view", "workouts:create", "workouts:edit", "workouts:delete"},
                                        "female");
    const std::string denied = "You're not allowed to see this member's data";

    std::set<std::string> seen;
    // Collected into a set because the clock stands still in this test, so the order of the
    // programs carries no meaning. The general list leaves out the male member's program silently,
    // whereas asking for it by id or member is refused.
    for (const auto& p : app.call("get_programs", {{"token", female}})) seen.insert(p["id"].get<std::string>());
    EXPECT_EQ(seen, (std::set<std::string>{pf, pn}));
    // The one template belongs to a male member and is listed all the same: the scope does not
    // filter the template list.
    EXPECT_EQ(app.call("get_programs", {{"token", female}, {"templates", true}}).size(), 1u);

    // `args` is not const because the loop adds the token to it. The two overwrite cases matter
    // most: the program sent names no member or a female one, so the check has to look at the
    // member already stored. Otherwise a male member's program could be taken over by reassigning
    // it.
    struct Case {
        const char* what;
        const char* name;
        Json args;
    } refused[] = {
        {"list of a male member", "get_programs", {{"memberId", "M1"}}},
        {"read a male program", "get_program", {{"id", pm}}},
        {"create for a male member", "save_program", {{"program", program({{"memberId", "M1"}})}}},
        {"overwrite a male program keeping its member", "save_program", {{"program", program({{"id", pm}})}}},
        {"reassign a male program to a female", "save_program",
         {{"program", program({{"id", pm}, {"memberId", "F1"}})}}},
        {"re-status a male program", "set_program_status", {{"id", pm}, {"status", "paused"}}},
        {"tick a male program", "toggle_program_check",
         {{"programId", pm}, {"week", 1}, {"day", 0}, {"ex", 0}, {"done", true}}},
        {"delete a male program", "delete_program", {{"id", pm}}},
    };
    for (auto& c : refused) {
        c.args["token"] = female;
        EXPECT_EQ(app.err(c.name, c.args), denied) << c.what;
    }
    // Read back as admin to show that no refused command wrote first and failed afterwards: the
    // member, the status and the empty checks are as they were.
    Json p = full(pm);
    EXPECT_EQ(p["memberId"], "M1");
    EXPECT_EQ(p["status"], "active");
    EXPECT_EQ(p["checks"].size(), 0u);
    // Her own and member-less programs pass.
    app.call("save_program", {{"token", female}, {"program", program({{"id", pf}, {"title", "Hers"}})}});
    // A program without a member has no gender to compare, so the female scope lets it through.
    app.call("set_program_status", {{"token", female}, {"id", pn}, {"status", "paused"}});
    EXPECT_EQ(full(pn)["status"], "paused");
    (void)tm;
}

TEST_F(Programs, StatusAndDelete) {
    std::string id = save(program());
    for (const char* s : {"paused", "completed", "archived", "active"})
        app.call("set_program_status", {{"token", admin}, {"id", id}, {"status", s}});
    // The status is compared with its case, so "Active" fails although "active" is accepted above.
    for (const char* s : {"Active", "", "done"})
        EXPECT_EQ(app.err("set_program_status", {{"token", admin}, {"id", id}, {"status", s}}), "Invalid status") << s;
    // An unknown id is accepted quietly here, unlike toggle_program_check, which answers "Program
    // not found".
    app.call("set_program_status", {{"token", admin}, {"id", "no-such"}, {"status", "paused"}});
    tick(id, 1, 0, 0);
    tick(id, 2, 1, 2);
    app.call("delete_program", {{"token", admin}, {"id", id}});
    // Repeated on purpose: deleting a program that is already gone succeeds and is audited again,
    // which accounts for the count of 2 below.
    app.call("delete_program", {{"token", admin}, {"id", id}});
    // Both ticks were removed together with the program, leaving no orphaned rows.
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM program_checks"), 0);
    EXPECT_EQ(app.err("get_program", {{"token", admin}, {"id", id}}), "Program not found");
    auto log = tt::audits(app);
    EXPECT_EQ(std::count(log.begin(), log.end(), "delete_program/workouts/" + id + "/-"), 2);
    EXPECT_EQ(log.size(), 3u);   // create + two deletes; status changes and ticks write none
}

TEST_F(Programs, ChecksTruncateAndReTick) {
    std::string id = save(program());
    std::string first_user;
    // The right progress:create alone is enough to tick. The id of this user is kept to see later
    // whose name stays on the check.
    std::string staff = app.user_token({"progress:create"}, "all", false, &first_user);
    std::string reps50, note250;
    // Each of these letters takes 2 bytes in UTF-8, so a limit in bytes and a limit in characters
    // give different results. Fifty letters are cut to 40, which is 80 bytes; a cut at 40 bytes
    // would have left 20 letters.
    for (int i = 0; i < 50; ++i) reps50 += "ع";
    for (int i = 0; i < 250; ++i) note250 += "n";
    app.call("toggle_program_check", {{"token", staff}, {"programId", id}, {"week", 1}, {"day", 0}, {"ex", 1},
                                      {"done", true}, {"weight", 60}, {"reps", reps50}, {"note", note250}});
    Json c = full(id)["checks"][0];
    EXPECT_EQ(c["reps"].get<std::string>().size(), 80u);   // 40 Arabic letters, 2 bytes each
    EXPECT_EQ(c["note"].get<std::string>(), std::string(200, 'n'));
    EXPECT_EQ(c["weight"], 60.0);

    clock.advance(5000);
    // The same week, day and exercise again, this time by the admin. The existing check takes over
    // the new values and the new time.
    tick(id, 1, 0, 1, true, {{"weight", 62.5}, {"reps", ""}});
    c = full(id)["checks"][0];
    EXPECT_EQ(c["weight"], 62.5);
    // Empty reps are stored as an empty string, while a field that is not sent becomes null.
    EXPECT_EQ(c["reps"], "");
    EXPECT_EQ(c["note"], nullptr);   // re-tick without a note clears it
    EXPECT_EQ(c["doneAt"], clock.now);
    tick(id, 1, 0, 1, true, {{"weight", nullptr}, {"reps", nullptr}, {"note", nullptr}});
    EXPECT_EQ(full(id)["checks"][0]["weight"], nullptr);
    // The check still names the user who ticked it first, although the admin has ticked it twice
    // since.
    EXPECT_EQ(tt::str(app, "SELECT user_id FROM program_checks"), first_user);

    // Unticking a key that is not ticked still moves updated_at.
    clock.advance(5000);
    tick(id, 3, 1, 2, false);
    EXPECT_EQ(full(id)["updatedAt"], clock.now);
    // A program that is gone, or never was, gets no tick (nor an untick).
    std::string gone = save(program());
    app.call("delete_program", {{"token", admin}, {"id", gone}});
    // Not zero: the check on the first program is still there and must survive the refusals below.
    int64_t before = tt::num(app, "SELECT COUNT(*) FROM program_checks");
    // Tries an id that never existed and a deleted one, each with a tick and an untick. The loop
    // variable hides the outer `id`, so the live program is not touched here.
    for (const std::string& id : {std::string("ghost"), gone})
        for (bool done : {true, false})
            EXPECT_EQ(app.err("toggle_program_check", {{"token", admin}, {"programId", id}, {"week", 1}, {"day", 0},
                                                       {"ex", 0}, {"done", done}}),
                      "Program not found")
                << id << " " << done;
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM program_checks"), before);
}

TEST_F(Programs, SavingTrimsChecksToTheNewShape) {
    std::string id = save(program({{"weeks", 6}}));
    // Ticks the full shape, 6 weeks x 2 days x 3 exercises = 36 checks, so that whatever is
    // missing later was removed by a save.
    for (int w = 1; w <= 6; ++w)
        for (int d = 0; d < 2; ++d)
            for (int e = 0; e < 3; ++e) tick(id, w, d, e);
    // Reads the remaining checks afresh at each call, as "week-day-exercise" texts, so "2-1-2" is
    // week 2, second day, third exercise.
    auto keys = [&] {
        return db::collect<std::string>(app.conn(),
                                        "SELECT week || '-' || day || '-' || ex FROM program_checks ORDER BY week, day, ex",
                                        {}, [](const db::Stmt& s) { return s.text(0); });
    };
    // 6 weeks saved as 4, and the second day's last exercise removed.
    save(program({{"id", id},
                  {"weeks", 4},
                  {"data", R"({"days":[{"exercises":[1,2,3]},{"exercises":[1,2]}]})"}}));
    auto k = keys();
    // Per week 3 exercises remain on the first day and 2 on the second, so 5 x 4 weeks = 20.
    EXPECT_EQ(k.size(), 4u * 5u);
    // Three edges of the new shape: an exercise that was removed within a kept week, a week past
    // the new end, and the last position that is still valid and must keep its tick.
    EXPECT_EQ(std::count(k.begin(), k.end(), "2-1-2"), 0);
    EXPECT_EQ(std::count(k.begin(), k.end(), "5-0-0"), 0);
    EXPECT_EQ(std::count(k.begin(), k.end(), "4-1-1"), 1);
    // Dropping the second day removes its checks; no days list removes them all.
    save(program({{"id", id}, {"weeks", 4}, {"data", R"({"days":[{"exercises":[1,2,3]}]})"}}));
    // One day of 3 exercises over 4 weeks leaves 12.
    EXPECT_EQ(keys().size(), 4u * 3u);
    save(program({{"id", id}, {"weeks", 4}, {"data", R"({"meals":[]})"}}));
    EXPECT_EQ(keys().size(), 0u);
}

TEST_F(Programs, ArgumentDecoding) {
    std::string id = save(program());
    // A complete, valid call. Each case below alters or drops a single field, so the error can be
    // traced to that field.
    Json base = {{"token", admin}, {"programId", id}, {"week", 1}, {"day", 0}, {"ex", 0}, {"done", true}};
    for (const char* key : {"week", "day", "ex"}) {
        // Numbers are not converted: 1.0 is refused because it is a floating-point value in JSON,
        // even though it is whole, and so is the text "1".
        for (const Json& bad : {Json(1.0), Json("1")}) {
            Json a = base;
            a[key] = bad;
            EXPECT_NE(app.err("toggle_program_check", a).find(std::string("invalid args `") + key + "`"),
                      std::string::npos)
                << key;
        }
    }
    Json a = base;
    // `done` has no default; leaving it out must not be taken for an untick.
    a.erase("done");
    EXPECT_NE(app.err("toggle_program_check", a).find("`done`"), std::string::npos);
    // None of the refused calls stored a check.
    EXPECT_EQ(tt::num(app, "SELECT COUNT(*) FROM program_checks"), 0);
    Json missing = program();
    missing.erase("weeks");
    // The week count is required in the program as well. A missing one is refused by name, whereas
    // a present value out of range is clamped.
    EXPECT_NE(app.err("save_program", {{"token", admin}, {"program", missing}}).find("weeks"), std::string::npos);
}

}  // namespace
