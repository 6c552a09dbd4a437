// Colour names - the standard database and the numeric forms
#include "engine/color/ColorNames.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <string>

namespace vellum {
namespace {

struct NamedColor {
    const char* name;
    std::uint8_t r, g, b;
};

// The entries must stay in ascending byte order, with names in lower case and without blanks,
// since lookUpName searches by halving and compares them with keys of that form.
const NamedColor kNames[] = {
#include "engine/color/ColorNames.inc"
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes the digits after the "#"; `out` is written only once all of them have parsed, so a failure
// leaves it untouched.
bool parseHex(const char* s, Color& out) {
    std::size_t n = std::strlen(s);
    if (n == 0 || n % 3 || n > 12) return false;
    std::size_t k = n / 3;  // digits per channel
    unsigned v[3];
    // With three digits per channel, "abc" gives x = 0xABC, shifted left by 4 to 0xABC0 and right
    // by 8 to 0xAB.
    for (int ch = 0; ch < 3; ++ch) {
        unsigned x = 0;
        for (std::size_t i = 0; i < k; ++i) {
            int d = hexDigit(s[ch * k + i]);
            if (d < 0) return false;
            x = x << 4 | unsigned(d);
        }
        // One digit is repeated (#abc is #aabbcc); longer forms give
        // their leading 8 bits.
        v[ch] = k == 1 ? x * 17 : (x << 4 * (4 - k)) >> 8;
    }
    out.r = std::uint8_t(v[0]);
    out.g = std::uint8_t(v[1]);
    out.b = std::uint8_t(v[2]);
    return true;
}

/// A name of the database, lower case without blanks.
bool lookUpName(const std::string& key, Color& out) {
    const NamedColor* end = std::end(kNames);
    const NamedColor* it = std::lower_bound(std::begin(kNames), end, key,
                                            [](const NamedColor& c, const std::string& k) { return k.compare(c.name) > 0; });
    // The search stops at the first entry not below the key, which for an unknown name is its
    // successor or the end, hence both tests.
    if (it == end || key != it->name) return false;
    out.r = it->r;
    out.g = it->g;
    out.b = it->b;
    return true;
}

}  // namespace

bool parseColorName(const char* text, Color& out) {
    if (text[0] == '#') return parseHex(text + 1, out);
    std::string key;
    for (const char* p = text; *p; ++p) {
        if (*p == ' ') continue;
        // Without the cast, a byte above 0x7F could reach tolower as a negative value, which is
        // undefined.
        key.push_back(char(std::tolower(static_cast<unsigned char>(*p))));
    }
    return lookUpName(key, out);
}

bool parseExactColorName(const char* text, Color& out) {
    if (text[0] == '#') return parseHex(text + 1, out);
    std::string key;
    for (const char* p = text; *p; ++p) {
        // The size is tested before the append, so a key may grow to 33 characters and a 34th ends
        // the scan.
        if (*p == ' ' || key.size() > 32) return false;
        key.push_back(char(std::tolower(static_cast<unsigned char>(*p))));
    }
    return lookUpName(key, out);
}

}  // namespace vellum
