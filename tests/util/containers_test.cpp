/*
 * Exercises the utility containers through their public functions: a stack of reals kept as a
 * chain of owned nodes, single bits in a 16-bit word, and two object lists that own what is
 * appended to them. The stack tests read the chain itself through a helper, so they check storage
 * order as well as popped values. The list tests record destructor calls in a namespace-level
 * vector, which they empty first because it outlives a single test.
 */
#include <string>
#include <unistd.h>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/halt.h"
#include "util/bit_ops.h"
#include "util/object_list.h"
#include "util/real_stack.h"

using namespace core;
using namespace util;

namespace {

// Walks from Head() along the next pointers without popping, so the stack keeps its values and the
// result runs from oldest to newest.
std::vector<long double> Values(const RealStack& s) {
    std::vector<long double> values;
    for (const RealStackNode* n = s.Head(); n; n = n->next.get())
        values.push_back(n->value);
    return values;
}

TEST(RealStack, PopsInReverseOrderOfPushes) {
    RealStack s;
    for (double v : {1.0, 2.0, 3.0})
        PushReal(s, v);
    EXPECT_EQ(Values(s), (std::vector<long double>{1, 2, 3})) << "the head is the oldest value";
    EXPECT_EQ(PopReal(s).Value(), 3);
    PushReal(s, 4.5);
    EXPECT_EQ(PopReal(s).Value(), 4.5);
    EXPECT_EQ(PopReal(s).Value(), 2);
    EXPECT_EQ(PopReal(s).Value(), 1);
    EXPECT_TRUE(s.Empty());
}

TEST(RealStack, ClearingReleasesALongChain) {
    RealStack s;
    // Each new node takes over the old head, so adding one costs the same at any length. With
    // 200000 nodes, a release that nested one destructor call per node could exhaust the call
    // stack.
    for (int i = 0; i < 200000; ++i)
        s.head = std::make_unique<RealStackNode>(RealStackNode{i, std::move(s.head)});
    EXPECT_EQ(s.Count(), 200000u);
    ClearRealStack(s);
    EXPECT_TRUE(s.Empty());
    PushReal(s, 7);
    EXPECT_EQ(s.Count(), 1u);
}

TEST(RealStack, ProgramWideStacksStartWithZeroOnTheLastTwo) {
    // Puts a value in stack 0 first, so the check below shows that the call empties a stack
    // already in use.
    PushReal(RealStacks[0], 9);
    InitRealStacks();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(RealStacks[i].Empty()) << i;
    for (int i = 4; i < 6; ++i)
        EXPECT_EQ(Values(RealStacks[i]), (std::vector<long double>{0})) << i;
}

TEST(RealStackDeathTest, PoppingAnEmptyStackHaltsWithCodeOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto popEmpty = [](bool clearFirst) {
        // EXPECT_EXIT matches its text against the child's standard error alone, so standard
        // output is sent there too.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        RealStack s;
        PushReal(s, 1);
        if (clearFirst)
            ClearRealStack(s);
        else
            PopReal(s);
        // Both branches leave a stack that once held a value and is now empty; this pop must end
        // the process.
        PopReal(s);
    };
    for (bool clearFirst : {false, true}) {
        EXPECT_EXIT(popEmpty(clearFirst), ::testing::ExitedWithCode(ExitEmptyStack),
                    ::testing::HasSubstr("Error: Tried to pop an empty stack!\n"))
            << (clearFirst ? "after ClearRealStack" : "after popping every value");
    }
}

TEST(BitOps, TestAndSet) {
    struct Case {
        std::uint16_t start;
        std::uint8_t bit;
        bool on;
        std::uint16_t expected;
    };
    const Case cases[] = {
        {0x0100, 3, true, 0x0108},  // setting keeps the upper byte
        {0x0108, 3, false, 0x0000}, // clearing also clears the upper byte
        {0x00FF, 0, false, 0x00FE},
        {0x0000, 7, true, 0x0080},
    };
    for (const Case& c : cases) {
        std::uint16_t v = c.start;
        SetBit(v, c.bit, c.on);
        EXPECT_EQ(v, c.expected) << std::hex << c.start << " bit " << int(c.bit);
        EXPECT_EQ(TestBit(v, c.bit), c.on);
    }
    std::uint16_t v = 0x0100;
    SetBit(v, 3, true);
    SetBit(v, 3, false);
    EXPECT_EQ(v, 0);
    // Testing reaches the upper byte too, while bit 16 lies outside the word and reads as false.
    EXPECT_TRUE(TestBit(0x8000, 15));
    EXPECT_FALSE(TestBit(0x8000, 14));
    EXPECT_FALSE(TestBit(0xFFFF, 16));
}

std::vector<std::string> destroyed;

struct Named : ListNode {
    explicit Named(std::string n) : name(std::move(n)) {}
    // Copies the name while the member still exists, so the record stays valid after the node is
    // gone.
    ~Named() override { destroyed.push_back(name); }
    std::string name;
};

struct LinkedNamed : LinkedListNode {
    explicit LinkedNamed(std::string n) : name(std::move(n)) {}
    ~LinkedNamed() override { destroyed.push_back(name); }
    std::string name;
};

TEST(ObjectList, DestroysEveryNodeInListOrder) {
    destroyed.clear();
    {
        ObjectList list;
        EXPECT_EQ(list.First(), nullptr);
        for (const char* n : {"a", "b", "c"})
            list.Append(std::make_unique<Named>(n));
        // The cast is valid because only Named nodes were appended to this list.
        EXPECT_EQ(static_cast<Named*>(list.First())->name, "a");
        EXPECT_EQ(static_cast<Named*>(list.First()->next->next)->name, "c");
        EXPECT_EQ(list.First()->next->next->next, nullptr);
        EXPECT_TRUE(destroyed.empty());
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(ObjectList, LinkedListLinksBothWays) {
    destroyed.clear();
    {
        LinkedObjectList list;
        for (const char* n : {"x", "y", "z"})
            list.Append(std::make_unique<LinkedNamed>(n));
        auto* first = static_cast<LinkedNamed*>(list.First());
        auto* last = static_cast<LinkedNamed*>(list.Last());
        EXPECT_EQ(first->name, "x");
        EXPECT_EQ(first->previous, nullptr);
        EXPECT_EQ(last->name, "z");
        EXPECT_EQ(static_cast<LinkedNamed*>(last->previous)->name, "y");
        // Two steps back from "z" and two steps forward from "x" must meet the same nodes, so both
        // chains agree.
        EXPECT_EQ(last->previous->previous, first);
        EXPECT_EQ(first->next->next, last);
    }
    EXPECT_EQ(destroyed, (std::vector<std::string>{"x", "y", "z"}));
}

} // namespace
