/*
 * Assembles the shell's configuration from fixed values, the build's version and the generated
 * assets and icons. The version, address and label pass through checkers that throw on bad input,
 * so a caller gets a complete configuration or an exception.
 */
#include "shell/config.hpp"

#include <charconv>
#include <stdexcept>

#include "startup/startup.hpp"

namespace shell {

namespace {

int parse_number(std::string_view s, std::string_view what) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character that is not a digit, so the end is compared to
    // refuse "12a". Empty, negative and overflowing values are refused too.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < 0)
        throw std::runtime_error("invalid " + std::string(what) + " '" + std::string(s) + "'");
    return v;
}

Version parse_version(std::string_view s) {
    // For "1.2.3" the dots are at 1 and 3. A fourth part stays in the last piece, as in "3.4",
    // which parse_number refuses.
    auto a = s.find('.'), b = a == std::string_view::npos ? a : s.find('.', a + 1);
    if (b == std::string_view::npos) throw std::runtime_error("invalid version '" + std::string(s) + "'");
    return {parse_number(s.substr(0, a), "version"), parse_number(s.substr(a + 1, b - a - 1), "version"),
            parse_number(s.substr(b + 1), "version")};
}

std::string check_dev_url(std::string_view url) {
    constexpr std::string_view scheme = "http://";
    if (url.substr(0, scheme.size()) != scheme || url.size() == scheme.size())
        throw std::runtime_error("invalid development address '" + std::string(url) + "'");
    auto colon = url.rfind(':');
    auto slash = url.find('/', scheme.size());
    if (colon > scheme.size()) parse_number(url.substr(colon + 1, slash - colon - 1), "development port");
    return std::string(url);
}

std::string check_label(std::string_view label) {
    bool ok = !label.empty();
    for (char c : label)
        ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '_' || c == '/' || c == ':');
    if (!ok) throw std::runtime_error("invalid window label '" + std::string(label) + "'");
    return std::string(label);
}

}  // namespace

ShellConfig build_config() {
    ShellConfig c;
    c.product_name = "Gym";
    c.version = parse_version(GYM_VERSION);  // the build's one version (CMakeLists.txt)
    c.identifier = app::APP_IDENTIFIER;
    c.window = WindowConfig{check_label("main"), "Gym Quorvel", 1366, 820, 1100, 680, true};
    c.window_icons = default_window_icons();
    c.dev_url = check_dev_url("http://localhost:8080/");
    c.assets = &embedded_assets();
    c.script_hashes = script_hashes();
    return c;
}

}  // namespace shell
