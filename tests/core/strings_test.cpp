#include "core/bounded_string.h"
#include "core/charset.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

TEST(BoundedString, CutsAtCharactersNeverInsideASequence) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"abcdef", "abcd"}, {"ab", "ab"}, {"", ""}, {"éèàùô", "éèàù"}, {"abcé", "abcé"}, {"abcdé", "abcd"},
    };
    for (const auto& c : cases) {
        String4 s = c.in;
        EXPECT_EQ(s.str(), c.out) << c.in;
        EXPECT_LE(s.Length(), 4u);
    }
    String40 longer = "Température du bain (°C)";
    String20 shorter = longer;
    EXPECT_EQ(shorter.str(), "Température du bain ");
    EXPECT_EQ(shorter.Length(), 20u);
}

TEST(Charset, Cp437RoundTripAndStructuralBytes) {
    EXPECT_EQ(Utf8ToCp437("é"), "\x82");
    EXPECT_EQ(Utf8ToCp437("Température"), "Temp\x82rature");
    EXPECT_EQ(Cp437ToUtf8("\x82\x85"), "éà");
    // Bytes 251 and 127 of the RRR header come back as characters and go out as the same bytes.
    const std::string structural = "\xFB\x7F";
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(structural)), structural);
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(one)), one) << "byte " << b;
    }
}

TEST(Charset, MissingCharactersBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToCp437("a€b"), "a?b");
    EXPECT_EQ(Utf8ToCp437("x\xFFy"), "x?y"); // malformed byte
    EXPECT_EQ(Utf8ToCp437("\xC3"), "?");     // truncated sequence
    EXPECT_EQ(Utf8ToCp437("日本"), "??");
}

TEST(Charset, LegacyTextKeepsUtf8AndReadsOtherBytesAsCp437) {
    EXPECT_EQ(DecodeLegacyText("déjà"), "déjà");
    EXPECT_EQ(DecodeLegacyText("d\x82j\x85"), "déjà");
}

} // namespace
