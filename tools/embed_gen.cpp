// embed_gen DIST_DIR OUT_CPP CACHE_DIR
//
// Walks the interface's built folder, compresses every file with Brotli and writes the
// C++ source of the asset table (string literals with octal escapes, sorted by path)
// together with the SHA-256 script hash list. Compressed outputs are cached by content
// hash, so a rebuild only compresses what changed; the output is rewritten only when its
// text changes, so an unchanged interface does not recompile the table.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "cpp_literal.hpp"
#include "file_io.hpp"

namespace fs = std::filesystem;

namespace {

struct File {
    std::string key;  // "/assets/x.js"
    fs::path src;
    std::string raw;
    std::string stored;
    std::string error;
};

using tools::emit_literal;
using tools::read_file;
using tools::write_file;

std::string sha256(const std::string& data) {
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), d);
    return std::string(reinterpret_cast<char*>(d), sizeof d);
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string lower_ext(const fs::path& p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
    return e;
}

// Fonts, images and model weights are compressed already: the top quality would spend
// seconds on them for nothing.
int quality_for(const fs::path& p) {
    static const std::vector<std::string> packed{".woff2", ".woff", ".png", ".jpg", ".jpeg", ".gif",
                                                 ".webp", ".ico", ".bin", ".zip", ".gz", ".br"};
    return std::find(packed.begin(), packed.end(), lower_ext(p)) != packed.end() ? 5 : BROTLI_MAX_QUALITY;
}

bool compress(const std::string& raw, int quality, std::string& out) {
    out.resize(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderMode mode = quality == BROTLI_MAX_QUALITY ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC;
    if (!BrotliEncoderCompress(quality, BROTLI_MAX_WINDOW_BITS, mode, raw.size(),
                               reinterpret_cast<const uint8_t*>(raw.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data())))
        return false;
    out.resize(size);
    return true;
}

void process(File& f, const fs::path& cache) {
    f.raw = read_file(f.src);
    int q = quality_for(f.src);
    fs::path cached = cache / (hex(sha256(f.raw)) + "-q" + std::to_string(q) + ".br");
    std::error_code ec;
    if (fs::is_regular_file(cached, ec)) {
        f.stored = read_file(cached);
        if (!f.stored.empty()) return;
    }
    if (!compress(f.raw, q, f.stored)) {
        f.error = "brotli failed on " + f.src.string();
        return;
    }
    write_file(cached, f.stored);  // a cache that cannot be written only costs time
}

std::string cpp_string(const std::string& s) {
    std::ostringstream o;
    emit_literal(o, s);
    return o.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: embed_gen DIST_DIR OUT_CPP CACHE_DIR\n");
        return 2;
    }
    fs::path dist = argv[1], out = argv[2], cache = argv[3];
    std::error_code ec;
    fs::create_directories(cache, ec);

    std::vector<File> files;
    if (fs::is_directory(dist, ec)) {
        for (auto it = fs::recursive_directory_iterator(dist, fs::directory_options::follow_directory_symlink, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (!it->is_regular_file()) continue;
            File f;
            f.src = it->path();
            f.key = "/" + fs::relative(it->path(), dist).generic_string();
            files.push_back(std::move(f));
        }
    } else {
        std::fprintf(stderr, "embed_gen: %s is not a folder; writing an empty table\n", dist.c_str());
    }
    if (ec) {
        std::fprintf(stderr, "embed_gen: cannot walk %s: %s\n", dist.c_str(), ec.message().c_str());
        return 1;
    }
    // Byte order, as the lookup's binary search expects.
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });

    // Largest first, spread over the cores.
    std::vector<File*> order;
    for (auto& f : files) order.push_back(&f);
    std::sort(order.begin(), order.end(), [](File* a, File* b) {
        return fs::file_size(a->src) > fs::file_size(b->src);
    });
    std::atomic<std::size_t> next{0};
    unsigned n = std::max(1u, std::min<unsigned>(std::thread::hardware_concurrency(), 16));
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < n; ++t)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next++) < order.size();) process(*order[i], cache);
        });
    for (auto& t : pool) t.join();

    std::ostringstream o;
    o << "// Generated by tools/embed_gen from the interface's built folder. Do not edit.\n"
         "#include \"shell/assets.hpp\"\n\nnamespace shell {\nnamespace {\n\n";
    std::size_t raw_total = 0, stored_total = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!files[i].error.empty()) {
            std::fprintf(stderr, "embed_gen: %s\n", files[i].error.c_str());
            return 1;
        }
        o << "// " << files[i].key << "\nconst char data_" << i << "[] =\n";
        emit_literal(o, files[i].stored);
        o << ";\n\n";
        raw_total += files[i].raw.size();
        stored_total += files[i].stored.size();
    }
    o << "const AssetEntry entries[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i)
        o << "    {" << cpp_string(files[i].key).substr(4) << ", {data_" << i << ", " << files[i].stored.size()
          << "}, " << files[i].raw.size() << "},\n";
    if (files.empty()) o << "    {{}, {}, 0},\n";
    o << "};\n\nconst std::string_view hashes[] = {\n";
    std::size_t scripts = 0;
    for (auto& f : files) {
        if (lower_ext(f.src) != ".js") continue;
        o << "    \"'sha256-" << base64(sha256(f.raw)) << "'\",\n";
        ++scripts;
    }
    if (!scripts) o << "    {},\n";
    o << "};\n\n}  // namespace\n\n"
         "const AssetTable& embedded_assets() {\n"
         "    static const AssetTable table{std::span<const AssetEntry>(entries, "
      << files.size()
      << ")};\n    return table;\n}\n\n"
         "std::span<const std::string_view> script_hashes() {\n"
         "    return std::span<const std::string_view>(hashes, "
      << scripts << ");\n}\n\n}  // namespace shell\n";

    std::string text = o.str();
    if (!tools::write_file_if_changed(out, text)) {
        std::fprintf(stderr, "embed_gen: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("embed_gen: %zu files, %zu bytes raw, %zu bytes stored, %zu scripts hashed\n", files.size(),
                raw_total, stored_total, scripts);
    return 0;
}
