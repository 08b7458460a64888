#pragma once
// The desktop host: one GTK window with a WebKit view showing the embedded interface
// under app://ui/, and one script message handler carrying the commands.
#include <functional>
#include <memory>

struct AppState;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;

namespace shell {

struct ShellConfig;

struct DesktopOptions {
    // The start-up hook, run on the command thread after the window exists; commands
    // that arrive earlier wait for it. Throws with the display text on failure.
    std::function<std::unique_ptr<AppState>()> startup;
    // Test hosts only: the web view's fake camera and microphone, and a look at the
    // window once it exists. The product never sets either.
    bool mock_capture_devices = false;
    std::function<void(WebKitWebView*, GtkWindow*)> on_created;
};

// Names the program after the configuration's identifier and opens the display; false
// when there is none (the caller then serves on loopback).
bool open_display(const ShellConfig& cfg);

// Runs the window until it closes; the exit status of the program.
int run_desktop(const ShellConfig& cfg, DesktopOptions opts);

// Ends the event loop with that status (main thread only).
void quit_desktop(int status);

}  // namespace shell
