#include "processing/fft.h"

#include <cassert>
#include <cmath>
#include <utility>

void FFT(std::span<long double> re, std::span<long double> im, unsigned n) {
    assert(n >= 2 && (n & (n - 1)) == 0 && re.size() > n && im.size() > n);
    const auto stages = static_cast<unsigned>(std::lround(std::log(static_cast<double>(n)) / std::log(2.0)));

    unsigned j = 1;
    for (unsigned i = 1; i < n; ++i) {
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
        unsigned k = n / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    unsigned half = 1;
    for (unsigned stage = 0; stage < stages; ++stage, half *= 2) {
        const unsigned length = 2 * half;
        for (unsigned jj = 1; jj <= half; ++jj) {
            // The angle in extended precision; its cosine and sine in double, which is
            // ten times faster and still far finer than the Real the results end in.
            const auto angle = static_cast<double>(FFTTwoPi * (jj - 1) / length);
            const long double c = std::cos(angle);
            const long double s = std::sin(angle);
            for (unsigned i = jj; i < n; i += length) {
                const unsigned p = i + half;
                const long double tr = re[p] * c - im[p] * s;
                const long double ti = re[p] * s + im[p] * c;
                re[p] = re[i] - tr;
                im[p] = im[i] - ti;
                re[i] = re[i] + tr;
                im[i] = im[i] + ti;
            }
        }
    }
}
