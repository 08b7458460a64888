#pragma once
// Bytes as C++ string literals, for the generators that compile data into the program.
#include <cstdio>
#include <sstream>
#include <string>

namespace tools {

// One literal per line chunk; every non-printable byte as a three-digit octal escape, so a
// following digit can never extend it.
inline void emit_literal(std::ostringstream& o, const std::string& bytes) {
    constexpr std::size_t LINE = 120;
    std::size_t col = 0;
    o << "    \"";
    for (unsigned char c : bytes) {
        if (col >= LINE) {
            o << "\"\n    \"";
            col = 0;
        }
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
            o << static_cast<char>(c);
            ++col;
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            o << buf;
            col += 4;
        }
    }
    o << "\"";
}

}  // namespace tools
