#include "processing/transforms.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

using namespace core;

namespace processing {

namespace {

// Main values 0..n, changed point by point and copied back by Commit.
using Scratch = std::vector<Real>;

Scratch MainCopy(const Series& series, unsigned n) {
    const Real* main = series.Data(MainSeries);
    return Scratch(main, main + n + 1);
}

void Commit(Series& series, const Scratch& scratch) {
    Real* main = series.Data(MainSeries);
    for (unsigned i = 1; i < scratch.size(); ++i)
        main[i] = scratch[i];
}

bool Store(Real& target, long double value) {
    const std::optional<Real> r = Real::Checked(value);
    if (!r) return false;
    target = *r;
    return true;
}

} // namespace

ProcessingError Derivative(Series& series) {
    const unsigned n = series.Count();
    if (n < 2) return ProcessingError::NotEnoughData;
    const Real* x = series.Data(AbscissaSeries);
    const Real* main = series.Data(MainSeries);
    Scratch result(n + 1);
    long double x0 = x[1].Value(), p0 = main[1].Value();
    for (unsigned i = 1; i < n; ++i) {
        const long double x1 = x[i + 1].Value(), p1 = main[i + 1].Value();
        if (x1 == x0) return ProcessingError::EqualAbscissae;
        if (!Store(result[i], (p1 - p0) / (x1 - x0))) return ProcessingError::RealOverflow;
        x0 = x1;
        p0 = p1;
    }
    result[n] = result[n - 1];
    Commit(series, result);
    return ProcessingError::None;
}

ProcessingError Integral(Series& series) {
    const unsigned n = series.Count();
    if (n == 0) return ProcessingError::None;
    const Real* x = series.Data(AbscissaSeries);
    const Real* main = series.Data(MainSeries);
    Scratch result(n + 1);
    result[1] = Real(0);
    // Rectangles on the new point: each value times the step that leads to it, so a
    // constant 2.2 V over 5 s gives 11 V.s whatever the sampling. A repeated abscissa
    // is a step of zero width and adds nothing.
    long double sum = 0, x0 = x[1].Value(); // sum: the value stored at the previous point
    for (unsigned i = 2; i <= n; ++i) {
        const long double x1 = x[i].Value();
        if (!Store(result[i], sum + main[i].Value() * (x1 - x0))) return ProcessingError::RealOverflow;
        sum = result[i].Value();
        x0 = x1;
    }
    Commit(series, result);
    return ProcessingError::None;
}

// The exchange sort compares every pair: for i = 1..n, for j = 1..n, rows i and j change
// places when abscissa[j] > abscissa[i]. Its pass i = 1 carries the largest abscissa to
// row 1: each strictly greater abscissa met takes row 1's place's row and hands on the
// one it held. From then on rows 1..i-1 are in order, ending on the largest, and pass i
// inserts row i among them: row i goes before the first greater abscissa, and within
// each run of equal abscissae beyond it the first row moves to the end of the run (the
// run's first row is carried on to the next run); the largest lands on row i and rows
// after i are not touched. So the result is the abscissae in order and, within the run
// of one value v, the rows of v in the order they were inserted, with the run turned by
// one place each time a row with a smaller abscissa is inserted after it. That order is
// built here in O(n log n): a count of smaller abscissae per row gives each run's turns,
// and each run is laid out from the places its rows took when inserted.
void SortByAbscissa(Series& series) {
    const unsigned n = series.Count();
    if (n < 2) return;
    std::vector<long double> key(n + 1);
    for (unsigned i = 1; i <= n; ++i)
        key[i] = series.X(i).Value();

    // order[i]: the row at place i once pass 1 is over.
    std::vector<unsigned> order(n + 1);
    std::iota(order.begin(), order.end(), 0u);
    for (unsigned j = 2; j <= n; ++j) {
        if (key[order[j]] > key[order[1]]) std::swap(order[1], order[j]);
    }

    // Dense ranks of the abscissae, and where each value's run starts in the result.
    std::vector<unsigned> byKey(order.begin() + 1, order.end());
    std::sort(byKey.begin(), byKey.end(), [&](unsigned a, unsigned b) { return key[a] < key[b]; });
    std::vector<unsigned> rank(n + 1);
    std::vector<unsigned> runStart; // 0-based place in the result of each rank's first row
    for (unsigned k = 0; k < n; ++k) {
        if (k == 0 || key[byKey[k]] != key[byKey[k - 1]]) runStart.push_back(k);
        rank[byKey[k]] = static_cast<unsigned>(runStart.size() - 1);
    }
    const unsigned values = static_cast<unsigned>(runStart.size());
    runStart.push_back(n);

    // smallerBefore[i]: rows inserted before place i with a smaller abscissa (Fenwick
    // tree over the ranks).
    std::vector<unsigned> fenwick(values + 1, 0);
    std::vector<unsigned> smallerBefore(n + 1);
    for (unsigned i = 1; i <= n; ++i) {
        const unsigned r = rank[order[i]];
        unsigned count = 0;
        for (unsigned k = r; k > 0; k -= k & (~k + 1))
            count += fenwick[k];
        smallerBefore[i] = count;
        for (unsigned k = r + 1; k <= values; k += k & (~k + 1))
            ++fenwick[k];
    }

    // Each run as a ring: a row inserted goes just before the ring's start (the end of
    // the run), and a turn moves the start on by one. The ring is kept as a list in
    // which the k-th row of the run went to index slot[k]; start is the list index of
    // the run's first row.
    std::vector<std::vector<unsigned>> runPlaces(values);
    for (unsigned i = 1; i <= n; ++i)
        runPlaces[rank[order[i]]].push_back(i);
    std::vector<unsigned> result(n);
    std::vector<unsigned> slot, freeTree;
    for (unsigned v = 0; v < values; ++v) {
        const std::vector<unsigned>& places = runPlaces[v];
        const unsigned length = static_cast<unsigned>(places.size());
        slot.assign(length, 0);
        unsigned start = 0;
        for (unsigned k = 0; k < length; ++k) {
            if (k > 0) start = (start + smallerBefore[places[k]] - smallerBefore[places[k - 1]]) % k;
            slot[k] = start;
            start = (start + 1) % (k + 1);
        }
        start = (start + runStart[v] - smallerBefore[places[length - 1]]) % length;
        // The list's final order: going back from the last row inserted, each takes the
        // slot[k]-th place still free (a Fenwick tree of free places, searched by halving).
        freeTree.assign(length + 1, 0);
        for (unsigned k = 1; k <= length; ++k) {
            ++freeTree[k];
            const unsigned up = k + (k & (~k + 1));
            if (up <= length) freeTree[up] += freeTree[k];
        }
        unsigned top = 1;
        while (top * 2 <= length)
            top *= 2;
        for (unsigned k = length; k-- > 0;) {
            unsigned at = 0, left = slot[k]; // find the place with `left` free places before it
            for (unsigned step = top; step > 0; step /= 2) {
                if (at + step <= length && freeTree[at + step] <= left) {
                    at += step;
                    left -= freeTree[at];
                }
            }
            for (unsigned q = at + 1; q <= length; q += q & (~q + 1))
                --freeTree[q];
            // List index `at`, read from the ring's start.
            result[runStart[v] + (at + length - start) % length] = order[places[k]];
        }
    }

    Real* rows[4] = {series.Data(AbscissaSeries), series.Data(MainSeries), series.Data(AuxSeries),
                     series.Data(FourthSeries)};
    std::vector<Real> copy(n);
    for (Real* s : rows) {
        for (unsigned k = 0; k < n; ++k)
            copy[k] = s[result[k]];
        std::copy(copy.begin(), copy.end(), s + 1);
    }
}

void InsertLastInOrder(Series& series) {
    const unsigned n = series.Count();
    if (n < 2) return;
    const Real* x = series.Data(AbscissaSeries);
    for (unsigned i = 2; i < n; ++i)
        if (x[i].Value() < x[i - 1].Value()) return SortByAbscissa(series);
    const long double last = x[n].Value();
    // The first of rows 1..n-1 with a greater abscissa, found by halving.
    unsigned low = 1, high = n;
    while (low < high) {
        const unsigned mid = low + (high - low) / 2;
        if (x[mid].Value() > last)
            high = mid;
        else
            low = mid + 1;
    }
    if (low == n) return;
    for (SeriesKind kind : {AbscissaSeries, MainSeries, AuxSeries, FourthSeries}) {
        Real* s = series.Data(kind);
        std::rotate(s + low, s + n, s + n + 1);
    }
}

ProcessingError Smooth(Series& series) {
    const unsigned n = series.Count();
    if (n < 4) return ProcessingError::NotEnoughData;
    Scratch m = MainCopy(series, n);
    // v mirrors m: the values the series holds at each moment, decoded once.
    std::vector<long double> v(n + 1);
    for (unsigned i = 1; i <= n; ++i)
        v[i] = m[i].Value();
    auto set = [&](unsigned i, long double value) {
        if (!Store(m[i], value)) return false;
        v[i] = m[i].Value();
        return true;
    };
    // The terms are added in this order, each weight a multiplication, the sum divided by 10.
    if (!set(2, (5 * v[2] + 2 * v[3] + v[4] + 2 * v[1]) / 10)) return ProcessingError::RealOverflow;
    if (!set(n - 1, (5 * v[n - 1] + 2 * v[n - 2] + v[n - 3] + 2 * v[n]) / 10))
        return ProcessingError::RealOverflow;
    for (unsigned i = 3; i + 2 <= n; ++i) {
        if (!set(i, (4 * v[i] + 2 * v[i + 1] + v[i + 2] + 2 * v[i - 1] + v[i - 2]) / 10))
            return ProcessingError::RealOverflow;
    }
    Commit(series, m);
    return ProcessingError::None;
}

void SwapMainAux(Series& series) {
    const unsigned n = series.Count();
    for (unsigned i = 1; i <= n; ++i)
        std::swap(series.P(i), series.A(i));
    String40 name = series.MainName;
    series.MainName = series.AuxName;
    series.AuxName = name;
}

} // namespace processing
