#pragma once
// Bit tests and settings on 16-bit words.

#include <cstdint>

namespace util {

// True when bit n (0 to 15) of value is 1; false for n above 15.
bool TestBit(std::uint16_t value, std::uint8_t n);
// Sets bit n (0 to 7) of v, or clears it; clearing also clears the upper byte of v.
void SetBit(std::uint16_t& v, std::uint8_t n, bool on);

} // namespace util
