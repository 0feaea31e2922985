#include "core/real.h"

#include <cassert>
#include <cmath>

namespace core {

namespace {
constexpr int kMantissaBits = 40; // hidden 1 + 39 stored bits
} // namespace

const long double Real::MaxMagnitude = std::ldexp(2.0L - std::ldexp(1.0L, -39), 126);
const long double Real::MinMagnitude = std::ldexp(1.0L, -128);

// The portable conversion, through frexp; the fast path comes here for zero, values
// that are not finite and unusual encodings.
bool Real::TryStoreSlow(long double value) {
    if (!std::isfinite(value)) return false;
    std::array<std::uint8_t, 6> bytes{};
    if (value != 0.0L) {
        const bool negative = std::signbit(value);
        int exp2 = 0;
        const long double fraction = std::frexp(std::fabs(value), &exp2); // [0.5, 1)
        // Exact in the 64-bit mantissa of long double; round to nearest, ties to even.
        long double scaled = std::nearbyint(std::ldexp(fraction, kMantissaBits));
        if (scaled >= std::ldexp(1.0L, kMantissaBits)) {
            scaled = std::ldexp(1.0L, kMantissaBits - 1);
            ++exp2;
        }
        // value = scaled * 2^(exp2 - 40) = 1.f * 2^(exp2 - 1): biased exponent exp2 + 128.
        const int biased = exp2 - 1 + kBias;
        if (biased > 255) return false;
        if (biased >= 1) {
            auto mantissa = static_cast<std::uint64_t>(scaled) & ((std::uint64_t{1} << 39) - 1);
            bytes[0] = static_cast<std::uint8_t>(biased);
            for (int i = 1; i <= 5; ++i) {
                bytes[i] = static_cast<std::uint8_t>(mantissa & 0xFF);
                mantissa >>= 8;
            }
            if (negative) bytes[5] |= 0x80;
        }
    }
    m_bytes = bytes;
    return true;
}

void Real::StoreOutOfRange(long double value) {
    assert(false && "unchecked store of a value outside the range of Real");
    // Release builds saturate rather than store garbage.
    TryStore(std::isnan(value) ? 0.0L : std::copysign(MaxMagnitude, value));
}

Real Real::FromBytes(const std::array<std::uint8_t, 6>& bytes) {
    Real r;
    r.m_bytes = bytes;
    return r;
}

#if LDBL_MANT_DIG != 64
long double Real::Value() const {
    if (m_bytes[0] == 0) return 0.0L;
    std::uint64_t mantissa = m_bytes[5] & 0x7F;
    for (int i = 4; i >= 1; --i)
        mantissa = (mantissa << 8) | m_bytes[i];
    mantissa |= std::uint64_t{1} << 39;
    const long double magnitude =
        std::ldexp(static_cast<long double>(mantissa), m_bytes[0] - kBias - (kMantissaBits - 1));
    return (m_bytes[5] & 0x80) ? -magnitude : magnitude;
}
#endif

} // namespace core
