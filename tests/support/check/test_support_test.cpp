// What the other tests lean on: a scratch folder that goes even when a test made
// it read-only inside, and stays when asked; an environment put back as it was; a child
// that does not end in time is stopped.

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

TEST(ScratchDir, GoesWithAReadOnlyFolderInsideAndStaysWhenKept) {
    fs::path removed, kept;
    {
        const testsupport::ScratchDir dir("ondivar-support");
        ASSERT_TRUE(dir.Ok());
        removed = dir.Path();
        fs::create_directories(dir / "ferme" / "sous");
        ASSERT_TRUE(testsupport::WriteFile(dir / "ferme" / "sous" / "f.txt", "x"));
        // Mode 0500 leaves reading and searching but no writing, so an ordinary user cannot unlink
        // f.txt from sous, nor sous from ferme, until the destructor gives the write right back.
        ASSERT_EQ(::chmod((dir / "ferme" / "sous").c_str(), 0500), 0);
        ASSERT_EQ(::chmod((dir / "ferme").c_str(), 0500), 0);
    }
    EXPECT_FALSE(fs::exists(removed));
    {
        testsupport::ScratchDir dir("ondivar-support");
        kept = dir.Path();
        dir.Keep();
    }
    EXPECT_TRUE(fs::is_directory(kept));
    // Keep() leaves the removal to the test, which would otherwise leave a folder behind on each
    // run.
    fs::remove_all(kept);
}

TEST(WriteFile, WritesTheBytesAsTheWholeFileAndSaysWhenItCannot) {
    const testsupport::ScratchDir dir;
    // The lengths are given because a plain literal would stop at its first zero byte. These 13
    // bytes go first so that the 4 written next would show a leftover tail if the file were not
    // truncated.
    ASSERT_TRUE(testsupport::WriteFile(dir / "f", std::string("longer text\0\xFF", 13)));
    ASSERT_TRUE(testsupport::WriteFile(dir / "f", std::string("a\0\r\n", 4)));
    EXPECT_EQ(testsupport::ReadFile(dir / "f"), std::string("a\0\r\n", 4));
    // An output stream creates no folders, so the missing parent makes the open fail; reading
    // there gives an empty string, not an error.
    EXPECT_FALSE(testsupport::WriteFile(dir / "absent" / "f", "x"));
    EXPECT_EQ(testsupport::ReadFile(dir / "absent" / "f"), "");
}

TEST(ScopedEnv, PutsBackTheValueOrItsAbsence) {
    ::setenv("ONDV_SUPPORT_SET", "before", 1);
    ::unsetenv("ONDV_SUPPORT_UNSET");
    {
        const testsupport::ScopedEnv set("ONDV_SUPPORT_SET", std::nullopt);
        const testsupport::ScopedEnv unset("ONDV_SUPPORT_UNSET", "during");
        EXPECT_EQ(std::getenv("ONDV_SUPPORT_SET"), nullptr);
        EXPECT_STREQ(std::getenv("ONDV_SUPPORT_UNSET"), "during");
    }
    EXPECT_STREQ(std::getenv("ONDV_SUPPORT_SET"), "before");
    EXPECT_EQ(std::getenv("ONDV_SUPPORT_UNSET"), nullptr);
    {
        // The one-argument constructor only saves the value, so the plain setenv below is what the
        // destructor has to undo.
        const testsupport::ScopedEnv kept("ONDV_SUPPORT_SET");
        EXPECT_STREQ(std::getenv("ONDV_SUPPORT_SET"), "before") << "only kept, not changed";
        ::setenv("ONDV_SUPPORT_SET", "changed", 1);
    }
    EXPECT_STREQ(std::getenv("ONDV_SUPPORT_SET"), "before");
    ::unsetenv("ONDV_SUPPORT_SET");
}

TEST(WaitForChild, GivesTheStatusOfAChildThatEndsAndStopsOneThatDoesNot) {
    const pid_t quick = ::fork();
    ASSERT_GE(quick, 0);
    // _exit skips the exit handlers and stream flushing inherited from the test process, which
    // would otherwise run a second time in the child.
    if (quick == 0) ::_exit(3);
    const std::optional<int> status = testsupport::WaitForChild(quick, 10);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << *status;

    const pid_t stuck = ::fork();
    ASSERT_GE(stuck, 0);
    if (stuck == 0) {
        ::pause();
        ::_exit(0);
    }
    EXPECT_FALSE(testsupport::WaitForChild(stuck, 0.2).has_value());
    // Signal 0 only asks whether the process exists, and a zombie still does, so -1 shows that the
    // child was reaped as well as killed.
    EXPECT_EQ(::kill(stuck, 0), -1) << "the child is killed and reaped";
}

} // namespace
