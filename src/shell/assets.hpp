#pragma once
// The interface's static files, compiled into the program as Brotli bytes, and the
// lookup every host uses to answer a request of the page.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace shell {

struct AssetEntry {
    std::string_view path;    // "/assets/index-abc.js": leading "/", exact case
    std::string_view stored;  // Brotli stream
    std::size_t raw_size;     // bytes after decompression
};

// Entries sorted by path (byte order), so lookups are a binary search.
struct AssetTable {
    std::span<const AssetEntry> entries;
    const AssetEntry* find(std::string_view key) const;
};

// The table the build generated from web/dist, and the CSP script sources
// ("'sha256-<base64>'", one per .js file). Defined in the generated source.
const AssetTable& embedded_assets();
std::span<const std::string_view> script_hashes();

struct Asset {
    const AssetEntry* entry;  // the entry that answered (the entry document for a fallback)
    std::string bytes;        // decompressed
    std::string mime;
    bool fallback;            // the path was not in the table: the entry document answered
};

// Steps 1 to 3 of serving: drop query and fragment and one trailing "/", percent-decode
// (invalid UTF-8 becomes U+FFFD), drop one leading "/"; empty becomes "index.html".
std::string normalize_request_path(std::string_view target);

// Answers one request of the page: the path itself, then with ".html", then with
// "/index.html", then the entry document. Entries that fail to decompress count as
// absent. Nothing only when the entry document is missing (or corrupt) too.
std::optional<Asset> lookup(const AssetTable& table, std::string_view target);

// Decompresses a stored value; nothing when the stream is corrupt or its size is not
// the recorded one.
std::optional<std::string> inflate(const AssetEntry& e);

// The media type of a file: ".svg" always image/svg+xml; else what the content shows
// (HTML, images, fonts...), else the extension's type.
std::string media_type(std::string_view path, std::string_view bytes);

// Lossy UTF-8: each maximal invalid subpart becomes U+FFFD.
std::string utf8_lossy(std::string_view bytes);

}  // namespace shell
