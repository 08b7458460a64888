#pragma once
// The desktop host: one GTK window with a WebKit view showing the embedded interface
// under app://ui/, and one script message handler carrying the commands.
#include <filesystem>
#include <functional>
#include <memory>

struct AppState;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;
typedef struct _GtkFileChooserNative GtkFileChooserNative;

namespace shell {

struct ShellConfig;

struct DesktopOptions {
    // The start-up hook on the resolved database path, run on the command thread after
    // the window exists; commands that arrive earlier wait for it. Throws with the
    // display text on failure. app::open_state when not set.
    std::function<std::unique_ptr<AppState>(const std::filesystem::path&)> startup;
    // Test hosts only: the web view's fake camera and microphone, a look at the window
    // once it exists, and the answer to a download's save dialog in place of a person
    // (set a file, emit "response"; the dialog itself is then not shown). The product
    // never sets them.
    bool mock_capture_devices = false;
    std::function<void(WebKitWebView*, GtkWindow*)> on_created;
    std::function<void(GtkFileChooserNative*)> on_save_dialog;
};

// The window's own state in the data directory, beside its web view's storage: the
// interface's last language and the print settings.
inline constexpr const char* WINDOW_STATE_FILE = "window.ini";

// Names the program after the configuration's identifier and opens the display; false
// when there is none (the caller then serves on loopback).
bool open_display(const ShellConfig& cfg);

// Runs the window until it closes; the exit status of the program. The gym's lock comes
// first: when another program holds it, the window of the same gym is brought to the
// front (0) or a notice says that the gym is open elsewhere (1), and nothing is opened.
// A failed start-up stays on screen until the window is closed (1).
int run_desktop(const ShellConfig& cfg, DesktopOptions opts);

// Ends the event loop with that status (main thread only).
void quit_desktop(int status);

}  // namespace shell
