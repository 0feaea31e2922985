#pragma once
// The undo history of a window's series: whole copies of the four blocks (indices 0
// to Capacity, so every bit comes back) with the column count and the names, and the
// window's bounds and reference lines that the change may have moved along (a swap
// takes the reference lines to the other axis and frames again), taken before a
// change and kept only when the change altered the series. The copies are
// counted against the memory budget like the series themselves; when the budget
// cannot take one, the oldest steps go first, and a change that still finds no room
// is simply not undoable.

#include "core/series.h"
#include "graph/window_view.h"

#include <cstddef>
#include <deque>
#include <optional>

namespace graph {

// The bounds and the reference lines of the window.
struct WindowView {
    Bounds Scale;
    References Lines;
};

class SeriesHistory {
  public:
    // Steps kept at most; fewer when the budget is short.
    static constexpr std::size_t MaxSteps = 32;
    // Bytes left free in the budget after a copy, so that a new window can still be made.
    static constexpr std::size_t ReserveBytes = 2 * 24 * (core::Series::MaxCapacity + 1);

    // Before a change: a copy of the series is held, pending.
    void Begin(const core::Series& series, const WindowView& view = {});
    // After it: the pending copy becomes an undo step when the series differs from it
    // (and the redo steps go); otherwise it is dropped. True when a step was kept.
    bool Commit(const core::Series& series);
    // Undo puts the last step back into the series and keeps the current state for
    // Redo, and the other way round; false (nothing changed) when there is none.
    bool Undo(core::Series& series, WindowView& view);
    bool Redo(core::Series& series, WindowView& view);
    // Acquisitions and loads start a new history.
    void Clear();

    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    std::size_t UndoSteps() const { return m_undo.size(); }

    // Copies every element and the column count and names; false when the budget refuses.
    static bool CopyOf(const core::Series& source, core::Series& copy);
    static bool SameSeries(const core::Series& a, const core::Series& b);

  private:
    // A copy made room for by dropping the oldest undo steps, then redo steps.
    bool CopyWithRoom(const core::Series& source, core::Series& copy);
    struct Step {
        core::Series Data;
        WindowView View;
    };
    bool Swap(std::deque<Step>& from, std::deque<Step>& to, core::Series& series, WindowView& view);
    std::deque<Step> m_undo, m_redo;
    std::optional<Step> m_pending;
};

} // namespace graph
