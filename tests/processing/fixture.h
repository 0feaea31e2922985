#pragma once
// Small series built from value lists, and byte-exact comparison of series, for the
// processing tests.

#include "core/memory_budget.h"
#include "core/series.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

inline core::Series MakeSeries(const std::vector<long double>& x, const std::vector<long double>& p,
                               const std::vector<long double>& a = {}, unsigned capacity = 0) {
    core::Series s;
    const unsigned n = static_cast<unsigned>(x.size());
    EXPECT_TRUE(s.Allocate(capacity ? capacity : n));
    s.ColumnCount = a.empty() ? 2 : 3;
    s.SetCount(n);
    for (unsigned i = 1; i <= n; ++i) {
        s.X(i) = core::Real(x[i - 1]);
        s.P(i) = core::Real(p[i - 1]);
        if (!a.empty()) s.A(i) = core::Real(a[i - 1]);
    }
    return s;
}

inline std::vector<long double> Values(const core::Series& s, core::SeriesKind kind) {
    std::vector<long double> v;
    for (unsigned i = 1; i <= s.Count(); ++i)
        v.push_back(s.At(kind, i).Value());
    return v;
}

// Every element 0..Capacity of the four series, byte for byte, and the names.
inline bool SameSeries(const core::Series& a, const core::Series& b) {
    if (a.Capacity() != b.Capacity() || a.ColumnCount != b.ColumnCount) return false;
    if (!(a.Title == b.Title && a.AbscissaName == b.AbscissaName && a.MainName == b.MainName &&
          a.AuxName == b.AuxName))
        return false;
    for (int k = 0; k < 4; ++k) {
        const auto kind = static_cast<core::SeriesKind>(k);
        if (std::memcmp(a.Data(kind), b.Data(kind), sizeof(core::Real) * (a.Capacity() + 1)) != 0)
            return false;
    }
    return true;
}

inline core::Series Duplicate(const core::Series& s) {
    core::Series d;
    EXPECT_TRUE(d.Allocate(s.Capacity()));
    d.ColumnCount = s.ColumnCount;
    d.Title = s.Title;
    d.AbscissaName = s.AbscissaName;
    d.MainName = s.MainName;
    d.AuxName = s.AuxName;
    for (int k = 0; k < 4; ++k) {
        const auto kind = static_cast<core::SeriesKind>(k);
        for (unsigned i = 0; i <= s.Capacity(); ++i)
            d.At(kind, i) = s.At(kind, i);
    }
    return d;
}

// Sets the memory budget so that `free` bytes are left, and puts the old budget back.
class FreeMemory {
  public:
    explicit FreeMemory(std::size_t free) : m_old(core::MemoryBudget()) {
        core::SetMemoryBudget(core::MemoryInUse() + free);
    }
    ~FreeMemory() { core::SetMemoryBudget(m_old); }
    FreeMemory(const FreeMemory&) = delete;
    FreeMemory& operator=(const FreeMemory&) = delete;

  private:
    std::size_t m_old;
};
