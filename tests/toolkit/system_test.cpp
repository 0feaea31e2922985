// Tones, the clipboard, leaving and re-entering graphics, and the exit procedure that
// RegisterScreenDrivers installs.

#include "core/halt.h"
#include "toolkit/graphics.h"
#include "toolkit/options.h"
#include "toolkit/system.h"
#include "toolkit/testing.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace core;
using namespace toolkit;

namespace {

TEST(System, TonesAreRecordedUnlessSoundIsOff) {
    UseHeadlessBackend();
    SetOptions({.Sound = true});
    PlayTone(500, 500);
    PlayTone(2000, 500);
    PlayTone(0, 100); // no frequency: nothing to play
    SetOptions({.Sound = false});
    PlayTone(200, 500);
    // Sound goes back on so that the setting made here does not carry over into later code in the
    // same process.
    SetOptions({.Sound = true});
    // Of the four calls two remain: the 0 Hz tone and the 200 Hz one played with sound off leave
    // no record. The assertion stops the test before the indexing below could run past the end.
    ASSERT_EQ(RecordedTones().size(), 2u);
    EXPECT_EQ(RecordedTones()[0].FrequencyHz, 500);
    EXPECT_EQ(RecordedTones()[1].FrequencyHz, 2000);
    EXPECT_EQ(RecordedTones()[1].Milliseconds, 500);
    ClearRecordedTones();
    EXPECT_TRUE(RecordedTones().empty());
}

TEST(System, ClipboardAndGraphicsAroundAChildProgram) {
    UseHeadlessBackend();
    SetClipboardText("t (s);P\n0,5;1");
    EXPECT_EQ(ClipboardText(), "t (s);P\n0,5;1");
    // The box covers pixels 0 to 9 both ways, so (5, 5) below lies inside it.
    FillBox({0, 0, 9, 9}, Red);
    HideScreenForChild();
    EXPECT_FALSE(GraphicsActive());
    ShowScreenAfterChild();
    EXPECT_TRUE(GraphicsActive());
    EXPECT_EQ(GetPixel(5, 5), Red); // the screen as it was
}

TEST(System, TheExitProcedureLeavesGraphicsAndPrintsTheExitMessages) {
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    // StopWithMessage ends its process, so it runs in a child whose standard output is the pipe.
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        UseHeadlessBackend();
        RegisterScreenDrivers();
        AddExitProcedure([] { std::printf("graphics %s\n", GraphicsActive() ? "on" : "off"); });
        StopWithMessage("Au revoir");
    }
    // The parent's copy of the write end must go first: while it is open, read never reports end
    // of file and the loop below hangs.
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Exit procedures run last installed first: the later one still sees graphics.
    EXPECT_EQ(text, "graphics on\nAu revoir\n");
}

} // namespace
