// Cell numbers as the readers see them and values as the writers put them.
#include "files/measure_file.h"
#include "files/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <random>

using namespace core;
using namespace files;

namespace {

struct ParseCase {
    const char* extension;
    const char* text;
    long double expected;
};

TEST(ParseCellNumber, KeepsOnlyNumberCharactersByFormat) {
    const ParseCase cases[] = {
        {".DIF", "0,12.500", 12.5L},
        {".DIF", "0,-3.2", -3.2L},
        {".DIV", "0,  12,500", 12.5L}, // two blanks and a decimal comma
        {".DIF", "12.5", 0.5L},        // the first two characters never count
        {".DIF", "0,+2", 2.0L},        // "+" is not kept in DIF
        {".DIF", "V", 7.77L},
        {".DIF", "1,0", 0.0L},
        {".CSV", "", 7.77L},
        {".CSV", " 12.5 ", 12.5L},
        {".CSV", "+2", 2.0L},
        {".CSV", "-.5", -0.5L},
        {".CSV", "1/2", 7.77L},
        {".CSV", "1.2.3", 7.77L},
        {".CSV", "+-1", 7.77L},
        {".CSV", "\"P\"", 7.77L},
        {".CSV", "3,4", 3.4L},  // the rest of a CSV line: its comma becomes a point
        {".WOR", "3;4", 34.0L}, // ";" is filtered out
        {".WOR", "12,500", 12.5L},
        // Only 30 characters of the input count.
        {".CSV", "1234567890123456789012345678901234", 123456789012345678901234567890.0L},
        // The extension is compared exactly: ".dif" filters as CSV does, the "0," stays.
        {".dif", "0,12.5", 7.77L},
    };
    for (const ParseCase& c : cases) {
        const Real got = ParseCellNumber(c.text, c.extension);
        EXPECT_EQ(got.Bytes(), Real(c.expected).Bytes())
            << c.extension << " \"" << c.text << "\" gave " << static_cast<double>(got.Value());
    }
}

TEST(ParseCellNumber, ReadsTheExponentFormOfSpreadsheets) {
    const ParseCase cases[] = {
        {".DIF", "0,1e+06", 1e6L}, // Gnumeric's 1000000
        {".DIF", "0,1E+012", 1e12L},
        {".DIF", "0,1.5E-3", 0.0015L},
        {".DIF", "0,-2.5e-12", -2.5e-12L},
        {".DIV", "0,  -1,2e-2", -0.012L},
        {".CSV", "1e3", 1000.0L},
        {".CSV", "1.5E-3", 0.0015L},
        {".CSV", "+4E2", 400.0L},
        {".WOR", "-1,2e-2", -0.012L},
        {".WOR", "3,5E+01", 35.0L},
        // Beyond the range of a Real: no number (never 0).
        {".CSV", "1e400", 7.77L},
        {".CSV", "-1E+40", 7.77L},
        {".CSV", "1e-400", 0.0L},
        {".CSV", "\"Temps\"", 7.77L},
        // Letters that make no exponent are dropped as before.
        {".CSV", "12 mesures", 12.0L},
        {".DIF", "0,1.5E", 1.5L},
    };
    for (const ParseCase& c : cases) {
        const Real got = ParseCellNumber(c.text, c.extension);
        EXPECT_EQ(got.Bytes(), Real(c.expected).Bytes())
            << c.extension << " \"" << c.text << "\" gave " << static_cast<double>(got.Value());
    }
}

struct FormatCase {
    double value;
    const char* extension;
    unsigned decimals;
    const char* expected;
};

TEST(FormatValue, FixedPointRoundedHalfUpWithTheFormatsPunctuation) {
    const FormatCase cases[] = {
        {12.5, ".DIF", 3, "12.500"},
        {12.5, ".CSV", 3, "12.500"},
        {12.5, ".WOR", 3, "12,500"},
        {12.5, ".DIV", 3, "  12,500"},
        {-0.25, ".DIF", 3, "-0.250"},
        {12.5, ".DIF", 0, "13"},
        {-12.5, ".DIF", 0, "-13"},
        {0.5, ".CSV", 0, "1"},
        {0.4, ".CSV", 0, "0"},
        {1.005, ".CSV", 2, "1.01"},    // half up on the value as typed, not its binary image
        {9.9996, ".CSV", 3, "10.000"}, // the carry runs into a new digit
        {0.0, ".CSV", 3, "0.000"},
        {-0.0001, ".CSV", 3, "-0.000"}, // the sign stays, as in the memo
        {-0.4, ".DIV", 0, "  -0"},
        {0.001234, ".CSV", 5, "0.00123"},
        {1e-5, ".CSV", 3, "0.000"},
        {123456789.0, ".CSV", 2, "123456789.00"},
        {123456789.012, ".CSV", 3, "123456789.012"}, // all twelve digits a Real holds
        {1.0 / 3.0, ".CSV", 13, "0.3333333333335"},  // the Real holds 0.333333333333485
        {-1234.5678, ".DIV", 1, "  -1234,6"},
        // Longer than 20 characters: written whole rather than cut to a wrong number.
        {1e20, ".CSV", 2, "100000000000000000000.00"},
        {12.5, ".XYZ", 3, "12.500"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(FormatValue(c.value, c.extension, c.decimals), c.expected)
            << c.value << " " << c.extension << " " << c.decimals;
}

// The quick formatter against the rounding on the shortest decimal, over values of
// every magnitude a measurement takes, typed decimals, values next to a rounding tie and
// Reals made from random bits.
TEST(FormatValue, QuickPathGivesTheBytesOfTheShortestDecimalRounding) {
    std::mt19937_64 random(20261222);
    const char* extensions[] = {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"};
    std::uniform_int_distribution<int> decimalsOf(0, 15), exponentOf(-13, 13), extensionOf(0, 4);
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    std::uniform_int_distribution<long> typed(-999999, 999999);
    for (int i = 0; i < 300000; ++i) {
        const unsigned decimals = static_cast<unsigned>(decimalsOf(random));
        const double scale = std::pow(10.0, exponentOf(random));
        double v = 0;
        switch (i % 4) {
        case 0:
            v = unit(random) * scale;
            break;
        case 1:
            v = static_cast<double>(typed(random)) / std::pow(10.0, decimalsOf(random));
            break;
        case 2:
            v = (static_cast<double>(typed(random)) + 0.5) / std::pow(10.0, decimals);
            break;
        default: {
            const std::uint64_t bits = random();
            v = std::ldexp(static_cast<double>(bits >> 24) + 1.0, static_cast<int>(bits % 100) - 90);
        }
        }
        if (random() & 1) v = -v;
        const Real x(v);
        const char* extension = extensions[extensionOf(random)];
        ASSERT_EQ(FormatValue(x, extension, decimals), FormatValueByDigits(x, extension, decimals))
            << std::setprecision(17) << static_cast<double>(x.Value()) << " " << extension << " " << decimals;
    }
}

TEST(FormatScientific, TwentyThreeCharactersFifteenDigits) {
    const struct {
        long double value;
        const char* expected;
    } cases[] = {
        {12.5L, " 1.25000000000000E+0001"},
        {-0.001220703125L, "-1.22070312500000E-0003"},
        {0.0L, " 0.00000000000000E+0000"},
        {1.0L, " 1.00000000000000E+0000"},
        {1267650600228229401496703205376.0L, " 1.26765060022823E+0030"}, // 2^100, rounded up
        {-0.75L, "-7.50000000000000E-0001"},
    };
    for (const auto& c : cases) {
        const std::string text = FormatScientific(Real(c.value));
        EXPECT_EQ(text, c.expected) << static_cast<double>(c.value);
        EXPECT_EQ(text.size(), 23u);
    }
}

TEST(FileErrorReason, EveryErrorHasItsText) {
    for (FileError e :
         {FileError::NotFound, FileError::DirectoryNotFound, FileError::PermissionDenied, FileError::DiskFull,
          FileError::IsDirectory, FileError::NotRegularFile, FileError::ReadOnlyDisk, FileError::ReadFailed,
          FileError::WriteFailed, FileError::OutOfMemory})
        EXPECT_FALSE(FileErrorReason(e).empty()) << static_cast<int>(e);
}

} // namespace
