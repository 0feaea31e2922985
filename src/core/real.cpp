#include "core/real.h"

#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr int kMantissaBits = 40; // hidden 1 + 39 stored bits
constexpr int kBias = 129;

struct Encoded {
    bool ok;
    std::array<std::uint8_t, 6> bytes;
};

Encoded TryEncodeSlow(long double value);

#if LDBL_MANT_DIG == 64
// x87 extended: 64-bit mantissa with an explicit leading 1, 15-bit exponent biased by
// 16383, read straight from the bits (the portable path costs ten times more).
Encoded TryEncode(long double value) {
    std::array<std::uint8_t, 6> bytes{};
    std::uint64_t mantissa;
    std::uint16_t signExp;
    std::memcpy(&mantissa, &value, 8);
    std::memcpy(&signExp, reinterpret_cast<const char*>(&value) + 8, 2);
    const int exp = signExp & 0x7FFF;
    if (exp == 0x7FFF) return {false, bytes}; // infinity, NaN
    if (exp == 0 || !(mantissa >> 63)) return TryEncodeSlow(value); // zero, subnormal, unnormal
    // Keep the top 40 bits, rounding the 24 below to nearest, ties to even.
    std::uint64_t top = mantissa >> 24;
    const std::uint64_t rest = mantissa & 0xFFFFFF;
    if (rest > 0x800000 || (rest == 0x800000 && (top & 1))) ++top;
    int biased = exp - 16383 + kBias;
    if (top >> 40) {
        top >>= 1;
        ++biased;
    }
    if (biased > 255) return {false, bytes};
    if (biased < 1) return {true, bytes};
    top &= (std::uint64_t{1} << 39) - 1;
    bytes[0] = static_cast<std::uint8_t>(biased);
    for (int i = 1; i <= 5; ++i) {
        bytes[i] = static_cast<std::uint8_t>(top & 0xFF);
        top >>= 8;
    }
    if (signExp & 0x8000) bytes[5] |= 0x80;
    return {true, bytes};
}
#else
Encoded TryEncode(long double value) { return TryEncodeSlow(value); }
#endif

Encoded TryEncodeSlow(long double value) {
    std::array<std::uint8_t, 6> bytes{};
    if (!std::isfinite(value)) return {false, bytes};
    if (value == 0.0L) return {true, bytes};
    const bool negative = std::signbit(value);
    int exp2 = 0;
    const long double fraction = std::frexp(std::fabs(value), &exp2); // [0.5, 1)
    // Exact in the 64-bit mantissa of long double; round to nearest, ties to even.
    long double scaled = std::nearbyint(std::ldexp(fraction, kMantissaBits));
    if (scaled >= std::ldexp(1.0L, kMantissaBits)) {
        scaled = std::ldexp(1.0L, kMantissaBits - 1);
        ++exp2;
    }
    // value = scaled * 2^(exp2 - 40) = 1.f * 2^(exp2 - 1) so the biased exponent is exp2 + 128.
    const int biased = exp2 - 1 + kBias;
    if (biased > 255) return {false, bytes};
    if (biased < 1) return {true, bytes}; // below the smallest magnitude: zero
    auto mantissa = static_cast<std::uint64_t>(scaled) & ((std::uint64_t{1} << 39) - 1);
    bytes[0] = static_cast<std::uint8_t>(biased);
    for (int i = 1; i <= 5; ++i) {
        bytes[i] = static_cast<std::uint8_t>(mantissa & 0xFF);
        mantissa >>= 8;
    }
    if (negative) bytes[5] |= 0x80;
    return {true, bytes};
}

} // namespace

const long double Real::MaxMagnitude = std::ldexp(2.0L - std::ldexp(1.0L, -39), 126);
const long double Real::MinMagnitude = std::ldexp(1.0L, -128);

std::array<std::uint8_t, 6> Real::Encode(long double value) {
    const Encoded e = TryEncode(value);
    assert(e.ok && "unchecked store of a value outside the range of Real");
    if (!e.ok) {
        // Release builds saturate rather than store garbage.
        return TryEncode(std::isnan(value) ? 0.0L : std::copysign(MaxMagnitude, value)).bytes;
    }
    return e.bytes;
}

std::optional<Real> Real::Checked(long double value) {
    const Encoded e = TryEncode(value);
    if (!e.ok) return std::nullopt;
    return FromBytes(e.bytes);
}

Real Real::FromBytes(const std::array<std::uint8_t, 6>& bytes) {
    Real r;
    r.m_bytes = bytes;
    return r;
}

long double Real::Value() const {
    if (m_bytes[0] == 0) return 0.0L;
    std::uint64_t mantissa = m_bytes[5] & 0x7F;
    for (int i = 4; i >= 1; --i) mantissa = (mantissa << 8) | m_bytes[i];
    mantissa |= std::uint64_t{1} << 39;
#if LDBL_MANT_DIG == 64
    {
        long double out = 0;
        const std::uint64_t full = mantissa << 24;
        const auto signExp = static_cast<std::uint16_t>((m_bytes[0] - kBias + 16383) | ((m_bytes[5] & 0x80) << 8));
        std::memcpy(&out, &full, 8);
        std::memcpy(reinterpret_cast<char*>(&out) + 8, &signExp, 2);
        return out;
    }
#endif
    const long double magnitude =
        std::ldexp(static_cast<long double>(mantissa), m_bytes[0] - kBias - (kMantissaBits - 1));
    return (m_bytes[5] & 0x80) ? -magnitude : magnitude;
}
