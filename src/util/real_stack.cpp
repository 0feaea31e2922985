#include "util/real_stack.h"

#include <cstdio>

#include "core/halt.h"

using namespace core;

namespace util {

// Program-wide: the six stacks live for the whole run (emptied at start-up); the witness
// curve keeps its chains in the last four.
RealStack RealStacks[6];

RealStack::~RealStack() {
    ClearRealStack(*this);
}

RealStack& RealStack::operator=(RealStack&& other) noexcept {
    if (this != &other) {
        ClearRealStack(*this);
        head = std::move(other.head);
    }
    return *this;
}

std::size_t RealStack::Count() const {
    std::size_t count = 0;
    for (const RealStackNode* n = head.get(); n; n = n->next.get())
        ++count;
    return count;
}

void ClearRealStack(RealStack& stack) {
    // One node at a time: letting the head's destructor free the chain would recurse
    // once per value.
    while (stack.head)
        stack.head = std::move(stack.head->next);
}

void PushReal(RealStack& stack, Real value) {
    auto node = std::make_unique<RealStackNode>();
    node->value = value;
    std::unique_ptr<RealStackNode>* link = &stack.head;
    while (*link)
        link = &(*link)->next;
    *link = std::move(node);
}

Real PopReal(RealStack& stack) {
    if (!stack.head) {
        std::printf("Error: Tried to pop an empty stack!\n");
        std::fflush(stdout);
        Halt(ExitEmptyStack);
    }
    std::unique_ptr<RealStackNode>* link = &stack.head;
    while ((*link)->next)
        link = &(*link)->next;
    const Real value = (*link)->value;
    link->reset();
    return value;
}

void InitRealStacks() {
    for (RealStack& s : RealStacks)
        ClearRealStack(s);
    PushReal(RealStacks[4], Real(0.0));
    PushReal(RealStacks[5], Real(0.0));
}

} // namespace util
