#include "core/format.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace core;

namespace {

struct FormatCase {
    long double value;
    int width, decimals;
    const char* expected;
};

TEST(FormatReal, FixedAndExponentForms) {
    const long double third = Real(1.0L / 3).Value();
    const FormatCase cases[] = {
        {12.5, 8, 3, "  12.500"},
        {3.14159, 12, 3, "       3.142"},
        {Real(0.1).Value(), 10, 4, "    0.1000"},
        {Real(2.675).Value(), 6, 2, "  2.68"}, // the Real lies just below 2.675
        {0.125, 5, 2, " 0.13"},                // an exact tie goes away from zero
        {-2.5, 6, 0, "    -3"},
        {-0.001, 6, 2, "  0.00"},
        {9.9996, 8, 3, "  10.000"},
        {123, 2, 0, "123"},                      // the field grows
        {1.5, 25, 1, "                 1.5"},    // at most 20 characters
        {third, 20, 15, "   0.333333333333000"}, // the 12 digits a Real holds
        {1.7E38, 8, 3, " 1.70000000000E+0038"},  // too long for fixed notation
        {123456.789, 0, 3, " 1.23456789000E+0005"},
        {0.125, 0, 0, " 1.25000000000E-0001"},
        {-1E-30, 0, 0, "-1.00000000000E-0030"},
        {9.9999999999996, 0, 0, " 1.00000000000E+0001"},
        {0, 0, 0, " 0.00000000000E+0000"},
        {0, 8, 3, "   0.000"},
        {Real::MinMagnitude, -1, 0, " 2.93873587706E-0039"},
        {std::numeric_limits<long double>::quiet_NaN(), 5, 2, "  NAN"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(FormatReal(c.value, c.width, c.decimals).str(), c.expected)
            << static_cast<double>(c.value) << " width " << c.width << " decimals " << c.decimals;
        EXPECT_LE(FormatReal(c.value, c.width, c.decimals).Length(), 20u);
    }
    const std::string label = FormatReal8(12.5, 3);
    EXPECT_EQ(label, "  12.500");
}

TEST(FormatHelpers, IntegersStringsAndMaximum) {
    EXPECT_EQ(IntToText(-5).str(), "-5");
    EXPECT_EQ(IntToText(0).str(), "0");
    EXPECT_EQ(IntToText(-32768).str(), "-32768");
    EXPECT_EQ(TrimLeft("   a b ").str(), "a b ");
    EXPECT_EQ(TrimLeft("    ").str(), "");
    EXPECT_EQ(TrimLeft("x").str(), "x");
    EXPECT_EQ(UpperCase("biblio.exe é").str(), "BIBLIO.EXE é");
    EXPECT_EQ(RealMax(1, 2).Value(), 2);
    EXPECT_EQ(RealMax(3, -1).Value(), 3);
}

} // namespace
