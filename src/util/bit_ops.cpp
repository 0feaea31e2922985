/*
 * Reads and changes single bits of 16-bit words, counted from 0 at the low end; reading accepts a
 * number above 15, changing asserts against it.
 */
#include "util/bit_ops.h"

#include <cassert>

namespace util {

bool TestBit(std::uint16_t value, std::uint8_t n) {
    return n < 16 && ((value >> n) & 1u) != 0;
}

void SetBit(std::uint16_t& v, std::uint8_t n, bool on) {
    assert(n < 16 && "bit number of a 16-bit word");
    const auto mask = static_cast<std::uint16_t>(1u << n);
    if (on)
        v = static_cast<std::uint16_t>(v | mask);
    else
        v = static_cast<std::uint16_t>(v & ~mask & 0xFF);
}

} // namespace util
