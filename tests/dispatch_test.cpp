// The dispatcher as a mechanism, on a table built here.
#include <gtest/gtest.h>

#include <stdexcept>

#include "db/i18n.hpp"
#include "db/shared.hpp"
#include "dispatch/dispatch.hpp"
#include "state/app_state.hpp"

namespace {

// Mixes required fields with an optional one placed in the middle, so the tests can tell a skipped
// key from a skipped position.
struct Pkg {
    std::string id;
    std::string name;
    // Decodes to nullopt both when the key is absent and when it is null, and is written back as
    // `null`. In array form it still takes up its slot: `["p1","Gold",null,5]` puts 5 in `price`.
    std::optional<int64_t> days;
    int64_t price;
};
// The order listed here is the order of keys in the reply and of positions when a caller sends an
// array, so reordering it changes the expected texts below.
GYM_RECORD(Pkg, id, name, days, price)

struct Nested {
    // Holds records inside a list inside a record, which shows how a fault deep in the value is
    // reported: under the outer argument's name, with no path to the inner element.
    std::string label;
    std::vector<Pkg> items;
};
GYM_RECORD(Nested, label, items)

// A record whose other fields keep their defaults when a caller leaves them out.
struct Opts {
    std::string id;
    // The initialisers are what the reply shows for a field the caller left out: `{"id":"a"}`
    // comes back with `n` 7 and `flag` true.
    int64_t n = 7;
    bool flag = true;
};
GYM_RECORD(Opts, id, n, flag)
GYM_RECORD_REQUIRED(Opts, "id")

Opts t_opts(AppState&, Opts o) { return o; }
// The handlers from here on mostly hand back what they were given, so the reply text shows both
// how the argument was decoded and how the result was written.
std::string t_str(AppState&, std::string s) { return s; }
int64_t t_int(AppState&, int64_t v) { return v; }
double t_num(AppState&, double v) { return v; }
Json t_two(AppState&, std::string a, int64_t b) { return Json::array({a, b}); }
// Answers with the string "none" rather than null, so that an absent limit can't be confused with
// a handler that returned an empty optional.
Json t_opt(AppState&, std::optional<int64_t> limit) { return limit ? Json(*limit) : Json("none"); }
Pkg t_rec(AppState&, Pkg p) { return p; }
Nested t_nested(AppState&, Nested n) { return n; }
std::vector<std::string> t_list(AppState&, std::vector<std::string> v) { return v; }
std::pair<std::string, int64_t> t_pair(AppState&) { return {"a", 1}; }
std::map<std::string, std::string> t_map(AppState&, std::map<std::string, std::string> m) { return m; }
std::optional<std::string> t_nothing(AppState&) { return std::nullopt; }
// The bool is ignored but is still a declared argument with the key `flag`. A void result is
// written as `null`.
void t_void(AppState&, bool) {}
bool t_none(AppState&) { return true; }
void t_fail(AppState&) { throw CommandError("SESSION_EXPIRED"); }
// Throws while the guard is alive. CommandError counts as an ordinary refusal, so unwinding
// releases the lock and leaves it usable.
void t_locked_fail(AppState& st) {
    auto g = st.db.lock();
    throw CommandError("ordinary failure");
}
// Same shape as `t_locked_fail`, except that the exception isn't a CommandError. That difference
// alone is what poisons the lock.
void t_locked_crash(AppState& st) {
    auto g = st.db.lock();
    throw std::logic_error("broken invariant");
}
// Probe for the state of the lock: it succeeds when the lock is free and healthy, and gives an
// error reply once the lock is poisoned.
void t_lock(AppState& st) { auto g = st.db.lock(); }

// Binds each handler to a command name and to the JSON keys of its arguments, given in the order
// of the handler's parameters after AppState. The table is a function-local static, so it is built
// on first use and the returned reference stays valid for later calls.
const std::vector<dispatch::Command>& test_table() {
    using dispatch::cmd;
    static const std::vector<dispatch::Command> t = {
        cmd<&t_str>("echo_str", "value"),
        cmd<&t_int>("echo_int", "value"),
        cmd<&t_num>("echo_num", "value"),
        cmd<&t_two>("two_args", "first", "second"),
        cmd<&t_opt>("get_audit_logs", "limit"),
        cmd<&t_rec>("echo_record", "pkg"),
        cmd<&t_nested>("echo_nested", "n"),
        cmd<&t_opts>("echo_opts", "o"),
        cmd<&t_list>("echo_list", "items"),
        cmd<&t_pair>("get_pair"),
        cmd<&t_map>("echo_map", "values"),
        cmd<&t_nothing>("get_nothing"),
        cmd<&t_void>("logout", "flag"),
        cmd<&t_none>("needs_setup"),
        cmd<&t_fail>("fail_session"),
        cmd<&t_locked_fail>("locked_fail"),
        cmd<&t_locked_crash>("locked_crash"),
        cmd<&t_lock>("take_lock"),
    };
    return t;
}

// GoogleTest builds a new fixture for each test, so a lock poisoned in one test doesn't reach the
// next. The language flag is a global and does outlive the fixture, which is why it is saved and
// put back.
struct Dispatch : ::testing::Test {
    // The connection is an in-memory SQLite database, so nothing is left on disk.
    AppState st{"gym.db", db::open_connection(":memory:")};
    // The texts below are the English ones; a test that wants Arabic sets it.
    bool was_english = i18n::ENGLISH;
    Dispatch() { i18n::ENGLISH = true; }
    // Restoring in the destructor also covers a test that switches to Arabic and then ends early.
    ~Dispatch() override { i18n::ENGLISH = was_english; }

    // The reply as the host would forward it: "ok <json>", "err <text>" or "none".
    std::string call(const std::string& name, const std::string& body) {
        // With exceptions turned off, text that isn't JSON gives a discarded value instead of
        // throwing. It is passed on as a null pointer, which the dispatcher reports as a bytes
        // payload, unlike valid JSON of the wrong shape.
        Json parsed = Json::parse(body, nullptr, false);
        auto r = dispatch::dispatch_in(test_table(), st, name, parsed.is_discarded() ? nullptr : &parsed);
        // An empty result means that the name isn't in the table. This is separate from a command
        // that ran and failed, which gives a reply with `ok` false.
        if (!r) return "none";
        return (r->ok ? "ok " : "err ") + r->text;
    }
};

// Case and trailing spaces both count. The not-found text repeats the name as sent, so "Login "
// leaves two spaces before "not found".
TEST_F(Dispatch, NameMatchingIsExact) {
    EXPECT_EQ(call("needs_setup", "{}"), "ok true");
    EXPECT_EQ(call("Needs_setup", "{}"), "none");
    EXPECT_EQ(call("needs_setup ", "{}"), "none");
    EXPECT_EQ(dispatch::not_found_text("Login "), "Command Login  not found");
}

// Rows go from body to reply. An array or string body behaves like an object without keys, so a
// required key is missing there, while `needs_setup` takes no arguments and accepts even a body
// that isn't JSON. Arguments are decoded in order and the first fault wins:
// `{"first":1,"second":"x"}` complains about `first` alone. For integers, 2.0 and 1e3 are refused
// by type although whole, while 9223372036854775808, one above the int64 maximum, is an integer
// and so is refused by range.
TEST_F(Dispatch, ArgumentDecodingCases) {
    struct Case {
        const char* name;
        const char* body;
        const char* reply;
    } cases[] = {
        {"echo_str", R"({"value":"x","token":"t","extra":[1]})", "ok \"x\""},
        {"echo_str", "{}", "err invalid args `value` for command `echo_str`: command echo_str missing required key value"},
        {"echo_str", "[1,2]", "err invalid args `value` for command `echo_str`: command echo_str missing required key value"},
        {"echo_str", "\"text\"", "err invalid args `value` for command `echo_str`: command echo_str missing required key value"},
        {"echo_str", "not json", "err invalid args `value` for command `echo_str`: command echo_str expected a value for key value but the IPC call used a bytes payload"},
        {"echo_str", R"({"value":null})", "err invalid args `value` for command `echo_str`: invalid type: null, expected a string"},
        {"echo_str", R"({"value":5})", "err invalid args `value` for command `echo_str`: invalid type: integer `5`, expected a string"},
        {"echo_int", R"({"value":-42})", "ok -42"},
        {"echo_int", R"({"value":9223372036854775807})", "ok 9223372036854775807"},
        {"echo_int", R"({"value":12.5})", "err invalid args `value` for command `echo_int`: invalid type: floating point `12.5`, expected i64"},
        {"echo_int", R"({"value":2.0})", "err invalid args `value` for command `echo_int`: invalid type: floating point `2.0`, expected i64"},
        {"echo_int", R"({"value":1e3})", "err invalid args `value` for command `echo_int`: invalid type: floating point `1000.0`, expected i64"},
        {"echo_int", R"({"value":"12"})", "err invalid args `value` for command `echo_int`: invalid type: string \"12\", expected i64"},
        {"echo_int", R"({"value":9223372036854775808})", "err invalid args `value` for command `echo_int`: invalid value: integer `9223372036854775808`, expected i64"},
        {"echo_int", R"({"value":true})", "err invalid args `value` for command `echo_int`: invalid type: boolean `true`, expected i64"},
        {"echo_num", R"({"value":3})", "ok 3.0"},
        {"echo_num", R"({"value":2.5})", "ok 2.5"},
        {"two_args", R"({"first":1,"second":"x"})", "err invalid args `first` for command `two_args`: invalid type: integer `1`, expected a string"},
        {"two_args", R"({"second":"x"})", "err invalid args `first` for command `two_args`: command two_args missing required key first"},
        {"two_args", R"({"first":"a","second":7})", "ok [\"a\",7]"},
        {"get_audit_logs", "{}", "ok \"none\""},
        {"get_audit_logs", R"({"limit":null})", "ok \"none\""},
        {"get_audit_logs", R"({"limit":5})", "ok 5"},
        {"get_audit_logs", R"({"limit":"5"})", "err invalid args `limit` for command `get_audit_logs`: invalid type: string \"5\", expected i64"},
        {"needs_setup", R"({"token":"abc"})", "ok true"},
        {"needs_setup", "[]", "ok true"},
        {"needs_setup", "bytes!", "ok true"},
        {"echo_list", R"({"items":["a","b"]})", "ok [\"a\",\"b\"]"},
        {"echo_list", R"({"items":["a",1]})", "err invalid args `items` for command `echo_list`: invalid type: integer `1`, expected a string"},
        {"echo_list", R"({"items":{}})", "err invalid args `items` for command `echo_list`: invalid type: map, expected a sequence"},
        {"echo_map", R"({"values":{"b":"2","a":"1"}})", "ok {\"a\":\"1\",\"b\":\"2\"}"},
        {"echo_map", R"({"values":{"a":1}})", "err invalid args `values` for command `echo_map`: invalid type: integer `1`, expected a string"},
        {"echo_map", R"({"values":["a"]})", "err invalid args `values` for command `echo_map`: invalid type: sequence, expected a map"},
    };
    // The name and body are printed on failure because the rows share this one line.
    for (const auto& c : cases) EXPECT_EQ(call(c.name, c.body), c.reply) << c.name << " " << c.body;
}

// A value of the wrong type or out of range can come from what someone typed, so its
// text speaks the message language; the faults only a faulty caller makes stay English.
TEST_F(Dispatch, TypeAndRangeTextsSpeakTheMessageLanguage) {
    // The flag is read when the message is made, so setting it here is enough for the calls below.
    // The last three rows stay English even so: a missing key, a missing field and a wrong array
    // length.
    i18n::ENGLISH = false;
    struct Case {
        const char* name;
        const char* body;
        const char* reply;
    } cases[] = {
        {"echo_int", R"({"value":9223372036854775808})",
         "err بيانات غير صحيحة في `value` للأمر `echo_int`: قيمة خارج المدى: عدد صحيح `9223372036854775808`، المتوقع عدد صحيح (i64)"},
        {"echo_int", R"({"value":1e20})",
         "err بيانات غير صحيحة في `value` للأمر `echo_int`: نوع غير صحيح: عدد عشري `100000000000000000000.0`، المتوقع عدد صحيح (i64)"},
        {"echo_str", R"({"value":null})",
         "err بيانات غير صحيحة في `value` للأمر `echo_str`: نوع غير صحيح: قيمة فارغة (null)، المتوقع نص"},
        {"echo_list", R"({"items":{}})",
         "err بيانات غير صحيحة في `items` للأمر `echo_list`: نوع غير صحيح: كائن، المتوقع قائمة"},
        {"echo_map", R"({"values":{"a":true}})",
         "err بيانات غير صحيحة في `values` للأمر `echo_map`: نوع غير صحيح: قيمة منطقية `true`، المتوقع نص"},
        {"echo_record", R"({"pkg":"p1"})",
         "err بيانات غير صحيحة في `pkg` للأمر `echo_record`: نوع غير صحيح: نص \"p1\"، المتوقع سجل Pkg"},
        {"echo_nested", R"({"n":{"label":"L","items":[{"id":"a","name":"n","price":18446744073709551615}]}})",
         "err بيانات غير صحيحة في `n` للأمر `echo_nested`: قيمة خارج المدى: عدد صحيح `18446744073709551615`، المتوقع عدد صحيح (i64)"},
        {"echo_str", "{}", "err invalid args `value` for command `echo_str`: command echo_str missing required key value"},
        {"echo_record", R"({"pkg":{"id":"p1"}})", "err invalid args `pkg` for command `echo_record`: missing field `name`"},
        {"echo_record", R"({"pkg":["p1"]})",
         "err invalid args `pkg` for command `echo_record`: invalid length 1, expected struct Pkg with 4 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(call(c.name, c.body), c.reply) << c.name << " " << c.body;
    // Repeats two of the rows in English, to show that the switch changes the wording and not the
    // verdict. 1e20 is a type fault because it was written as a float, while 18446744073709551615
    // is a range fault because it is an integer.
    i18n::ENGLISH = true;
    EXPECT_EQ(call("echo_int", R"({"value":1e20})"),
              "err invalid args `value` for command `echo_int`: invalid type: floating point `100000000000000000000.0`, expected i64");
    EXPECT_EQ(call("echo_nested", R"({"n":{"label":"L","items":[{"id":"a","name":"n","price":18446744073709551615}]}})"),
              "err invalid args `n` for command `echo_nested`: invalid value: integer `18446744073709551615`, expected i64");
}

// A record may arrive as an object or as an array in field order. An array that ends before the
// required `price` reports its own length (2 of 4), and one that is too long has a different text,
// so extra elements are refused while unknown object keys are ignored.
TEST_F(Dispatch, RecordArguments) {
    struct Case {
        const char* body;
        const char* reply;
    } cases[] = {
        // Field order of the record is kept; unknown keys ignored; optional absent is null.
        {R"({"pkg":{"price":5,"name":"Gold","id":"p1","zzz":1}})", R"(ok {"id":"p1","name":"Gold","days":null,"price":5})"},
        {R"({"pkg":{"id":"p1","name":"Gold","days":30,"price":5}})", R"(ok {"id":"p1","name":"Gold","days":30,"price":5})"},
        {R"({"pkg":{"id":"p1","days":30,"price":5}})", "err invalid args `pkg` for command `echo_record`: missing field `name`"},
        {R"({"pkg":{"id":"p1","name":"G","days":"30","price":5}})", "err invalid args `pkg` for command `echo_record`: invalid type: string \"30\", expected i64"},
        {R"({"pkg":["p1","Gold",null,5]})", R"(ok {"id":"p1","name":"Gold","days":null,"price":5})"},
        {R"({"pkg":["p1","Gold"]})", "err invalid args `pkg` for command `echo_record`: invalid length 2, expected struct Pkg with 4 elements"},
        {R"({"pkg":["p1","Gold",1,5,6]})", "err invalid args `pkg` for command `echo_record`: invalid length 5, expected fewer elements in array"},
        {R"({"pkg":"p1"})", "err invalid args `pkg` for command `echo_record`: invalid type: string \"p1\", expected struct Pkg"},
        {R"({"pkg":null})", "err invalid args `pkg` for command `echo_record`: invalid type: null, expected struct Pkg"},
    };
    for (const auto& c : cases) EXPECT_EQ(call("echo_record", c.body), c.reply) << c.body;
    // The inner record follows the same rules as a top-level one: the absent `days` comes back as
    // null, and the absent `name` below fails the whole argument `n`.
    EXPECT_EQ(call("echo_nested", R"({"n":{"label":"L","items":[{"id":"a","name":"n","price":1}]}})"),
              R"(ok {"label":"L","items":[{"id":"a","name":"n","days":null,"price":1}]})");
    EXPECT_EQ(call("echo_nested", R"({"n":{"label":"L","items":[{"id":"a","price":1}]}})"),
              "err invalid args `n` for command `echo_nested`: missing field `name`");
}

// A default stands in for an absent field, not for a bad one.
TEST_F(Dispatch, RecordsWithDefaults) {
    EXPECT_EQ(call("echo_opts", R"({"o":{"id":"a"}})"), R"(ok {"id":"a","n":7,"flag":true})");
    EXPECT_EQ(call("echo_opts", R"({"o":{"id":"a","n":1,"flag":false}})"), R"(ok {"id":"a","n":1,"flag":false})");
    EXPECT_EQ(call("echo_opts", R"({"o":{"n":1}})"), "err invalid args `o` for command `echo_opts`: missing field `id`");
    // An explicit null is not absence here. `n` is a plain int64_t, so null is a type fault
    // instead of giving 7.
    EXPECT_EQ(call("echo_opts", R"({"o":{"id":"a","n":null}})"),
              "err invalid args `o` for command `echo_opts`: invalid type: null, expected i64");
    // A short array is accepted once the required `id` is filled, and the remaining fields take
    // their defaults. The empty array below stops at length 0 because `id` has none.
    EXPECT_EQ(call("echo_opts", R"({"o":["a"]})"), R"(ok {"id":"a","n":7,"flag":true})");
    EXPECT_EQ(call("echo_opts", R"({"o":[]})"),
              "err invalid args `o` for command `echo_opts`: invalid length 0, expected struct Opts with 3 elements");
}

// A pair is written as a two-element array. An empty optional and a void handler both give `null`,
// so a caller can't tell them apart, and a CommandError's text is passed on unchanged.
TEST_F(Dispatch, ReplyKinds) {
    EXPECT_EQ(call("get_pair", "{}"), R"(ok ["a",1])");
    EXPECT_EQ(call("get_nothing", "{}"), "ok null");
    EXPECT_EQ(call("logout", R"({"flag":true})"), "ok null");
    EXPECT_EQ(call("fail_session", "{}"), "err SESSION_EXPIRED");
}

// The order of calls matters, since all of them share `st`. The ordinary failure has to come
// first, while the lock is healthy: once `locked_crash` has run, the lock stays poisoned for the
// rest of the test.
TEST_F(Dispatch, OrdinaryFailureReleasesTheLockAbnormalEndPoisonsIt) {
    EXPECT_EQ(call("locked_fail", "{}"), "err ordinary failure");
    // Taking the lock again shows that the guard in `locked_fail` was released during unwinding.
    EXPECT_EQ(call("take_lock", "{}"), "ok null");
    EXPECT_FALSE(st.db.poisoned());
    // The caller still gets a normal error reply with the exception's text; the exception doesn't
    // escape the dispatcher.
    EXPECT_EQ(call("locked_crash", "{}"), "err broken invariant");
    EXPECT_TRUE(st.db.poisoned());
    EXPECT_EQ(call("take_lock", "{}"), "err poisoned lock: another task failed inside");
    EXPECT_EQ(call("needs_setup", "{}"), "ok true");  // commands without the lock still answer
}

// Checks the real command table instead of the one built above. A name must be 5 to 29 characters
// of lower-case letters and underscores, so a new command with a digit or a capital in its name
// fails here.
TEST(DispatchTable, ProductNamesAreUniqueAndWellFormed) {
    std::set<std::string_view> seen;
    for (const auto& c : dispatch::table()) {
        // `insert` reports false in `second` when the name was already there, which is how a
        // repeat is caught.
        EXPECT_TRUE(seen.insert(c.name).second) << "duplicate " << c.name;
        EXPECT_GE(c.name.size(), 5u) << c.name;
        EXPECT_LE(c.name.size(), 29u) << c.name;
        for (char ch : c.name) EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '_') << c.name;
    }
}

}  // namespace

#include "dispatch/parse.hpp"

namespace {

// The body parser must agree with the general JSON parser on what it accepts and on
// the values it produces, including the integer/float split the decoder relies on.
TEST(BodyParser, AgreesWithTheGeneralParser) {
    // The inputs sit on boundaries: the int64 limits and one step past them, a repeated key,
    // surrogate pairs, and then broken grammar, lone surrogates and malformed UTF-8. Nothing marks
    // a row as valid or invalid in code; the general parser decides that in the loop.
    const char* inputs[] = {
        "{}", "[]", "null", "true", "false", "0", "-0", "12", "-12", "12.5", "2.0", "1e3", "-1E-2",
        "9223372036854775807", "9223372036854775808", "18446744073709551616", "-9223372036854775808",
        "-9223372036854775809", R"({"a":1,"a":2})", R"({"k":"\u0645\u0631\u062d\u0628\u0627","e":"\ud83d\ude00"})",
        R"(["\"\\\/\b\f\n\r\t"])", R"({"nested":{"x":[1,{"y":null}]}})", " \t\n{ \"a\" : [ 1 , 2 ] } \r\n",
        "\"مرحبا\"",
        // Invalid ones.
        "", " ", "{", "}", "[1,]", "{\"a\":1,}", "01", "1.", ".5", "+1", "1e", "tru", "nul", "{'a':1}",
        "\"\\x\"", "\"\\ud800\"", "\"\\udc00\"", "\"a\nb\"", "{} {}", "[1 2]", "\"\xff\"", "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"", "\"abc", "NaN", "-", "{\"a\" 1}",
    };
    for (const char* in : inputs) {
        Json expect = Json::parse(in, nullptr, false);
        auto got = jrec::parse_body(in);
        // An input the general parser rejects must be rejected here too, and there is no value
        // left to compare.
        if (expect.is_discarded()) {
            EXPECT_FALSE(got.has_value()) << in;
            continue;
        }
        // Has to be an ASSERT, because the next lines dereference `got`.
        ASSERT_TRUE(got.has_value()) << in;
        // The text alone would miss a difference in number kind: 9223372036854775807 prints the
        // same whether it is held as signed or unsigned.
        EXPECT_EQ(got->type(), expect.type()) << in;
        EXPECT_EQ(got->dump(), expect.dump()) << in;
    }
}

}  // namespace

namespace {

// Replies are written straight to text; they must be exactly what the JSON library
// would print for the same value.
TEST(ReplyWriter, MatchesTheGeneralSerialiser) {
    // The malformed rows cover a stray byte, a cut-off sequence, an overlong form and an encoded
    // surrogate. The last row passes its length so that the text doesn't end at the first NUL; 13
    // also takes in the literal's own terminator, so it holds two.
    std::vector<std::string> texts = {
        "", "plain", "quote \" backslash \\ slash /", "controls \b\f\n\r\t \x01\x1f \x7f",
        "عربي ومسافات", "emoji \xF0\x9F\x98\x80", "bad \xff byte", "cut \xE2\x82", "overlong \xC0\xAF",
        "surrogate \xED\xA0\x80", std::string("nul \0 inside", 13),
    };
    // Every special byte at every offset of the eight-byte fast path.
    for (char special : {'"', '\\', '\n', '\x1f', '\x7f', ' '})
        for (size_t at = 0; at < 20; ++at) {
            // Twenty characters make two full blocks of eight and a tail of four, so `at` puts the
            // special byte at each place in both blocks and in the tail.
            std::string t(20, 'a');
            t[at] = special;
            texts.push_back(t);
        }
    // A valid two-byte character is moved along in the same way. With `at` at 7, its first byte
    // ends one block and its second begins the next.
    for (size_t at = 0; at < 20; ++at) texts.push_back(std::string(at, 'x') + "\xD8\xB9" + std::string(20, 'y'));
    for (const auto& t : texts) {
        std::string out;
        jrec::write(out, t);
        // The reference output has no indentation and keeps non-ASCII text as it is. The `replace`
        // handler puts U+FFFD in place of malformed UTF-8, where the default handler would throw.
        EXPECT_EQ(out, Json(t).dump(-1, ' ', false, Json::error_handler_t::replace)) << t;
    }
    // Covers an escaped quote, an empty optional and a negative number in one record; the second
    // item below adds Arabic text and the largest int64.
    Pkg p{"p1", "Gold \"VIP\"", std::nullopt, -5};
    Nested n{"L", {p, Pkg{"p2", "عضوية", 30, 9223372036854775807}}};
    std::string out;
    jrec::write(out, n);
    // `encode` builds a JSON value first and `write` goes straight to text, so equal output ties
    // the two routes together for nested records.
    EXPECT_EQ(out, jrec::encode(n).dump());
    std::vector<std::pair<std::string, int64_t>> pairs = {{"a", 1}, {"b", -2}};
    std::map<std::string, std::string> m = {{"k", "v"}, {"z", "\n"}};
    std::optional<double> d = 2.5;
    // Whole doubles must keep their fraction, as in 3.0, or a reader would take them for integers;
    // 1e300 needs the exponent form.
    std::vector<double> ds = {0.0, 3.0, -1.25, 1e300, 0.1};
    Json j = {{"x", {1, 2.0, "s", nullptr, true}}, {"y", Json::object()}};
    // Each entry pairs the direct writer's text with the library's. The lambdas give every value a
    // fresh string, because `write` fills a string passed in by reference.
    for (auto [got, want] : std::vector<std::pair<std::string, std::string>>{
             {[&] { std::string o; jrec::write(o, pairs); return o; }(), jrec::encode(pairs).dump()},
             {[&] { std::string o; jrec::write(o, m); return o; }(), jrec::encode(m).dump()},
             {[&] { std::string o; jrec::write(o, d); return o; }(), jrec::encode(d).dump()},
             {[&] { std::string o; jrec::write(o, ds); return o; }(), jrec::encode(ds).dump()},
             {[&] { std::string o; jrec::write(o, j); return o; }(), j.dump()},
         })
        EXPECT_EQ(got, want);

    // The dispatcher's writer lets each list element go once written: the same text, and
    // nothing of the lists left behind.
    std::string released;
    // Uses up `n`, so this has to come after the plain `write` check, and the expected value is
    // built anew from `p` instead of from `n`.
    jrec::write_releasing(released, n);
    EXPECT_EQ(released, jrec::encode(Nested{"L", {p, Pkg{"p2", "عضوية", 30, 9223372036854775807}}}).dump());
    EXPECT_TRUE(n.items.empty());
    std::string list;
    // The same check for lists within lists, with an empty inner list and a longer string. The
    // expected text is spelled out by hand because `lists` is empty afterwards.
    std::vector<std::vector<std::string>> lists = {{"a", std::string(100, 'b')}, {}, {"c"}};
    jrec::write_releasing(list, lists);
    EXPECT_EQ(list, R"([["a",")" + std::string(100, 'b') + R"("],[],["c"]])");
    EXPECT_TRUE(lists.empty());
}

}  // namespace
