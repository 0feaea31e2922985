#pragma once
// The 6-byte real of every measured value, bound and setting: 1 sign bit, a 39-bit
// mantissa with a hidden leading 1, an 8-bit exponent biased by 129 (0 means zero).
// Magnitudes from 2^-128 (about 2.9E-39) to (2 - 2^-39) * 2^126 (about 1.7E38).
// All computation is done in long double and rounded to nearest once when stored.

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

class Real {
public:
    // Largest and smallest magnitudes a Real holds.
    static const long double MaxMagnitude;
    static const long double MinMagnitude;

    constexpr Real() = default;

    // Unchecked store: the value must be finite and at most MaxMagnitude in magnitude
    // (a caller's fault otherwise, caught by an assertion). Below MinMagnitude gives 0.
    template <typename T, typename = std::enable_if_t<std::is_arithmetic_v<T>>>
    Real(T value) : m_bytes(Encode(static_cast<long double>(value))) {}

    // Checked store for every value that comes from data: empty when the value is not
    // finite or its magnitude exceeds MaxMagnitude after rounding.
    static std::optional<Real> Checked(long double value);
    static bool Fits(long double value) { return Checked(value).has_value(); }

    long double Value() const;
    operator long double() const { return Value(); }

    // Byte image as stored: byte 0 the biased exponent, bytes 1..5 the mantissa
    // (least significant first), the sign in the top bit of byte 5.
    const std::array<std::uint8_t, 6>& Bytes() const { return m_bytes; }
    static Real FromBytes(const std::array<std::uint8_t, 6>& bytes);

private:
    static std::array<std::uint8_t, 6> Encode(long double value);
    std::array<std::uint8_t, 6> m_bytes{};
};

static_assert(sizeof(Real) == 6, "Real must stay a 6-byte value");
