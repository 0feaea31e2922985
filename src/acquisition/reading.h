#pragma once
// What one reading of a channel gives: a value, or the loss of the driver that should
// have answered. A lost reading is never a value: the sampler ends the run (or, later,
// draws a gap) on it instead of averaging a 0 in.

#include <cassert>
#include <variant>

namespace acquisition {

// The driver of that interrupt did not answer.
struct Loss {
    int Interrupt = 0;
    bool operator==(const Loss&) const = default;
};

class Reading {
  public:
    Reading(long double value) : m_state(value) {}
    Reading(Loss loss) : m_state(loss) {}

    bool HasValue() const { return m_state.index() == 0; }
    explicit operator bool() const { return HasValue(); }
    long double Value() const {
        assert(HasValue());
        return std::get<0>(m_state);
    }
    const Loss& Lost() const {
        assert(!HasValue());
        return std::get<1>(m_state);
    }

  private:
    std::variant<long double, Loss> m_state;
};

} // namespace acquisition
