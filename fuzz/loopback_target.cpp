// libFuzzer target: the loopback host's own request handling, without sockets. The
// input is a request head as sent on the wire ("METHOD TARGET HTTP/1.1", then
// "Name: value" lines; a blank line ends it and the rest is the body). It goes through
// the checks made before any body byte is read (refuse_early), the Accept-Encoding
// reading, the asset path rules and lookup, and the member-photo address.
//
// The host's helpers live in an unnamed namespace of its source, so the source is
// compiled into this target as it is.
#include "src/shell/loopback.cpp"

#include <brotli/encode.h>

#include <cstdint>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const std::string OWN_HOST = "127.0.0.1:8123";

struct World {
    fs::path dir;
    std::unique_ptr<AppState> state;  // an empty gym: the photo server reads its file
    std::unique_ptr<members::PhotoServer> photos;
    std::string index_br, app_br;
    std::vector<shell::AssetEntry> entries;
    shell::AssetTable table;
};
World* g_world = nullptr;

std::string brotli(const std::string& raw) {
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()), '\0');
    size_t n = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                          reinterpret_cast<const uint8_t*>(raw.data()), &n, reinterpret_cast<uint8_t*>(out.data()));
    out.resize(n);
    return out;
}

void cleanup() {
    if (!g_world) return;
    g_world->photos.reset();
    g_world->state.reset();
    std::error_code ec;
    fs::remove_all(g_world->dir, ec);
}

World& world() {
    if (g_world) return *g_world;
    auto* w = new World;
    const char* t = std::getenv("GYM_FUZZ_TMP");
    if ((!t || !*t) && ::access("/dev/shm", W_OK) == 0) t = "/dev/shm";
    fs::path root = (t && *t) ? fs::path(t) : fs::temp_directory_path();
    w->dir = root / ("gymfuzz-loopback-" + std::to_string(getpid()));
    std::error_code ec;
    fs::remove_all(w->dir, ec);
    fs::create_directories(w->dir, ec);
    w->state = app::open_state(w->dir / "gym.db");
    w->photos = std::make_unique<members::PhotoServer>(w->state->db.readers());
    static const std::string index = "<!doctype html><title>gym</title>", js = "console.log(1)";
    w->index_br = brotli(index);
    w->app_br = brotli(js);
    w->entries = {{"/assets/app.js", w->app_br, js.size()}, {"/index.html", w->index_br, index.size()}};
    w->table.entries = w->entries;
    g_world = w;
    std::atexit(cleanup);
    return *w;
}

// One query value, as sent (the photo server decodes what it needs).
std::string query_value(const std::string& target, const std::string& key) {
    auto q = target.find('?');
    if (q == std::string::npos) return {};
    std::string_view rest = std::string_view(target).substr(q + 1);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        if (item.substr(0, key.size() + 1) == key + "=") return std::string(item.substr(key.size() + 1));
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
    }
    return {};
}

void check(bool ok, const char* what, std::string_view input) {
    if (ok) return;
    std::fprintf(stderr, "\n==gymfuzz== FINDING (loopback): %s\n  input: %.*s\n", what, int(input.size()),
                 input.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    world();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = world();
    std::string_view in(reinterpret_cast<const char*>(data), size);
    httplib::Request req;
    // Head lines end at "\n" (a "\r" before it is dropped); the first blank one ends the head.
    size_t at = 0;
    bool first = true;
    while (at <= in.size()) {
        size_t nl = in.find('\n', at);
        std::string_view line = in.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
        at = nl == std::string_view::npos ? in.size() + 1 : nl + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            auto sp = line.find(' ');
            req.method = std::string(line.substr(0, sp));
            std::string_view rest = sp == std::string_view::npos ? std::string_view{} : line.substr(sp + 1);
            req.target = std::string(rest.substr(0, rest.find(' ')));
            req.path = req.target.substr(0, req.target.find('?'));
            continue;
        }
        if (line.empty()) break;
        auto colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        req.headers.emplace(std::string(line.substr(0, colon)), shell::trim(line.substr(colon + 1)));
    }
    if (at <= in.size()) req.body = std::string(in.substr(at));

    httplib::Response res;
    bool refused = shell::refuse_early(req, res, OWN_HOST);
    // What the host promises: nothing passes with another Host, a command without its
    // header, a chunked body, or a body length that is not a number within the cap.
    if (!refused) {
        check(req.get_header_value("Host") == OWN_HOST, "another host passed", in);
        check(req.path.rfind("/invoke/", 0) != 0 || req.has_header(shell::INVOKE_HEADER),
              "a command without its header passed", in);
        check(!req.has_header("Transfer-Encoding"), "a chunked body passed", in);
    } else {
        check(res.status == 403 || res.status == 411 || res.status == 413, "a refusal without its status", in);
    }
    shell::t_drop_after_answer = false;

    (void)shell::accepts_br(req.get_header_value("Accept-Encoding"));
    std::string norm = shell::normalize_request_path(req.target);
    bool utf8 = true;
    try {
        (void)Json(norm).dump();
    } catch (const std::exception&) {
        utf8 = false;
    }
    check(utf8, "a normalised path is not valid UTF-8", in);
    if (auto asset = shell::lookup(w.table, req.target)) check(asset->entry != nullptr, "an asset without its entry", in);
    (void)shell::utf8_lossy(req.body);
    if (req.path.rfind("/member-photo/", 0) == 0)
        (void)w.photos->serve(req.path, query_value(req.target, "v"), query_value(req.target, "k"));
    return 0;
}
