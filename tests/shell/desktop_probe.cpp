// Test host for the desktop smoke tests: the product's window code with a fresh home
// directory, driven by scripts run in its page. One scenario per run:
//   gym_desktop_probe SCENARIO ARTEFACT_DIR
// picker | bridge | startup_wait | camera | navigation | download | photo | emoji | prefetch | print
// Prints "PASS <scenario>" and exits 0, or "FAIL <scenario>: why" and exits 1.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "db/shared.hpp"
#include "dispatch/json.hpp"
#include "members/photo.hpp"
#include "shell/config.hpp"
#include "shell/desktop.hpp"
#include "startup/startup.hpp"

namespace fs = std::filesystem;

namespace {

std::string g_scenario;
fs::path g_artefacts, g_home;
WebKitWebView* g_view = nullptr;
bool g_started = false;
std::atomic<int64_t> g_hook_done_ms{0};
AppState* g_state = nullptr;  // set by the start-up hook, on the command thread
std::atomic<int> g_ui_ticks{0};

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void finish(bool ok, const std::string& why = "") {
    if (ok) std::printf("PASS %s\n", g_scenario.c_str());
    else std::printf("FAIL %s: %s\n", g_scenario.c_str(), why.c_str());
    std::fflush(stdout);
    shell::quit_desktop(ok ? 0 : 1);
}

using JsDone = std::function<void(const std::string& value, const std::string& error)>;

// Runs an async function body in the page; its (string) result comes back.
void run_js(const std::string& body, JsDone done) {
    auto* cb = new JsDone(std::move(done));
    webkit_web_view_call_async_javascript_function(
        g_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            std::unique_ptr<JsDone> cb(static_cast<JsDone*>(data));
            GError* err = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (!v) {
                std::string msg = err ? err->message : "no result";
                if (err) g_error_free(err);
                (*cb)("", msg);
                return;
            }
            char* s = jsc_value_to_string(v);
            std::string value = s ? s : "";
            g_free(s);
            g_object_unref(v);
            (*cb)(value, "");
        },
        cb);
}

void after(int ms, std::function<void()> fn) {
    auto* f = new std::function<void()>(std::move(fn));
    g_timeout_add(ms, [](gpointer p) -> gboolean {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
        (*f)();
        return G_SOURCE_REMOVE;
    }, f);
}

// A script body with the bridge call helper in front.
std::string with_call(std::string_view body) {
    std::string s = "const call = (cmd, args) => window.webkit.messageHandlers.core.postMessage({cmd, args});\n";
    s.append(body);
    return s;
}

// ---- scenarios --------------------------------------------------------------------

// Saves the visible page as ARTEFACT_DIR/NAME and hands its width and the number of
// colours sampled (up to 50) to `then`.
void snapshot(const char* name, std::function<void(int, size_t)> then) {
    auto* cb = new std::pair<std::string, std::function<void(int, size_t)>>(name, std::move(then));
    webkit_web_view_get_snapshot(
        g_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::pair<std::string, std::function<void(int, size_t)>>> cb(
                static_cast<std::pair<std::string, std::function<void(int, size_t)>>*>(data));
            GError* err = nullptr;
            cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
            if (!s) return finish(false, err ? err->message : "no snapshot");
            fs::create_directories(g_artefacts);
            fs::path png = g_artefacts / cb->first;
            cairo_surface_write_to_png(s, png.c_str());
            // A blank or one-colour picture means nothing was painted.
            cairo_surface_flush(s);
            int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
            int stride = cairo_image_surface_get_stride(s);
            const unsigned char* d = cairo_image_surface_get_data(s);
            std::set<uint32_t> colours;
            for (int y = 0; y < h && colours.size() < 50; y += 3)
                for (int x = 0; x < w; x += 3)
                    colours.insert(*reinterpret_cast<const uint32_t*>(d + y * stride + x * 4));
            cairo_surface_destroy(s);
            std::printf("screenshot %s (%dx%d, %zu colours sampled)\n", png.c_str(), w, h, colours.size());
            cb->second(w, colours.size());
        },
        cb);
}


void picker() {
    run_js(R"(for (let i = 0; i < 150; i++) {
                if (document.body && document.body.innerText.includes('Choose your language')) break;
                await new Promise(r => setTimeout(r, 100));
              }
              await new Promise(r => setTimeout(r, 500));  // fonts and layout settle
              return JSON.stringify({text: document.body.innerText.includes('Choose your language'),
                                     arabic: document.body.innerText.includes('العربية'),
                                     dir: document.documentElement.dir});)",
           [](const std::string& v, const std::string& e) {
               if (!e.empty()) return finish(false, e);
               if (v != R"({"text":true,"arabic":true,"dir":"ltr"})") return finish(false, "page: " + v);
               snapshot("desktop-picker.png", [](int w, size_t colours) {
                   finish(w >= 1000 && colours >= 10, "screenshot looks blank");
               });
           });
}

// Emoji drawn in the interface's own font stack come from the colour emoji font (the
// check the browser tests run too; canvas text follows the page's font fallback).
void emoji() {
    std::ifstream in(EMOJI_CHECK_JS);
    std::string check((std::istreambuf_iterator<char>(in)), {});
    if (check.empty()) return finish(false, "cannot read " EMOJI_CHECK_JS);
    run_js(R"(for (let i = 0; i < 150; i++) {
                if (document.body && document.body.innerText.includes('Choose your language')) break;
                await new Promise(r => setTimeout(r, 100));
              }
              await document.fonts.ready;
              const result = await (async () => {)" + check + R"(})();
              const big = document.createElement('div');
              big.style.cssText = 'position:fixed;inset:0;z-index:9;background:#fff;color:#000;font-size:56px;padding:40px';
              big.textContent = 'Emoji: 🎉 💪 ✅ ⛔ ⚡ 😴 ⌨️ 🎁 🔥 عضو جديد 🎉';
              document.body.append(big);
              await new Promise(r => setTimeout(r, 300));
              return result;)",
           [](const std::string& v, const std::string& e) {
               if (!e.empty()) return finish(false, e);
               std::printf("%s\n", v.c_str());
               Json r = Json::parse(v, nullptr, false);
               if (r.is_discarded() || !r["faults"].empty()) return finish(false, "emoji: " + v);
               snapshot("desktop-emoji.png", [](int w, size_t colours) {
                   finish(w >= 1000 && colours >= 10, "screenshot looks blank");
               });
           });
}

void bridge() {
    run_js(with_call(R"(
        const chosen = await call('language_chosen', {});
        const lang = await call('get_language', {});
        let err = null;
        try { await call('no_such_command', {}); } catch (e) { err = e.message; }
        let bad = null;
        try { await call('set_language', {lang: 'fr'}); } catch (e) { bad = e.message; }
        return JSON.stringify({chosen, lang, err, bad});)"),
           [](const std::string& v, const std::string& e) {
               std::string want =
                   R"({"chosen":false,"lang":"en","err":"Command no_such_command not found","bad":"INVALID_LANGUAGE"})";
               finish(e.empty() && v == want, e.empty() ? "got " + v : e);
           });
}

// Calls made while start-up runs wait for it, on every command thread, and each gets
// its real reply.
void startup_wait() {
    int64_t sent = now_ms();
    if (g_hook_done_ms != 0) return finish(false, "start-up finished before the page could call");
    run_js(with_call(R"(
        const replies = await Promise.all([call('language_chosen', {}), call('get_language', {}),
                                           call('needs_setup', {}), call('language_chosen', {}),
                                           call('get_branding', {}), call('language_chosen', {}),
                                           call('needs_setup', {}), call('get_language', {})]);
        return JSON.stringify(replies.map(r => typeof r === 'object' ? 'object' : r));)"),
           [sent](const std::string& v, const std::string& e) {
               int64_t replied = now_ms(), done = g_hook_done_ms;
               std::printf("sent at %lld, start-up done at %lld, replies at %lld (ms): %s\n", (long long)sent,
                           (long long)done, (long long)replied, v.c_str());
               if (!e.empty()) return finish(false, e);
               if (v != R"([false,"en",true,false,"object",false,true,"en"])") return finish(false, "replies " + v);
               finish(done != 0 && sent < done && done <= replied, "a reply came before start-up finished");
           });
}

void camera() {
    run_js(R"(const s = await navigator.mediaDevices.getUserMedia({video: true});
              const tracks = s.getVideoTracks().map(t => t.readyState);
              const devices = (await navigator.mediaDevices.enumerateDevices())
                  .filter(d => d.kind === 'videoinput' && d.label !== '').length;
              s.getTracks().forEach(t => t.stop());
              return JSON.stringify({tracks, labelled: devices > 0});)",
           [](const std::string& v, const std::string& e) {
               finish(e.empty() && v == R"({"tracks":["live"],"labelled":true})", e.empty() ? "got " + v : e);
           });
}

void navigation() {
    run_js(R"(const a = window.open('app://ui/other');
              const b = window.open('elsewhere://site/');
              setTimeout(() => { location.href = 'elsewhere://site/'; }, 0);
              return JSON.stringify({a: a === null, b: b === null});)",
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != R"({"a":true,"b":true})") return finish(false, "window.open: " + v + e);
               after(1500, [] {
                   std::string uri = webkit_web_view_get_uri(g_view);
                   if (uri != "app://ui/") return finish(false, "navigated away to " + uri);
                   // Our own addresses still navigate.
                   run_js("setTimeout(() => { location.href = 'app://ui/members?new=1'; }, 0); return 'ok';",
                          [](const std::string&, const std::string&) {
                              after(1500, [] {
                                  std::string uri = webkit_web_view_get_uri(g_view);
                                  finish(uri == "app://ui/members?new=1", "own navigation ended at " + uri);
                              });
                          });
               });
           });
}

void download() {
    run_js(R"(const a = document.createElement('a');
              a.href = URL.createObjectURL(new Blob(['id,name\n1,Test member\n'], {type: 'text/csv'}));
              a.download = 'members-export.csv';
              document.body.appendChild(a);
              a.click();
              return 'clicked';)",
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != "clicked") return finish(false, v + e);
               auto* tries = new int(0);
               g_timeout_add(200, [](gpointer p) -> gboolean {
                   int& n = *static_cast<int*>(p);
                   fs::path want = g_home / "Exports" / "members-export.csv";
                   std::ifstream in(want);
                   std::string text((std::istreambuf_iterator<char>(in)), {});
                   if (text == "id,name\n1,Test member\n") {
                       delete &n;
                       finish(true);
                       return G_SOURCE_REMOVE;
                   }
                   if (++n > 75) {
                       std::string seen;
                       for (auto& e : fs::recursive_directory_iterator(g_home)) seen += " " + e.path().string();
                       delete &n;
                       finish(false, "no download at " + want.string() + "; files:" + seen);
                       return G_SOURCE_REMOVE;
                   }
                   return G_SOURCE_CONTINUE;
               }, tries);
           });
}

// A 1 x 1 PNG: small, and a real picture the page can decode.
constexpr const char* PIXEL_PNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// A photo and a read asked for while a command holds the writer for 2 s arrive at once,
// while a write waits for it; the window's main loop keeps running meanwhile (its own
// timer and the page's keep firing).
void photo() {
    std::string addr = members::photo_address("PH1");
    std::string wrong = addr.substr(0, addr.size() - 1) + (addr.back() == '0' ? "1" : "0");
    auto* held = new std::atomic<bool>(false);
    // The long command: the writer's mutex and an open write transaction, for 2 s.
    std::thread([held] {
        auto guard = g_state->db.lock();
        sqlite3* c = guard.conn();
        db::exec(c, "BEGIN IMMEDIATE");
        db::exec(c, "UPDATE members SET notes = 'busy' WHERE id = 'PH1'");
        *held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        db::exec(c, "ROLLBACK");
    }).detach();
    while (!*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    delete held;
    g_timeout_add(50, [](gpointer) -> gboolean {
        ++g_ui_ticks;
        return G_SOURCE_CONTINUE;
    }, nullptr);
    int ui_start = g_ui_ticks;
    run_js(with_call(R"(
        const t0 = performance.now();
        let ticks = 0;
        const timer = setInterval(() => ticks++, 50);
        const slow = call('set_language', {lang: 'en'}).then(() => performance.now() - t0);
        const read = call('language_chosen', {}).then(() => performance.now() - t0);
        const img = new Image();
        const loaded = new Promise((res, rej) => { img.onload = res; img.onerror = () => rej(new Error('img')); });
        img.src = ADDR;
        await loaded;
        const photoMs = performance.now() - t0, ticksAtPhoto = ticks;
        const r = await fetch(ADDR);
        const headers = [r.status, r.headers.get('content-type'), r.headers.get('cache-control'),
                         r.headers.get('x-content-type-options'), r.headers.get('content-security-policy')].join('|');
        const missing = (await fetch(WRONG)).status;
        const readMs = await read;
        const slowMs = await slow;
        clearInterval(timer);
        return JSON.stringify({photoMs, readMs, slowMs, ticksAtPhoto, ticks, w: img.naturalWidth, headers, missing});)")
               .replace(0, 0, "const ADDR = '" + addr + "', WRONG = '" + wrong + "';\n"),
           [ui_start](const std::string& v, const std::string& e) {
               if (!e.empty()) return finish(false, e);
               std::printf("%s; main-loop ticks %d\n", v.c_str(), g_ui_ticks - ui_start);
               Json r = Json::parse(v, nullptr, false);
               if (r.is_discarded()) return finish(false, "page: " + v);
               double photo_ms = r["photoMs"], read_ms = r["readMs"], slow_ms = r["slowMs"];
               const char* want_headers =
                   "200|image/png|private, max-age=31536000, immutable|nosniff|default-src 'none'";
               if (r["headers"] != want_headers) return finish(false, "headers " + r["headers"].dump());
               if (r["missing"] != 404) return finish(false, "a wrong key answered " + r["missing"].dump());
               if (r["w"] != 1) return finish(false, "the picture did not decode");
               if (slow_ms < 1800) return finish(false, "the command did not wait for the held database");
               if (photo_ms > 1000 || photo_ms + 500 > slow_ms) return finish(false, "the photo waited for the command");
               if (read_ms > 1000 || read_ms + 500 > slow_ms) return finish(false, "the read waited for the command");
               // 50 ms timers over about two seconds: both loops kept running.
               finish(g_ui_ticks - ui_start >= 20 && r["ticks"] >= 20, "a loop stalled during the command");
           });
}

// Signed in, the pages' code is fetched at idle in this web view too (it may lack
// requestIdleCallback: a timer stands in), and a first visit then draws without the
// page spinner.
void prefetch() {
    run_js(with_call(R"(
        await call('set_language', {lang: 'en'});
        const s = await call('create_first_admin', {req: {fullName: 'Desk Admin', email: 'desk@gym.test', password: 'desk-pass-1'}});
        localStorage.setItem('auth_token', s.token);
        setTimeout(() => { location.href = 'app://ui/'; }, 0);
        return 'ok';)"),
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != "ok") return finish(false, e.empty() ? "sign-in: " + v : e);
               after(2000, [] {
                   run_js(R"(
                       const until = async (test, ms) => {
                           for (const end = performance.now() + ms; !test(); await new Promise((r) => setTimeout(r, 50)))
                               if (performance.now() > end) return false;
                           return true;
                       };
                       const idle = typeof window.requestIdleCallback;
                       const loaded = await until(() => document.querySelector('aside.app-sidebar[data-screens=loaded]'), 30000);
                       if (!loaded) return JSON.stringify({idle, screens: document.querySelector('aside.app-sidebar')?.dataset.screens ?? 'no sidebar'});
                       let spinner = 0;
                       new MutationObserver(() => { if (document.querySelector('[data-testid=page-fallback]')) spinner++; })
                           .observe(document.body, {childList: true, subtree: true});
                       document.querySelector('aside.app-sidebar nav a[href="/leads"]').click();
                       const opened = await until(() => document.querySelector('main h1')?.textContent === 'Leads', 10000);
                       return JSON.stringify({idle, screens: 'loaded', opened, spinner});)",
                          [](const std::string& v, const std::string& e) {
                              if (!e.empty()) return finish(false, e);
                              std::printf("%s\n", v.c_str());
                              Json r = Json::parse(v, nullptr, false);
                              if (r.is_discarded() || r["screens"] != "loaded") return finish(false, "the pages' code was not fetched: " + v);
                              finish(r["opened"] == true && r["spinner"] == 0, "first visit: " + v);
                          });
               });
           });
}

// Shares of near-white and of near-black pixels of a grey picture (P5) that pdftoppm
// wrote; -1 when unreadable.
std::pair<double, double> paper_shares(const fs::path& pgm) {
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    if (!(in >> magic >> w >> h >> max) || magic != "P5" || w <= 0 || h <= 0) return {-1, -1};
    in.get();
    std::string px(static_cast<size_t>(w) * h, '\0');
    if (!in.read(px.data(), static_cast<std::streamsize>(px.size()))) return {-1, -1};
    size_t white = 0, black = 0;
    for (unsigned char c : px) {
        white += c >= 235;
        black += c <= 60;
    }
    return {static_cast<double>(white) / px.size(), static_cast<double>(black) / px.size()};
}

// The receipt printed by the web view's own print operation to a PDF file, in the dark
// theme with backgrounds printed (the window's default): its page is white, the text
// on it black. (What the print dialog's "Print to File" writes.)
void print() {
    run_js(with_call(R"(
        await call('set_language', {lang: 'en'});
        const s = await call('create_first_admin', {req: {fullName: 'Desk Admin', email: 'desk@gym.test', password: 'desk-pass-1'}});
        await call('save_settings', {token: s.token, values: {gym_name: 'Iron House', receipt_footer: 'Thanks for coming'}});
        await call('add_product', {token: s.token, product: {id: 'PRD-1', name: 'Water', category: 'Drinks', price: 10, costPrice: 4,
            stockQuantity: 50, minStockAlert: 1, taxApplicable: 0, loyaltyPoints: 0, barcode: null, active: 1}});
        localStorage.setItem('auth_token', s.token);
        setTimeout(() => { location.href = 'app://ui/pos'; }, 0);
        return 'ok';)"),
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != "ok") return finish(false, e.empty() ? "setup: " + v : e);
               after(2000, [] {
                   run_js(R"(
                       const until = async (find, ms) => {
                           for (const end = performance.now() + ms; ; await new Promise((r) => setTimeout(r, 50))) {
                               const el = find();
                               if (el || performance.now() > end) return el;
                           }
                       };
                       const button = (root, text) => [...root.querySelectorAll('button')].find((b) => b.textContent.includes(text));
                       const water = await until(() => { const p = document.querySelector('[data-testid=products]'); return p && button(p, 'Water'); }, 30000);
                       if (!water) return 'no product';
                       water.click();
                       const sell = await until(() => { const b = button(document, 'Complete sale'); return b && !b.disabled && b; }, 5000);
                       if (!sell) return 'no sale button';
                       sell.click();
                       const receipt = await until(() => document.querySelector('[data-testid=receipt]'), 10000);
                       await document.fonts.ready;
                       await new Promise((r) => setTimeout(r, 500));
                       return receipt ? JSON.stringify({dark: document.documentElement.classList.contains('dark')}) : 'no receipt';)",
                          [](const std::string& v, const std::string& e) {
                              if (!e.empty()) return finish(false, e);
                              if (v != R"({"dark":true})") return finish(false, "receipt: " + v);
                              fs::create_directories(g_artefacts);
                              static fs::path pdf;
                              pdf = fs::absolute(g_artefacts / "desktop-receipt.pdf");
                              fs::remove(pdf);
                              GtkPrintSettings* settings = gtk_print_settings_new();
                              gtk_print_settings_set_printer(settings, "Print to File");
                              gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
                              gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
                              gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
                              g_free(uri);
                              WebKitPrintOperation* op = webkit_print_operation_new(g_view);
                              webkit_print_operation_set_print_settings(op, settings);
                              g_object_unref(settings);
                              g_signal_connect(op, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* err, gpointer) {
                                  finish(false, std::string("print failed: ") + (err ? err->message : "?"));
                              }), nullptr);
                              g_signal_connect(op, "finished", G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) {
                                  g_object_unref(op);
                                  // The file is complete once the print job is: give it a moment.
                                  after(500, [] {
                                      fs::path out = g_artefacts / "desktop-receipt";
                                      std::string cmd = "pdftoppm -gray -r 24 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
                                      if (std::system(cmd.c_str()) != 0) return finish(false, "no PDF at " + pdf.string());
                                      // A picture of it beside the file, to look at.
                                      std::string png = "pdftoppm -png -r 70 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
                                      if (std::system(png.c_str()) != 0) std::printf("no picture of %s\n", pdf.c_str());
                                      auto [white, black] = paper_shares(out.string() + ".pgm");
                                      std::printf("printed %s: page 1 %.3f white, %.3f black\n", pdf.c_str(), white, black);
                                      // Black text on white covers a few hundredths of a receipt's page;
                                      // the dark theme's band across it about a seventh.
                                      finish(white > 0.9 && black < 0.04, "the printed receipt's page is not white");
                                  });
                              }), nullptr);
                              webkit_print_operation_print(op);
                          });
               });
           });
}

void run_scenario() {
    if (g_scenario == "picker") picker();
    else if (g_scenario == "bridge") bridge();
    else if (g_scenario == "startup_wait") startup_wait();
    else if (g_scenario == "camera") camera();
    else if (g_scenario == "navigation") navigation();
    else if (g_scenario == "download") download();
    else if (g_scenario == "photo") photo();
    else if (g_scenario == "emoji") emoji();
    else if (g_scenario == "prefetch") prefetch();
    else if (g_scenario == "print") print();
    else finish(false, "unknown scenario");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED || g_started) return;
    g_started = true;
    run_scenario();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: gym_desktop_probe SCENARIO ARTEFACT_DIR\n");
        return 2;
    }
    g_scenario = argv[1];
    g_artefacts = argv[2];

    // A fresh user: data directory, web view storage and downloads all under a temp home.
    char tmpl[] = "/tmp/gym-desktop-XXXXXX";
    if (!mkdtemp(tmpl)) return 2;
    g_home = tmpl;
    setenv("HOME", tmpl, 1);
    setenv("XDG_DATA_HOME", (g_home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_home / ".cache").c_str(), 1);
    fs::create_directories(g_home / ".config");
    std::ofstream(g_home / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Exports\"\n";
    fs::current_path(g_home);

    shell::ShellConfig cfg = shell::build_config();
    if (!shell::open_display(cfg)) {
        std::printf("FAIL %s: no display\n", g_scenario.c_str());
        return 1;
    }
    shell::DesktopOptions opts;
    opts.mock_capture_devices = g_scenario == "camera";
    int64_t delay = g_scenario == "startup_wait" ? 2500 : 0;
    opts.startup = [delay] {
        if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        auto st = app::setup_app();
        if (g_scenario == "photo") {
            db::exec(st->db.unlocked_conn(),
                     "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                     "subscription_start_date, subscription_end_date, photo) "
                     "VALUES ('PH1', 'Photo', 'male', '0100', 0, '2025-01-01', '2025-12-31', ?1)",
                     {std::string("data:image/png;base64,") + PIXEL_PNG});
        }
        g_state = st.get();
        g_hook_done_ms = now_ms();
        return st;
    };
    opts.on_created = [](WebKitWebView* view, GtkWindow*) {
        g_view = view;
        // Another origin that would really answer, so a navigation there would succeed
        // if the window allowed it.
        webkit_web_context_register_uri_scheme(
            webkit_web_view_get_context(view), "elsewhere",
            [](WebKitURISchemeRequest* r, gpointer) {
                static const char page[] = "<!doctype html><p>another origin</p>";
                GInputStream* s = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
                webkit_uri_scheme_request_finish(r, s, sizeof page - 1, "text/html");
                g_object_unref(s);
            },
            nullptr, nullptr);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    };
    g_timeout_add_seconds(75, [](gpointer) -> gboolean {
        finish(false, "timed out");
        return G_SOURCE_REMOVE;
    }, nullptr);
    int rc = shell::run_desktop(cfg, std::move(opts));
    std::error_code ec;
    fs::remove_all(g_home, ec);
    return rc;
}
