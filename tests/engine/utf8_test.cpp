// Character codes of interpreter strings: well-formed sequences, the
// interpreter's own forms (C0 80, surrogate pairs), and malformed bytes,
// which give their own values and never make the reader pass the end.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "engine/Utf8.h"

namespace {

struct Case {
    const char* bytes;
    std::vector<std::uint32_t> codes;
};

const Case kCases[] = {
    {"", {}},
    {"AV", {'A', 'V'}},
    {"\xC3\xA9", {0xE9}},                        // e acute
    {"\xC3\x9F", {0xDF}},                        // sharp s
    {"\xE2\x82\xAC", {0x20AC}},                  // euro sign
    {"\xF0\x9F\x98\x80", {0x1F600}},             // four bytes
    {"a\xC0\x80" "b", {'a', 0, 'b'}},            // U+0000 as the interpreter writes it
    {"\xED\xA0\xBD\xED\xB8\x80", {0x1F600}},     // a surrogate pair
    {"\xED\xB8\x80\xED\xA0\xBD", {0xDE00, 0xD83D}},  // the pair reversed: two codes
    {"\xE2\x82", {0xE2, 0x82}},                  // cut short at the end
    {"\xE2\x82" "A", {0xE2, 0x82, 'A'}},         // cut short before a character
    {"\xC1\xBF", {0xC1, 0xBF}},                  // overlong two bytes
    {"\xE0\x80\xAF", {0xE0, 0x80, 0xAF}},        // overlong three bytes
    {"\xF4\x90\x80\x80", {0xF4, 0x90, 0x80, 0x80}},  // beyond U+10FFFF
    {"\xFF\xFE", {0xFF, 0xFE}},
    {"\x80", {0x80}},
};

TEST(Utf8, CodesOfEachForm) {
    for (const Case& c : kCases) {
        std::vector<std::uint32_t> out;
        vellum::decodeUtf8(c.bytes, out);
        EXPECT_EQ(out, c.codes) << "input of " << std::strlen(c.bytes) << " bytes: " << c.bytes;
    }
}

// Every lead byte followed by the terminating zero: the reader stops at the
// zero (the sanitizer build sees any read beyond the two-byte block).
TEST(Utf8, NeverPassesTheEnd) {
    for (int lead = 1; lead < 256; ++lead) {
        auto* block = new char[2]{char(lead), 0};
        std::vector<std::uint32_t> out;
        vellum::decodeUtf8(block, out);
        ASSERT_EQ(out.size(), 1u) << "lead byte " << lead;
        EXPECT_EQ(out[0], std::uint32_t(lead)) << "lead byte " << lead;
        delete[] block;
    }
}

}  // namespace
