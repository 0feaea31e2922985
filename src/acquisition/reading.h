#pragma once
// What one reading of a channel gives: a value, or why it was not had. A lost reading is
// never a value: the sampler leaves it out of the point, or ends the run when the driver
// is lost, instead of averaging a 0 in.

#include <cassert>
#include <variant>

namespace acquisition {

// Why a reading was not had: the driver of that interrupt did not answer (it is lost),
// it answered out of step even on a new connection (this reading is lost, the driver
// answers), or the wait for it was stopped (a key, while the window was answered).
enum class LossKind { Driver, OutOfStep, Stopped };

struct Loss {
    int Interrupt = 0;
    LossKind Kind = LossKind::Driver;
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
