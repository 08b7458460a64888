// One member photo served by the loopback host over a kept-alive connection: 1,000
// members with a 30 KB photo each (GYM_BENCH_PHOTO_BYTES changes the size), addresses
// taken from the member list, fetched round-robin. Beside it, the point read alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <httplib.h>

#include "db/db.hpp"
#include "dispatch/dispatch.hpp"
#include "members/photo.hpp"
#include "shell/loopback.hpp"
#include "startup/startup.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int MEMBERS = 1000;

// Holds everything the served photos depend on. The server refers to *state and the thread runs
// the server, so the destructor takes them down by hand in the reverse order.
struct PhotoGym {
    fs::path dir = fs::temp_directory_path() / ("gym-photo-bench-" + db::random_hex(6));
    std::unique_ptr<AppState> state;
    std::vector<std::string> addresses;
    std::unique_ptr<shell::LoopbackServer> server;
    std::thread thread;
    int port = -1;

    PhotoGym() {
        fs::create_directories(dir);
        state = app::open_state(dir / "gym.db");
        size_t bytes = 30'000;
        if (const char* e = std::getenv("GYM_BENCH_PHOTO_BYTES")) bytes = std::strtoul(e, nullptr, 10);
        // Dividing and multiplying by 4 rounds down to whole base64 groups, so no padding is
        // needed: 30,001 becomes 30,000 characters, which decode to 22,500 bytes.
        std::string photo = "data:image/jpeg;base64," + std::string(bytes / 4 * 4, 'Q');
        // The connection is used without the lock because the server thread does not exist yet.
        db::Conn* c = state->db.unlocked_conn();
        // One transaction covers all the inserts; otherwise each of the 1,000 rows would be a
        // commit of its own.
        db::exec_batch(c, "BEGIN");
        for (int i = 0; i < MEMBERS; ++i) {
            std::string id = std::to_string(1'700'000'000'000LL + i);
            db::exec(c,
                     "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                     "subscription_start_date, subscription_end_date, photo, created_at) "
                     "VALUES (?1, 'Member', 'male', ?2, 0, '2025-01-01', '2025-12-31', ?3, ?4)",
                     {id, "010" + std::to_string(10'000'000 + i), photo, int64_t(i)});
            addresses.push_back(members::photo_address(id));
        }
        db::exec_batch(c, "COMMIT");
        server = std::make_unique<shell::LoopbackServer>(*state, shell::AssetTable{});
        // The port is known before the thread starts, since port 0 lets the system choose one and
        // the clients need the result.
        port = server->bind(0);
        thread = std::thread([this] { server->listen(); });
        httplib::Client probe("127.0.0.1", port);
        // Waits until the server answers at all: an error status also ends the loop, because the
        // client's result is empty only when no response came. It gives up after 200 tries, 5 ms
        // apart.
        for (int i = 0; i < 200 && !probe.Get("/robots.txt"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~PhotoGym() {
        // The order matters: stop lets listen return so that join can finish, the server goes
        // before the state it refers to, and the state goes before the folder holding its
        // database.
        server->stop();
        thread.join();
        server.reset();
        state.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

PhotoGym& gym() {
    // Built on first use and shared by both benchmarks and their repetitions, so the members are
    // inserted once.
    static PhotoGym g;
    return g;
}

void BM_Photo_Loopback(benchmark::State& s) {
    auto& g = gym();
    httplib::Client client("127.0.0.1", g.port);
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);  // as browsers do
    size_t i = 0, bytes = 0;
    for (auto _ : s) {
        auto r = client.Get(g.addresses[i++ % g.addresses.size()]);
        if (!r || r->status != 200) {
            s.SkipWithError("photo not served");
            break;
        }
        bytes = r->body.size();
    }
    s.counters["photo_KB"] = double(bytes) / 1e3;
}

// The read and decode alone, as the host runs them.
void BM_Photo_ServeOnly(benchmark::State& s) {
    auto& g = gym();
    members::PhotoServer photos(g.state->db.readers());
    size_t i = 0;
    for (auto _ : s) {
        const std::string& a = g.addresses[i++ % g.addresses.size()];
        auto q = a.find('?'), k = a.find("&k=");
        // Cuts the address into path, first value and k value. In "/a?v=12&k=9", q is 2 and k is
        // 7, which gives "/a", "12" (two characters from 5) and "9". The first parameter must have
        // a one-letter name, as q + 3 skips "?", the letter and "=".
        benchmark::DoNotOptimize(photos.serve(a.substr(0, q), a.substr(q + 3, k - q - 3), a.substr(k + 3)));
    }
}

BENCHMARK(BM_Photo_Loopback)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_Photo_ServeOnly)->Unit(benchmark::kMicrosecond)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
