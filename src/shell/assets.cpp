/*
 * Turns the target of a page request into a decompressed file and its media type. A request enters
 * through lookup, which normalizes the target into a key, tries a few variants of it by binary
 * search in the table, inflates the match and types it by name and content. The table must be
 * sorted by path in byte order, or the search misses entries that exist. Nothing is cached or
 * shared: each answer inflates the entry afresh and owns its bytes, while its entry pointer still
 * refers to the table, which must outlive it.
 */
#include "shell/assets.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <brotli/decode.h>

namespace shell {

const AssetEntry* AssetTable::find(std::string_view key) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const AssetEntry& e, std::string_view k) { return e.path < k; });
    // lower_bound gives the first path not less than the key, which may be a later path or the
    // end, so equality still has to be tested.
    if (it == entries.end() || it->path != key) return nullptr;
    return &*it;
}

// Valid sequences are copied unchanged, so the result equals the input exactly when the input was
// valid UTF-8; media_type relies on that. The output can outgrow the reserved size, since one bad
// byte becomes three.
std::string utf8_lossy(std::string_view s) {
    static constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(s.size());
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = byte(i);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        // Length and the allowed range of the second byte (no overlongs, no surrogates,
        // nothing above U+10FFFF).
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) len = 2;
        else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;
            if (c == 0xED) hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;
            if (c == 0xF4) hi = 0x8F;
        }
        // Not a lead byte: a stray continuation byte, C0, C1 or anything above F4. Only this byte
        // is replaced.
        if (len == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k, ++j) {
            if (j >= s.size()) { ok = false; break; }
            unsigned char b = byte(j);
            unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
            if (b < l || b > h) { ok = false; break; }
        }
        if (ok) out.append(s.substr(i, len));
        else out += REPLACEMENT;  // the maximal subpart [i, j) is one replacement
        // The byte that broke a sequence is not consumed but read again as a possible start. E2 82
        // 41 gives one U+FFFD for the first two bytes, then "A". j is at least i + 1, so the loop
        // always advances.
        i = j;
    }
    return out;
}

static int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The order matters: the query is cut before decoding, so "%3F" stays part of the name, and the
// UTF-8 repair comes after it, since one character may span several escapes. "/caf%C3%A9/?x=1"
// becomes "café".
std::string normalize_request_path(std::string_view target) {
    std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (!path.empty() && path.back() == '/') path.remove_suffix(1);
    std::string decoded;
    decoded.reserve(path.size());
    for (std::size_t i = 0; i < path.size(); ++i) {
        int h1, h2;
        // Both digits must lie inside the path, so "%4" at the end is copied literally. Decoding
        // is a single pass: "%2541" gives "%41", not "A".
        if (path[i] == '%' && i + 2 < path.size() && (h1 = hex_value(path[i + 1])) >= 0 &&
            (h2 = hex_value(path[i + 2])) >= 0) {
            decoded.push_back(static_cast<char>(h1 * 16 + h2));
            i += 2;
        } else {
            decoded.push_back(path[i]);  // a stray "%" stays as it is
        }
    }
    std::string p = utf8_lossy(decoded);
    if (!p.empty() && p.front() == '/') p.erase(0, 1);
    if (p.empty()) p = "index.html";
    return p;
}

std::optional<std::string> inflate(const AssetEntry& e) {
    std::string out(e.raw_size, '\0');
    char dummy = 0;
    // In: the room in the output. Out: the bytes written, compared below with the recorded size so
    // that a shorter result is refused too.
    std::size_t size = e.raw_size;
    auto* dst = reinterpret_cast<uint8_t*>(e.raw_size ? out.data() : &dummy);
    auto rc = BrotliDecoderDecompress(e.stored.size(), reinterpret_cast<const uint8_t*>(e.stored.data()),
                                      &size, dst);
    if (rc != BROTLI_DECODER_RESULT_SUCCESS || size != e.raw_size) return std::nullopt;
    return out;
}

// Includes the dot and looks at the last path segment only: "/a/app.min.js" gives ".js",
// "/v1.2/readme" gives nothing.
static std::string_view extension(std::string_view path) {
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

// The prefix must already be lower case; only s is folded.
static bool starts_with_ci(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The type the first bytes show, or empty.
static std::string_view sniff(std::string_view b) {
    auto has = [&](std::string_view sig, std::size_t at = 0) { return b.substr(at, sig.size()) == sig; };
    if (has("\x89PNG\r\n\x1a\n")) return "image/png";
    if (has("\xFF\xD8\xFF")) return "image/jpeg";
    if (has("GIF87a") || has("GIF89a")) return "image/gif";
    if (has("RIFF") && has("WEBP", 8)) return "image/webp";
    // The length is explicit because the signature starts with a NUL: as a plain literal it would
    // be an empty view, which matches any content.
    if (has(std::string_view("\0\0\1\0", 4))) return "image/vnd.microsoft.icon";
    if (has("wOF2")) return "font/woff2";
    if (has("wOFF")) return "font/woff";
    if (has(std::string_view("\0\1\0\0\0", 5))) return "font/ttf";
    if (has("OTTO")) return "font/otf";
    if (has("%PDF-")) return "application/pdf";
    if (has("PK\x03\x04")) return "application/zip";
    if (has(std::string_view("\0asm", 4))) return "application/wasm";
    std::string_view t = b;
    // HTML may follow a byte order mark and blank space, so both are skipped before looking for a
    // tag.
    if (t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
        t.remove_prefix(1);
    for (std::string_view tag : {"<!doctype html", "<html", "<head", "<body"})
        if (starts_with_ci(t, tag)) return "text/html";
    return {};
}

std::string media_type(std::string_view path, std::string_view bytes) {
    std::string ext(extension(path));
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    // Decided before the content is looked at: sniff knows no SVG signature and the table below
    // has no such entry, so an ordinary SVG would end up as text/plain.
    if (ext == ".svg") return "image/svg+xml";
    if (auto s = sniff(bytes); !s.empty()) return std::string(s);
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> BY_EXT{{
        {".html", "text/html"}, {".htm", "text/html"}, {".js", "text/javascript"},
        {".mjs", "text/javascript"}, {".css", "text/css"}, {".json", "application/json"},
        {".map", "application/json"}, {".txt", "text/plain"}, {".bin", "application/octet-stream"},
        {".woff2", "font/woff2"}, {".woff", "font/woff"}, {".ttf", "font/ttf"},
        {".png", "image/png"}, {".ico", "image/vnd.microsoft.icon"}, {".jpg", "image/jpeg"},
        {".webp", "image/webp"}, {".wasm", "application/wasm"},
        {".webmanifest", "application/manifest+json"},
    }};
    for (auto& [e, type] : BY_EXT)
        if (e == ext) return std::string(type);
    // Unknown extension: text when it reads as such, else bytes.
    bool text = bytes.find('\0') == std::string_view::npos && utf8_lossy(bytes) == bytes;
    return text ? "text/plain" : "application/octet-stream";
}

std::optional<Asset> lookup(const AssetTable& table, std::string_view target) {
    std::string p = "/" + normalize_request_path(target);
    // "/about/" tries "/about", "/about.html" and "/about/index.html", in that order; "/" starts
    // at "/index.html".
    for (const std::string& key : {p, p + ".html", p + "/index.html"}) {
        const AssetEntry* e = table.find(key);
        if (!e) continue;
        if (auto bytes = inflate(*e)) {
            // Typed by the path of the entry found, so "/about" answered by "/about.html" has an
            // extension. This must precede the move of the bytes below.
            std::string mime = media_type(e->path, *bytes);
            return Asset{e, std::move(*bytes), std::move(mime), false};
        }
    }
    if (const AssetEntry* e = table.find("/index.html")) {
        if (auto bytes = inflate(*e)) return Asset{e, std::move(*bytes), "text/html", true};
    }
    return std::nullopt;
}

}  // namespace shell
