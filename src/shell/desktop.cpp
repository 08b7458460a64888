#include "shell/desktop.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include "db/shared.hpp"
#include "dispatch/dispatch.hpp"
#include "members/photo.hpp"
#include "shell/config.hpp"
#include "shell/instance_lock.hpp"
#include "startup/startup.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

// Jobs run on a few threads in arrival order; a pool held until opened takes none before
// then (start-up has published the state), so calls made meanwhile simply wait.
class JobPool {
public:
    void start(size_t threads) {
        for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
    }
    void push(std::function<void()> job) {
        {
            std::lock_guard lock(m_);
            jobs_.push_back(std::move(job));
        }
        cv_.notify_one();
    }
    void open_gate() {
        {
            std::lock_guard lock(m_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // Before start(): no job is taken until open_gate().
    void hold_until_opened() { open_ = false; }
    // Finishes the running jobs, drops the rest.
    void stop() {
        {
            std::lock_guard lock(m_);
            stop_ = true;
            jobs_.clear();
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
        threads_.clear();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(m_);
                cv_.wait(lock, [this] { return stop_ || (open_ && !jobs_.empty()); });
                if (stop_) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool open_ = true;
    bool stop_ = false;
};

// Threads that run commands: as many reads as there are readers, beside the writes.
constexpr size_t COMMAND_THREADS = db::MAX_READERS + 2;

// Why start-up failed, for the page that says so.
struct Failure {
    std::string reason;
    fs::path db_path;
};

struct Desktop {
    const ShellConfig* cfg = nullptr;
    const DesktopOptions* opts = nullptr;
    fs::path db_path;                 // resolved before the lock, never changed
    GKeyFile* kept = nullptr;         // the window's own state (WINDOW_STATE_FILE)
    std::string lang = "en";          // the interface's last language, from its page
    GtkPrintSettings* print_settings = nullptr;  // the last print's, offered at the next
    GtkPageSetup* page_setup = nullptr;
    std::string save_folder;          // where the last download was saved
    std::optional<Failure> failure;   // main thread: start-up failed, its page is shown
    WebKitUserContentManager* ucm = nullptr;
    guint bus_name = 0, bus_object = 0;
    GDBusConnection* bus = nullptr;
    JobPool commands;                 // gated until start-up has returned
    JobPool photo_reads;              // member photos: never behind a command, never on the main loop
    std::thread startup;              // runs the start-up hook once the window exists
    std::unique_ptr<AppState> owned;  // written by the start-up thread only
    // Published by the start-up thread (release) once the state is complete, read by the
    // command threads (acquire): nothing while start-up runs or after it failed.
    std::atomic<AppState*> state{nullptr};
    std::atomic<members::PhotoServer*> photos{nullptr};  // made by start-up, read by photo_reads
    int exit_status = 0;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
};

Desktop* g_desktop = nullptr;

bool own_origin(const char* uri) {
    if (!uri) return false;
    std::string_view u = uri;
    std::string origin(APP_ORIGIN);
    return u == origin || u.substr(0, origin.size() + 1) == origin + "/";
}

// Our pages, blobs they made (downloads), and the blank documents frames start on.
bool allowed_navigation(const char* uri) {
    if (own_origin(uri)) return true;
    std::string_view u = uri ? uri : "";
    std::string blob = "blob:" + std::string(APP_ORIGIN) + "/";
    return u.substr(0, blob.size()) == blob || u == "about:blank" || u == "about:srcdoc";
}

// ---- member photos ----------------------------------------------------------------

struct PhotoRequest {
    WebKitURISchemeRequest* request;  // a reference held until finished on the main loop
    std::string path, v, k;
    std::optional<members::PhotoImage> image;
};

gboolean finish_photo(gpointer data) {
    std::unique_ptr<PhotoRequest> p(static_cast<PhotoRequest*>(data));
    GInputStream* stream;
    gint64 size = 0;
    if (p->image) {
        auto* bytes = new std::string(std::move(p->image->bytes));
        size = static_cast<gint64>(bytes->size());
        GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                [](gpointer b) { delete static_cast<std::string*>(b); }, bytes);
        stream = g_memory_input_stream_new_from_bytes(gb);
        g_bytes_unref(gb);
    } else {
        stream = g_memory_input_stream_new();
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    if (p->image) {
        webkit_uri_scheme_response_set_content_type(response, p->image->mime.c_str());
        webkit_uri_scheme_response_set_status(response, 200, nullptr);
        SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        // Headers given here replace the response's own, the media type included.
        soup_message_headers_set_content_type(h, p->image->mime.c_str(), nullptr);
        soup_message_headers_append(h, "Cache-Control", members::PHOTO_CACHE_CONTROL);
        soup_message_headers_append(h, "X-Content-Type-Options", "nosniff");
        soup_message_headers_append(h, "Content-Security-Policy", members::PHOTO_CSP);
        webkit_uri_scheme_response_set_http_headers(response, h);  // takes ownership
    } else {
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    webkit_uri_scheme_request_finish_with_response(p->request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_object_unref(p->request);
    return G_SOURCE_REMOVE;
}

// Answers later, from the photo thread's result: the main loop never waits for a read.
void request_photo(WebKitURISchemeRequest* request, std::string_view uri) {
    auto* p = new PhotoRequest{WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), {}, {}, {}, {}};
    // From the URI itself: the request's path drops the query, and stays encoded here.
    std::string_view rest = uri.substr(APP_ORIGIN.size());
    auto q = rest.find_first_of("?#");
    p->path = std::string(rest.substr(0, q));
    if (q != std::string_view::npos && rest[q] == '?') {
        std::string query(rest.substr(q + 1, rest.find('#', q) - q - 1));
        if (GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr)) {
            if (auto* v = static_cast<const char*>(g_hash_table_lookup(params, "v"))) p->v = v;
            if (auto* k = static_cast<const char*>(g_hash_table_lookup(params, "k"))) p->k = k;
            g_hash_table_unref(params);
        }
    }
    g_desktop->photo_reads.push([p] {
        // Addresses come only from command replies, which follow start-up: until then
        // there is nothing to serve.
        if (members::PhotoServer* photos = g_desktop->photos.load()) p->image = photos->serve(p->path, p->v, p->k);
        g_idle_add(finish_photo, p);
    });
}

// ---- the window's own state ----------------------------------------------------------

fs::path state_file() {
    fs::path dir = app::data_dir();
    return dir.empty() ? fs::path{} : dir / WINDOW_STATE_FILE;
}

GKeyFile* load_state() {
    GKeyFile* kf = g_key_file_new();
    if (fs::path f = state_file(); !f.empty()) g_key_file_load_from_file(kf, f.c_str(), G_KEY_FILE_NONE, nullptr);
    return kf;
}

// Written whole or not at all, the owner's alone like the rest of the folder.
void save_state(GKeyFile* kf) {
    fs::path f = state_file();
    if (f.empty()) return;
    gsize n = 0;
    gchar* data = g_key_file_to_data(kf, &n, nullptr);
    GError* err = nullptr;
    if (!g_file_set_contents_full(f.c_str(), data, static_cast<gssize>(n), G_FILE_SET_CONTENTS_CONSISTENT, 0600,
                                  &err)) {
        std::fprintf(stderr, "cannot save %s: %s\n", f.c_str(), err->message);
        g_error_free(err);
    }
    g_free(data);
}

constexpr const char* STATE_INTERFACE = "Interface";
constexpr const char* STATE_PRINT = "Print Settings";
constexpr const char* STATE_PAGE = "Page Setup";

std::string kept_language(GKeyFile* kf) {
    gchar* v = g_key_file_get_string(kf, STATE_INTERFACE, "language", nullptr);
    std::string lang = v && std::string_view(v) == "ar" ? "ar" : "en";
    g_free(v);
    return lang;
}

// The host's own texts, in the interface's last language.
struct Text {
    const char* en;
    const char* ar;
};
const char* in_lang(const std::string& lang, const Text& t) { return lang == "ar" ? t.ar : t.en; }

// ---- a failed start ---------------------------------------------------------------------

// Served instead of the interface once start-up has failed: it must not need the core,
// and it takes the language from the page's own storage, since the database the
// interface's language lives in may be the file that cannot be read.
constexpr std::string_view FAILURE_PATH = "/startup-failure";

const char* FAILURE_PAGE_HEAD = R"html(<!doctype html>
<html lang="en" dir="ltr"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Gym Quorvel</title>
<style>
:root { color-scheme: dark; --bg: #0c1016; --card: #131820; --fg: #eef2f6; --muted: #8d96a5; --border: #252c37;
        --danger: #ef4444; --code: #1b212b; }
@media (prefers-color-scheme: light) {
  :root { color-scheme: light; --bg: #f3f5f8; --card: #fff; --fg: #111827; --muted: #5b6473; --border: #dde2ea;
          --code: #eef1f5; }
}
* { box-sizing: border-box; }
html, body { margin: 0; background: var(--bg); color: var(--fg); }
body { font: 15px/1.65 system-ui, "Cairo", "Noto Sans Arabic", "Noto Sans", "DejaVu Sans", sans-serif;
       padding: 40px 24px; }
main { max-width: 780px; margin: 0 auto; background: var(--card); border: 1px solid var(--border);
       border-top: 4px solid var(--danger); border-radius: 16px; padding: 28px 32px; }
h1 { font-size: 24px; line-height: 1.3; margin: 0 0 6px; }
h2 { font-size: 17px; margin: 26px 0 6px; }
p { margin: 0 0 12px; color: var(--muted); }
dl { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: 10px 18px; margin: 18px 0 0; }
dt { color: var(--muted); }
dd { margin: 0; min-width: 0; }
code { font-family: "DejaVu Sans Mono", ui-monospace, monospace; font-size: 13px; background: var(--code);
       border-radius: 6px; padding: 1px 6px; overflow-wrap: anywhere; unicode-bidi: isolate; direction: ltr;
       user-select: all; }
ol { margin: 0; padding-inline-start: 24px; }
li { margin: 6px 0; }
.note { margin-top: 14px; font-size: 14px; }
.actions { margin-top: 26px; display: flex; justify-content: flex-end; }
button { font: inherit; font-weight: 600; color: #fff; background: var(--danger); border: 0; border-radius: 10px;
         padding: 8px 22px; cursor: pointer; }
button:focus-visible { outline: 2px solid var(--fg); outline-offset: 2px; }
</style></head>
<body><main id="startup-failure" role="alert"></main>
<script>
const D = )html";

const char* FAILURE_PAGE_TAIL = R"html(;
let lang = 'en';
try { if (localStorage.getItem('qv_lang') === 'ar') lang = 'ar'; } catch { /* no storage: English */ }
const T = D.texts[lang];
document.documentElement.lang = lang;
document.documentElement.dir = lang === 'ar' ? 'rtl' : 'ltr';
document.title = T.title;
const el = (tag, kids = [], props = {}) => {
  const e = Object.assign(document.createElement(tag), props);
  e.append(...kids);
  return e;
};
const code = (s) => el('code', [s], { dir: 'ltr' });
// "{name}" in a text becomes the value as code, isolated from the text's direction.
const fill = (text) => text.split(/(\{\w+\})/).filter(Boolean)
  .map((part) => { const m = /^\{(\w+)\}$/.exec(part); return m ? code(D.values[m[1]] ?? part) : part; });
const main = document.getElementById('startup-failure');
const rows = [[T.reason, code(D.values.reason)], [T.file, code(D.values.file)], [T.backups, code(D.values.backups)],
              [T.newest, D.values.newest ? code(D.values.newest) : T.none]];
main.append(
  el('h1', [T.title]),
  el('p', [T.lead]),
  el('dl', rows.flatMap(([k, v]) => [el('dt', [k]), el('dd', [v])])),
  ...(D.values.other ? [el('p', fill(T.other), { className: 'note' })] : []),
  el('h2', [T.restore]),
  el('ol', T.steps.map((s) => el('li', fill(s)))),
  el('div', [el('button', [T.close], { type: 'button', onclick: () => window.webkit.messageHandlers.close.postMessage(null) })],
     { className: 'actions' }),
);
document.querySelector('button').focus();
</script></body></html>
)html";

std::string failure_page(const Failure& f, const ShellConfig& cfg) {
    using nlohmann::json;
    std::error_code ec;
    fs::path file = fs::absolute(f.db_path, ec);
    if (ec) file = f.db_path;
    fs::path folder = file.parent_path(), backups = folder / "backups";
    // The newest backup, as the example to restore (by time, as the program keeps them).
    std::string newest;
    fs::file_time_type newest_time{};
    for (const auto& e : fs::directory_iterator(backups, ec)) {
        std::error_code e2;
        if (e.path().extension() != ".db" || !e.is_regular_file(e2)) continue;
        auto t = e.last_write_time(e2);
        std::string name = e.path().filename().string();
        if (!e2 && (newest.empty() || t > newest_time || (t == newest_time && name > newest))) {
            newest = name;
            newest_time = t;
        }
    }
    // A file in the working directory wins over the data directory's: say so, since a
    // stray copy left there is a likely cause.
    std::string other;
    if (fs::path dir = app::data_dir(); !dir.empty() && !fs::equivalent(folder, dir, ec)) other = (dir / "gym.db").string();
    std::string db = file.filename().string();
    json values = {{"reason", f.reason},
                   {"file", file.string()},
                   {"folder", folder.string()},
                   {"backups", backups.string()},
                   {"newest", newest},
                   {"other", other},
                   {"db", db},
                   {"wal", db + "-wal"},
                   {"cp", "cp backups/" + (newest.empty() ? std::string("gym-DATE-KIND.db") : newest) + " " + db},
                   {"rm", "rm -f " + db + "-wal " + db + "-shm " + db + "-journal"}};
    json en = {
        {"title", cfg.window.title + " could not start"},
        {"lead", "The gym's data file could not be opened, so the program stopped before showing anything."},
        {"reason", "Reason"},
        {"file", "Data file"},
        {"backups", "Backups"},
        {"newest", "Newest backup"},
        {"none", "none yet"},
        {"other", "This file is used because it is in the folder the program was started from; without it the "
                  "program would use {other}."},
        {"restore", "To restore a backup"},
        {"steps",
         {"Close this window.", "Go to the folder {folder} (in a terminal: cd to it).",
          "Copy {db} and any {wal} there to another folder first, so nothing is lost if the wrong backup is chosen.",
          "Copy the backup over the data file: {cp}", "Remove the files that belong to the old one: {rm}",
          "Start the program again and sign in (backups hold no sessions)."}},
        {"close", "Close"}};
    json ar = {
        {"title", "البرنامج مقدرش يفتح"},
        {"lead", "ملف بيانات الجيم مقدرش يتفتح، فالبرنامج وقف قبل ما يعرض أي حاجة."},
        {"reason", "السبب"},
        {"file", "ملف البيانات"},
        {"backups", "مجلد النسخ"},
        {"newest", "آخر نسخة احتياطية"},
        {"none", "مفيش نسخ لسه"},
        {"other", "البرنامج استخدم الملف ده لأنه موجود في المجلد اللي البرنامج اشتغل منه؛ من غيره كان هيستخدم {other}."},
        {"restore", "استرجاع نسخة احتياطية"},
        {"steps",
         {"اقفل الشباك ده.", "روح للمجلد {folder} (في الطرفية: cd ليه).",
          "انسخ {db} وأي {wal} هناك لمجلد تاني الأول، علشان ماتخسرش حاجة لو اخترت نسخة غلط.",
          "انسخ النسخة الاحتياطية مكان ملف البيانات: {cp}", "امسح الملفات اللي تبع القديم: {rm}",
          "شغّل البرنامج تاني وسجّل الدخول (النسخ الاحتياطية مفيهاش جلسات دخول)."}},
        {"close", "إغلاق"}};
    std::string data = json{{"values", values}, {"texts", {{"en", en}, {"ar", ar}}}}.dump(
        -1, ' ', false, json::error_handler_t::replace);
    // Inside a script element: no "</script>" may end it early.
    std::string safe;
    for (char c : data) {
        if (c == '<') safe += "\\u003c";
        else safe += c;
    }
    return FAILURE_PAGE_HEAD + safe + FAILURE_PAGE_TAIL;
}

// ---- assets -------------------------------------------------------------------------

void respond(WebKitURISchemeRequest* request, std::string bytes, const char* mime) {
    auto* held = new std::string(std::move(bytes));
    GBytes* gb = g_bytes_new_with_free_func(held->data(), held->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(gb)), mime);
    g_bytes_unref(gb);
    g_object_unref(stream);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (g_desktop->failure && own_origin(uri) && webkit_uri_scheme_request_get_path(request) == FAILURE_PATH)
        return respond(request, failure_page(*g_desktop->failure, *g_desktop->cfg), "text/html");
    // Before the asset lookup, which answers every unknown path with the entry document.
    if (own_origin(uri)) {
        std::string_view u = uri;
        std::string prefix = std::string(APP_ORIGIN) + std::string(members::PHOTO_PATH_PREFIX);
        if (u.substr(0, prefix.size()) == prefix) return request_photo(request, u);
    }
    std::optional<Asset> asset;
    if (own_origin(uri)) asset = lookup(*g_desktop->cfg->assets, webkit_uri_scheme_request_get_path(request));
    GInputStream* stream;
    gint64 size = 0;
    if (asset) {
        // WebKit ignores Content-Encoding on scheme answers: hand it the inflated bytes.
        auto* bytes = new std::string(std::move(asset->bytes));
        size = static_cast<gint64>(bytes->size());
        GBytes* gb = g_bytes_new_with_free_func(bytes->data(), bytes->size(),
                                                [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
        stream = g_memory_input_stream_new_from_bytes(gb);
        g_bytes_unref(gb);
    } else {
        stream = g_memory_input_stream_new();
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    if (asset) {
        webkit_uri_scheme_response_set_content_type(response, asset->mime.c_str());
        webkit_uri_scheme_response_set_status(response, 200, nullptr);
    } else {
        webkit_uri_scheme_response_set_content_type(response, "text/plain");
        webkit_uri_scheme_response_set_status(response, 404, "Not Found");
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// ---- commands -----------------------------------------------------------------------

struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    bool ok = false;
    std::string text;
};

gboolean deliver_reply(gpointer data) {
    auto* p = static_cast<PendingReply*>(data);
    if (p->ok) {
        JSCValue* v = jsc_value_new_from_json(p->context, p->text.c_str());
        if (v) {
            webkit_script_message_reply_return_value(p->reply, v);
            g_object_unref(v);
        } else {
            webkit_script_message_reply_return_error_message(p->reply, "invalid reply");
        }
    } else {
        webkit_script_message_reply_return_error_message(p->reply, p->text.c_str());
    }
    webkit_script_message_reply_unref(p->reply);
    g_object_unref(p->context);
    delete p;
    return G_SOURCE_REMOVE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer) {
    std::string name;
    std::optional<std::string> body;  // nothing: arguments that are not JSON (raw bytes)
    if (jsc_value_is_object(message)) {
        JSCValue* cmd = jsc_value_object_get_property(message, "cmd");
        if (jsc_value_is_string(cmd)) {
            char* s = jsc_value_to_string(cmd);
            name = s;
            g_free(s);
        }
        g_object_unref(cmd);
        JSCValue* args = jsc_value_object_get_property(message, "args");
        if (char* json = jsc_value_to_json(args, 0)) {
            body = json;
            g_free(json);
        }
        g_object_unref(args);
    }
    auto* p = new PendingReply{webkit_script_message_reply_ref(reply),
                               JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), false, {}};
    g_desktop->commands.push([p, name = std::move(name), body = std::move(body)] {
        AppState* st = g_desktop->state.load(std::memory_order_acquire);
        if (!st) {
            p->text = "the application is not ready";
        } else {
            std::optional<dispatch::Reply> r;
            if (body) r = dispatch::dispatch_command(*st, name, *body);
            else r = dispatch::dispatch_value(*st, name, nullptr);
            if (r) {
                p->ok = r->ok;
                p->text = std::move(r->text);
            } else {
                p->text = dispatch::not_found_text(name);
            }
        }
        g_idle_add(deliver_reply, p);
    });
    return TRUE;
}

// ---- policies -----------------------------------------------------------------------

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
            const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            bool allowed = allowed_navigation(uri);
            // After a failed start only its page: the interface cannot work without the core.
            if (g_desktop->failure)
                allowed = uri && std::string_view(uri) == std::string(APP_ORIGIN) + std::string(FAILURE_PATH);
            if (allowed) webkit_policy_decision_use(decision);
            else webkit_policy_decision_ignore(decision);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);  // the program has one window
            return TRUE;
        default:
            return FALSE;  // responses: WebKit shows what it can and downloads the rest
    }
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// Camera, microphone and the device list for our own pages, without a prompt.
gboolean on_permission_request(WebKitWebView* view, WebKitPermissionRequest* request, gpointer) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) || WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        if (own_origin(webkit_web_view_get_uri(view))) webkit_permission_request_allow(request);
        else webkit_permission_request_deny(request);
        return TRUE;
    }
    return FALSE;  // everything else keeps WebKit's answer: denied
}

// ---- downloads ----------------------------------------------------------------------

fs::path download_dir() {
    const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (special && *special) return special;
    return fs::path(g_get_home_dir()) / "Downloads";
}

// The page names the file; keep only a plain file name of it.
std::string safe_file_name(const char* suggested) {
    std::string name = suggested ? suggested : "";
    auto slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    for (auto& c : name)
        if (static_cast<unsigned char>(c) < 0x20) c = '_';
    return name.empty() ? "download" : name;
}

void show_message(GtkMessageType type, const std::string& title, const std::string& detail);

void on_download_failed(WebKitDownload* download, GError* error, gpointer) {
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) return;
    const char* dest = webkit_download_get_destination(download);
    std::string name = dest ? dest : "";
    // The engine's own text ("Load request cancelled" for a folder that cannot be written)
    // says little to a person: it goes to the standard error.
    std::fprintf(stderr, "download to %s failed: %s\n", name.c_str(), error->message);
    const std::string& lang = g_desktop->lang;
    show_message(GTK_MESSAGE_ERROR, in_lang(lang, {"The file was not saved", "الملف متحفظش"}),
                 (name.empty() ? std::string() : name + "\n\n") +
                     in_lang(lang, {"Check that the folder can be written to and has room, then export again.",
                                    "اتأكد إن المجلد ينفع الكتابة فيه وفيه مساحة، وبعدين صدّر تاني."}));
}

// The person's answer: save where they chose (the chooser has asked before replacing a
// file), or nothing at all.
void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* download = static_cast<WebKitDownload*>(data);
    gchar* file = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)) : nullptr;
    if (file) {
        g_desktop->save_folder = fs::path(file).parent_path().string();
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, file);
        g_free(file);
    } else {
        webkit_download_cancel(download);
    }
    g_object_unref(download);
    g_object_unref(dialog);
}

// Asks where to save, with the page's file name, in the folder of the last save (the
// downloads folder at first). The download waits for the answer.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const std::string& lang = g_desktop->lang;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        in_lang(lang, {"Save the file", "حفظ الملف"}), g_desktop->window ? GTK_WINDOW(g_desktop->window) : nullptr,
        GTK_FILE_CHOOSER_ACTION_SAVE, in_lang(lang, {"_Save", "_حفظ"}), in_lang(lang, {"_Cancel", "_إلغاء"}));
    GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    fs::path folder = g_desktop->save_folder;
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) {
        folder = download_dir();
        fs::create_directories(folder, ec);
    }
    gtk_file_chooser_set_current_folder(fc, folder.c_str());
    gtk_file_chooser_set_current_name(fc, safe_file_name(suggested).c_str());
    g_signal_connect(chooser, "response", G_CALLBACK(on_save_response), g_object_ref(download));
    if (g_desktop->opts->on_save_dialog) g_desktop->opts->on_save_dialog(chooser);
    else gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
}

// ---- printing ---------------------------------------------------------------------

// A page range or an odd-pages choice belongs to one print; the printer, paper, copies
// and the rest are kept for the next.
void keep_print_settings(WebKitPrintOperation* op) {
    Desktop& d = *g_desktop;
    if (d.print_settings) g_object_unref(d.print_settings);
    d.print_settings = gtk_print_settings_copy(webkit_print_operation_get_print_settings(op));
    gtk_print_settings_set_print_pages(d.print_settings, GTK_PRINT_PAGES_ALL);
    gtk_print_settings_set_page_set(d.print_settings, GTK_PAGE_SET_ALL);
    gtk_print_settings_unset(d.print_settings, GTK_PRINT_SETTINGS_PAGE_RANGES);
    if (d.page_setup) g_object_unref(d.page_setup);
    d.page_setup = gtk_page_setup_copy(webkit_print_operation_get_page_setup(op));
    g_key_file_remove_group(d.kept, STATE_PRINT, nullptr);
    g_key_file_remove_group(d.kept, STATE_PAGE, nullptr);
    gtk_print_settings_to_key_file(d.print_settings, d.kept, STATE_PRINT);
    gtk_page_setup_to_key_file(d.page_setup, d.kept, STATE_PAGE);
    save_state(d.kept);
}

// The page's print: the usual dialog, opened on the last print's choices.
gboolean on_print(WebKitWebView*, WebKitPrintOperation* op, gpointer) {
    Desktop& d = *g_desktop;
    if (d.print_settings) webkit_print_operation_set_print_settings(op, d.print_settings);
    if (d.page_setup) webkit_print_operation_set_page_setup(op, d.page_setup);
    if (webkit_print_operation_run_dialog(op, d.window ? GTK_WINDOW(d.window) : nullptr) ==
        WEBKIT_PRINT_OPERATION_RESPONSE_PRINT)
        keep_print_settings(op);
    return TRUE;
}

void load_print_settings(Desktop& d) {
    if (g_key_file_has_group(d.kept, STATE_PRINT))
        d.print_settings = gtk_print_settings_new_from_key_file(d.kept, STATE_PRINT, nullptr);
    if (g_key_file_has_group(d.kept, STATE_PAGE)) d.page_setup = gtk_page_setup_new_from_key_file(d.kept, STATE_PAGE, nullptr);
}

// ---- the interface's language -------------------------------------------------------

// Every language change reloads the page: read what it stored once each load is done,
// for the host's own texts (and a later start's notice) to follow.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_evaluate_javascript(
        view, "(() => { try { return localStorage.getItem('qv_lang') ?? ''; } catch { return ''; } })()", -1,
        nullptr, nullptr, nullptr,
        [](GObject* src, GAsyncResult* res, gpointer) {
            JSCValue* v = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(src), res, nullptr);
            if (!v || !g_desktop) {
                if (v) g_object_unref(v);
                return;
            }
            char* s = jsc_value_to_string(v);
            std::string lang = s ? s : "";
            g_free(s);
            g_object_unref(v);
            if ((lang != "ar" && lang != "en") || lang == kept_language(g_desktop->kept)) {
                if (lang == "ar" || lang == "en") g_desktop->lang = lang;
                return;
            }
            g_desktop->lang = lang;
            g_key_file_set_string(g_desktop->kept, STATE_INTERFACE, "language", lang.c_str());
            save_state(g_desktop->kept);
        },
        nullptr);
}

// ---- window -------------------------------------------------------------------------

// The window's icons: the package's own pixels, so the window, the menu entry and the
// task bar show one picture, and a switcher or panel takes the size it draws.
GList* window_icons(std::span<const Icon> icons) {
    GList* list = nullptr;
    for (const Icon& icon : icons) {
        if (icon.width <= 0 || icon.height <= 0 ||
            icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
            continue;
        GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
        list = g_list_append(list, gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                             icon.height, icon.width * 4));
        g_bytes_unref(bytes);
    }
    return list;
}

WebKitWebContext* make_context(const ShellConfig& cfg) {
    // Local storage (language, sign-in, preferences) must outlive the process: keep the
    // view's data beside gym.db rather than wherever WebKit would pick.
    fs::path data = app::data_dir();
    WebKitWebContext* ctx;
    if (!data.empty()) {
        fs::path cache = fs::path(g_get_user_cache_dir()) / cfg.identifier;
        WebKitWebsiteDataManager* mgr = webkit_website_data_manager_new(
            "base-data-directory", (data / "webview").c_str(), "base-cache-directory", (cache / "webview").c_str(),
            nullptr);
        ctx = webkit_web_context_new_with_website_data_manager(mgr);
        g_object_unref(mgr);
    } else {
        ctx = webkit_web_context_new();
    }
    webkit_web_context_register_uri_scheme(ctx, "app", on_app_request, nullptr, nullptr);
    WebKitSecurityManager* sm = webkit_web_context_get_security_manager(ctx);
    // Secure: module scripts, local storage and the camera need a secure context.
    webkit_security_manager_register_uri_scheme_as_secure(sm, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(sm, "app");
    g_signal_connect(ctx, "download-started", G_CALLBACK(on_download_started), nullptr);
    return ctx;
}

// Start-up failed: its page replaces the interface and stays until the window is
// closed (the standard error has had its line already).
gboolean show_failure(gpointer data) {
    std::unique_ptr<Failure> f(static_cast<Failure*>(data));
    Desktop& d = *g_desktop;
    d.exit_status = 1;
    if (!d.window) return G_SOURCE_REMOVE;
    d.failure = std::move(*f);
    g_signal_connect(d.ucm, "script-message-received::close", G_CALLBACK(+[](WebKitUserContentManager*, gpointer, gpointer) {
                         if (g_desktop->window) gtk_window_close(GTK_WINDOW(g_desktop->window));
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(d.ucm, "close");
    webkit_web_view_load_uri(d.view, (std::string(APP_ORIGIN) + std::string(FAILURE_PATH)).c_str());
    gtk_window_present(GTK_WINDOW(d.window));
    return G_SOURCE_REMOVE;
}

void set_direction(GtkWidget* w, GtkTextDirection dir) {
    gtk_widget_set_direction(w, dir);
    if (GTK_IS_CONTAINER(w))
        gtk_container_forall(GTK_CONTAINER(w), [](GtkWidget* c, gpointer p) {
            set_direction(c, static_cast<GtkTextDirection>(GPOINTER_TO_INT(p)));
        }, GINT_TO_POINTER(dir));
}

// A message with one Close button, in `lang`, laid out in its direction.
GtkWidget* message_dialog(GtkWindow* parent, GtkMessageType type, const std::string& lang, const std::string& title,
                          const std::string& detail) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, parent ? GTK_DIALOG_MODAL : GtkDialogFlags(0), type,
                                               GTK_BUTTONS_NONE, "%s", title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", detail.c_str());
    gtk_dialog_add_button(GTK_DIALOG(dialog), in_lang(lang, {"_Close", "_إغلاق"}), GTK_RESPONSE_CLOSE);
    if (g_desktop) gtk_window_set_title(GTK_WINDOW(dialog), g_desktop->cfg->window.title.c_str());
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    set_direction(dialog, lang == "ar" ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR);
    return dialog;
}

// Shown beside the window, which keeps working.
void show_message(GtkMessageType type, const std::string& title, const std::string& detail) {
    GtkWidget* dialog = message_dialog(g_desktop && g_desktop->window ? GTK_WINDOW(g_desktop->window) : nullptr, type,
                                       g_desktop ? g_desktop->lang : "en", title, detail);
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show_all(dialog);
}

// ---- one program per gym ----------------------------------------------------------------

// A later start on the same gym asks the running window, by the identifier's name on the
// session bus, to come to the front. The lock alone decides whether a start opens the
// gym: without a session bus, or with the name held by the window of another gym, there
// is just nobody to ask.
std::string g_startup_id;  // the launcher's, handed to the window brought to the front

std::string bus_path(const std::string& id) {
    std::string p = "/" + id;
    for (auto& c : p)
        if (c == '.') c = '/';
    return p;
}
std::string bus_interface(const std::string& id) { return id + ".Window"; }

void on_bus_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* params,
                 GDBusMethodInvocation* call, gpointer) {
    if (std::string_view(method) != "Present") {
        g_dbus_method_invocation_return_dbus_error(call, "org.freedesktop.DBus.Error.UnknownMethod", method);
        return;
    }
    const gchar *db = nullptr, *startup_id = nullptr;
    g_variant_get(params, "(&s&s)", &db, &startup_id);
    std::error_code ec;
    // Only for the same database: a window of another gym is not the one asked for.
    bool same = g_desktop && fs::equivalent(db, g_desktop->db_path, ec);
    // Before its window exists (a start a moment earlier) it is about to show, at the
    // front: the answer is the same.
    if (same && g_desktop->window) {
        GtkWindow* w = GTK_WINDOW(g_desktop->window);
        // The launcher's id carries the time of the click, which lets the window take the
        // focus; without one, present it as of now.
        if (*startup_id) gtk_window_set_startup_id(w, startup_id);
        gtk_window_present(w);
    }
    g_dbus_method_invocation_return_value(call, g_variant_new("(b)", same));
}

// The object first, then the name, both before the window is built: a start that finds
// the name finds the object too, and its call waits in the queue until the main loop runs.
void own_bus_name(Desktop& d) {
    d.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!d.bus) return;
    const std::string& id = d.cfg->identifier;
    std::string xml = "<node><interface name='" + bus_interface(id) +
                      "'><method name='Present'><arg type='s' name='database' direction='in'/>"
                      "<arg type='s' name='startup_id' direction='in'/><arg type='b' name='shown' direction='out'/>"
                      "</method></interface></node>";
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml.c_str(), nullptr);
    static GDBusInterfaceVTable vtable{};
    vtable.method_call = on_bus_call;
    d.bus_object = g_dbus_connection_register_object(d.bus, bus_path(id).c_str(), info->interfaces[0], &vtable,
                                                     nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(info);
    // Queued behind a window of another gym when that one holds it, and taken over when
    // it closes.
    d.bus_name = g_bus_own_name_on_connection(d.bus, id.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                              nullptr, nullptr);
}

enum class Asked { Shown, Declined, Nobody, NoBus };

Asked ask_running_window(const ShellConfig& cfg, const fs::path& db) {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return Asked::NoBus;
    std::error_code ec;
    fs::path abs = fs::absolute(db, ec);  // the other program has its own working directory
    GError* err = nullptr;
    GVariant* r = g_dbus_connection_call_sync(
        bus, cfg.identifier.c_str(), bus_path(cfg.identifier).c_str(), bus_interface(cfg.identifier).c_str(), "Present",
        g_variant_new("(ss)", (ec ? db : abs).c_str(), g_startup_id.c_str()), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, &err);
    g_object_unref(bus);
    if (r) {
        gboolean shown = FALSE;
        g_variant_get(r, "(b)", &shown);
        g_variant_unref(r);
        return shown ? Asked::Shown : Asked::Declined;
    }
    bool nobody = g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
                  g_error_matches(err, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
    g_error_free(err);
    return nobody ? Asked::Nobody : Asked::Declined;
}

// Says where the gym is open, in the interface's last language; returns once closed.
void show_already_open(const ShellConfig& cfg, const fs::path& db, const InstanceLock& lock) {
    GKeyFile* kf = load_state();
    std::string lang = kept_language(kf);
    g_key_file_unref(kf);
    // The path and the process on lines of their own: Latin text inside an Arabic
    // sentence comes out of order in a GTK label.
    InstanceLock::Holder h = lock.holder();
    std::string detail =
        h.pid > 0 && h.host == "serve"
            ? in_lang(lang, {"Its data file is in use by the program serving a browser (gym --serve) on this computer. "
                             "Use it from a browser here, or stop it first.",
                             "ملف بياناته مستخدم في البرنامج وهو شغال للمتصفح على الجهاز ده. استخدمه من المتصفح هنا، "
                             "أو وقّفه الأول."})
        : h.pid > 0 && h.host == "window"
            ? in_lang(lang, {"Its data file is open in another window of the program on this computer. Use that "
                             "window, or close it first.",
                             "ملف بياناته مفتوح في شباك تاني للبرنامج على الجهاز ده. استخدم الشباك ده، أو اقفله الأول."})
            : in_lang(lang, {"Its data file is in use by another copy of the program on this computer. Close it first.",
                             "ملف بياناته مستخدم في نسخة تانية من البرنامج على الجهاز ده. اقفلها الأول."});
    std::error_code ec;
    fs::path abs = fs::absolute(db, ec);
    detail += "\n\n" + (ec ? db : abs).string();
    if (h.pid > 0) detail += "\n" + std::string(in_lang(lang, {"Process ", "العملية رقم "})) + std::to_string(h.pid);
    GtkWidget* dialog =
        message_dialog(nullptr, GTK_MESSAGE_INFO, lang, in_lang(lang, {"This gym is already open", "الجيم ده مفتوح بالفعل"}), detail);
    gtk_window_set_title(GTK_WINDOW(dialog), cfg.window.title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

// Another program holds the gym: bring its window to the front, or say where the gym is
// open. The exit status; nothing when the lock came free meanwhile (the other program
// has just closed), and the start goes on.
std::optional<int> hand_over(const ShellConfig& cfg, const fs::path& db, InstanceLock& lock) {
    const gint64 until = g_get_monotonic_time() + 5 * G_TIME_SPAN_SECOND;
    for (;;) {
        Asked asked = ask_running_window(cfg, db);
        if (asked == Asked::Shown) return 0;
        if (lock.retry()) return std::nullopt;
        // A window that has just started holds the lock before its name: wait for it a little.
        if (asked != Asked::Nobody || lock.holder().host != "window" || g_get_monotonic_time() > until) break;
        g_usleep(200 * 1000);
    }
    std::fprintf(stderr, "%s\n", lock.busy_text().c_str());
    show_already_open(cfg, db, lock);
    return 1;
}

}  // namespace

bool open_display(const ShellConfig& cfg) {
    // The window's WM_CLASS on X11 and its app id on Wayland are the identifier, which
    // the desktop entry's StartupWMClass names, so the desktop matches the window to its
    // menu entry and icon. The name before GTK starts; the class after, since starting
    // sets it to the name with a capital first letter.
    g_set_prgname(cfg.identifier.c_str());
    // GTK takes the launcher's start-up id from the environment; a second start hands it
    // to the window it brings to the front.
    if (const char* id = std::getenv("DESKTOP_STARTUP_ID")) g_startup_id = id;
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_set_program_class(cfg.identifier.c_str());
    return true;
}

void quit_desktop(int status) {
    if (g_desktop) g_desktop->exit_status = status;
    gtk_main_quit();
}

int run_desktop(const ShellConfig& cfg, DesktopOptions opts) {
    // The gym's lock before anything of it opens; held until the window and the state
    // have closed.
    fs::path db_path = app::resolve_db_path();
    InstanceLock lock(db_path, "window");
    if (lock.state() == InstanceLock::State::Busy) {
        if (std::optional<int> status = hand_over(cfg, db_path, lock)) return *status;
    } else if (lock.state() == InstanceLock::State::Unavailable) {
        std::fprintf(stderr, "%s\n", lock.unavailable_text().c_str());
    }

    Desktop d;
    d.cfg = &cfg;
    d.opts = &opts;
    d.db_path = db_path;
    d.kept = load_state();
    d.lang = kept_language(d.kept);
    load_print_settings(d);
    g_desktop = &d;
    own_bus_name(d);
    g_set_application_name(cfg.product_name.c_str());

    WebKitWebContext* ctx = make_context(cfg);
    WebKitUserContentManager* ucm = webkit_user_content_manager_new();
    g_signal_connect(ucm, "script-message-with-reply-received::core", G_CALLBACK(on_script_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "core", nullptr);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    if (opts.mock_capture_devices) webkit_settings_set_enable_mock_capture_devices(settings, TRUE);

    d.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm,
                                          "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(ucm);  // the view holds it
    d.ucm = ucm;
    g_signal_connect(d.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(d.view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(d.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
    g_signal_connect(d.view, "print", G_CALLBACK(on_print), nullptr);
    g_signal_connect(d.view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

    const WindowConfig& w = cfg.window;
    d.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(d.window), w.title.c_str());
    gtk_window_set_role(GTK_WINDOW(d.window), w.label.c_str());
    gtk_window_set_default_size(GTK_WINDOW(d.window), w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(d.window), nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(GTK_WINDOW(d.window), GTK_WIN_POS_CENTER);
    if (GList* icons = window_icons(cfg.window_icons)) {
        gtk_window_set_icon_list(GTK_WINDOW(d.window), icons);
        g_list_free_full(icons, g_object_unref);
    }
    gtk_container_add(GTK_CONTAINER(d.window), GTK_WIDGET(d.view));
    g_signal_connect(d.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         g_desktop->window = nullptr;
                         // Closing: a start from now on waits for the lock instead.
                         if (g_desktop->bus_name) g_bus_unown_name(g_desktop->bus_name);
                         g_desktop->bus_name = 0;
                         if (gtk_main_level() > 0) gtk_main_quit();
                     }),
                     nullptr);
    if (w.maximized) gtk_window_maximize(GTK_WINDOW(d.window));
    gtk_widget_show_all(d.window);
    gtk_window_present(GTK_WINDOW(d.window));
    gtk_widget_grab_focus(GTK_WIDGET(d.view));

    if (opts.on_created) opts.on_created(d.view, GTK_WINDOW(d.window));

    // Window first, its page loading, then the start-up hook on a thread of its own; the
    // command threads take no call before it has returned.
    webkit_web_view_load_uri(d.view, (std::string(APP_ORIGIN) + "/").c_str());
    auto startup = opts.startup ? opts.startup
                                : [](const fs::path& p) { return app::open_state(p, app::DailyBackup::Later); };
    d.commands.hold_until_opened();
    d.commands.start(COMMAND_THREADS);
    d.photo_reads.start(1);
    d.startup = std::thread([&d, startup] {
        try {
            d.owned = startup(d.db_path);
            d.photos = new members::PhotoServer(d.owned->db.readers());
            d.state.store(d.owned.get(), std::memory_order_release);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s%s\n", app::SETUP_FATAL_PREFIX, e.what());
            std::fflush(stderr);
            g_idle_add(show_failure, new Failure{e.what(), d.db_path});
        }
        // Calls that waited are answered now: with the state, or as not ready.
        d.commands.open_gate();
        if (d.owned) app::start_daily_backup(*d.owned);  // beside the commands
    });

    // A session ending or Ctrl+C closes the window normally: the running command
    // finishes and the database is closed.
    auto quit = +[](gpointer) -> gboolean {
        quit_desktop(g_desktop->exit_status);
        return G_SOURCE_CONTINUE;  // removed below, after the loop
    };
    guint term = g_unix_signal_add(SIGTERM, quit, nullptr), intr = g_unix_signal_add(SIGINT, quit, nullptr);

    gtk_main();
    g_source_remove(term);
    g_source_remove(intr);
    if (d.bus) {
        if (d.bus_name) g_bus_unown_name(d.bus_name);
        g_dbus_connection_unregister_object(d.bus, d.bus_object);
        g_object_unref(d.bus);
    }

    // The running commands finish; the state (readers, then the writer) closes after them.
    d.startup.join();
    d.commands.stop();
    d.photo_reads.stop();
    delete d.photos.exchange(nullptr);
    if (d.window) gtk_widget_destroy(d.window);
    g_object_unref(ctx);
    d.state = nullptr;
    d.owned.reset();
    if (d.print_settings) g_object_unref(d.print_settings);
    if (d.page_setup) g_object_unref(d.page_setup);
    g_key_file_unref(d.kept);
    g_desktop = nullptr;
    return d.exit_status;
}

}  // namespace shell
