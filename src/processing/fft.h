#pragma once
// Radix-2 fast Fourier transform in place on positions 1..n of two arrays (real and
// imaginary parts, position 0 unused), n a power of two. Not normalised, with the
// positive exponent: position k + 1 ends holding X(k) = sum over m of x(m + 1) e^(+2 pi i k m / n).
// 2 pi is taken as 6.283185303; the twiddle factors of a size are computed once (the
// angle in extended precision, its cosine and sine in double) and kept for the next call.
// The work arrays are long double rather than Real: every butterfly keeps the extended
// value instead of rounding it to a Real, so no intermediate sum can overflow a Real;
// the caller checks what it stores.

#include <span>

namespace processing {

inline constexpr long double FFTTwoPi = 6.283185303L;

void FFT(std::span<long double> re, std::span<long double> im, unsigned n);

} // namespace processing
