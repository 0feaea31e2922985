/*
 * Holds earlier states of a series so that a change can be taken back or redone. Begin copies the
 * state into m_pending before the change, and Commit moves that copy to m_undo afterwards if the
 * series differs. Undo and Redo share Swap, which exchanges the live state with a step. Both
 * deques keep their newest step at the back, so trimming works from the front.
 */
#include "graph/undo.h"

#include "core/memory_budget.h"

#include <cstring>
#include <utility>

using namespace core;

namespace graph {

bool SeriesHistory::CopyOf(const Series& source, Series& copy) {
    copy.Release();
    if (!source.Allocated()) {
        copy.ColumnCount = source.ColumnCount;
    } else {
        if (!copy.Allocate(source.Capacity())) return false;
        for (int k = 0; k < 4; ++k) {
            const auto kind = static_cast<SeriesKind>(k);
            // Index 0 is stored too, so a capacity of 100 means 101 elements in each block.
            std::memcpy(copy.Data(kind), source.Data(kind), sizeof(Real) * (source.Capacity() + 1u));
        }
    }
    copy.ColumnCount = source.ColumnCount;
    copy.Title = source.Title;
    copy.AbscissaName = source.AbscissaName;
    copy.MainName = source.MainName;
    copy.AuxName = source.AuxName;
    return true;
}

bool SeriesHistory::SameSeries(const Series& a, const Series& b) {
    if (a.Allocated() != b.Allocated() || a.Capacity() != b.Capacity() || a.ColumnCount != b.ColumnCount)
        return false;
    if (a.Title.str() != b.Title.str() || a.AbscissaName.str() != b.AbscissaName.str() ||
        a.MainName.str() != b.MainName.str() || a.AuxName.str() != b.AuxName.str())
        return false;
    if (!a.Allocated()) return true;
    for (int k = 0; k < 4; ++k) {
        const auto kind = static_cast<SeriesKind>(k);
        // Compares bytes over the whole capacity, so a difference beyond the points in use also
        // counts as a change.
        if (std::memcmp(a.Data(kind), b.Data(kind), sizeof(Real) * (a.Capacity() + 1u)) != 0) return false;
    }
    return true;
}

bool SeriesHistory::CopyWithRoom(const Series& source, Series& copy) {
    const std::size_t needed = Series::BytesFor(source.Capacity()) + ReserveBytes;
    while (MemoryFree() < needed && !m_undo.empty())
        m_undo.pop_front();
    while (MemoryFree() < needed && !m_redo.empty())
        m_redo.pop_front();
    // Both deques are already empty when this refuses.
    if (MemoryFree() < needed) return false;
    return CopyOf(source, copy);
}

void SeriesHistory::Begin(const Series& series, const WindowView& view) {
    // Dropped first, so its memory counts as free for the new copy, and a refused copy leaves
    // nothing for Commit to keep.
    m_pending.reset();
    Series copy;
    if (CopyWithRoom(series, copy)) m_pending = Step{std::move(copy), view};
}

bool SeriesHistory::Commit(const Series& series) {
    if (!m_pending) return false;
    Step copy = std::move(*m_pending);
    m_pending.reset();
    // Only the series is compared: a change to the view alone makes no step, and the redo steps
    // survive.
    if (SameSeries(copy.Data, series)) return false;
    m_redo.clear();
    m_undo.push_back(std::move(copy));
    while (m_undo.size() > MaxSteps)
        m_undo.pop_front();
    return true;
}

bool SeriesHistory::Swap(std::deque<Step>& from, std::deque<Step>& to, Series& series, WindowView& view) {
    if (from.empty()) return false;
    // The current state is moved, not copied: the step taken back frees its own room.
    to.push_back(Step{std::move(series), view});
    series = std::move(from.back().Data);
    view = from.back().View;
    from.pop_back();
    while (to.size() > MaxSteps)
        to.pop_front();
    return true;
}

bool SeriesHistory::Undo(Series& series, WindowView& view) {
    return Swap(m_undo, m_redo, series, view);
}
bool SeriesHistory::Redo(Series& series, WindowView& view) {
    return Swap(m_redo, m_undo, series, view);
}

void SeriesHistory::Clear() {
    m_undo.clear();
    m_redo.clear();
    m_pending.reset();
}

} // namespace graph
