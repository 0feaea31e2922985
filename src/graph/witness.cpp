#include "graph/witness.h"

#include "graph/graph_state.h"
#include "util/real_stack.h"

#include <initializer_list>
#include <memory>

using namespace core;
using namespace util;

namespace graph {

namespace {

// The witness lives in four of the program-wide stacks; the last two hold the value 0
// from start-up until the first witness is memorised.
RealStack& WitnessTimes() {
    return RealStacks[2];
}
RealStack& WitnessValues() {
    return RealStacks[3];
}
RealStack& SavedWitnessTimes() {
    return RealStacks[4];
}
RealStack& SavedWitnessValues() {
    return RealStacks[5];
}

// Appends in push order in linear time: PushReal walks the whole chain for every value,
// which for a full window of 10921 points is tens of millions of steps.
class Appender {
  public:
    explicit Appender(RealStack& stack) : m_link(&stack.head) {
        while (*m_link)
            m_link = &(*m_link)->next;
    }
    void Push(Real value) {
        *m_link = std::make_unique<RealStackNode>();
        (*m_link)->value = value;
        m_link = &(*m_link)->next;
    }

  private:
    std::unique_ptr<RealStackNode>* m_link;
};

} // namespace

// The saved heads and the shown ones name the same chain. The stacks own their nodes
// here, so the chain is kept in the shown stacks and the saved ones are only emptied;
// clearing frees the old values in linear time where popping them one by one from the
// end would walk the chain for each.
void MemoriseWitness(const Series& series) {
    for (RealStack* stack : {&WitnessTimes(), &WitnessValues(), &SavedWitnessTimes(), &SavedWitnessValues()})
        ClearRealStack(*stack);
    Appender times(WitnessTimes()), values(WitnessValues());
    const unsigned n = series.Count();
    for (unsigned k = 1; k <= n; ++k) {
        times.Push(series.X(k));
        values.Push(series.P(k));
    }
    Graph().WitnessStored = true;
}

std::size_t WitnessPointCount() {
    return WitnessTimes().Count();
}

void ForEachWitnessPoint(const std::function<void(long double t, long double v)>& visit) {
    const RealStackNode* t = WitnessTimes().Head();
    const RealStackNode* v = WitnessValues().Head();
    for (; t && v; t = t->next.get(), v = v->next.get())
        visit(t->value.Value(), v->value.Value());
}

} // namespace graph
