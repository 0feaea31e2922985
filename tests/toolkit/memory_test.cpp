// The toolkit heap and virtual blocks against the memory budget, and the memory
// failure screen.

#include "core/memory_budget.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"
#include "toolkit/testing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <unistd.h>

using namespace core;
using namespace toolkit;

namespace {

// Leaves each test exactly 100000 bytes of budget, whatever the program already uses.
class Memory : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        saved = MemoryBudget();
        // Set after the backend is in place, so that anything the backend has counted is already
        // part of MemoryInUse and does not eat into the allowance.
        SetMemoryBudget(MemoryInUse() + 100000);
    }
    void TearDown() override {
        UseHeadlessBackend();
        // The budget is shared by the whole program, so the old value must come back.
        SetMemoryBudget(saved);
    }
    std::size_t saved = 0;
};

TEST_F(Memory, HeapBlocksAreZeroedAndCountedAgainstTheBudget) {
    const std::size_t used = MemoryInUse();
    auto* p = static_cast<unsigned char*>(HeapAlloc(60000));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryInUse(), used + 60000);
    // Samples 61 bytes spread over the block instead of checking all 60000.
    for (int i = 0; i < 60000; i += 997)
        EXPECT_EQ(p[i], 0) << i;
    // Only 40000 of the 100000 bytes are left, so 50000 cannot fit.
    EXPECT_FALSE(MakeRoom(50000));
    EXPECT_EQ(HeapAlloc(50000), nullptr);
    EXPECT_EQ(MemoryInUse(), used + 60000); // a refusal counts nothing
    // The caller passes the size, and it must match the allocation for the count to come back to
    // where it was.
    HeapFree(p, 60000);
    EXPECT_EQ(MemoryInUse(), used);
    EXPECT_TRUE(MakeRoom(90000));
    EXPECT_EQ(MemoryAvailable(), MemoryFree());
}

TEST_F(Memory, VirtualBlocksBindToTheirStorageUntilDisposed) {
    VirtualHandle a = 0, b = 0, tooBig = 0;
    ASSERT_TRUE(NewVirtualBlock(a, 40000));
    ASSERT_TRUE(NewVirtualBlock(b, 40000));
    EXPECT_NE(a, b);
    // Two blocks take 80000 bytes and leave 20000, so a third is refused and its handle stays 0.
    EXPECT_FALSE(NewVirtualBlock(tooBig, 40000));
    EXPECT_EQ(tooBig, 0);
    void* pa = nullptr;
    BindVirtualBlock(a, pa);
    EXPECT_EQ(pa, AccessVirtualBlock(a));
    std::memset(pa, 0xAB, 40000);
    // Filling the first block to its end must not spill into the second, which still reads as
    // zero.
    EXPECT_EQ(static_cast<unsigned char*>(AccessVirtualBlock(b))[39999], 0);
    EXPECT_EQ(VirtualBlockSize(a), 40000u);
    DisposeVirtualBlock(a);
    // Disposing clears the caller's handle, and the 40000 bytes it gives back let the refused
    // block succeed.
    EXPECT_EQ(a, 0);
    EXPECT_TRUE(NewVirtualBlock(tooBig, 40000));
    SetVirtualSize(34952);
    EXPECT_EQ(VirtualSize(), 34952u);
}

// Each ending runs in a child process, so neither the exit nor the changed budget reaches the test
// program. An exit status keeps only the low eight bits, so code 2500 is seen as 2500 % 256 = 196.
TEST(MemoryFailure, CaptionsAndTheScreenEndWithCode2500AfterAKey) {
    EXPECT_EQ(MemoryFailureCaption(MemoryFailure::StandardHeap), "Mémoire standard du tas!!");
    EXPECT_EQ(MemoryFailureCaption(MemoryFailure::VirtualDisk), "ERREUR DISQUE VIRTUEL");
    EXPECT_EQ(MemoryFailureCaption(MemoryFailure::ToolkitMemory), "PLUS DE MEMOIRE SVP!!");
    EXPECT_EXIT(
        {
            UseHeadlessBackend();
            PushKeyName("a");
            MemoryFailureScreen(MemoryFailure::ToolkitMemory);
        },
        ::testing::ExitedWithCode(2500 % 256), "");
    // Ten bytes of budget cannot hold 1000. No key is queued here, and the program must still end
    // with the same code.
    EXPECT_EXIT(
        {
            UseHeadlessBackend();
            SetMemoryBudget(MemoryInUse() + 10);
            HeapAllocOrDie(1000);
        },
        ::testing::ExitedWithCode(2500 % 256), "");
}

// An allocation the system refuses, anywhere in the program, ends on the failure
// screen of the standard heap (its exit messages written, code 2500) instead of an
// uncaught exception.
TEST(MemoryFailure, AnAllocationTheSystemRefusesEndsOnTheScreen) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the program itself on an allocation this large";
#endif
    // EXPECT_EXIT matches only what the child writes to standard error, so standard output is sent
    // there first. The volatile size keeps the compiler from removing the allocation of 2^52
    // bytes. Should the allocation succeed, exit code 0 fails the test. In the expected message,
    // 09C4 is 2500 in hexadecimal.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            UseHeadlessBackend();
            RegisterScreenDrivers();
            volatile std::size_t huge = std::size_t{1} << 52;
            void* p = ::operator new(huge);
            ::operator delete(p);
            std::exit(0);
        },
        ::testing::ExitedWithCode(2500 % 256), "Code d'erreur : \\[09C4-2500\\]");
}

} // namespace
