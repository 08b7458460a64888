// Dispatch overhead: from the JSON text of the arguments to the serialised reply,
// with a handler that does nothing, for a typical 10-key argument object.
#include <benchmark/benchmark.h>

#include "db/shared.hpp"
#include "dispatch/dispatch.hpp"
#include "dispatch/parse.hpp"
#include "state/app_state.hpp"

namespace {

// Times the path from argument text to reply with the handler's work taken out. The one-entry
// table binds noop to ten JSON keys, the last of them an object read into this record, and BODY
// supplies all ten. The second benchmark sends the same text to the program's own table under an
// unregistered name.
struct Member {
    std::string id;
    std::string name;
    std::optional<std::string> phone;
    int64_t price;
};
GYM_RECORD(Member, id, name, phone, price)

bool noop(AppState&, std::string, std::string, std::optional<std::string>, int64_t, int64_t,
          std::optional<int64_t>, bool, std::string, std::optional<std::string>, Member) {
    return true;
}

const std::vector<dispatch::Command>& table() {
    // The keys after the command name pair with noop's parameters by position, after the AppState,
    // so both lists must change together.
    static const std::vector<dispatch::Command> t = {dispatch::cmd<&noop>(
        "add_member", "token", "memberId", "note", "amount", "tzOffset", "limit", "flag", "method", "giftCode",
        "member")};
    return t;
}

const char* BODY =
    R"({"token":"3f2a9c1e5b7d4a0f8e6c2b1a9d7f5e3c3f2a9c1e5b7d4a0f8e6c2b1a9d7f5e3c","memberId":"1709589600000",)"
    R"("note":"first visit","amount":1500,"tzOffset":120,"limit":null,"flag":true,"method":"cash",)"
    R"("giftCode":"GIFT-123456","member":{"id":"m1","name":"Ahmed Ali","phone":"01012345678","price":1500}})";

void BM_DispatchTenKeys(benchmark::State& s) {
    AppState st{"gym.db", db::open_connection(":memory:")};
    std::string body = BODY;
    for (auto _ : s) {
        // Parsing sits inside the loop because its cost is part of the overhead measured; a failed
        // parse is passed on as a null pointer.
        auto parsed = jrec::parse_body(body);
        auto r = dispatch::dispatch_in(table(), st, "add_member", parsed ? &*parsed : nullptr);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DispatchTenKeys);

void BM_DispatchUnknownName(benchmark::State& s) {
    AppState st{"gym.db", db::open_connection(":memory:")};
    for (auto _ : s) {
        auto r = dispatch::dispatch_command(st, "no_such_command", BODY);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_DispatchUnknownName);

}  // namespace


