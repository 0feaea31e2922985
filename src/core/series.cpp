#include "core/series.h"

#include "core/memory_budget.h"

#include <cmath>
#include <utility>

namespace core {

Series::~Series() {
    Release();
}

Series::Series(Series&& other) noexcept {
    *this = std::move(other);
}

Series& Series::operator=(Series&& other) noexcept {
    if (this != &other) {
        Release();
        m_capacity = std::exchange(other.m_capacity, 0);
        for (int k = 0; k < 4; ++k)
            m_data[k] = std::move(other.m_data[k]), other.m_data[k].clear();
        ColumnCount = other.ColumnCount;
        Title = other.Title;
        AbscissaName = other.AbscissaName;
        MainName = other.MainName;
        AuxName = other.AuxName;
    }
    return *this;
}

bool Series::Allocate(unsigned capacity) {
    if (capacity > MaxCapacity) return false;
    Release();
    if (!ReserveMemory(BytesFor(capacity))) return false;
    for (auto& block : m_data)
        block.assign(capacity + 1, Real());
    m_capacity = capacity;
    return true;
}

void Series::Release() {
    if (!Allocated()) return;
    ReleaseMemory(BytesFor(m_capacity));
    for (auto& block : m_data) {
        block.clear();
        block.shrink_to_fit();
    }
    m_capacity = 0;
}

unsigned Series::Count() const {
    if (!Allocated()) return 0;
    const long double v = std::nearbyint(m_data[AbscissaSeries][0].Value());
    if (!(v > 0)) return 0;
    if (v > m_capacity) return m_capacity;
    return static_cast<unsigned>(v);
}

void Series::SetCount(unsigned count) {
    if (!Allocated()) return;
    m_data[AbscissaSeries][0] = Real(count > m_capacity ? m_capacity : count);
}

} // namespace core
