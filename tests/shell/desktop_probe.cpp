// Test host for the desktop smoke tests: the product's window code with a fresh home
// directory, driven by scripts run in its page. One scenario per run:
//   gym_desktop_probe SCENARIO ARTEFACT_DIR
// picker | bridge | startup_wait | camera | navigation | download | photo | emoji | prefetch
// | second_start | double_start | already_open | failed_start | print | rtl_fit | print_white
// Prints "PASS <scenario>" and exits 0, or "FAIL <scenario>: why" and exits 1.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <webkit2/webkit2.h>

#include "db/shared.hpp"
#include "dispatch/json.hpp"
#include "members/photo.hpp"
#include "shell/config.hpp"
#include "shell/desktop.hpp"
#include "startup/startup.hpp"

namespace fs = std::filesystem;

namespace {

// Runs one named scenario against the program's desktop window in a throwaway home and turns the
// outcome into a verdict line and an exit status. main prepares the environment and starts the
// window; its creation hook stores the view and window in these globals, and the first finished
// page load calls run_scenario. From there the steps are callbacks on the GTK main loop: run_js,
// after, poll and snapshot start work and return, and the chain ends in finish, which quits the
// loop. already_open and double_start run straight from main, and failed_start gets its PASS after
// the window has closed.
std::string g_scenario;
fs::path g_artefacts, g_home;
WebKitWebView* g_view = nullptr;
GtkWindow* g_window = nullptr;
bool g_started = false;
// Written by the start-up hook on the command thread and read on the main one, hence atomic. 0
// means that start-up has not finished.
std::atomic<int64_t> g_hook_done_ms{0};
AppState* g_state = nullptr;  // set by the start-up hook, on the command thread
std::atomic<int> g_ui_ticks{0};

// A steady clock does not jump when the system time is changed. Its values mean something only
// when compared with each other.
int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// main reads it after a failed_start run, so that a verdict already printed is not followed by a
// second FAIL line.
bool g_finished = false;  // a verdict has been printed

// Prints the verdict and asks the window to quit, but returns to its caller, so the caller has to
// leave its own step too. That is why the code writes `return finish(...)`.
void finish(bool ok, const std::string& why = "") {
    g_finished = true;
    if (ok) std::printf("PASS %s\n", g_scenario.c_str());
    else std::printf("FAIL %s: %s\n", g_scenario.c_str(), why.c_str());
    // Flushed at once, so the verdict is out before the window is torn down.
    std::fflush(stdout);
    // A dialog left open (a print dialog) runs a loop of its own: close it, or the
    // window's loop would only end with it.
    GList* all = gtk_window_list_toplevels();
    // The dialog is sent a cancel response rather than destroyed, so whoever runs it gets an
    // ordinary answer and leaves its loop by the usual way.
    for (GList* l = all; l; l = l->next)
        if (GTK_IS_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            gtk_dialog_response(GTK_DIALOG(l->data), GTK_RESPONSE_CANCEL);
    g_list_free(all);
    shell::quit_desktop(ok ? 0 : 1);
}

using JsDone = std::function<void(const std::string& value, const std::string& error)>;

// Runs an async function body in the page; its (string) result comes back.
void run_js(const std::string& body, JsDone done) {
    // The reply comes after run_js has returned, so the callback moves to the heap. The unique_ptr
    // in the reply handler frees it on both the error and the value path.
    auto* cb = new JsDone(std::move(done));
    webkit_web_view_call_async_javascript_function(
        g_view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            std::unique_ptr<JsDone> cb(static_cast<JsDone*>(data));
            GError* err = nullptr;
            JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(src), res, &err);
            // No value means that the script threw or its promise was rejected. The message then
            // arrives as `error` with an empty value, so callers look at error first.
            if (!v) {
                std::string msg = err ? err->message : "no result";
                if (err) g_error_free(err);
                (*cb)("", msg);
                return;
            }
            // Converts as JavaScript's String() would, and a plain object would come out as
            // "[object Object]". The scripts therefore return strings and use JSON.stringify for
            // anything with parts.
            char* s = jsc_value_to_string(v);
            std::string value = s ? s : "";
            g_free(s);
            g_object_unref(v);
            (*cb)(value, "");
        },
        cb);
}

void after(int ms, std::function<void()> fn) {
    // A one-shot timer: the function moves to the heap, is freed when it has run, and the source
    // removes itself. Unlike a sleep, this leaves the main loop free to draw the window and answer
    // the page.
    auto* f = new std::function<void()>(std::move(fn));
    g_timeout_add(ms, [](gpointer p) -> gboolean {
        std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(p));
        (*f)();
        return G_SOURCE_REMOVE;
    }, f);
}

// A script body with the bridge call helper in front.
std::string with_call(std::string_view body) {
    // `call` returns the promise of postMessage, so a refused command rejects it and a script can
    // catch its message. The body follows in the same scope and must not declare `call` again.
    std::string s = "const call = (cmd, args) => window.webkit.messageHandlers.core.postMessage({cmd, args});\n";
    s.append(body);
    return s;
}

// ---- scenarios --------------------------------------------------------------------

// Saves the visible page as ARTEFACT_DIR/NAME and hands its width and the number of
// colours sampled (up to 50) to `then`.
void snapshot(const char* name, std::function<void(int, size_t)> then) {
    // The name is copied into the heap pair together with the callback, so the caller's string may
    // go out of scope at once, as the local one in fit_case does.
    auto* cb = new std::pair<std::string, std::function<void(int, size_t)>>(name, std::move(then));
    webkit_web_view_get_snapshot(
        g_view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer data) {
            std::unique_ptr<std::pair<std::string, std::function<void(int, size_t)>>> cb(
                static_cast<std::pair<std::string, std::function<void(int, size_t)>>*>(data));
            GError* err = nullptr;
            cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(src), res, &err);
            // Without a picture the scenario ends here, and the callback is freed without being
            // called.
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
            // Samples each third pixel of each third row. The limit of 50 is tested before a row
            // and not within it, so the last row can take the count past 50. Callers should
            // compare it with a minimum, as `colours >= 10` does.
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
    // Waits up to 150 * 100 ms = 15 s for the language screen, then goes on in either case, so a
    // screen that did not come shows up as "text":false and not as a hang.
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
               // Compared as one text. JSON.stringify writes the keys in the order the script
               // lists them, so text, arabic and dir must stand in the same order in both places.
               if (v != R"({"text":true,"arabic":true,"dir":"ltr"})") return finish(false, "page: " + v);
               // The page's text can be present while nothing has been painted, so the picture is
               // checked as well: at least 1000 pixels wide and ten sampled colours, where an
               // empty window would give one.
               snapshot("desktop-picker.png", [](int w, size_t colours) {
                   finish(w >= 1000 && colours >= 10, "screenshot looks blank");
               });
           });
}

// Emoji drawn in the interface's own font stack come from the colour emoji font (the
// check the browser tests run too; canvas text follows the page's font fallback).
void emoji() {
    // The check is read from a file and pasted in as the body of an inner async function, so the
    // file has to return its own result: JSON text with a list named faults.
    std::ifstream in(EMOJI_CHECK_JS);
    std::string check((std::istreambuf_iterator<char>(in)), {});
    // An unreadable file gives an empty string, which would run as a script that checks nothing,
    // so it is stopped here.
    if (check.empty()) return finish(false, "cannot read " EMOJI_CHECK_JS);
    // The large line of emoji is added after the check has produced its result. It serves the
    // screenshot and cannot influence the faults.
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
               // Parsing is asked not to throw, so bad text comes back as a discarded value. That
               // has to be tested before faults is looked up.
               if (r.is_discarded() || !r["faults"].empty()) return finish(false, "emoji: " + v);
               snapshot("desktop-emoji.png", [](int w, size_t colours) {
                   finish(w >= 1000 && colours >= 10, "screenshot looks blank");
               });
           });
}

void bridge() {
    // Two good calls and two refused ones against a fresh home. The refusals must arrive as
    // rejected promises with the core's own text as message: one for a command that does not
    // exist, one for a language that is not accepted.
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
    // Noted before the calls leave. For this scenario main delays the hook by 2500 ms, so the
    // times should come in the order sent, done, replied: 1000, 3200 and 3210 would pass, while a
    // reply at 3100 would have come before start-up ended.
    int64_t sent = now_ms();
    // With start-up already over, the calls would have nothing to wait for and a pass would prove
    // nothing.
    if (g_hook_done_ms != 0) return finish(false, "start-up finished before the page could call");
    // Promise.all gives the replies in the order of the calls, whichever finishes first, so the
    // expected list can be matched place by place. The branding reply is reduced to the word
    // object, because only its arrival matters here.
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
    // main switches on mock capture devices for this scenario, so no real camera is needed. The
    // devices are listed after getUserMedia has succeeded, because a page is shown their labels
    // only once capture has been granted.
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
    // window.open has to give null even for one of our own addresses, as no second window is
    // wanted. The move to the other origin waits in a timer, so the script can return its answer
    // before the page could be replaced.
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

// Repeats `fn` every `ms` until it returns true, or gives up with `why` after `tries`.
void poll(int ms, int tries, std::string why, std::function<bool()> fn) {
    // Belongs to the timer, which deletes it on both of its endings: when fn succeeds and when the
    // tries run out.
    struct Poll {
        int left;
        std::string why;
        std::function<bool()> fn;
    };
    // The first try comes after ms, not at once, so 200 and 75 wait at most 200 * 75 = 15,000 ms.
    // fn must also return true when it has called finish itself. `return finish(...), true` does
    // that: the comma drops the void result, yields true and so stops the timer.
    g_timeout_add(ms, [](gpointer p) -> gboolean {
        auto* poll = static_cast<Poll*>(p);
        if (poll->fn()) {
            delete poll;
            return G_SOURCE_REMOVE;
        }
        if (--poll->left <= 0) {
            // Copied out first, because the text lives in the Poll that is deleted before finish
            // runs.
            std::string why = poll->why;
            delete poll;
            finish(false, why);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, new Poll{tries, std::move(why), std::move(fn)});
}

std::string read_text(const fs::path& p) {
    // A file that is missing or cannot be opened reads as empty text, so pollers can compare
    // contents without asking first whether the file is there yet.
    std::ifstream in(p);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The first shown top-level window of that type other than the main window.
GtkWindow* find_toplevel(GType type) {
    GList* all = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* l = all; l; l = l->next)
        if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)) &&
            l->data != g_window)
            found = GTK_WINDOW(l->data);
    // Frees the list alone; the windows in it belong to GTK.
    g_list_free(all);
    return found;
}

// Saves a GTK window as it is on the screen.
void window_shot(GtkWindow* w, const char* name) {
    GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(w));
    // A window that is not realised yet has no GdkWindow. In that case, or when the display gives
    // no picture, nothing is saved and the scenario goes on: these pictures are for people to look
    // at and decide no verdict.
    if (!gw) return;
    GdkPixbuf* pb = gdk_pixbuf_get_from_window(gw, 0, 0, gdk_window_get_width(gw), gdk_window_get_height(gw));
    if (!pb) return;
    fs::create_directories(g_artefacts);
    fs::path png = g_artefacts / name;
    gdk_pixbuf_save(pb, png.c_str(), "png", nullptr, nullptr);
    std::printf("screenshot %s (%dx%d)\n", png.c_str(), gdk_pixbuf_get_width(pb), gdk_pixbuf_get_height(pb));
    g_object_unref(pb);
}

// The message dialog's two texts, joined.
std::string dialog_text(GtkWindow* w) {
    gchar *primary = nullptr, *secondary = nullptr;
    // g_object_get hands out copies of string properties, which are freed below, and its list of
    // names must end with nullptr. A text that is not set comes as null and is treated as empty.
    g_object_get(w, "text", &primary, "secondary-text", &secondary, nullptr);
    std::string t = std::string(primary ? primary : "") + "\n" + (secondary ? secondary : "");
    g_free(primary);
    g_free(secondary);
    return t;
}

// ---- downloads: the save dialog, answered by the test in place of a person ----------

struct SaveAnswer {
    std::string path;  // empty: cancel
};
// Filled before the first download and used from the front, one answer for each dialog. A dialog
// beyond the end of the list gets a default SaveAnswer, whose empty path cancels it.
std::deque<SaveAnswer> g_answers;
// One entry for each dialog, in order of opening, added just before the dialog is answered. Its
// size therefore also tells how many dialogs have come.
std::vector<std::string> g_offered;  // "folder|name" the dialog opened with

void answer_save_dialog(GtkFileChooserNative* chooser) {
    SaveAnswer a = g_answers.empty() ? SaveAnswer{} : g_answers.front();
    if (!g_answers.empty()) g_answers.pop_front();
    // As a person would: a moment later, from the main loop (the chooser loads its
    // folder meanwhile).
    auto* job = new std::pair<GtkFileChooserNative*, SaveAnswer>(chooser, a);
    g_timeout_add(300, [](gpointer p) -> gboolean {
        std::unique_ptr<std::pair<GtkFileChooserNative*, SaveAnswer>> job(
            static_cast<std::pair<GtkFileChooserNative*, SaveAnswer>*>(p));
        GtkFileChooser* fc = GTK_FILE_CHOOSER(job->first);
        gchar* folder = gtk_file_chooser_get_current_folder(fc);
        gchar* name = gtk_file_chooser_get_current_name(fc);
        // Recorded before the answer below changes the folder and the name, so the entry shows
        // what the program itself proposed.
        g_offered.push_back(std::string(folder ? folder : "") + "|" + (name ? name : ""));
        std::printf("save dialog offered %s\n", g_offered.back().c_str());
        g_free(folder);
        g_free(name);
        if (job->second.path.empty()) {
            // The response signal is emitted by hand in place of a click. The program's handler
            // gets the same signal as from a person, so its own saving code is what runs.
            g_signal_emit_by_name(job->first, "response", GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
        }
        // The chooser moves to another folder in the background: answer once it has.
        fs::path chosen = job->second.path;
        gtk_file_chooser_set_current_folder(fc, chosen.parent_path().c_str());
        gtk_file_chooser_set_current_name(fc, chosen.filename().c_str());
        // Only the chooser's pointer goes on to the second timer. The job with its answer is freed
        // as soon as this callback returns, which is fine because folder and name are already set
        // in the chooser.
        g_timeout_add(300, [](gpointer p) -> gboolean {
            g_signal_emit_by_name(p, "response", GTK_RESPONSE_ACCEPT);
            return G_SOURCE_REMOVE;
        }, job->first);
        return G_SOURCE_REMOVE;
    }, job);
}

void click_download(const std::string& text) {
    // dump() turns the text into a quoted literal with its line breaks escaped, so it can be
    // pasted into the script as it is. The reply "clicked" says only that the link was pressed;
    // the caller must watch g_offered or the file to learn what came of it.
    run_js("const a = document.createElement('a');"
           "a.href = URL.createObjectURL(new Blob([" + Json(text).dump() + "], {type: 'text/csv'}));"
           "a.download = 'members-export.csv'; document.body.appendChild(a); a.click(); a.remove(); return 'clicked';",
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != "clicked") finish(false, v + e);
           });
}

// Every file under the home, for a failure message.
std::string files_seen() {
    std::string seen;
    std::error_code ec;
    // Paths with a part that begins with a dot are passed over, which leaves out what lies under
    // .local, .config and .cache. The error_code form gives an empty walk rather than an exception
    // when the home cannot be opened.
    for (auto& e : fs::recursive_directory_iterator(g_home, ec))
        if (e.path().string().find("/.") == std::string::npos) seen += " " + e.path().string();
    return seen;
}

// An export asks where to save, offering the page's file name in the downloads folder;
// the file lands where the person chose, a second export to the same place replaces it
// (the dialog has asked) rather than making a numbered copy, a cancelled one writes
// nothing, and a save that fails says so.
void download() {
    fs::path chosen = g_home / "Reports" / "january.csv";
    fs::create_directories(chosen.parent_path());
    // The last one names a folder that is there: the save cannot write it.
    fs::create_directories(g_home / "Reports" / "x.csv");
    // One answer for each of the four exports: save, save again at the same path, cancel, and a
    // path that is a folder. They are queued before the first click, since each dialog takes its
    // answer as it opens.
    g_answers = {{chosen.string()}, {chosen.string()}, {""}, {(g_home / "Reports" / "x.csv").string()}};
    click_download("id,name\n1,Test member\n");
    // Each export is started from the check that accepted the one before, so the index in
    // g_offered stays tied to it: 0 is the first export, 1 the second, and a size of 3 means that
    // the cancelled one has been asked.
    poll(200, 75, "first export: no save dialog, or no file where it was saved", [chosen] {
        if (g_offered.empty()) return false;
        // Exports is the download folder that main names in user-dirs.dirs, so this also shows
        // that the dialog follows the user's setting.
        std::string want = (g_home / "Exports").string() + "|members-export.csv";
        if (g_offered[0] != want) return finish(false, "the dialog offered " + g_offered[0] + ", not " + want), true;
        if (read_text(chosen) != "id,name\n1,Test member\n") return false;
        // The second starts in the folder of the first.
        click_download("id,name\n2,Second\n");
        poll(200, 75, "second export", [chosen] {
            // The file is there already from the first export, so its new contents, and not its
            // presence, show that the second one was written.
            if (g_offered.size() < 2 || read_text(chosen) != "id,name\n2,Second\n") return false;
            std::string want = (g_home / "Reports").string() + "|members-export.csv";
            if (g_offered[1] != want) return finish(false, "second dialog offered " + g_offered[1]), true;
            click_download("cancelled\n");
            poll(200, 50, "third export", [] {
                // A cancelled export leaves no file to wait for. The recorded third dialog is the
                // sign to go on, and the 1.5 s that follow give an unwanted file time to appear.
                if (g_offered.size() < 3) return false;
                after(1500, [] {
                    // Nothing written for the cancelled one, nowhere.
                    std::string seen = files_seen();
                    // Two traces are looked for: the page's own file name, as from a save to a
                    // default place, and "january (", the start of a numbered copy such as
                    // "january (1).csv".
                    if (seen.find("members-export") != std::string::npos || seen.find("january (") != std::string::npos)
                        return finish(false, "a file was written:" + seen);
                    click_download("fails\n");
                    poll(200, 75, "no message for a failed save", [] {
                        GtkWindow* w = find_toplevel(GTK_TYPE_MESSAGE_DIALOG);
                        if (!w) return false;
                        std::string text = dialog_text(w);
                        std::printf("failed save: %s\n", text.c_str());
                        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
                        finish(text.find("x.csv") != std::string::npos, "message: " + text);
                        return true;
                    });
                });
                return true;
            });
            return true;
        });
        return true;
    });
}

// ---- other programs on the same gym ------------------------------------------------

struct Child {
    GPid pid = 0;
    // exited and status are filled by a child watch, which runs only while the main loop turns, so
    // code that waits for them must use poll or wait_for and not a plain sleep. A launch that
    // failed counts as exited and keeps the status -1.
    bool exited = false;
    int status = -1;
    fs::path out, err;
};

// Starts the program itself (environment and working directory are this probe's: the
// same home, so the same gym).
Child* start_gym(std::vector<std::string> args, const std::vector<std::string>& env_extra = {}) {
    // Numbers the output files, so that two children alive together do not write to the same ones.
    static int n = 0;
    auto* c = new Child;
    c->out = g_home / ("child" + std::to_string(++n) + ".out");
    c->err = g_home / ("child" + std::to_string(n) + ".err");
    int out = ::open(c->out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err = ::open(c->err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    args.insert(args.begin(), GYM_BIN_PATH);
    std::vector<const char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until the
    // program has been started. The list must end with a null pointer.
    for (auto& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    gchar** envp = g_get_environ();
    // Written into a copy of the environment, so the probe's own stays as it is. Each entry is
    // split at its first '=', and a variable that exists already is replaced.
    for (auto& e : env_extra) {
        auto eq = e.find('=');
        envp = g_environ_setenv(envp, e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), TRUE);
    }
    GError* error = nullptr;
    // DO_NOT_REAP_CHILD is needed for the watch below: without it GLib arranges for the child to
    // be collected by itself and its exit status could not be reported.
    if (!g_spawn_async_with_pipes_and_fds(nullptr, argv.data(), envp, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, -1,
                                          out, err, nullptr, nullptr, 0, &c->pid, nullptr, nullptr, nullptr, &error)) {
        std::printf("cannot start %s: %s\n", GYM_BIN_PATH, error->message);
        g_error_free(error);
        c->exited = true;
    } else {
        g_child_watch_add(c->pid, [](GPid pid, gint status, gpointer p) {
            auto* c = static_cast<Child*>(p);
            c->exited = true;
            // A death by signal is given as 128 plus the signal's number, as shells do: SIGTERM,
            // which is 15, becomes 143. It can thus be told from an orderly exit with 0.
            c->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            g_spawn_close_pid(pid);
        }, c);
    }
    g_strfreev(envp);
    ::close(out);
    ::close(err);
    return c;
}

void stop_child(Child* c) {
    // Asks the program to end and does not wait for it; exited turns true once the loop has run
    // the watch. The test matters: the pid of an ended child may belong to another process by now,
    // and after a failed launch it is 0, which would signal the probe's own process group.
    if (!c->exited) kill(c->pid, SIGTERM);
}

// Mapped windows of the program's class on the display (no window manager under the test
// server: they are the root's children); `others`: only those of other processes.
int program_windows(bool others = false) {
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window root_ret, parent;
    Window* kids = nullptr;
    unsigned n = 0;
    // -1 stands for a query that failed, so it equals neither the 0 nor the 1 that callers look
    // for.
    if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root_ret, &parent, &kids, &n)) return -1;
    int count = 0;
    for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a;
        XClassHint hint{};
        // Only windows shown on the screen count. That is how second_start can see its own window
        // vanish after hiding it.
        if (!XGetWindowAttributes(dpy, kids[i], &a) || a.map_state != IsViewable) continue;
        if (XGetClassHint(dpy, kids[i], &hint)) {
            bool ours = hint.res_class && std::string_view(hint.res_class) == app::APP_IDENTIFIER;
            if (ours && others) {
                Atom type;
                int format;
                unsigned long items, rest;
                unsigned char* data = nullptr;
                Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
                // Xlib returns 32-bit properties as an array of unsigned long, whatever the size
                // of long, so the pid is read as one. A window without this property keeps `ours`
                // true and is counted as belonging to another process.
                if (XGetWindowProperty(dpy, kids[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &rest,
                                       &data) == Success && data && items == 1)
                    ours = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) != getpid();
                if (data) XFree(data);
            }
            if (ours) ++count;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
    }
    if (kids) XFree(kids);
    return count;
}

// The window is running and holds the gym: a second start brings it to the front (it was
// hidden) and ends at once, with no window of its own; a second gym --serve is refused at
// once, naming the file.
void second_start() {
    fs::path db = app::data_dir() / "gym.db";
    // The name on the session bus is taken once the main loop runs; a start meanwhile
    // waits for it, so no pause is needed here.
    gtk_widget_hide(GTK_WIDGET(g_window));
    // The probe's own window is counted here, so 0 confirms the starting point: a window seen
    // later has either been brought back or newly opened.
    if (program_windows() != 0) return finish(false, "the window did not hide");
    Child* c = start_gym({}, {"DESKTOP_STARTUP_ID=probe-second-start_TIME0"});
    // Allows 100 * 150 ms = 15 s for the second start to hand over and end.
    poll(100, 150, "the second start kept running (a second program on the gym)", [c, db] {
        // Looked at on each pass and before the exit test, because a window of its own would be a
        // fault even if the program ended soon afterwards. A failed query, -1, is not taken for a
        // window.
        if (int other = program_windows(true); other > 0) {
            stop_child(c);
            return finish(false, "the second start opened a window of its own"), true;
        }
        if (!c->exited) return false;
        std::printf("second start: exit %d, stderr: %s\n", c->status, read_text(c->err).c_str());
        if (c->status != 0) return finish(false, "second start exited with " + std::to_string(c->status)), true;
        // The test hid this window itself, so finding it visible means that the second start
        // reached this process before it ended.
        if (!gtk_widget_get_visible(GTK_WIDGET(g_window))) return finish(false, "the window was not brought back"), true;
        Child* serve = start_gym({"--serve", "0"});
        poll(100, 100, "a second gym --serve kept running", [serve, db] {
            // A server that got hold of the gym keeps running, so its exit cannot be waited for.
            // The "listening on" line settles the matter early instead of using up the 100 * 100
            // ms = 10 s.
            if (!serve->exited) {
                if (read_text(serve->out).find("listening on") != std::string::npos) {
                    stop_child(serve);
                    return finish(false, "a second gym --serve opened the gym: " + read_text(serve->out)), true;
                }
                return false;
            }
            std::string err = read_text(serve->err);
            std::printf("second --serve: exit %d, stderr: %s", serve->status, err.c_str());
            if (serve->status == 0) return finish(false, "refused with status 0"), true;
            // The pid expected in the message is the probe's own, because the window that holds
            // the gym runs in this process.
            if (err.find(db.string() + " is already open in the window (process " + std::to_string(getpid()) + ")") ==
                std::string::npos)
                return finish(false, "the refusal does not name the file and the window: " + err), true;
            // One window on the display all along, and it still works.
            run_js(with_call("return String(await call('language_chosen', {}));"),
                   [](const std::string& v, const std::string& e) {
                       // false is the answer of a home where no language has been chosen, and it
                       // comes through the bridge, so the core still serves this window. The count
                       // of 1 includes the probe's window, unlike program_windows(true) above.
                       finish(e.empty() && v == "false" && program_windows() == 1, "afterwards: " + v + e);
                   });
            return true;
        });
        return true;
    });
}

// Waits (running the main loop) until `done` or `ms` have passed.
bool wait_for(int ms, const std::function<bool()>& done) {
    // Each round tests `done`, handles all pending events, looks at the clock and rests 20 ms.
    // Handling the events is what lets child watches and timers fire; without it `exited` would
    // stay false however long the wait. It is meant for code that runs while no main loop does.
    for (int64_t end = now_ms() + ms; !done(); g_usleep(20 * 1000)) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        if (now_ms() > end) return false;
    }
    return true;
}

// gym --serve holds the gym: a window started then opens nothing and says so, in the
// interface's last language, naming the file and what holds it.
int already_open(const shell::ShellConfig& cfg) {
    Child* serve = start_gym({"--serve", "0"});
    // The server prints this line once it serves, so the window below is started against a gym
    // that is already held. Without the wait the two could race for it.
    if (!wait_for(10000, [serve] { return read_text(serve->out).find("listening on") != std::string::npos; })) {
        std::printf("FAIL already_open: gym --serve did not start: %s\n", read_text(serve->err).c_str());
        return 1;
    }
    fs::path db = app::data_dir() / "gym.db";
    std::string pid = std::to_string(serve->pid);
    struct Case {
        const char* lang;
        std::vector<std::string> want;
    };
    // The wanted pieces mix fixed words of the notice with the path of the data file and the
    // server's pid, so a notice that names another file or process fails. The pid has to be known
    // first, which is why the table is built after the server has started.
    const Case cases[] = {
        {"en", {"This gym is already open", db.string(), "gym --serve", "Process " + pid}},
        {"ar", {"الجيم ده مفتوح بالفعل", db.string(), "للمتصفح", "العملية رقم " + pid}},
    };
    std::string fault;
    for (const Case& k : cases) {
        // The language the window's last page stored, as the window keeps it.
        if (std::string_view(k.lang) == "ar") {
            std::ofstream(app::data_dir() / shell::WINDOW_STATE_FILE) << "[Interface]\nlanguage=ar\n";
        }
        // Static because the timer callback must be a plain function pointer and so cannot capture
        // anything. Their values last from one language to the next, which is why they are set
        // again at the start of each pass.
        static std::string seen, shot;
        static bool created;
        seen.clear();
        created = false;
        shot = std::string("desktop-already-open-") + k.lang + ".png";
        // The notice, read and closed as a person would, a moment after it shows.
        guint watch = g_timeout_add(300, [](gpointer) -> gboolean {
            GtkWindow* w = find_toplevel(GTK_TYPE_MESSAGE_DIALOG);
            // A text in `seen` means that the notice of this pass has been read, so it is read and
            // answered once. The dialog must also be mapped, or there would be nothing on the
            // screen to picture.
            if (!seen.empty() || !w || !gtk_widget_get_mapped(GTK_WIDGET(w))) return G_SOURCE_CONTINUE;
            seen = dialog_text(w) + "\ndir=" + (gtk_widget_get_direction(GTK_WIDGET(w)) == GTK_TEXT_DIR_RTL ? "rtl" : "ltr");
            window_shot(w, shot.c_str());
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
            // Carries on even after its work is done, so that the source still exists when
            // g_source_remove is called after run_desktop.
            return G_SOURCE_CONTINUE;
        }, nullptr);
        shell::DesktopOptions opts;
        opts.on_created = [](WebKitWebView*, GtkWindow*) {
            created = true;
            after(3000, [] { shell::quit_desktop(1); });  // nobody else would close it
        };
        int64_t t0 = now_ms();
        // Returns once the notice has been closed. The timer above can close it because GTK keeps
        // handling events while the dialog is open.
        int rc = shell::run_desktop(cfg, std::move(opts));
        g_source_remove(watch);
        std::printf("%s (%lld ms, exit %d): %s\n", k.lang, (long long)(now_ms() - t0), rc, seen.c_str());
        // Looked at first: when a main window has opened, the complaints about the notice's text
        // would only hide the real fault.
        if (created) {
            fault += std::string(k.lang) + ": a main window was opened; ";
            continue;
        }
        // A start that was turned away has to end with status 1, even though the notice was closed
        // in the ordinary way.
        if (rc != 1) fault += std::string(k.lang) + ": exit " + std::to_string(rc) + "; ";
        for (auto& w : k.want)
            if (seen.find(w) == std::string::npos) fault += std::string(k.lang) + ": no \"" + w + "\"; ";
        if (seen.find(std::string("dir=") + (std::string_view(k.lang) == "ar" ? "rtl" : "ltr")) == std::string::npos)
            fault += std::string(k.lang) + ": wrong direction; ";
    }
    stop_child(serve);
    // Gives the watch time to collect the server before main deletes the home directory that it
    // works in.
    wait_for(5000, [serve] { return serve->exited; });
    if (fault.empty()) std::printf("PASS already_open\n");
    else std::printf("FAIL already_open: %s\n", fault.c_str());
    return fault.empty() ? 0 : 1;
}

// Two starts at the same moment, as a double click at a busy desk: one of them hands over
// and ends, one window shows, and it closes normally.
int double_start() {
    Child* a = start_gym({});
    Child* b = start_gym({});
    std::string fault;
    // Both conditions must hold at the same moment, within 40 s: one of the two has ended, and one
    // window is shown by a process other than the probe.
    bool settled = wait_for(40000, [&] { return (a->exited || b->exited) && program_windows(true) == 1; });
    // And stays so: no second window comes late.
    wait_for(2000, [] { return false; });
    int windows = program_windows(true);
    // If neither has ended, `gone` falls to b and `left` to a. settled is false then, and b's
    // status of -1 adds its own complaint, so this case cannot pass.
    Child* gone = a->exited ? a : b;
    Child* left = gone == a ? b : a;
    std::printf("settled %d, windows %d, exits %d %d; stderr:\n%s%s\n", settled, windows, a->status, b->status,
                read_text(a->err).c_str(), read_text(b->err).c_str());
    if (!settled || windows != 1) fault += "windows: " + std::to_string(windows) + "; ";
    if (gone->status != 0) fault += "the second start exited with " + std::to_string(gone->status) + "; ";
    if (left->exited) fault += "both ended; ";
    // The one that has ended is passed over by stop_child; the other gets SIGTERM and up to 20 s
    // to close.
    stop_child(a);
    stop_child(b);
    wait_for(20000, [&] { return a->exited && b->exited; });
    // 0 is wanted, so the window must take SIGTERM as a request to close. If the signal simply
    // killed it, the status here would be 143.
    if (left->status != 0) fault += "the window closed with " + std::to_string(left->status) + "; ";
    if (fault.empty()) std::printf("PASS double_start\n");
    else std::printf("FAIL double_start: %s\n", fault.c_str());
    return fault.empty() ? 0 : 1;
}

// ---- a failed start ------------------------------------------------------------------

bool g_failure_checked = false;
const std::string FAILURE_URI = "app://ui/startup-failure";

// What the failure page shows, once it is the page in the window.
void read_failure_page(std::function<void(Json)> then) {
    poll(200, 100, "the failure page did not show", [then] {
        const char* uri = webkit_web_view_get_uri(g_view);
        // The address can be the right one while the page is still loading and its text is not
        // there yet, so both are tested.
        if (!uri || uri != FAILURE_URI || webkit_web_view_is_loading(g_view)) return false;
        run_js(R"(const m = document.getElementById('startup-failure');
                  if (!m || !m.textContent) return '';
                  return JSON.stringify({text: m.innerText, dir: document.documentElement.dir,
                                         lang: document.documentElement.lang, root: !!document.getElementById('root'),
                                         button: document.querySelector('button')?.textContent ?? ''});)",
               [then](const std::string& v, const std::string& e) {
                   // The script answers with an empty string when the message is not on the page,
                   // and that does not parse as JSON. The whole wait then begins again with a new
                   // 200 * 100 ms = 20 s; the 75 s limit in main ends it if this goes on.
                   Json r = Json::parse(v, nullptr, false);
                   if (!e.empty() || r.is_discarded()) return read_failure_page(then);  // still loading
                   then(r);
               });
        return true;
    });
}

std::string failure_faults(const Json& r, const char* lang, const std::vector<std::string>& want) {
    // Collects the complaints in one text, empty when the page is right. The pieces are searched
    // for exactly as written, so a change to the page's wording needs one here.
    std::string f;
    if (r["lang"] != lang) f += "language " + r["lang"].dump() + "; ";
    if (r["dir"] != (std::string_view(lang) == "ar" ? "rtl" : "ltr")) f += "direction " + r["dir"].dump() + "; ";
    if (r["root"] == true) f += "the interface is still there; ";
    std::string text = r["text"];
    for (auto& w : want)
        if (text.find(w) == std::string::npos) f += "no \"" + w + "\"; ";
    return f;
}

// gym.db is not a database: the window shows why, with the file's full path, where the
// backups are and how to restore one, in the interface's last language, and still does
// seconds later; its Close button ends the program with a failure status.
void failed_start() {
    fs::path db = g_home / "gym.db", backups = g_home / "backups";
    // Expected in both languages, since the reason, the paths and the commands to type are not
    // translated. Of the two backups that main makes, the page has to name the one with the later
    // time, gym-2025-01-02-auto.db.
    std::vector<std::string> common = {"file is not a database", db.string(), backups.string(),
                                       "gym-2025-01-02-auto.db", "cp backups/gym-2025-01-02-auto.db gym.db",
                                       "rm -f gym.db-wal gym.db-shm gym.db-journal",
                                       (app::data_dir() / "gym.db").string()};
    // The lambdas copy what they use, because this function returns long before they run.
    read_failure_page([=](Json r) {
        std::string f = failure_faults(r, "en", common);
        for (const char* w : {"could not start", "Data file", "To restore a backup", "Close this window."})
            if (std::string(r["text"]).find(w) == std::string::npos) f += std::string("no \"") + w + "\"; ";
        std::printf("en: %s\n", r.dump().c_str());
        if (!f.empty()) return finish(false, "English page: " + f);
        snapshot("desktop-failed-start-en.png", [=](int, size_t) {
            // Still there seconds later, the window open.
            after(3000, [=] {
                // g_window is set to null when the window is destroyed, so it is tested before the
                // view is asked for its address.
                if (!g_window || webkit_web_view_get_uri(g_view) != FAILURE_URI) return finish(false, "the failure went away");
                // The page has to be loaded again to be built in the stored language. The reload
                // waits in a timer, so the script can return its answer first.
                run_js("localStorage.setItem('qv_lang', 'ar'); setTimeout(() => location.reload(), 0); return 'ok';",
                       [=](const std::string&, const std::string&) {
                           // Half a second lets the reload begin. Read at once, the page could
                           // still be the English one and would fail the Arabic check.
                           after(500, [=] {
                               read_failure_page([=](Json r) {
                                   std::string f = failure_faults(r, "ar", common);
                                   for (const char* w : {"البرنامج مقدرش يفتح", "ملف البيانات", "استرجاع نسخة احتياطية"})
                                       if (std::string(r["text"]).find(w) == std::string::npos) f += std::string("no \"") + w + "\"; ";
                                   std::printf("ar: %s\n", r.dump().c_str());
                                   if (!f.empty()) return finish(false, "Arabic page: " + f);
                                   snapshot("desktop-failed-start-ar.png", [](int, size_t) {
                                       // Set before the click, since the click closes the window
                                       // and ends the run. On success finish is not called here:
                                       // main gives the verdict from this flag, the exit status
                                       // and the standard error.
                                       g_failure_checked = true;
                                       run_js("setTimeout(() => document.querySelector('button').click(), 0); return 'ok';",
                                              [](const std::string&, const std::string&) {});
                                   });
                               });
                           });
                       });
            });
        });
    });
}

// ---- printing ------------------------------------------------------------------------

fs::path g_pdf;

// Waits for the print dialog with its printer chosen; hands it over.
void with_print_dialog(std::function<void(GtkPrintUnixDialog*)> then) {
    // Printing is started from a timer, so the script has returned before the dialog opens and can
    // hold up the page.
    run_js("setTimeout(() => window.print(), 0); return 'ok';", [](const std::string&, const std::string&) {});
    // Counts the polls that found the dialog without a chosen printer. Fourteen of them are turned
    // down and the fifteenth goes on, after about 15 * 200 ms = 3 s. It lives on the heap because
    // a lambda cannot change an int it has captured by value.
    auto* waited = new int(0);
    poll(200, 100, "no print dialog", [then, waited] {
        GtkWindow* w = find_toplevel(GTK_TYPE_PRINT_UNIX_DIALOG);
        // The printer list fills in as the backends answer: wait for a choice (a dialog
        // with nothing to offer chooses none), then let it settle.
        if (!w || (!gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(w)) && ++*waited < 15)) return false;
        delete waited;
        after(500, [w, then] { then(GTK_PRINT_UNIX_DIALOG(w)); });
        return true;
    });
}

std::string dialog_choice(GtkPrintUnixDialog* d) {
    // The settings come as a new reference that has to be released; the printer is only borrowed
    // and must not be.
    GtkPrintSettings* s = gtk_print_unix_dialog_get_settings(d);
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(d);
    std::string got = std::string(printer ? gtk_printer_get_name(printer) : "(none)") + "|" +
                      std::to_string(gtk_print_settings_get_n_copies(s));
    g_object_unref(s);
    return got;
}

// The print dialog opens on the settings of the last print: those kept from the last run
// at first, then the ones just used, and the new ones are kept for the next start.
void print() {
    with_print_dialog([](GtkPrintUnixDialog* d) {
        std::string got = dialog_choice(d);
        std::printf("first dialog: %s\n", got.c_str());
        // Two copies is what main wrote into the state file as the choice of an earlier run. GTK's
        // own default is 1, so a dialog that ignored the file would be found out.
        if (got != "Print to File|2") {
            gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
            return finish(false, "the first dialog did not offer the kept settings: " + got);
        }
        GtkPrintSettings* s = gtk_print_unix_dialog_get_settings(d);
        gtk_print_settings_set_n_copies(s, 3);
        // The settings read above are a copy and not the dialog's live state, so the new number of
        // copies takes effect only when it is set back.
        gtk_print_unix_dialog_set_settings(d, s);
        g_object_unref(s);
        gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK);
        poll(200, 100, "nothing printed to " + g_pdf.string(), [] {
            std::error_code ec;
            // For a missing file file_size sets ec and returns the largest possible number, so the
            // size test is false and ec decides. The order matters, as the call on the left is
            // what fills ec. Fewer than 100 bytes counts as still being written.
            if (fs::file_size(g_pdf, ec) < 100 || ec) return false;
            with_print_dialog([](GtkPrintUnixDialog* d) {
                std::string got = dialog_choice(d);
                std::printf("second dialog: %s\n", got.c_str());
                gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL);
                // The state file offered 2 copies and the print used 3, so a 3 here can only come
                // from the print just made.
                if (got != "Print to File|3") return finish(false, "the second dialog did not keep the settings: " + got);
                // Cancelled: what is kept stays the printed one's.
                std::string kept = read_text(app::data_dir() / shell::WINDOW_STATE_FILE);
                std::printf("kept:\n%s", kept.c_str());
                finish(kept.find("n-copies=3") != std::string::npos && kept.find("printer=Print to File") != std::string::npos,
                       "not kept for the next start: " + kept);
            });
            return true;
        });
    });
}

// ---- right to left -------------------------------------------------------------------

// The dashboard's sideways overflow in the window, and whether its column is centred.
const char* FIT_JS = R"(
    const until = async (test, ms) => {
        for (const end = performance.now() + ms; !test(); await new Promise((r) => setTimeout(r, 50)))
            if (performance.now() > end) return false;
        return true;
    };
    if (!await until(() => document.querySelector('main h1') && document.querySelector('main .app-page'), 20000))
        return JSON.stringify({error: 'no dashboard'});
    await new Promise((r) => setTimeout(r, 1500));  // charts and late panels
    const main = document.querySelector('main'), page = main.querySelector('.app-page');
    const m = main.getBoundingClientRect(), p = page.getBoundingClientRect();
    // The box beside the scroll bar, which is on the left right to left (this engine
    // reports no clientLeft for it).
    const bar = m.width - main.clientWidth, rtl = document.documentElement.dir === 'rtl';
    const left = m.left + (rtl ? bar : 0), right = m.right - (rtl ? 0 : bar);
    return JSON.stringify({width: innerWidth, dir: document.documentElement.dir,
                           tall: main.scrollHeight > main.clientHeight,
                           sideways: main.scrollWidth - main.clientWidth,
                           page: document.documentElement.scrollWidth - document.documentElement.clientWidth,
                           gaps: [Math.round(p.left - left), Math.round(right - p.right)]});)";

// Width and height are asked of the window in pixels; the page must then report the same width as
// its innerWidth.
struct FitCase {
    const char* lang;
    int width, height;
};
// The language codes must keep two letters, because the screenshot's name is cut from the first
// two characters of the case's label.
const FitCase FIT_CASES[] = {{"ar", 1366, 820}, {"en", 1366, 820}, {"ar", 1920, 1080}, {"en", 1920, 1080}, {"ar", 1100, 680}};
// Gathers the layout faults of all the cases, so one run reports each size and language that is
// wrong.
std::string g_fit_faults;

void fit_case(size_t i) {
    // Past the last index the gathered text gives the verdict. Each case starts the next one from
    // its snapshot callback: the steps are asynchronous, and a plain loop would resize the one
    // window while an earlier case was still being measured.
    if (i == std::size(FIT_CASES)) return finish(g_fit_faults.empty(), g_fit_faults);
    const FitCase& k = FIT_CASES[i];
    gtk_window_resize(g_window, k.width, k.height);
    std::string lang = k.lang;
    // The language goes both to the core and into the page's storage before the page is loaded
    // again, so the two agree when it is drawn.
    run_js(with_call("await call('set_language', {lang: '" + lang + "'}); localStorage.setItem('qv_lang', '" + lang +
                     "'); setTimeout(() => { location.href = 'app://ui/'; }, 0); return 'ok';"),
           [i](const std::string&, const std::string& e) {
               if (!e.empty()) return finish(false, e);
               after(1500, [i] {
                   run_js(FIT_JS, [i](const std::string& v, const std::string& e) {
                       const FitCase& k = FIT_CASES[i];
                       std::string where = std::string(k.lang) + " @" + std::to_string(k.width) + "x" + std::to_string(k.height);
                       std::printf("%s: %s%s\n", where.c_str(), v.c_str(), e.c_str());
                       Json r = Json::parse(v, nullptr, false);
                       // These faults end the run at once, since without the dashboard there are
                       // no numbers to judge. The layout faults below are gathered instead and the
                       // remaining cases still run.
                       if (!e.empty() || r.is_discarded() || r.contains("error")) return finish(false, where + ": " + v + e);
                       // A page that is not taller than its box has no scroll bar, and the bar's
                       // side is what differs between the two directions. Such a page, or one at
                       // another width, would pass without having tested anything.
                       if (r["width"] != k.width || r["tall"] != true) return finish(false, where + ": not the page to measure: " + v);
                       if (r["sideways"] != 0 || r["page"] != 0) g_fit_faults += where + " scrolls sideways: " + v + "; ";
                       // The space left and right of the column, without the scroll bar. Right to
                       // left, with main from 0 to 1110, a client width of 1095 and the column
                       // from 55 to 1070, the bar takes 15 and the gaps are 55 - 15 = 40 and 1110
                       // - 1070 = 40. A difference of one pixel is accepted, as each gap is
                       // rounded by itself.
                       int a = r["gaps"][0], b = r["gaps"][1];
                       if (std::abs(a - b) > 1) g_fit_faults += where + " column not centred: " + v + "; ";
                       // The label "ar @1366x820" gives desktop-dashboard-ar-1366.png.
                       std::string name = "desktop-dashboard-" + where.substr(0, 2) + "-" + std::to_string(k.width) + ".png";
                       snapshot(name.c_str(), [i](int, size_t) { fit_case(i + 1); });
                   });
               });
           });
}

// The dashboard fits the window in both directions: no sideways scroll, its column
// centred inside the scroll box (left of it, right to left).
void rtl_fit() {
    // A fresh home has no users, so the scenario makes one first. The token is stored in the page
    // before fit_case loads the app again, so what gets measured is the dashboard and not a
    // sign-in screen.
    run_js(with_call(R"(
        const s = await call('create_first_admin', {req: {fullName: 'Desk Admin', email: 'desk@gym.test', password: 'desk-pass-1'}});
        localStorage.setItem('auth_token', s.token);
        return 'ok';)"),
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != "ok") return finish(false, e.empty() ? "sign-in: " + v : e);
               fit_case(0);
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
    // The real address with its last character changed: a 0 becomes 1 and anything else becomes 0,
    // so the two differ in every case. The page expects 404 for it.
    std::string wrong = addr.substr(0, addr.size() - 1) + (addr.back() == '0' ? "1" : "0");
    auto* held = new std::atomic<bool>(false);
    // The long command: the writer's mutex and an open write transaction, for 2 s.
    std::thread([held] {
        // Two locks are taken, as a writing command would: the program's own mutex through guard,
        // and SQLite's write lock, which BEGIN IMMEDIATE takes at once and not at the first
        // change.
        auto guard = g_state->db.lock();
        sqlite3* c = guard.conn();
        db::exec(c, "BEGIN IMMEDIATE");
        db::exec(c, "UPDATE members SET notes = 'busy' WHERE id = 'PH1'");
        *held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        // Undoes the change of notes, so the only effect of this thread is the time it holds the
        // locks. guard is released after it, at the end of the thread.
        db::exec(c, "ROLLBACK");
    }).detach();
    while (!*held) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The page is asked nothing until the locks are held; otherwise its calls could get in first
    // and prove nothing. The thread does not touch the flag after setting it, so it can be freed
    // here.
    delete held;
    // Counts turns of the main loop. If a command blocked that loop, this timer could not fire and
    // the count would fall behind.
    g_timeout_add(50, [](gpointer) -> gboolean {
        ++g_ui_ticks;
        return G_SOURCE_CONTINUE;
    }, nullptr);
    int ui_start = g_ui_ticks;
    // The write is sent first, so the read and the picture are asked for while it already waits.
    // replace(0, 0, ...) removes nothing and puts the two address constants in front of the
    // script.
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
               // The locks are held for 2000 ms and the page's clock starts a little after they
               // were taken, so a write that really waited comes out somewhat below 2 s. The limit
               // of 1800 leaves 200 ms for that.
               if (slow_ms < 1800) return finish(false, "the command did not wait for the held database");
               // Two limits: within a second, and at least 500 ms before the write's reply. With
               // the write at 1950 ms, a photo at 60 ms passes, as 60 + 500 is below 1950; one
               // that waited until 1940 fails both.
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
    // Signs in and stores the token, then loads the app again from a timer, so that the reply gets
    // out before this page goes away.
    run_js(with_call(R"(
        await call('set_language', {lang: 'en'});
        const s = await call('create_first_admin', {req: {fullName: 'Desk Admin', email: 'desk@gym.test', password: 'desk-pass-1'}});
        localStorage.setItem('auth_token', s.token);
        setTimeout(() => { location.href = 'app://ui/'; }, 0);
        return 'ok';)"),
           [](const std::string& v, const std::string& e) {
               if (!e.empty() || v != "ok") return finish(false, e.empty() ? "sign-in: " + v : e);
               // Two seconds for the new page to replace the old one; a script started too early
               // would run in the page that is being left.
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
                              // The script waits up to 30 s for the sidebar to be marked as
                              // loaded. If that fails, it returns the mark it found or "no
                              // sidebar", and that text goes into the message.
                              if (r.is_discarded() || r["screens"] != "loaded") return finish(false, "the pages' code was not fetched: " + v);
                              // The observer is in place before the click and counts the page
                              // changes that found the spinner in the document, so even a brief
                              // showing makes this fail.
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
    // The header is text: the magic word, the width, the height and the largest value, read in
    // that order. Whatever does not fit gives -1 for both shares, which the caller's test for a
    // white page turns into a failure.
    if (!(in >> magic >> w >> h >> max) || magic != "P5" || w <= 0 || h <= 0) return {-1, -1};
    // Exactly one white-space byte stands between the header and the pixels. Skipping all white
    // space here would swallow first pixels that happen to have such a value.
    in.get();
    std::string px(static_cast<size_t>(w) * h, '\0');
    // A file cut short counts as unreadable, so a half-written picture is not judged on the part
    // that is there.
    if (!in.read(px.data(), static_cast<std::streamsize>(px.size()))) return {-1, -1};
    size_t white = 0, black = 0;
    for (unsigned char c : px) {
        // Each comparison adds 1 or 0. Pixels of 255, 240, 100 and 10 give two white and one
        // black, so the shares are 0.5 and 0.25; the grey of 100 counts in neither.
        white += c >= 235;
        black += c <= 60;
    }
    return {static_cast<double>(white) / px.size(), static_cast<double>(black) / px.size()};
}

// The receipt printed by the web view's own print operation to a PDF file, in the dark
// theme with backgrounds printed (the window's default): its page is white, the text
// on it black. (What the print dialog's "Print to File" writes.)
void print_white() {
    // Puts a product on sale and stores the admin's token before the sales page is loaded, so the
    // second script can make a real sale and get a receipt from it.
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
                              // The theme has to be dark at this point: in a light one the paper
                              // would come out white anyway and the check would prove nothing.
                              if (v != R"({"dark":true})") return finish(false, "receipt: " + v);
                              fs::create_directories(g_artefacts);
                              // Static, because the signal handlers below become plain function
                              // pointers and so cannot capture the path.
                              static fs::path pdf;
                              pdf = fs::absolute(g_artefacts / "desktop-receipt.pdf");
                              // Takes away the PDF of an earlier run, which would otherwise be
                              // measured if this print wrote nothing.
                              fs::remove(pdf);
                              GtkPrintSettings* settings = gtk_print_settings_new();
                              gtk_print_settings_set_printer(settings, "Print to File");
                              gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
                              gchar* uri = g_filename_to_uri(pdf.c_str(), nullptr, nullptr);
                              // Printer, format and target together stand in for the choices a
                              // person would make in the dialog, since the operation is started
                              // without one.
                              gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
                              g_free(uri);
                              // Printing goes on after this callback has returned, so the
                              // operation is kept alive and released in the "finished" handler.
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
                                      // At 24 dots an inch the page becomes a small grey picture
                                      // of one byte a pixel, as paper_shares reads it. With
                                      // -singlefile no page number is added, so the name is
                                      // desktop-receipt.pgm.
                                      std::string cmd = "pdftoppm -gray -r 24 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
                                      if (std::system(cmd.c_str()) != 0) return finish(false, "no PDF at " + pdf.string());
                                      // A picture of it beside the file, to look at.
                                      std::string png = "pdftoppm -png -r 70 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
                                      // The colour picture is an aid for people, so failing to
                                      // make it is printed and does not change the verdict.
                                      if (std::system(png.c_str()) != 0) std::printf("no picture of %s\n", pdf.c_str());
                                      auto [white, black] = paper_shares(out.string() + ".pgm");
                                      std::printf("printed %s: page 1 %.3f white, %.3f black\n", pdf.c_str(), white, black);
                                      // Black text on white covers a few hundredths of a receipt's page;
                                      // the dark theme's band across it about a seventh.
                                      finish(white > 0.9 && black < 0.04, "the printed receipt's page is not white");
                                  });
                              }), nullptr);
                              // Started last, when the settings are in place and both signals are
                              // connected, so that neither outcome can be missed.
                              webkit_print_operation_print(op);
                          });
               });
           });
}

void run_scenario() {
    // Called after the first page load, so g_view and g_window are set. already_open and
    // double_start have no branch here, because main runs them before this window would be made; a
    // name that matches nothing ends as a failure.
    if (g_scenario == "picker") picker();
    else if (g_scenario == "bridge") bridge();
    else if (g_scenario == "startup_wait") startup_wait();
    else if (g_scenario == "camera") camera();
    else if (g_scenario == "navigation") navigation();
    else if (g_scenario == "download") download();
    else if (g_scenario == "photo") photo();
    else if (g_scenario == "emoji") emoji();
    else if (g_scenario == "prefetch") prefetch();
    else if (g_scenario == "second_start") second_start();
    else if (g_scenario == "failed_start") failed_start();
    else if (g_scenario == "print") print();
    else if (g_scenario == "rtl_fit") rtl_fit();
    else if (g_scenario == "print_white") print_white();
    else finish(false, "unknown scenario");
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    // Only the first finished load starts the scenario. Several scenarios load pages themselves,
    // as navigation and rtl_fit do, and would otherwise begin again from the top.
    if (event != WEBKIT_LOAD_FINISHED || g_started) return;
    g_started = true;
    run_scenario();
}

}  // namespace

int main(int argc, char** argv) {
    // 2 marks a probe that could not begin, here and when no temporary home can be made; a
    // scenario that fails gives 1.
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
    // Set before the display is opened, because the libraries read these variables when they start
    // and may keep what they found. Programs started later inherit them and so find the same data
    // directory.
    setenv("HOME", tmpl, 1);
    setenv("XDG_DATA_HOME", (g_home / ".local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_home / ".config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (g_home / ".cache").c_str(), 1);
    // The print dialog's printer names are translated.
    setenv("LC_ALL", "C.UTF-8", 1);
    fs::create_directories(g_home / ".config");
    // The folder has an unusual name, so a dialog that offers it must have read the user's setting
    // and not assumed a default; download() relies on it.
    std::ofstream(g_home / ".config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Exports\"\n";
    fs::current_path(g_home);

    fs::path err_file = g_home / "probe-stderr.txt";
    int saved_err = -1;
    if (g_scenario == "failed_start") {
        // A gym.db in the working directory that is no database, with two backups beside
        // it; the standard error is kept to read its line.
        std::ofstream(g_home / "gym.db") << std::string(4096, 'x');
        fs::create_directories(g_home / "backups");
        std::ofstream(g_home / "backups" / "gym-2025-01-01-auto.db") << "old";
        std::ofstream(g_home / "backups" / "gym-2025-01-02-auto.db") << "new";
        // The two backups are written moments apart. Setting the first a day back makes their
        // order by time certain and equal to the order of the dates in their names.
        fs::last_write_time(g_home / "backups" / "gym-2025-01-01-auto.db",
                            fs::last_write_time(g_home / "backups" / "gym-2025-01-02-auto.db") - std::chrono::hours(24));
        // Sends out what is still buffered before descriptor 2 is pointed elsewhere, or it would
        // land in the captured file.
        std::fflush(stderr);
        // The original descriptor is kept to be put back after the run. Redirecting at this level
        // also catches what libraries write to descriptor 2 directly.
        saved_err = dup(2);
        int fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        ::close(fd);
    }
    if (g_scenario == "print") {
        // What an earlier run kept.
        g_pdf = g_artefacts / "desktop-print.pdf";
        fs::create_directories(g_artefacts);
        std::error_code ec;
        // A PDF left by an earlier run would satisfy the size check in print() before anything had
        // been printed.
        fs::remove(g_pdf, ec);
        fs::create_directories(app::data_dir());
        std::ofstream(app::data_dir() / shell::WINDOW_STATE_FILE)
            << "[Print Settings]\nprinter=Print to File\nn-copies=2\noutput-file-format=pdf\noutput-uri=file://"
            << g_pdf.string() << "\n";
    }

    shell::ShellConfig cfg = shell::build_config();
    if (!shell::open_display(cfg)) {
        std::printf("FAIL %s: no display\n", g_scenario.c_str());
        return 1;
    }
    // These two need the display to count windows or show a notice, but they manage their own
    // processes and starts, so they return before the probe's main window is made. The home is
    // removed here as well, since the end of main is not reached.
    if (g_scenario == "already_open" || g_scenario == "double_start") {
        int rc = g_scenario == "already_open" ? already_open(cfg) : double_start();
        std::error_code ec;
        fs::remove_all(g_home, ec);
        return rc;
    }
    shell::DesktopOptions opts;
    opts.mock_capture_devices = g_scenario == "camera";
    opts.on_save_dialog = answer_save_dialog;
    // Keeps start-up open for 2.5 s, so the page can load and send its calls before the hook ends.
    int64_t delay = g_scenario == "startup_wait" ? 2500 : 0;
    opts.startup = [delay](const fs::path& db_path) {
        if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        auto st = app::open_state(db_path);
        if (g_scenario == "photo") {
            // The row goes in before the state is handed to the window, while no command can reach
            // it yet, so the connection is used without taking the lock.
            db::exec(st->db.unlocked_conn(),
                     "INSERT INTO members (id, full_name, gender, phone_number, subscription_price, "
                     "subscription_start_date, subscription_end_date, photo) "
                     "VALUES ('PH1', 'Photo', 'male', '0100', 0, '2025-01-01', '2025-12-31', ?1)",
                     {std::string("data:image/png;base64,") + PIXEL_PNG});
        }
        // A plain pointer to a state whose ownership passes to the window on return, so it may be
        // used only while the window runs.
        g_state = st.get();
        // Noted as the last step before the state is returned, so a reply stamped earlier than
        // this cannot have waited for start-up.
        g_hook_done_ms = now_ms();
        return st;
    };
    opts.on_created = [](WebKitWebView* view, GtkWindow* window) {
        g_view = view;
        g_window = window;
        // Clears the pointer when the window goes, so failed_start can ask whether the window is
        // still open without touching a destroyed one.
        g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { g_window = nullptr; }), nullptr);
        // Another origin that would really answer, so a navigation there would succeed
        // if the window allowed it.
        webkit_web_context_register_uri_scheme(
            webkit_web_view_get_context(view), "elsewhere",
            [](WebKitURISchemeRequest* r, gpointer) {
                static const char page[] = "<!doctype html><p>another origin</p>";
                // The stream does not copy its data, so the page is static and outlives the
                // request. sizeof counts the closing zero byte, hence the minus one.
                GInputStream* s = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
                webkit_uri_scheme_request_finish(r, s, sizeof page - 1, "text/html");
                g_object_unref(s);
            },
            nullptr, nullptr);
        g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    };
    // A chain whose callback does not come would leave the window open for good; after 75 s this
    // ends the run with a failure. It covers the scenarios that use the main window.
    g_timeout_add_seconds(75, [](gpointer) -> gboolean {
        finish(false, "timed out");
        return G_SOURCE_REMOVE;
    }, nullptr);
    int rc = shell::run_desktop(cfg, std::move(opts));
    if (g_scenario == "failed_start") {
        std::fflush(stderr);
        // The standard error is put back first and the captured text is then written to it, so
        // whoever started the probe still sees what the program said.
        dup2(saved_err, 2);
        std::string err = read_text(err_file);
        std::fprintf(stderr, "%s", err.c_str());
        // Ended by the page's Close button, after every check: the failure's status, and
        // the standard error's line as before.
        std::string line = std::string(app::SETUP_FATAL_PREFIX) + "file is not a database";
        // Three things must agree: the checks of both pages were completed, the window ended with
        // the failure status 1, and the failure line reached the standard error.
        bool ok = g_failure_checked && rc == 1 && err.find(line) != std::string::npos;
        if (ok) std::printf("PASS failed_start\n");
        else if (!g_finished)
            std::printf("FAIL failed_start: %s (exit %d)\n",
                        g_failure_checked ? "no failure line on the standard error" : "the window closed before the failure was seen", rc);
        // Turns the result around: for this scenario the program's failure status of 1 is the
        // right outcome, and the probe reports it as 0.
        rc = ok ? 0 : 1;
    }
    std::error_code ec;
    // Errors while deleting are ignored, so a file that cannot be removed from the temporary home
    // does not change the verdict.
    fs::remove_all(g_home, ec);
    return rc;
}
