/*
 * Runs a fuzz input as a row of up to eight commands against a prepared gym, and aborts the
 * process when a command breaks a rule. The gym is built once per process through the same
 * dispatcher; its tokens and ids are kept as placeholders and its database as a copy in memory. An
 * input is split at the separator, each call has its placeholders filled in, is dispatched and
 * then checked, and at the end the copy is written back over the live database. All of this shares
 * one global gym, so inputs have to run one after another.
 */
#include "fuzz/harness.hpp"

#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

#include "auth/ctx.hpp"
#include "db/db.hpp"
#include "dispatch/dispatch.hpp"
#include "startup/startup.hpp"
#include "system/system.hpp"

namespace gymfuzz {

namespace fs = std::filesystem;

namespace {

constexpr char CALL_SEPARATOR = '\x1e';  // ASCII record separator
// Whatever follows the eighth call in an input is ignored, which bounds the time one input can
// take.
constexpr int MAX_CALLS = 8;

// 2026-03-15 10:00 at UTC+2: a Sunday in the middle of the seeded subscriptions.
constexpr int64_t CLOCK_MS = 1773561600000;

struct Gym {
    fs::path dir;
    std::unique_ptr<AppState> state;
    sqlite3* tmpl = nullptr;  // the prepared gym, in memory
    // Filled while the gym is being prepared and applied in this order. A name that has no value
    // yet stays in the body as literal text.
    std::vector<std::pair<std::string, std::string>> placeholders;
};

// Null until init has run. The object is never deleted, so references into it stay valid until the
// process ends.
Gym* g_gym = nullptr;

// Reports a broken rule and aborts, which libFuzzer treats as a crash and saves the input for.
// Body and reply are cut at 2,000 bytes. The lengths are passed to printf because a string_view
// need not end in a zero byte.
[[noreturn]] void finding(const char* what, std::string_view name, std::string_view body, const std::string& text) {
    std::fprintf(stderr, "\n==gymfuzz== FINDING: %s\n  command: %.*s\n  body: %.*s\n  reply: %s\n", what,
                 int(name.size()), name.data(), int(std::min<size_t>(body.size(), 2000)), body.data(),
                 text.substr(0, 2000).c_str());
    std::abort();
}

// Working folders are named by process id; folders of processes that are gone (a fork
// worker that crashed, as libFuzzer's workers do by design) are removed at start.
fs::path temp_root() {
    // Memory-backed by default: on a disk every restore is synced, fifteen times slower.
    const char* t = std::getenv("GYM_FUZZ_TMP");
    std::error_code ec;
    // GYM_FUZZ_TMP wins when it is set and not empty, then /dev/shm if it is writable, and
    // otherwise the system's temporary folder.
    if ((!t || !*t) && ::access("/dev/shm", W_OK) == 0) t = "/dev/shm";
    fs::path root = (t && *t) ? fs::path(t) : fs::temp_directory_path();
    fs::create_directories(root, ec);
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::string n = it->path().filename().string();
        if (n.rfind("gymfuzz-", 0) != 0) continue;
        // Skips the 8 characters of "gymfuzz-", so "gymfuzz-4321" gives 4321. A name without a
        // number gives 0, which the next test rejects; that matters because kill reads 0 and
        // negative values as process groups.
        long pid = std::strtol(n.c_str() + 8, nullptr, 10);
        // Signal 0 delivers nothing and only asks whether the process exists. ESRCH means it is
        // gone; a failure for lack of permission means it is alive under another user, and its
        // folder stays.
        if (pid > 0 && pid != getpid() && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
            // A separate error code, so that a folder that cannot be removed does not end the
            // scan, whose loop stops on ec.
            std::error_code rec;
            fs::remove_all(it->path(), rec);
        }
    }
    return root;
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // An empty search text would match at every position and the loop would never end.
    if (from.empty()) return s;
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not expanded again: "a" to "aa" turns "a" into "aa" and stops.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string substitute(std::string body, const std::vector<std::pair<std::string, std::string>>& ps) {
    // Placeholder names all start with @, so a body without one is returned untouched. The closing
    // @ keeps names apart: "@LOCKER@" does not match inside "@LOCKER2@".
    if (body.find('@') == std::string::npos) return body;
    for (const auto& [k, v] : ps) body = replace_all(std::move(body), k, v);
    return body;
}

// Returns the first column of the first row. A statement that does not compile, an empty result
// and a null all give an empty string, so a caller can't tell them apart. Finalizing a null
// statement is a harmless no-op.
std::string first_text(sqlite3* c, const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(c, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW &&
        sqlite3_column_text(s, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    return out;
}

// Copies the whole database `from` over `to` (same page size: both come from the one file).
bool copy_db(sqlite3* from, sqlite3* to) {
    sqlite3_backup* b = sqlite3_backup_init(to, "main", from, "main");
    if (!b) return false;
    // -1 copies all pages in one step. SQLITE_DONE is the one result that means the copy is
    // complete, so a busy or locked database counts as failure.
    int rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    return rc == SQLITE_DONE;
}

// The prepared gym, as the interface would build it. A step that fails stops the run:
// a harness without its data would fuzz only the refusals.
struct Step {
    const char* name;
    const char* body;
};
// The order matters, because later steps use records of earlier ones: packages before their
// members, lockers before assign_locker, the class before book_class. At the fixed clock M-1 and
// M-2 have running subscriptions and M-3 an expired one, and the 5-day freeze of M-2 fits the 7
// days its package allows.
const Step PREPARE[] = {
    {"add_package", R"({"token":"@TOKEN@","package":{"id":"PKG-1","name":"Month","price":300,"durationDays":30}})"},
    {"add_package", R"({"token":"@TOKEN@","package":{"id":"PKG-2","name":"Ten sessions","price":150,"durationDays":60,"sessions":10,"maxFreezeDays":7}})"},
    {"add_member", R"({"token":"@TOKEN@","member":{"id":"M-1","fullName":"Karim Adel","gender":"male","phoneNumber":"01001234567","subscriptionPrice":300,"subscriptionStartDate":"2026-03-01","subscriptionEndDate":"2026-03-31","packageId":"PKG-1","qrCode":"MEM-000001"},"paymentMethod":"cash"})"},
    {"add_member", R"({"token":"@TOKEN@","member":{"id":"M-2","fullName":"Mona Samir","gender":"female","phoneNumber":"01007654321","subscriptionPrice":150,"subscriptionStartDate":"2026-03-10","subscriptionEndDate":"2026-05-09","packageId":"PKG-2","paidAmount":100,"remainingAmount":50},"paymentMethod":"cash"})"},
    {"add_member", R"({"token":"@TOKEN@","member":{"id":"M-3","fullName":"Old Member","gender":"male","phoneNumber":"01110000000","subscriptionPrice":300,"subscriptionStartDate":"2025-12-01","subscriptionEndDate":"2025-12-31"}})"},
    {"add_product", R"({"token":"@TOKEN@","product":{"id":"P-1","name":"Water","category":"Drinks","price":5,"costPrice":3,"stockQuantity":50,"barcode":"6221000000017"}})"},
    {"add_product", R"({"token":"@TOKEN@","product":{"id":"P-2","name":"Protein bar","category":"Food","price":40,"costPrice":25,"stockQuantity":2,"taxApplicable":1,"loyaltyPoints":2}})"},
    {"add_trainer", R"({"token":"@TOKEN@","trainer":{"id":"TRN-1","fullName":"Coach Hany","specialty":"Strength","phone":"01200000000"}})"},
    {"save_class", R"({"token":"@TOKEN@","class":{"title":"Spinning","trainerId":"TRN-1","startTs":1773583200000,"durationMin":60,"capacity":10,"price":50}})"},
    {"save_program", R"({"token":"@TOKEN@","program":{"memberId":"M-1","title":"Strength 4 weeks","goal":"strength","level":"beginner","weeks":4,"startDate":"2026-03-01","data":"{\"days\":[]}"}})"},
    {"save_lead", R"({"token":"@TOKEN@","lead":{"id":"LEAD-1","name":"Walk-in visitor","phone":"01550000000","source":"walk-in","status":"new"}})"},
    {"add_lockers", R"({"token":"@TOKEN@","from":1,"to":4,"size":"medium","priceMonth":100})"},
    {"assign_locker", R"({"token":"@TOKEN@","id":"@LOCKER@","memberId":"M-1","months":1,"amount":100,"method":"cash"})"},
    {"add_day_pass", R"({"token":"@TOKEN@","pass":{"fullName":"Day visitor","phone":"01009998887","gender":"male","price":50,"method":"cash","visitDate":"2026-03-15"}})"},
    {"checkout", R"({"token":"@TOKEN@","req":{"memberId":"M-1","items":[{"productId":"P-1","quantity":2}],"paymentMethod":"cash"}})"},
    {"create_gift", R"({"token":"@TOKEN@","gift":{"code":"GIFT-0001","packageId":"PKG-1","amount":300,"buyerName":"Buyer","buyerPhone":"01001112223","recipientName":"Friend","expiresAt":"2026-12-31"},"method":"cash"})"},
    {"freeze_member", R"({"token":"@TOKEN@","memberId":"M-2","startDate":"2026-03-15","days":5,"reason":"travel"})"},
    {"add_booking", R"({"token":"@TOKEN@","booking":{"id":"BK-1","memberId":"M-1","trainerId":"TRN-1","bookingType":"pt","startTime":1773565200000,"endTime":1773568800000,"status":"scheduled"}})"},
    {"book_class", R"({"token":"@TOKEN@","classId":"@CLASS@","memberId":"M-2"})"},
    {"save_family", R"({"token":"@TOKEN@","name":"Adel family","discountPct":10,"memberIds":["M-1","M-3"]})"},
    {"save_challenge", R"({"token":"@TOKEN@","title":"March visits","target":12,"startDate":"2026-03-01","endDate":"2026-03-31","prize":"A shaker"})"},
    {"add_expense", R"({"token":"@TOKEN@","category":"rent","amount":1000,"method":"cash","note":"March"})"},
    {"add_income", R"({"token":"@TOKEN@","kind":"other","amount":200,"method":"cash","note":"Towel rental"})"},
    {"add_role", R"({"token":"@TOKEN@","name":"Night shift","description":"Evenings only","copyFrom":"@ROLE@"})"},
    {"add_user", R"({"token":"@TOKEN@","user":{"email":"desk@gym.local","fullName":"Front Desk","password":"Desk-Pass-2026","roleIds":["@ROLE@"],"genderScope":"male"}})"},
};

Gym* prepare() {
    auto* g = new Gym;
    fs::path root = temp_root();
    g->dir = root / ("gymfuzz-" + std::to_string(getpid()));
    std::error_code ec;
    // An earlier process may have had the same id, and temp_root leaves the folder with our own id
    // alone, so old contents are cleared here.
    fs::remove_all(g->dir, ec);
    fs::create_directories(g->dir / "keys", ec);
    // Never the real keyring, never a real URL opener; cheap password hashes.
    sys::set_key_dir_for_tests(g->dir / "keys");
    sys::set_url_opener_for_tests([](const std::string&) {});
    auth::set_bcrypt_cost_for_tests(4);
    // With the time fixed, code that reads this clock sees the same moment whenever an input is
    // replayed. It is set before the database is opened, so start-up sees it too.
    db::set_clock_for_tests([] { return CLOCK_MS; });

    g->state = app::open_state(g->dir / "gym.db");
    AppState& st = *g->state;
    auto call = [&](std::string_view name, const std::string& body) {
        auto r = dispatch::dispatch_command(st, name, substitute(body, g->placeholders));
        if (!r || !r->ok) {
            std::fprintf(stderr, "gymfuzz: preparing the gym failed at %.*s: %s\n", int(name.size()), name.data(),
                         r ? r->text.c_str() : "no such command");
            // init registers cleanup after prepare returns, so this exit leaves the folder behind;
            // the next start that uses the same root removes it.
            std::exit(1);
        }
        return Json::parse(r->text);
    };
    // Comes first because the steps in PREPARE all send the token it returns.
    Json admin = call("create_first_admin",
                      R"({"req":{"fullName":"Owner","email":"owner@gym.local","password":"Owner-Pass-2026"}})");
    g->placeholders.push_back({"@TOKEN@", admin.at("token").get<std::string>()});
    sqlite3* c = st.db.unlocked_conn();
    // A role with the front desk's everyday rights, for the limited user.
    g->placeholders.push_back(
        {"@ROLE@", first_text(c, "SELECT id FROM roles WHERE name = 'Reception'")});
    // Ids the core makes itself, found once the step that makes them ran.
    struct Lookup {
        const char* after;
        const char* placeholder;
        const char* sql;
    };
    // Each entry runs right after the step it names, and one step can fill several placeholders,
    // as add_lockers does for the lowest and the highest locker number.
    static const Lookup LOOKUPS[] = {
        {"save_class", "@CLASS@", "SELECT id FROM classes ORDER BY start_ts LIMIT 1"},
        {"save_program", "@PROGRAM@", "SELECT id FROM member_programs LIMIT 1"},
        {"create_gift", "@GIFT@", "SELECT code FROM gift_cards LIMIT 1"},
        {"add_lockers", "@LOCKER@", "SELECT id FROM lockers ORDER BY number LIMIT 1"},
        {"add_lockers", "@LOCKER2@", "SELECT id FROM lockers ORDER BY number DESC LIMIT 1"},
        {"add_day_pass", "@DAYPASS@", "SELECT id FROM day_passes LIMIT 1"},
        {"checkout", "@ORDER@", "SELECT id FROM orders LIMIT 1"},
        {"freeze_member", "@FREEZE@", "SELECT id FROM subscription_freezes LIMIT 1"},
        {"save_family", "@FAMILY@", "SELECT id FROM family_groups LIMIT 1"},
        {"save_challenge", "@CHALLENGE@", "SELECT id FROM challenges LIMIT 1"},
        {"add_expense", "@PAYMENT@", "SELECT id FROM payments WHERE member_id = 'M-1' ORDER BY rowid LIMIT 1"},
        {"add_income", "@INCOME@", "SELECT id FROM payments WHERE kind = 'other' LIMIT 1"},
        {"add_role", "@ROLE2@", "SELECT id FROM roles WHERE name = 'Night shift'"},
        {"add_expense", "@EXPENSE@", "SELECT id FROM expenses LIMIT 1"},
    };
    // A step's lookups finish before the next body is filled in, which is how assign_locker gets
    // the @LOCKER@ that add_lockers has just made.
    for (const Step& s : PREPARE) {
        call(s.name, s.body);
        for (const Lookup& l : LOOKUPS)
            if (std::string_view(l.after) == s.name) g->placeholders.push_back({l.placeholder, first_text(c, l.sql)});
    }
    // Possible only now, since add_user is the last step. It gives inputs a second token with
    // limited rights beside the owner's.
    Json desk = call("login", R"({"req":{"email":"desk@gym.local","password":"Desk-Pass-2026"}})");
    g->placeholders.push_back({"@STAFF@", desk.at("token").get<std::string>()});
    g->placeholders.push_back({"@USER@", first_text(c, "SELECT id FROM users WHERE email = 'desk@gym.local'")});
    g->placeholders.push_back({"@ADMIN@", first_text(c, "SELECT id FROM users WHERE email = 'owner@gym.local'")});

    // Taken last, so the copy includes what the steps and the desk login wrote to the database. It
    // stays open for the life of the process as the source of each restore.
    if (sqlite3_open(":memory:", &g->tmpl) != SQLITE_OK || !copy_db(c, g->tmpl)) {
        std::fprintf(stderr, "gymfuzz: cannot keep the prepared gym: %s\n", sqlite3_errmsg(c));
        std::exit(1);
    }
    return g;
}

void cleanup() {
    if (!g_gym) return;
    std::error_code ec;
    fs::path dir = g_gym->dir;
    // Closes the database before its folder is removed. An abort skips exit handlers, so after a
    // finding the folder stays until a later start clears it.
    g_gym->state.reset();
    fs::remove_all(dir, ec);
}

}  // namespace

void init() {
    if (g_gym) return;
    g_gym = prepare();
    std::atexit(cleanup);
}

// Runs init itself, so it may be called before the first input.
const std::vector<std::pair<std::string, std::string>>& placeholders() {
    init();
    return g_gym->placeholders;
}

namespace {

// Rows no command may leave behind: each query counts rows breaking a declared link or
// pointing at a record that is gone (links the schema does not enforce itself).
struct Invariant {
    const char* what;
    const char* sql;
};
// Each query has to return 0. The first lists violations of the declared foreign keys, whether or
// not the connection enforces them.
const Invariant INVARIANTS[] = {
    {"a declared link points at a missing row", "SELECT COUNT(*) FROM pragma_foreign_key_check"},
    {"a class booking without its class",
     "SELECT COUNT(*) FROM class_bookings WHERE class_id NOT IN (SELECT id FROM classes)"},
    {"a program tick without its program",
     "SELECT COUNT(*) FROM program_checks WHERE program_id NOT IN (SELECT id FROM member_programs)"},
};

// Returns -1 when the query cannot run. The caller tests for anything but 0, so a missing table is
// reported as a finding too.
int64_t count(sqlite3* c, const char* sql) {
    sqlite3_stmt* s = nullptr;
    int64_t n = -1;
    if (sqlite3_prepare_v2(c, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
}

void run_call(Gym& g, std::string_view call) {
    // The first line is the command name and the rest is the body. Without a newline the whole
    // text is the name and the body becomes "{}", so a bare "get_products" is a complete call.
    auto nl = call.find('\n');
    std::string_view name = call.substr(0, nl);
    std::string body = nl == std::string_view::npos ? std::string("{}") : std::string(call.substr(nl + 1));
    body = substitute(std::move(body), g.placeholders);

    AppState& st = *g.state;
    // An unknown command gives an empty reply, which is not a finding; the checks that need no
    // reply still run.
    auto reply = dispatch::dispatch_command(st, name, body);
    sqlite3* c = st.db.unlocked_conn();
    static const bool verbose = std::getenv("GYM_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "%.*s: %s %s\n", int(name.size()), name.data(),
                     !reply ? "NOT FOUND" : reply->ok ? "ok" : "error", reply ? reply->text.substr(0, 200).c_str() : "");
    // Checked first because a handler that ended abnormally may have left a transaction open as
    // well, and finding does not return, so the first report is the one shown.
    if (st.db.poisoned())
        finding("a handler ended abnormally (the database lock is now poisoned)", name, body, reply ? reply->text : "");
    // Autocommit is off while a transaction is open. Left open, it would carry over into the next
    // call and keep the backup from writing to this connection.
    if (!sqlite3_get_autocommit(c)) finding("a transaction was left open", name, body, reply ? reply->text : "");
    if (reply && reply->ok) {
        // Replies go to the interface as they are: valid JSON, valid UTF-8.
        if (!Json::accept(reply->text)) finding("a successful reply is not valid JSON", name, body, reply->text);
    }
    // Checked after refused calls as well, so a finding names the very call that left the bad row.
    for (const Invariant& inv : INVARIANTS)
        if (count(c, inv.sql) != 0) finding(inv.what, name, body, reply ? reply->text : "");
}

}  // namespace

void run_input(const uint8_t* data, size_t size) {
    init();
    Gym& g = *g_gym;
    std::string_view in(reinterpret_cast<const char*>(data), size);
    // Calls in a row, each on the data the one before left (an edit after a delete, a
    // refund after a checkout); the gym is restored only after the last.
    for (int n = 0; n < MAX_CALLS; ++n) {
        // An input without a separator is one call, and an empty input is one call with an empty
        // name.
        auto sep = in.find(CALL_SEPARATOR);
        run_call(g, in.substr(0, sep));
        if (sep == std::string_view::npos) break;
        in.remove_prefix(sep + 1);
        // Lets a separator stand on a line of its own. Without this, the name of the following
        // call would be read as empty.
        if (!in.empty() && in.front() == '\n') in.remove_prefix(1);
    }
    sqlite3* c = g.state->db.unlocked_conn();

    // Back to the prepared gym, and no backup files piling up.
    if (!copy_db(g.tmpl, c)) {
        std::fprintf(stderr, "gymfuzz: cannot restore the prepared gym: %s\n", sqlite3_errmsg(c));
        // Carrying on would run the next input on changed data, and its findings could not be
        // repeated from that input alone.
        std::abort();
    }
    static const fs::path backups = sys::backup_dir(g.dir / "gym.db");
    struct stat sb;
    // Asks first whether the folder exists, so inputs that made no backup cost one system call
    // here.
    if (::stat(backups.c_str(), &sb) == 0) {
        std::error_code ec;
        fs::remove_all(backups, ec);
    }
}

}  // namespace gymfuzz
