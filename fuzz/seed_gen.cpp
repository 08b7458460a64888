// gym_fuzz_seedgen CORPUS_DIR DICT_FILE: writes the seed corpus (two calls of every
// command in the table: one with the required keys, one with every key) and the
// fuzzing dictionary (command names, argument and record keys, placeholders).
//
// Values come from the argument types of the table and the key names, and point at
// the prepared gym (fuzz/harness.cpp): member M-1, package PKG-1, product P-1, trainer
// TRN-1, lead LEAD-1, and the ids the core made (placeholders such as @CLASS@,
// @PROGRAM@, @LOCKER@, filled in by the harness). Hand-written calls in
// fuzz/seeds/ replace the generated ones where a shape needs more than a type.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>

#include "dispatch/contract.hpp"
#include "dispatch/dispatch.hpp"

namespace fs = std::filesystem;
using dispatch::TypeDesc;
using K = TypeDesc::Kind;

namespace {

// Set by main before any value is built, and pointing at a local of main. record_desc dereferences
// it without a null test, so generating a value before that assignment would crash.
const dispatch::Contract* g_contract = nullptr;

bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
bool ends(const std::string& s, const char* tail) {
    std::string t = tail;
    // The length test must come first: with a tail longer than s the unsigned subtraction would
    // wrap to a huge offset.
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
std::string lower(std::string s) {
    // tolower is undefined for negative values, which a plain char holding a non-ASCII byte can
    // have.
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The id of a seeded record, by the entity a key or command names.
std::string entity_id(const std::string& what, bool fresh) {
    // When fresh is asked for, the third column is used. Rows that repeat the placeholder there
    // give the existing id either way.
    struct E {
        const char* part;
        const char* id;
        const char* fresh;
    };
    static const E es[] = {{"day_pass", "@DAYPASS@", "@DAYPASS@"}, {"daypass", "@DAYPASS@", "@DAYPASS@"},
                           {"freeze", "@FREEZE@", "@FREEZE@"},  {"locker", "@LOCKER@", "@LOCKER2@"},
                           {"order", "@ORDER@", "@ORDER@"},     {"family", "@FAMILY@", "@FAMILY@"},
                           {"challenge", "@CHALLENGE@", "@CHALLENGE@"}, {"payment", "@PAYMENT@", "@PAYMENT@"},
                           {"expense", "@EXPENSE@", "@EXPENSE@"}, {"booking", "BK-1", "BK-9"},
                           {"class", "@CLASS@", "@CLASS@"},     {"gift", "@GIFT@", "GIFT-0009"},
                           {"member", "M-1", "M-9"},     {"package", "PKG-1", "PKG-9"}, {"product", "P-1", "P-9"},
                           {"trainer", "TRN-1", "TRN-9"},    {"program", "@PROGRAM@", "@PROGRAM@"},
                           {"lead", "LEAD-1", "LEAD-9"},  {"user", "@USER@", "@USER@"},  {"role", "@ROLE@", "@ROLE@"}};
    std::string w = lower(what);
    // The first matching row wins, so table order matters: "classBookingId" holds both "booking"
    // and "class" and gives BK-1, because the booking row stands earlier.
    for (const auto& e : es)
        if (has(w, e.part)) return fresh ? e.fresh : e.id;
    return fresh ? "X-9" : "X-1";
}

// Picks a text by key name, first match wins, so narrow tests stand before broad ones:
// "genderscope" must be caught before the test for "gender", or it would get "male". The command
// decides only for "code" and, outside a record, for "id"; anything unmatched becomes "text".
std::string string_for(const std::string& key, const std::string& cmd, const std::string& record) {
    std::string k = lower(key);
    bool adding = cmd.rfind("add_", 0) == 0 || cmd.rfind("create_", 0) == 0;
    if (k == "token") return "@TOKEN@";
    if (has(k, "email")) return "new.person@gym.local";
    if (has(k, "password")) return "New-Pass-2026";
    if (has(k, "phone")) return "01001234567";
    if (k == "genderscope") return "all";
    if (has(k, "gender")) return "male";
    if (has(k, "method")) return "cash";
    if (has(k, "language") || k == "lang") return "ar";
    if (k == "month") return "2026-03";
    if (k == "from" || k == "to" || k == "date" || k == "day" || ends(k, "date") || has(k, "followup") ||
        ends(k, "until") || ends(k, "day"))
        return k == "to" ? "2026-03-31" : "2026-03-15";
    if (k == "code" && has(cmd, "gift")) return "@GIFT@";
    if (k == "qrcode" || k == "code") return "MEM-000001";
    if (has(k, "barcode")) return "6221000000017";
    if (k == "referredby") return "M-2";
    // A bare "id" names no entity, so the record's name supplies it, or the command's for a
    // top-level argument. Only a record inside an add_ or create_ command asks for an unused id: a
    // member record there gets M-9, while elsewhere it gets M-1.
    if (k == "id") return entity_id(record.empty() ? cmd : record, adding && !record.empty());
    if (ends(k, "id")) return entity_id(k, false);
    if (ends(k, "ids")) return entity_id(k, false);
    if (has(k, "name") || k == "title") return "Fuzz name";
    if (k == "status") return "active";
    if (has(k, "url") || has(k, "link")) return "https://example.com/page";
    if (k == "data") return "{}";
    return "text";
}

// Also serves Number values, which convert its result to double. Here "from" and "to" are
// millisecond times, unlike the date texts string_for gives for the same keys.
int64_t integer_for(const std::string& key) {
    std::string k = lower(key);
    if (k == "tzoffset") return 120;
    if (ends(k, "ts") || ends(k, "at") || has(k, "time") || ends(k, "ms") || k == "since" || k == "until")
        return 1773561600000;
    if (k == "limit") return 20;
    // The two bounds lie 604,800,000 ms apart, exactly seven days, and the time returned above
    // falls between them.
    if (k == "from") return 1773360000000;  // the week around the fixed clock
    if (k == "to") return 1773964800000;
    if (has(k, "amount") || has(k, "price") || has(k, "cash") || has(k, "salary") || has(k, "total")) return 100;
    if (has(k, "days")) return 30;
    if (has(k, "pct") || has(k, "percent")) return 10;
    return 1;
}

Json value(const TypeDesc& t, const std::string& key, const std::string& cmd, const std::string& record, bool full,
           int depth = 0);

// Returns null for an unknown name, which record_value turns into an empty object.
const dispatch::RecordDesc* record_desc(const std::string& name) {
    for (const auto& r : g_contract->records)
        if (r.name == name) return &r;
    return nullptr;
}

// Builds a record field by field through value(), which calls back here for nested records.
// Without full, a field is left out if its type is optional or it is not marked required.
Json record_value(const std::string& name, const std::string& cmd, bool full, int depth) {
    Json o = Json::object();
    const auto* r = record_desc(name);
    // The depth limit ends records that contain themselves: levels 0 to 4 are filled and the
    // record at level 5 is an empty object.
    if (!r || depth > 4) return o;
    for (const auto& f : r->fields) {
        bool optional = f.type.kind == K::Optional || !f.required;
        if (!full && optional) continue;
        o[f.key] = value(f.type, f.key, cmd, name, full, depth + 1);
    }
    return o;
}

// Containers pass their own key down to the element, so a list under "memberIds" becomes ["M-1"].
// Depth grows only in record_value, as only records can recur.
Json value(const TypeDesc& t, const std::string& key, const std::string& cmd, const std::string& record, bool full,
           int depth) {
    switch (t.kind) {
        case K::Void: return nullptr;
        case K::String: return string_for(key, cmd, record);
        case K::Integer: return integer_for(key);
        case K::Number: return double(integer_for(key));
        case K::Boolean: return true;
        case K::Json: return Json::object();
        // An optional always gets its inner value here; leaving it out is up to the callers, main
        // and record_value.
        case K::Optional: return value(t.items.at(0), key, cmd, record, full, depth);
        case K::List: return Json::array({value(t.items.at(0), key, cmd, record, full, depth)});
        case K::Map: return Json{{"k", value(t.items.at(0), key, cmd, record, full, depth)}};
        case K::Pair:
            return Json::array({value(t.items.at(0), key, cmd, record, full, depth),
                                value(t.items.at(1), key, cmd, record, full, depth)});
        case K::Record: return record_value(t.record, cmd, full, depth);
    }
    return nullptr;
}

// Quotes a word for the dictionary. The key text "email": with its quotes becomes "\"email\":",
// and the separator byte 0x1E with its newline becomes "\x1E\x0A".
std::string dict_entry(const std::string& s) {
    std::string out = "\"";
    // Unsigned bytes keep values from 0x80 up positive, so they meet the 0x7f test and print as
    // two hex digits.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') out += '\\', out += char(c);
        else if (c < 0x20 || c >= 0x7f) {
            // Four characters and the terminating NUL fill this exactly.
            char b[5];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else out += char(c);
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: gym_fuzz_seedgen SEEDS_DIR CORPUS_DIR DICT_FILE\n");
        return 2;
    }
    fs::path seeds = argv[1], corpus = argv[2];
    fs::create_directories(corpus);
    auto contract = dispatch::describe_table(dispatch::table());
    g_contract = &contract;
    // A set, so a key shared by several commands is written once and the output order is stable.
    std::set<std::string> words;
    for (const auto& c : contract.commands) {
        words.insert(c.name);
        for (const auto& a : c.args) words.insert("\"" + a.key + "\":");
        for (bool full : {false, true}) {
            Json body = Json::object();
            for (const auto& a : c.args) {
                if (!full && a.type.kind == K::Optional) continue;
                // The empty record name tells string_for that this is a top-level argument.
                body[a.key] = value(a.type, a.key, c.name, "", full);
            }
            // The temporary stream closes at the end of this statement, so the file is complete
            // before a hand-written seed may overwrite it.
            std::ofstream(corpus / (c.name + (full ? "-full" : ""))) << c.name << "\n" << body.dump();
        }
    }
    // Hand-written calls replace generated ones of the same name, or add to them
    // (e.g. "get_members-staff": the same command by the limited user).
    std::error_code ec;
    // A missing seeds folder sets ec and skips the loop, leaving just the generated calls. A
    // failed copy throws, since copy_file gets no error code.
    for (fs::directory_iterator it(seeds, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file())
            fs::copy_file(it->path(), corpus / it->path().filename(), fs::copy_options::overwrite_existing);
    for (const auto& r : contract.records)
        for (const auto& f : r.fields) words.insert("\"" + f.key + "\":");
    // Besides ids, these are edge values: the call separator, the 64-bit integer limits, a huge
    // double, and JSON escapes for NUL and a lone surrogate. The doubled backslashes keep those
    // escapes as text for the JSON parser to decode.
    for (const char* w : {"@TOKEN@", "@LOCKER@", "@LOCKER2@", "@CLASS@", "@ORDER@", "@DAYPASS@", "@FREEZE@",
                          "@FAMILY@", "@CHALLENGE@", "@PAYMENT@", "@EXPENSE@", "@INCOME@", "@ROLE2@", "@GIFT@", "@PROGRAM@", "BK-1", "@STAFF@", "@USER@", "@ROLE@", "@ADMIN@", "M-1", "M-2", "PKG-1", "P-1", "TRN-1",
                          "LEAD-1", "MEM-000001", "2026-03-15", "1773561600000", "null", "true",
                          "false", "\x1e\n", "-9223372036854775808", "9223372036854775807", "1e308", "\\u0000", "\\ud800"})
        words.insert(w);
    std::ofstream dict(argv[3]);
    dict << "# Command names, argument and record keys, placeholders: written by gym_fuzz_seedgen.\n";
    for (const auto& w : words) dict << dict_entry(w) << "\n";
    std::printf("%zu commands, %zu dictionary words\n", contract.commands.size(), words.size());
    return 0;
}
