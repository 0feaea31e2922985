#include "graph/witness.h"

#include "util/real_stack.h"

bool WitnessStored = false;

namespace {

// The witness lives in four of the program-wide stacks; the last two hold the value 0
// from start-up until the first witness is memorised.
RealStack& WitnessTimes() { return RealStacks[2]; }
RealStack& WitnessValues() { return RealStacks[3]; }
RealStack& SavedWitnessTimes() { return RealStacks[4]; }
RealStack& SavedWitnessValues() { return RealStacks[5]; }

void PopAll(RealStack& stack) {
    while (!stack.Empty()) PopReal(stack);
}

} // namespace

// The saved heads and the shown ones name the same chain; since each stack owns its
// nodes here, the chain is kept in the shown stacks and the saved ones are moved in
// first, so that both are emptied before the new points go in.
void MemoriseWitness(const Series& series) {
    if (!SavedWitnessTimes().Empty()) WitnessTimes() = std::move(SavedWitnessTimes());
    if (!SavedWitnessValues().Empty()) WitnessValues() = std::move(SavedWitnessValues());
    PopAll(WitnessTimes());
    PopAll(WitnessValues());
    ClearRealStack(WitnessTimes());
    ClearRealStack(WitnessValues());
    ClearRealStack(SavedWitnessTimes());
    ClearRealStack(SavedWitnessValues());
    const unsigned n = series.Count();
    for (unsigned k = 1; k <= n; ++k) {
        PushReal(WitnessTimes(), series.X(k));
        PushReal(WitnessValues(), series.P(k));
    }
    WitnessStored = true;
}

std::size_t WitnessPointCount() { return WitnessTimes().Count(); }

void ForEachWitnessPoint(const std::function<void(long double t, long double v)>& visit) {
    const RealStackNode* t = WitnessTimes().Head();
    const RealStackNode* v = WitnessValues().Head();
    for (; t && v; t = t->next.get(), v = v->next.get()) visit(t->value.Value(), v->value.Value());
}
