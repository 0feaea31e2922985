#include "core/real.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using namespace core;

namespace {

std::string Text15(long double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14Le", v);
    return buffer;
}

TEST(Real, ExactValuesRoundTrip) {
    for (long double v : {0.0L, 1.0L, -1.0L, 0.5L, 2.25L, -1024.0L, 10921.0L, 123456789.0L, 0.0078125L}) {
        EXPECT_EQ(Real(v).Value(), v) << "value " << static_cast<double>(v);
    }
}

TEST(Real, RoundsToFortyBitsToNearest) {
    struct Case {
        long double value;
        const char* text; // what the 6-byte value really holds, 15 significant digits
    } cases[] = {
        {0.1L, "1.00000000000023e-01"},
        {1.0L / 3.0L, "3.33333333333485e-01"},
        {-2.0L / 3.0L, "-6.66666666666970e-01"},
    };
    for (const auto& c : cases) {
        const Real r(c.value);
        EXPECT_EQ(Text15(r.Value()), c.text) << static_cast<double>(c.value);
        EXPECT_LE(std::fabs(r.Value() - c.value), std::ldexp(std::fabs(c.value), -40));
    }
}

TEST(Real, HiddenBitOverflowOnRounding) {
    // 2 - 2^-45 rounds up to exactly 2.
    EXPECT_EQ(Real(2.0L - std::ldexp(1.0L, -45)).Value(), 2.0L);
}

TEST(Real, RangeEnds) {
    EXPECT_EQ(Real(Real::MaxMagnitude).Value(), Real::MaxMagnitude);
    EXPECT_EQ(Real(-Real::MaxMagnitude).Value(), -Real::MaxMagnitude);
    EXPECT_EQ(Real(Real::MinMagnitude).Value(), Real::MinMagnitude);
    EXPECT_NEAR(static_cast<double>(Real::MaxMagnitude), 1.7014118346e38, 1e29);
    EXPECT_NEAR(static_cast<double>(Real::MinMagnitude), 2.9387358771e-39, 1e-48);
    EXPECT_EQ(Real(Real::MinMagnitude / 4).Value(), 0.0L);
    EXPECT_EQ(Real(-1e-40L).Value(), 0.0L);
}

TEST(Real, CheckedRefusesWhatCannotBeStored) {
    const long double refused[] = {1.8e38L,
                                   -1e39L,
                                   std::numeric_limits<long double>::infinity(),
                                   -std::numeric_limits<long double>::infinity(),
                                   std::numeric_limits<long double>::quiet_NaN(),
                                   Real::MaxMagnitude * (1 + std::ldexp(1.0L, -41))};
    for (long double v : refused)
        EXPECT_FALSE(Real::Checked(v).has_value()) << static_cast<double>(v);
    ASSERT_TRUE(Real::Checked(1.7e38L).has_value());
    EXPECT_EQ(Real::Checked(-3.5L)->Value(), -3.5L);
    EXPECT_EQ(Real::Checked(1e-45L)->Value(), 0.0L);
}

TEST(Real, ByteLayout) {
    // 1.0 = 2^0: biased exponent 129, mantissa bits all 0.
    EXPECT_EQ(Real(1.0).Bytes(), (std::array<std::uint8_t, 6>{129, 0, 0, 0, 0, 0}));
    // -1.5: exponent 129, top stored bit set, sign bit set.
    EXPECT_EQ(Real(-1.5).Bytes(), (std::array<std::uint8_t, 6>{129, 0, 0, 0, 0, 0xC0}));
    EXPECT_EQ(Real().Bytes(), (std::array<std::uint8_t, 6>{}));
}

} // namespace

namespace {

// The bit-level encoder against the arithmetic definition, on random values of every
// magnitude: the stored value is the nearest 40-bit one (ties to even).
TEST(Real, EncoderMatchesTheDefinition) {
    unsigned long long state = 88172645463325252ULL;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int n = 0; n < 200000; ++n) {
        const long double mant = 1.0L + static_cast<long double>(next() >> 11) / 9007199254740992.0L;
        const int e = static_cast<int>(next() % 260) - 130;
        const long double v = std::ldexp(mant, e) * ((next() & 1) ? -1 : 1);
        const auto r = Real::Checked(v);
        int exp2 = 0;
        const long double f = std::frexp(std::fabs(v), &exp2);
        const long double expected =
            std::copysign(std::ldexp(std::nearbyint(std::ldexp(f, 40)), exp2 - 40), v);
        if (std::fabs(expected) > Real::MaxMagnitude) {
            EXPECT_FALSE(r.has_value()) << static_cast<double>(v);
        } else if (std::fabs(expected) < Real::MinMagnitude) {
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->Value(), 0.0L);
        } else {
            ASSERT_TRUE(r.has_value()) << static_cast<double>(v);
            ASSERT_EQ(r->Value(), expected) << static_cast<double>(v);
        }
        // Every stored value is exactly a double too.
        if (r) {
            ASSERT_EQ(static_cast<long double>(r->ToDouble()), r->Value()) << static_cast<double>(v);
        }
    }
    for (long double end :
         {Real::MaxMagnitude, -Real::MaxMagnitude, Real::MinMagnitude, -Real::MinMagnitude, 0.0L})
        EXPECT_EQ(static_cast<long double>(Real(end).ToDouble()), Real(end).Value())
            << static_cast<double>(end);
    // A tie rounds to even: 1 + 2^-40 lies halfway between 1 and 1 + 2^-39.
    EXPECT_EQ(Real(1.0L + std::ldexp(1.0L, -40)).Value(), 1.0L);
    EXPECT_EQ(Real(1.0L + 3 * std::ldexp(1.0L, -40)).Value(), 1.0L + std::ldexp(1.0L, -38));
}

} // namespace
