#pragma once
// The measurements of one window: four series of Real (abscissa, main, auxiliary and
// a fourth that only travels with the others), indices 0 to Capacity, each block
// 6 x (Capacity + 1) bytes counted against the memory budget and zero-filled.
// Element 0 of the abscissa holds the point count as a Real; elements 1..count are
// the points. Element 0 of main and auxiliary holds no point.

#include "core/bounded_string.h"
#include "core/real.h"

#include <cstdint>
#include <vector>

namespace core {

enum SeriesKind : int { AbscissaSeries = 0, MainSeries = 1, AuxSeries = 2, FourthSeries = 3 };

class Series {
  public:
    static constexpr unsigned MaxCapacity = 10921; // 6 x (10921 + 1) fits in 64 KiB

    Series() = default;
    ~Series();
    Series(const Series&) = delete;
    Series& operator=(const Series&) = delete;
    Series(Series&& other) noexcept;
    Series& operator=(Series&& other) noexcept;

    // Allocates the four blocks for `capacity` points, zero-filled. False, and nothing
    // allocated, when capacity exceeds MaxCapacity or the memory budget refuses.
    bool Allocate(unsigned capacity);
    void Release();
    bool Allocated() const { return !m_data[0].empty(); }

    // Bytes that Allocate(capacity) reserves: 24 x (capacity + 1).
    static std::size_t BytesFor(unsigned capacity) { return 24u * (capacity + 1u); }

    unsigned Capacity() const { return m_capacity; }
    // The nearest integer of element 0 of the abscissa, kept within 0..Capacity.
    unsigned Count() const;
    void SetCount(unsigned count);

    // Element i (0..Capacity) of a series; the caller keeps i in range.
    Real& At(SeriesKind kind, unsigned i) { return m_data[kind][i]; }
    const Real& At(SeriesKind kind, unsigned i) const { return m_data[kind][i]; }
    Real& X(unsigned i) { return At(AbscissaSeries, i); }
    Real& P(unsigned i) { return At(MainSeries, i); }
    Real& A(unsigned i) { return At(AuxSeries, i); }
    Real& F(unsigned i) { return At(FourthSeries, i); }
    const Real& X(unsigned i) const { return At(AbscissaSeries, i); }
    const Real& P(unsigned i) const { return At(MainSeries, i); }
    const Real& A(unsigned i) const { return At(AuxSeries, i); }
    const Real& F(unsigned i) const { return At(FourthSeries, i); }
    Real* Data(SeriesKind kind) { return m_data[kind].data(); }
    const Real* Data(SeriesKind kind) const { return m_data[kind].data(); }

    unsigned ColumnCount = 2; // 2: abscissa and main; 3: with the auxiliary
    String40 Title = "Mesures";
    String40 AbscissaName = "t (s)";
    String40 MainName = "P";
    String40 AuxName = "A";

  private:
    unsigned m_capacity = 0;
    std::vector<Real> m_data[4];
};

} // namespace core
