#include "core/unique_fd.h"

#include <fcntl.h>
#include <gtest/gtest.h>

using namespace core;

namespace {

bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceWhenItsLastOwnerGoes) {
    int raw = open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(raw, 0);
    {
        UniqueFd first(raw);
        UniqueFd second(std::move(first));
        EXPECT_FALSE(first.Valid());
        EXPECT_EQ(second.Get(), raw);
        UniqueFd third;
        third = std::move(second);
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFd, ResetClosesTheOldAndReleaseKeepsItOpen) {
    int a = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int b = open("/dev/null", O_RDONLY | O_CLOEXEC);
    UniqueFd fd(a);
    fd.Reset(b);
    EXPECT_FALSE(IsOpen(a));
    EXPECT_EQ(fd.Release(), b);
    EXPECT_FALSE(fd.Valid());
    EXPECT_TRUE(IsOpen(b));
    close(b);
}

} // namespace
