// Member import through the dispatcher: skips with reasons, defaults, card codes,
// payments on request, and one transaction for the whole file.
#include <gtest/gtest.h>

#include "members_frontdesk_helpers.hpp"

namespace {

using fdt::at_local;

// An imported member's id is the import instant in milliseconds followed by the row's four-digit
// position, counted from 0. The clock stands still, so instant is known before the import and
// instant + "0001" names the second row sent. This also means that two imports in one test would
// build the same ids.
struct ImportTest : ::testing::Test {
    fx::FixedClock clock{at_local("2025-03-01")};
    fx::TestApp app;
    std::string uid;
    std::string token = app.user_token({"members:create"}, "all", false, &uid);
    std::string instant = std::to_string(clock.now);

    // An empty token argument stands for the fixture's own caller, who may create members of both
    // genders.
    Json import(const Json& rows, bool payments = false, const std::string& as = "") {
        return app.call("import_members", {{"token", as.empty() ? token : as}, {"rows", rows}, {"recordPayments", payments}});
    }
    // Casting to TEXT lets amounts and dates be compared with the same string tables. SQL NULL
    // comes back as the word NULL, which keeps it apart from an empty string. The column name is
    // pasted into the statement, so it must be a literal from the test.
    std::string col(const std::string& id, const std::string& column) {
        auto v = db::query_row<std::optional<std::string>>(
            app.conn(), "SELECT CAST(" + column + " AS TEXT) FROM members WHERE id = ?1", {id},
            [](db::Stmt& s) { return s.opt_text(0); });
        return v.value_or("NULL");
    }
};

// Numbers are compared in a normal form without spaces, dashes or the country prefix: "+20 100 000
// 0001" meets the stored 01000000001, and "20 122 333 4444" meets the 0122-333-4444 taken earlier
// in the same import. A number needs at least 8 digits and only 0 to 9 count, so the eleven
// Arabic-Indic digits are invalid.
TEST_F(ImportTest, SkipsDuplicatesAndInvalidRowsWithTheirReasons) {
    fdt::add_member(app, {});  // phone 01000000001
    Json r = import(Json::parse(R"([
        {"fullName": "  Ali  ", "phone": "+20 100 000 0001"},
        {"fullName": "Mona", "phone": "0122-333-4444"},
        {"fullName": "Mona again", "phone": "20 122 333 4444"},
        {"fullName": "   ", "phone": "0155"},
        {"fullName": "Short", "phone": "1234567"},
        {"fullName": "Hindi digits", "phone": "٠١٢٣٤٥٦٧٨٩٠"},
        {"fullName": "Eight", "phone": "12345678"}
    ])"));
    // A skipped row is reported under its trimmed name, or under its phone when the name is blank,
    // so the user can find it in the sheet.
    EXPECT_EQ(r, Json::parse(R"({"imported": 2, "skipped": [
        ["Ali", "Number already registered"],
        ["Mona again", "Number already registered"],
        ["0155", "Invalid name or number"],
        ["Short", "Invalid name or number"],
        ["Hindi digits", "Invalid name or number"]]})"));
    // Positions count every sent row, skipped or not.
    EXPECT_EQ(col(instant + "0001", "full_name"), "Mona");
    // The phone is stored as typed; the normal form serves only to find duplicates.
    EXPECT_EQ(col(instant + "0001", "phone_number"), "0122-333-4444");
    EXPECT_EQ(col(instant + "0006", "full_name"), "Eight");
    // Two imported members and the one seeded at the start.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM members"), 3);
    EXPECT_EQ(fdt::str(app, "SELECT details FROM audit_logs WHERE action = 'import_members'"), "2 members");
}

// Left-out values are filled in turn: the start is today, the length and price come from the
// package or are 30 days and 0, and the paid amount equals the price. Package B therefore runs 60
// days from 2025-03-01 to 2025-04-30. Paying 500 for a price of 400 leaves 0 remaining, not -100.
// A birth date that is not a full date is dropped without costing the row.
TEST_F(ImportTest, DefaultsFromPackageOrThirtyDaysAndPaymentStatus) {
    // The stored name has blanks around it and must still match "Gold" from the sheet.
    app.exec("INSERT INTO packages (id, name, price, duration_days, created_at, sessions) VALUES "
             "('PKG-G', ' Gold ', 500, 60, 0, 12)");
    Json rows = Json::parse(R"([
        {"fullName": "A", "phone": "01000000010"},
        {"fullName": "B", "phone": "01000000011", "packageName": "Gold"},
        {"fullName": "C", "phone": "01000000012", "packageName": "gold", "price": 250},
        {"fullName": "D", "phone": "01000000013", "price": 400, "paid": 500},
        {"fullName": "E", "phone": "01000000014", "price": 400, "paid": 100, "startDate": "2025-02-01",
         "endDate": "2025-02-20"},
        {"fullName": "F", "phone": "01000000015", "price": 400, "paid": 0, "birthDate": "1990-05-06", "notes": "vip"},
        {"fullName": "G", "phone": "01000000016", "price": 0, "birthDate": "1990", "startDate": "2025-03-05",
         "endDate": "2025-03-05"}
    ])");
    EXPECT_EQ(import(rows)["imported"], 7);
    struct Case {
        std::string pos, price, paid, remaining, status, start, end, package, sessions, birth;
    } cases[] = {
        {"0000", "0", "0", "0", "paid", "2025-03-01", "2025-03-31", "NULL", "0", "NULL"},
        {"0001", "500", "500", "0", "paid", "2025-03-01", "2025-04-30", "PKG-G", "12", "NULL"},
        {"0002", "250", "250", "0", "paid", "2025-03-01", "2025-03-31", "NULL", "0", "NULL"},  // case counts
        {"0003", "400", "500", "0", "paid", "2025-03-01", "2025-03-31", "NULL", "0", "NULL"},
        {"0004", "400", "100", "300", "partial", "2025-02-01", "2025-02-20", "NULL", "0", "NULL"},
        {"0005", "400", "0", "400", "unpaid", "2025-03-01", "2025-03-31", "NULL", "0", "1990-05-06"},
        {"0006", "0", "0", "0", "paid", "2025-03-05", "2025-03-05", "NULL", "0", "NULL"},  // a one-day period
    };
    for (const auto& c : cases) {
        std::string id = instant + c.pos;
        SCOPED_TRACE(id);
        EXPECT_EQ(col(id, "subscription_price"), c.price);
        EXPECT_EQ(col(id, "paid_amount"), c.paid);
        EXPECT_EQ(col(id, "remaining_amount"), c.remaining);
        EXPECT_EQ(col(id, "payment_status"), c.status);
        EXPECT_EQ(col(id, "subscription_start_date"), c.start);
        EXPECT_EQ(col(id, "subscription_end_date"), c.end);
        EXPECT_EQ(col(id, "package_id"), c.package);
        EXPECT_EQ(col(id, "sessions_total"), c.sessions);
        EXPECT_EQ(col(id, "birth_date"), c.birth);
        EXPECT_EQ(col(id, "created_at"), instant);
        // The history row must agree with the member on price, paid amount and period, and carries
        // the importing user. One combined count shows that exactly one such row exists.
        EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscriptions WHERE member_id = '" + id +
                            "' AND kind = 'new' AND base_price = " + c.price + " AND total = " + c.price +
                            " AND paid = " + c.paid + " AND start_date = '" + c.start + "' AND end_date = '" + c.end +
                            "' AND user_id = '" + uid + "'"),
                  1);
    }
    EXPECT_EQ(col(instant + "0005", "notes"), "vip");
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments"), 0);  // payments were not asked for
}

// A row with a blank, unreadable or reversed period, or with a negative or absurd amount,
// is a bad row: skipped with its reason, where it used to come in with today's date or 0
// (a date left out altogether still means today and the package's length). Its number
// stays free for a later sound row; a number already registered still says so first.
TEST_F(ImportTest, BadPeriodsAndAmountsAreSkippedWithTheirReasons) {
    fdt::add_member(app, {});  // phone 01000000001
    // A negative price can also arrive through the package, so the amount check has to run after
    // the defaults are filled in.
    app.exec("INSERT INTO packages (id, name, price, duration_days, created_at) VALUES ('PKG-N', 'Odd', -50, 30, 0)");
    const std::string dates = "Enter a valid start date and end date", order = "The end date is before the start date",
                      negative = "Price and paid amount can't be negative";
    // One case has both an empty end date and the package with the negative price, and expects the
    // date reason: the period is checked before the amounts.
    struct Case {
        Json row;
        std::string reason;
    } cases[] = {
        {{{"startDate", ""}, {"endDate", ""}}, dates},
        {{{"startDate", "  "}}, dates},
        {{{"endDate", ""}, {"packageName", "Odd"}}, dates},
        {{{"startDate", "2025/02/01"}}, dates},
        {{{"endDate", "end of March"}}, dates},
        {{{"startDate", "2025-03-02"}, {"endDate", "2025-03-01"}}, order},
        {{{"price", -100}}, negative},
        {{{"price", 300}, {"paid", -200}}, negative},
        {{{"packageName", "Odd"}}, negative},   // the price the package gives
        {{{"price", db::MONEY_MAX + 1}}, fx::MONEY_LIMIT},
        {{{"price", 300}, {"paid", INT64_MAX}}, fx::MONEY_LIMIT},
    };
    Json rows = Json::array(), skipped = Json::array();
    int i = 0;
    for (const auto& c : cases) {
        Json r = c.row;
        r["fullName"] = "Bad " + std::to_string(i);
        // The increment comes after the name has used i. There are eleven cases for ten last
        // digits, so Bad 10 gets the number of Bad 0 again. It still reports its amount and not a
        // duplicate, because a skipped row does not hold its number.
        r["phone"] = "0100000100" + std::to_string(i++ % 10);
        rows.push_back(r);
        skipped.push_back({r["fullName"], c.reason});
    }
    // The limit itself is accepted; only MONEY_MAX + 1 is too much.
    rows.push_back({{"fullName", "Sound"}, {"phone", "01000001000"}, {"price", db::MONEY_MAX}});   // Bad 0's number
    // The empty start date would be an error of its own, but the duplicate is reported first.
    rows.push_back({{"fullName", "Known, no dates"}, {"phone", "01000000001"}, {"startDate", ""}});
    skipped.push_back({"Known, no dates", "Number already registered"});
    Json r = import(rows, true);
    EXPECT_EQ(r["imported"], 1);
    EXPECT_EQ(r["skipped"], skipped);
    // The seeded member and the sound row.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM members"), 2);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscriptions WHERE total = " + std::to_string(db::MONEY_MAX)), 1);
    // Payments were asked for here, so a skipped row that had still booked its money would raise
    // this count.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments"), 1);
}

// Case and surrounding blanks do not matter, and the Arabic word is understood with or without the
// hamza. An empty cell becomes male for a caller who is not limited to one gender.
TEST_F(ImportTest, GenderWords) {
    const char* words[][2] = {{"F", "female"},    {" Female ", "female"}, {"woman", "female"},
                              {"أنثى", "female"}, {"انثى", "female"},     {"m", "male"},
                              {"ذكر", "male"},    {"", "male"}};
    Json rows = Json::array();
    // The eight words give one-digit suffixes, so the numbers are distinct and of equal length,
    // and no row is lost as a duplicate.
    for (size_t i = 0; i < std::size(words); ++i)
        rows.push_back({{"fullName", "P"}, {"phone", "0100000010" + std::to_string(i)}, {"gender", words[i][0]}});
    // A JSON null must be taken like a missing gender, not refused as a wrong type. It is the
    // ninth row, hence position 0008 below.
    rows.push_back({{"fullName", "P"}, {"phone", "01000000200"}, {"gender", nullptr}});
    import(rows);
    char pos[21];  // room for any size_t, so the compiler sees no truncation
    for (size_t i = 0; i < std::size(words); ++i) {
        // Pads to the same four digits as the ids: index 3 becomes "0003".
        std::snprintf(pos, sizeof pos, "%04zu", i);
        EXPECT_EQ(col(instant + pos, "gender"), words[i][1]) << words[i][0];
    }
    EXPECT_EQ(col(instant + "0008", "gender"), "male");
}

// A card code that cannot be given does not cost the row: the member comes in with no code. Within
// one import the first row to name a code gets it, so B is left without the one A took.
TEST_F(ImportTest, OnlyFreeCardCodesAreTaken) {
    fdt::add_member(app, {});
    // This code is held by a member but has no row in qr_codes, so looking only in that table
    // would wrongly find it free.
    app.exec("UPDATE members SET qr_code = 'MEM-000009'");
    // A known code with no member assigned, which is free to take.
    app.exec("INSERT INTO qr_codes (code, batch_id, created_at, code_format) VALUES ('MEM-000002', 'b1', 0, 'barcode')");
    import(Json::parse(R"([
        {"fullName": "A", "phone": "01000000010", "qrCode": " MEM-000001 "},
        {"fullName": "B", "phone": "01000000011", "qrCode": "MEM-000001"},
        {"fullName": "C", "phone": "01000000012", "qrCode": "MEM-000009"},
        {"fullName": "D", "phone": "01000000013", "qrCode": "MEM-000002"},
        {"fullName": "E", "phone": "01000000014", "qrCode": "  "}
    ])"));
    // The blanks around the code in the sheet are trimmed before it is stored.
    EXPECT_EQ(col(instant + "0000", "qr_code"), "MEM-000001");
    EXPECT_EQ(col(instant + "0001", "qr_code"), "NULL");
    EXPECT_EQ(col(instant + "0002", "qr_code"), "NULL");
    EXPECT_EQ(col(instant + "0003", "qr_code"), "MEM-000002");
    EXPECT_EQ(col(instant + "0004", "qr_code"), "NULL");
    // A code not seen before is registered on the spot, under the batch 'import' and already bound
    // to its member.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM qr_codes WHERE code = 'MEM-000001' AND batch_id = 'import' AND "
                        "code_format = 'qr' AND assigned_member_id = '" + instant + "0000'"),
              1);
    // An existing free code keeps its batch and is bound to the member.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM qr_codes WHERE code = 'MEM-000002' AND batch_id = 'b1' AND "
                        "assigned_member_id = '" + instant + "0003'"),
              1);
    // One code was created and one existed before. The refused MEM-000009 did not get a row.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM qr_codes"), 2);
}

// The payment books what was paid, 500, not the price of 400, and is dated at the import even
// though the subscription began in January. A paid amount of 0 makes no payment row.
TEST_F(ImportTest, PaymentsOnlyWhenAskedAtTheImportInstant) {
    import(Json::parse(R"([
        {"fullName": "A", "phone": "01000000010", "price": 400, "paid": 500, "startDate": "2025-01-10"},
        {"fullName": "B", "phone": "01000000011", "price": 300, "paid": 0}
    ])"), true);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments"), 1);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments WHERE member_id = '" + instant +
                        "0000' AND member_name = 'A' AND kind = 'subscription' AND amount = 500 AND method = 'cash' "
                        "AND note = 'Imported from Excel' AND created_at = " + instant + " AND user_id = '" + uid + "'"),
              1);
}

// The created_at of the history row is the earlier of noon on the start date and the import
// instant. For today, noon would lie two hours after the 10:00 import, so the import instant is
// used. This keeps a future start from producing a row stamped later than the clock.
TEST_F(ImportTest, HistoryRowIsDatedNoonOfStartButNeverAfterTheImport) {
    // The import runs at 10:00 local: a start of today or later is dated at the import.
    import(Json::parse(R"([
        {"fullName": "Past", "phone": "01000000010", "startDate": "2025-01-10"},
        {"fullName": "Today", "phone": "01000000011"},
        {"fullName": "Future", "phone": "01000000012", "startDate": "2025-04-01", "endDate": "2025-04-30"}
    ])"));
    // Each imported member has a single subscription row, so the member id is enough to find it.
    auto created = [&](const std::string& pos) {
        return app.count("SELECT created_at FROM subscriptions WHERE member_id = '" + instant + pos + "'");
    };
    EXPECT_EQ(created("0000"), at_local("2025-01-10", 12));
    EXPECT_EQ(created("0001"), clock.now);
    EXPECT_EQ(created("0002"), clock.now);
}

// A database error is not treated like a bad row: it is not listed as skipped but fails the call
// and undoes the rows before it.
TEST_F(ImportTest, AFailingRowRollsBackTheWholeImport) {
    // A member already holds the id the second row would get.
    fdt::MemberSpec m;
    // Built by the same rule as the import's ids, so the second row collides on the primary key
    // while the first one goes through.
    m.id = instant + "0001";
    m.phone = "0999";
    fdt::add_member(app, m);
    // The first row is sound and asks for a member, a subscription, a payment and a new card code,
    // so that each of these tables would show a leftover.
    std::string e = app.err("import_members", {{"token", token}, {"recordPayments", true},
                                               {"rows", Json::parse(R"([
        {"fullName": "A", "phone": "01000000010", "price": 100, "qrCode": "MEM-000001"},
        {"fullName": "B", "phone": "01000000011", "price": 100}])")}});
    EXPECT_NE(e.find("UNIQUE constraint failed"), std::string::npos) << e;
    // The remaining member and subscription are the ones seeded above.
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM members"), 1);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM subscriptions"), 1);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM payments"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM qr_codes"), 0);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM audit_logs WHERE action = 'import_members'"), 0);
}

// An empty list is a valid import with nothing to do. Leaving out recordPayments is an error that
// names it, so there is no silent default for booking money.
TEST_F(ImportTest, ArgumentsAndPermission) {
    EXPECT_EQ(import(Json::array()), Json::parse(R"({"imported": 0, "skipped": []})"));
    EXPECT_NE(app.err("import_members", {{"token", token}, {"rows", Json::array()}}).find("recordPayments"),
              std::string::npos);
    // Amounts are whole numbers. A fraction fails the entire call as a malformed argument and is
    // not reported as a skipped row.
    std::string frac = app.err("import_members", {{"token", token}, {"recordPayments", false},
                                                  {"rows", Json::parse(R"([{"fullName":"A","phone":"1","price":12.5}])")}});
    EXPECT_NE(frac.find("`rows`"), std::string::npos) << frac;
    // The permission to edit members does not include importing them.
    EXPECT_EQ(app.err("import_members", {{"token", app.user_token({"members:edit"})}, {"rows", Json::array()},
                                         {"recordPayments", false}}),
              "PERMISSION_DENIED:members:create");
}

// For a caller limited to women, a missing, blank or null gender becomes female instead of male. A
// word that is not recognised is not filled in that way and is refused like a male row.
TEST_F(ImportTest, ScopedCallerImportsItsOwnGenderOnly) {
    fdt::add_member(app, {});  // phone 01000000001, male: the duplicate rule still spans the whole register
    std::string ladies = app.user_token({"members:create"}, "female");
    // The last two rows share a number. The first is refused for its gender and leaves the number
    // free, so the second comes in and makes the fifth import.
    Json r = import(Json::parse(R"([
        {"fullName": "No gender", "phone": "01000000101"},
        {"fullName": "Blank gender", "phone": "01000000102", "gender": "  "},
        {"fullName": "Null gender", "phone": "01000000103", "gender": null},
        {"fullName": "Female", "phone": "01000000104", "gender": "أنثى"},
        {"fullName": "Male", "phone": "01000000105", "gender": "male"},
        {"fullName": "Unknown word", "phone": "01000000106", "gender": "x"},
        {"fullName": "Taken", "phone": "01000000001", "gender": "F"},
        {"fullName": "Male first", "phone": "01000000107", "gender": "m"},
        {"fullName": "Same number", "phone": "01000000107", "gender": "f"}
    ])"), false, ladies);
    const std::string other = "You can only add members of the gender set for your account";
    EXPECT_EQ(r, Json::parse(R"({"imported": 5, "skipped": [["Male", ")" + other + R"("], ["Unknown word", ")" + other +
                             R"("], ["Taken", "Number already registered"], ["Male first", ")" + other + R"("]]})"));
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE gender = 'female'"), 5);
    EXPECT_EQ(app.count("SELECT COUNT(*) FROM members WHERE gender = 'male'"), 1);  // the one added above
}

}  // namespace
