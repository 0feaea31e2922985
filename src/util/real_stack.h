#pragma once
// Stacks of Reals held in a chain of nodes, oldest value at the head, top at the tail;
// pushing and popping walk the whole chain. The stack owns its nodes, so clearing it
// releases them. Also the six program-wide stacks (the witness curve keeps its copy in
// two of them).

#include <cstddef>
#include <memory>

#include "core/real.h"

namespace util {

struct RealStackNode {
    core::Real value;
    std::unique_ptr<RealStackNode> next;
};

class RealStack {
  public:
    RealStack() = default;
    ~RealStack();
    RealStack(RealStack&&) noexcept = default;
    RealStack& operator=(RealStack&&) noexcept;
    RealStack(const RealStack&) = delete;
    RealStack& operator=(const RealStack&) = delete;

    // The oldest value's node (nullptr when empty), for walks in push order.
    const RealStackNode* Head() const { return head.get(); }
    bool Empty() const { return head == nullptr; }
    std::size_t Count() const;

    std::unique_ptr<RealStackNode> head;
};

// Empties the stack (its nodes are released).
void ClearRealStack(RealStack& stack);
// Appends the value after the last node.
void PushReal(RealStack& stack, core::Real value);
// Takes the value of the last node. On an empty stack prints
// "Error: Tried to pop an empty stack!" and halts with ExitEmptyStack.
core::Real PopReal(RealStack& stack);

// The six program-wide stacks.
extern RealStack RealStacks[6];
// Start-up: clears the six stacks, then pushes 0.0 onto the last two.
void InitRealStacks();

} // namespace util
