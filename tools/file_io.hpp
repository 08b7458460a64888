#pragma once
// Whole-file reads and writes for the build's generators. A write goes to a temporary
// file renamed into place, so a build stopped halfway never leaves a torn output.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace tools {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool write_file(const std::filesystem::path& p, const std::string& data) {
    std::filesystem::path tmp = p;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, p, ec);
    return !ec;
}

// Leaves an output with the same bytes untouched, so what depends on it does not rebuild.
inline bool write_file_if_changed(const std::filesystem::path& p, const std::string& data) {
    std::error_code ec;
    if (std::filesystem::exists(p, ec) && read_file(p) == data) return true;
    return write_file(p, data);
}

}  // namespace tools
