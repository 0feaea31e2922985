#pragma once
// The 6-byte real of every measured value, bound and setting: 1 sign bit, a 39-bit
// mantissa with a hidden leading 1, an 8-bit exponent biased by 129 (0 means zero).
// Magnitudes from 2^-128 (about 2.9E-39) to (2 - 2^-39) * 2^126 (about 1.7E38).
// All computation is done in long double and rounded to nearest once when stored.

#include <array>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

namespace core {

class Real {
  public:
    // Largest and smallest magnitudes a Real holds.
    static const long double MaxMagnitude;
    static const long double MinMagnitude;

    constexpr Real() = default;

    // Unchecked store: the value must be finite and at most MaxMagnitude in magnitude
    // (a caller's fault otherwise, caught by an assertion). Below MinMagnitude gives 0.
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>> Real(T value) {
        if (!TryStore(static_cast<long double>(value))) StoreOutOfRange(static_cast<long double>(value));
    }

    // Checked store for every value that comes from data: empty when the value is not
    // finite or its magnitude exceeds MaxMagnitude after rounding.
    static std::optional<Real> Checked(long double value) {
        Real r;
        if (!r.TryStore(value)) return std::nullopt;
        return r;
    }
    static bool Fits(long double value) { return Checked(value).has_value(); }

    long double Value() const;
    operator long double() const { return Value(); }
    // The same value as a double, exactly (its 40-bit mantissa and exponent range fit),
    // straight from the bits: the fits read thousands of values at a time.
    double ToDouble() const {
        if (m_bytes[0] == 0) return 0.0;
        const std::uint64_t packed = Packed();
        const std::uint64_t bits = (((packed >> 8) & ((std::uint64_t{1} << 39) - 1)) << 13) |
                                   (static_cast<std::uint64_t>(m_bytes[0] - kBias + 1023) << 52) |
                                   (static_cast<std::uint64_t>(m_bytes[5] & 0x80) << 56);
        double out;
        std::memcpy(&out, &bits, 8);
        return out;
    }

    // Byte image as stored: byte 0 the biased exponent, bytes 1..5 the mantissa
    // (least significant first), the sign in the top bit of byte 5.
    const std::array<std::uint8_t, 6>& Bytes() const { return m_bytes; }
    static Real FromBytes(const std::array<std::uint8_t, 6>& bytes);

  private:
    static constexpr int kBias = 129;
    // The six bytes as the low part of a word, read as a 4-byte and a 2-byte word: a
    // 6-byte copy into an 8-byte word goes through memory and stalls the load after it.
    std::uint64_t Packed() const {
        std::uint32_t low;
        std::uint16_t high;
        std::memcpy(&low, m_bytes.data(), 4);
        std::memcpy(&high, m_bytes.data() + 4, 2);
        return low | (static_cast<std::uint64_t>(high) << 32);
    }
    // Rounds to nearest (ties to even) and stores; false, leaving the value as it was,
    // when it cannot be stored.
    bool TryStore(long double value);
    bool TryStoreSlow(long double value);
    void StoreOutOfRange(long double value);
    std::array<std::uint8_t, 6> m_bytes{};
};

static_assert(sizeof(Real) == 6, "Real must stay a 6-byte value");

#if LDBL_MANT_DIG == 64
// x87 extended: a 64-bit mantissa with an explicit leading 1 and a 15-bit exponent
// biased by 16383; the conversions work on those bits directly, since every stored
// value goes through them.
inline bool Real::TryStore(long double value) {
    std::uint64_t mantissa;
    std::uint16_t signExp;
    std::memcpy(&mantissa, &value, 8);
    std::memcpy(&signExp, reinterpret_cast<const char*>(&value) + 8, 2);
    const int exp = signExp & 0x7FFF;
    if (exp == 0 || exp == 0x7FFF || !(mantissa >> 63)) return TryStoreSlow(value); // zero, NaN...
    // Keep the top 40 bits, rounding the 24 below to nearest, ties to even.
    std::uint64_t top = mantissa >> 24;
    const std::uint64_t rest = mantissa & 0xFFFFFF;
    if (rest > 0x800000 || (rest == 0x800000 && (top & 1))) ++top;
    int biased = exp - 16383 + kBias;
    if (top >> 40) {
        top >>= 1;
        ++biased;
    }
    if (biased > 255) return false;
    if (biased < 1) {
        m_bytes = {};
        return true;
    }
    const std::uint64_t packed = static_cast<std::uint64_t>(biased) |
                                 ((top & ((std::uint64_t{1} << 39) - 1)) << 8) |
                                 (static_cast<std::uint64_t>(signExp & 0x8000) << 32);
    std::memcpy(m_bytes.data(), &packed, 6); // little-endian: byte 0 the exponent
    return true;
}

inline long double Real::Value() const {
    if (m_bytes[0] == 0) return 0.0L;
    const std::uint64_t packed = Packed();
    const std::uint64_t full = (((packed >> 8) & ((std::uint64_t{1} << 39) - 1)) | (std::uint64_t{1} << 39))
                               << 24;
    const auto signExp =
        static_cast<std::uint16_t>((m_bytes[0] - kBias + 16383) | ((m_bytes[5] & 0x80) << 8));
    long double out = 0;
    std::memcpy(&out, &full, 8);
    std::memcpy(reinterpret_cast<char*>(&out) + 8, &signExp, 2);
    return out;
}
#else
inline bool Real::TryStore(long double value) {
    return TryStoreSlow(value);
}
#endif

} // namespace core
