#include "shell/desktop.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include "db/shared.hpp"
#include "dispatch/dispatch.hpp"
#include "members/photo.hpp"
#include "shell/config.hpp"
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

struct Desktop {
    const ShellConfig* cfg = nullptr;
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

// ---- assets -------------------------------------------------------------------------

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
    const char* uri = webkit_uri_scheme_request_get_uri(request);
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
            if (allowed_navigation(uri)) webkit_policy_decision_use(decision);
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

// "report.xlsx", then "report (1).xlsx", ... so an earlier export is never overwritten.
fs::path unique_path(const fs::path& dir, const std::string& name) {
    fs::path p = dir / name;
    std::error_code ec;
    std::string stem = fs::path(name).stem().string(), ext = fs::path(name).extension().string();
    for (int i = 1; fs::exists(p, ec) && i < 10000; ++i) p = dir / (stem + " (" + std::to_string(i) + ")" + ext);
    return p;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    fs::path dir = download_dir();
    std::error_code ec;
    fs::create_directories(dir, ec);
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, unique_path(dir, safe_file_name(suggested)).c_str());
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

// ---- window -------------------------------------------------------------------------

// The window's icon: the package's own pixels, so the window, the menu entry and the
// task bar show one picture.
GdkPixbuf* window_icon(const Icon& icon) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4)
        return nullptr;
    GBytes* bytes = g_bytes_new_static(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* p =
        gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width, icon.height, icon.width * 4);
    g_bytes_unref(bytes);
    return p;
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

gboolean fail_startup(gpointer) {
    quit_desktop(1);
    return G_SOURCE_REMOVE;
}

}  // namespace

bool open_display(const ShellConfig& cfg) {
    // The window's WM_CLASS on X11 and its app id on Wayland are the identifier, which
    // the desktop entry's StartupWMClass names, so the desktop matches the window to its
    // menu entry and icon. The name before GTK starts; the class after, since starting
    // sets it to the name with a capital first letter.
    g_set_prgname(cfg.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return false;
    gdk_set_program_class(cfg.identifier.c_str());
    return true;
}

void quit_desktop(int status) {
    if (g_desktop) g_desktop->exit_status = status;
    gtk_main_quit();
}

int run_desktop(const ShellConfig& cfg, DesktopOptions opts) {
    Desktop d;
    d.cfg = &cfg;
    g_desktop = &d;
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
    g_object_unref(ucm);
    g_signal_connect(d.view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(d.view, "create", G_CALLBACK(on_create), nullptr);
    g_signal_connect(d.view, "permission-request", G_CALLBACK(on_permission_request), nullptr);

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
    if (GdkPixbuf* icon = window_icon(cfg.window_icon)) {
        gtk_window_set_icon(GTK_WINDOW(d.window), icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(d.window), GTK_WIDGET(d.view));
    g_signal_connect(d.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {
                         g_desktop->window = nullptr;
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
    auto startup = opts.startup ? opts.startup : [] { return app::setup_app(); };
    d.commands.hold_until_opened();
    d.commands.start(COMMAND_THREADS);
    d.photo_reads.start(1);
    d.startup = std::thread([&d, startup] {
        try {
            d.owned = startup();
            d.photos = new members::PhotoServer(d.owned->db.readers());
            d.state.store(d.owned.get(), std::memory_order_release);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s%s\n", app::SETUP_FATAL_PREFIX, e.what());
            std::fflush(stderr);
            g_idle_add(fail_startup, nullptr);
        }
        // Calls that waited are answered now: with the state, or as not ready.
        d.commands.open_gate();
        if (d.owned) app::start_daily_backup(*d.owned);  // beside the commands
    });

    // A session ending or Ctrl+C closes the window normally: the running command
    // finishes and the database is closed.
    auto quit = +[](gpointer) -> gboolean {
        quit_desktop(0);
        return G_SOURCE_CONTINUE;  // removed below, after the loop
    };
    guint term = g_unix_signal_add(SIGTERM, quit, nullptr), intr = g_unix_signal_add(SIGINT, quit, nullptr);

    gtk_main();
    g_source_remove(term);
    g_source_remove(intr);

    // The running commands finish; the state (readers, then the writer) closes after them.
    d.startup.join();
    d.commands.stop();
    d.photo_reads.stop();
    delete d.photos.exchange(nullptr);
    if (d.window) gtk_widget_destroy(d.window);
    g_object_unref(ctx);
    d.state = nullptr;
    d.owned.reset();
    g_desktop = nullptr;
    return d.exit_status;
}

}  // namespace shell
