#pragma once
// The shell configuration: built once at start, before the event loop, and handed to
// the host; nothing reads it back or changes it afterwards.
#include <span>
#include <string>
#include <string_view>

#include "shell/assets.hpp"

namespace shell {

struct Version {
    int major, minor, patch;
};

struct WindowConfig {
    std::string label;  // "main"
    std::string title;
    int width, height;          // when not maximised
    int min_width, min_height;  // no maximum
    bool maximized;
};

// An image as rows of 8-bit RGBA pixels, top row first.
struct Icon {
    std::span<const unsigned char> rgba;
    int width, height;
};

struct ShellConfig {
    std::string product_name;
    Version version;
    std::string identifier;
    WindowConfig window;
    std::span<const Icon> window_icons;  // the package's icons, 32 to 128 px, smallest first
    std::string dev_url;  // the development server (unused by release builds)
    const AssetTable* assets;
    std::span<const std::string_view> script_hashes;  // unused: no content-security policy
};

// Parses the version, the development address and the window label; throws
// std::runtime_error when one does not parse.
ShellConfig build_config();

// The package's 32, 48, 64 and 128 px icons, decoded at build time (generated source).
std::span<const Icon> default_window_icons();

// Our own origin in the window: every page, asset and permission is checked against it.
inline constexpr std::string_view APP_ORIGIN = "app://ui";

// The program's only option. Without a display the loopback host serves on this port.
inline constexpr int DEFAULT_SERVE_PORT = 8765;

}  // namespace shell
