#include "processing/fft.h"

#include <cassert>
#include <cmath>
#include <utility>
#include <vector>

namespace processing {

namespace {

struct Twiddle {
    long double C, S;
};

// The twiddle factors of an n-point transform: entry k holds the cosine and sine of the
// angle 6.283185303 k / n, taken in extended precision and rounded to double before its
// cosine and sine are computed in double. A stage of length L uses entry k n / L for its
// factor k: the angle 6.283185303 k / L is the same extended value, since n / L is a
// power of two and scaling by it is exact. Kept for the last size asked.
const Twiddle* TwiddlesFor(unsigned n) {
    thread_local std::vector<Twiddle> table;
    thread_local unsigned size = 0;
    if (size != n) {
        table.resize(n / 2);
        for (unsigned k = 0; k < n / 2; ++k) {
            const auto angle = static_cast<double>(FFTTwoPi * k / n);
            table[k] = {std::cos(angle), std::sin(angle)};
        }
        size = n;
    }
    return table.data();
}

// One butterfly: (a, b) becomes (a + w b, a - w b).
inline void Butterfly(long double& ar, long double& am, long double& br, long double& bm, const Twiddle& w) {
    const long double tr = br * w.C - bm * w.S;
    const long double ti = br * w.S + bm * w.C;
    br = ar - tr;
    bm = am - ti;
    ar = ar + tr;
    am = am + ti;
}

} // namespace

void FFT(std::span<long double> re, std::span<long double> im, unsigned n) {
    assert(n >= 2 && (n & (n - 1)) == 0 && re.size() > n && im.size() > n);
    long double* const r = re.data();
    long double* const m = im.data();

    unsigned j = 1;
    for (unsigned i = 1; i < n; ++i) {
        if (i < j) {
            std::swap(r[i], r[j]);
            std::swap(m[i], m[j]);
        }
        unsigned k = n / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    const Twiddle* const twiddles = TwiddlesFor(n);
    // Two stages at a time: the four positions k, k + h, k + 2h, k + 3h of a block of 4h
    // go through the butterflies of stage h and then of stage 2h in registers, each
    // butterfly computing what it computes alone, in the same order.
    unsigned half = 1, stride = n / 2;
    for (; 4 * half <= n; half *= 4, stride /= 4) {
        for (unsigned block = 1; block < n; block += 4 * half) {
            long double* const r0 = r + block;
            long double* const m0 = m + block;
            for (unsigned k = 0; k < half; ++k) {
                const Twiddle w1 = twiddles[k * stride];
                const Twiddle w2 = twiddles[k * (stride / 2)];
                const Twiddle w3 = twiddles[(k + half) * (stride / 2)];
                long double ar = r0[k], am = m0[k];
                long double br = r0[k + half], bm = m0[k + half];
                long double cr = r0[k + 2 * half], cm = m0[k + 2 * half];
                long double dr = r0[k + 3 * half], dm = m0[k + 3 * half];
                Butterfly(ar, am, br, bm, w1);
                Butterfly(cr, cm, dr, dm, w1);
                Butterfly(ar, am, cr, cm, w2);
                Butterfly(br, bm, dr, dm, w3);
                r0[k] = ar, m0[k] = am;
                r0[k + half] = br, m0[k + half] = bm;
                r0[k + 2 * half] = cr, m0[k + 2 * half] = cm;
                r0[k + 3 * half] = dr, m0[k + 3 * half] = dm;
            }
        }
    }
    // One stage left when the number of stages is odd.
    if (half < n) {
        for (unsigned block = 1; block < n; block += 2 * half) {
            long double* const r1 = r + block;
            long double* const m1 = m + block;
            for (unsigned k = 0; k < half; ++k)
                Butterfly(r1[k], m1[k], r1[k + half], m1[k + half], twiddles[k * stride]);
        }
    }
}

} // namespace processing
