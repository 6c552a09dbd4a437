// Utf8: character codes of a zero-terminated string in the interpreter's
// UTF-8 form, which writes U+0000 as C0 80 and may hold characters beyond
// U+FFFF as a pair of three-byte surrogates.
#pragma once

#include <cstdint>
#include <vector>

namespace vellum {

/// Appends the code points of `s` to `out`. A well-formed sequence of two to
/// four bytes gives its code point (a high surrogate followed by a low one
/// gives the pair's code point); any other byte gives its own value, as the
/// interpreter reads it. Reading stops at the terminating zero byte and
/// never goes past it.
inline void decodeUtf8(const char* s, std::vector<std::uint32_t>& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    auto cont = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    while (*p) {
        unsigned c = *p;
        if (c < 0x80) {  // ASCII: its own code
            out.push_back(c);
            ++p;
            continue;
        }
        std::uint32_t cp = c;
        int n = 1;
        if (c >= 0xC0 && c <= 0xDF && cont(p[1])) {
            std::uint32_t v = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            if (v >= 0x80 || v == 0) cp = v, n = 2;  // C0 80 is U+0000
        } else if (c >= 0xE0 && c <= 0xEF && cont(p[1]) && cont(p[2])) {
            std::uint32_t v = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (v >= 0x800) cp = v, n = 3;
        } else if (c >= 0xF0 && c <= 0xF4 && cont(p[1]) && cont(p[2]) && cont(p[3])) {
            std::uint32_t v = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) cp = v, n = 4;
        }
        p += n;
        if (cp >= 0xDC00 && cp <= 0xDFFF && !out.empty() && out.back() >= 0xD800 && out.back() <= 0xDBFF) {
            out.back() = 0x10000 + ((out.back() - 0xD800) << 10) + (cp - 0xDC00);
            continue;
        }
        out.push_back(cp);
    }
}

}  // namespace vellum
