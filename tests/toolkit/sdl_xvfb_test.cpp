// The SDL backend in a real X server (Xvfb), driven by real key presses (xdotool).
// Skipped, with the reason, when either program is missing.

#include "toolkit/backend.h"
#include "toolkit/backend/sdl/sdl_backend.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/menu.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace toolkit;

namespace {

bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / program;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    }
    return false;
}

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Waits for a process at most that long; returns its wait status, or -1 after killing it.
int Wait(pid_t pid, double seconds) {
    return testsupport::WaitForChild(pid, seconds).value_or(-1);
}

int RunProgram(const std::vector<std::string>& args, double seconds) {
    const pid_t pid = Spawn(args);
    if (pid < 0) return -1;
    return Wait(pid, seconds);
}

TEST(SdlKeys, LettersMapByTheLetterTheyPrint) {
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_Q, 'a'), 16); // the key printing A on a French keyboard
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_A, 'a'), 16); // and on a US one
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_S, 's'), 31);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_F1, SDLK_F1), 59);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), 81);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_1, '&'), 2);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK), 0);
    // The keypad: its arrows and page keys with Num Lock off, digits (typed text) with it on.
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_KP_8, SDLK_KP_8, false), 72);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_KP_3, SDLK_KP_3, false), 81);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD, false), 83);
    EXPECT_EQ(SdlKeyToScan(SDL_SCANCODE_KP_8, SDLK_KP_8, true), 0);
}

TEST(SdlBackend, WithoutADisplayTheProgramEndsWithTheGraphicsError) {
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            unsetenv("SDL_VIDEODRIVER");
            const core::Expected<std::unique_ptr<Backend>> refused = CreateBackend("sdl");
            if (refused || refused.message().empty()) std::_Exit(1);
            SetBackend(nullptr);
            setenv("ONDIVAR_BACKEND", "sdl", 1);
            CurrentBackend();
            std::_Exit(2);
        },
        ::testing::ExitedWithCode(254), "");
}

TEST(SdlBackend, OpensAudioOnTheFirstToneAndKeepsOneToneOfEachPitchPending) {
    // SDL's invisible window and its disk audio writing to /dev/null in real time: the
    // queue drains at the rate a sound card would.
    const testsupport::ScopedEnv video("SDL_VIDEODRIVER", "offscreen");
    const testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "disk");
    const testsupport::ScopedEnv audioFile("SDL_DISKAUDIOFILE", "/dev/null");
    core::Expected<std::unique_ptr<Backend>> opened = CreateBackend("sdl");
    if (!opened) GTEST_SKIP() << "no SDL offscreen video here: " << opened.message();
    std::unique_ptr<Backend> sdl = std::move(opened).value();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "audio opened before any tone";
    // A memo run beeps at every point: 50 tones of 100 ms in a moment.
    for (int i = 0; i < 50; ++i)
        sdl->PlayTone(1000, 100);
    const std::uint32_t oneTone = 22050 / 10 * 2; // 100 ms of 16-bit mono at 22,050 Hz
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0) {
        sdl.reset();
        GTEST_SKIP() << "no SDL disk audio here";
    }
    EXPECT_LE(SdlQueuedToneBytes(*sdl), oneTone * 11 / 10) << "tones of the same pitch piled up";
    // Alternating pitches keep at most the one sounding and the new one.
    for (int i = 0; i < 20; ++i)
        sdl->PlayTone(i % 2 ? 200 : 1000, 100);
    EXPECT_LE(SdlQueuedToneBytes(*sdl), 2 * oneTone * 11 / 10);
    EXPECT_GT(SdlQueuedToneBytes(*sdl), 0u) << "the last tone was dropped";
    sdl.reset();
}

TEST(SdlUnderXvfb, RealKeyPressesReachKeyClicksAndMenus) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // Xvfb picks a free display itself and writes its number to the pipe.
    int numberPipe[2];
    ASSERT_EQ(pipe(numberPipe), 0);
    const pid_t server = Spawn({"Xvfb", "-displayfd", std::to_string(numberPipe[1]), "-screen", "0",
                                "1400x1100x24", "-nolisten", "tcp"});
    close(numberPipe[1]);
    ASSERT_GT(server, 0);
    std::string number;
    char c;
    while (read(numberPipe[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(numberPipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string name = ":" + number;
    const testsupport::ScopedEnv display("DISPLAY", name);
    const testsupport::ScopedEnv audio("SDL_AUDIODRIVER", "dummy");

    const pid_t program = fork();
    if (program == 0) {
        // The program: typed text is kept, Ctrl+A marks, Alt+F opens "Fichier", Q chooses
        // "Quitter", which ends with 42 when "été" was typed and Ctrl+A arrived as the
        // French A key (16) before it. Alt+Z, which opens nothing, types nothing either.
        UseHeadlessBackend();
        core::Expected<std::unique_ptr<Backend>> sdl = CreateBackend("sdl");
        if (!sdl) _exit(3);
        SetBackend(std::move(sdl).value());
        static bool marked = false;
        static std::string typed;
        DefineKeyClick(DesktopFrameOf(), {}, KeyCode(CtrlBit, 16), 1, [](Event&) {
            marked = true;
            return 1;
        });
        SetKeyHandler(DesktopFrameOf(), [](Event& e) {
            typed += e.Text;
            return 1;
        });
        MenuBar* bar = NewMenuBar(0, 0, 640);
        Menu* file = NewMenu(SmallFont);
        AddMenuItem(file, "~Q~uitter", true, [](Event&) -> int {
            _exit(typed != "été" ? 39 : marked ? 42 : 41);
        });
        AddBarEntry(bar, "~F~ichier  ", file);
        AddTimerEvent(
            static_cast<int>(20 * TicksPerSecond), [](Event&) -> int { _exit(40); }, DesktopFrameOf(),
            nullptr);
        RunEventLoop();
    }
    ASSERT_GT(program, 0);
    const int found = RunProgram({"xdotool", "search", "--sync", "--name", "Ondivar"}, 10);
    EXPECT_EQ(found, 0) << "the window did not appear";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    RunProgram({"xdotool", "search", "--name", "Ondivar", "windowfocus"}, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "50", "été"}, 5), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (const char* key : {"ctrl+a", "alt+z", "alt+f", "q"}) {
        EXPECT_EQ(RunProgram({"xdotool", "key", "--delay", "50", key}, 5), 0) << key;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const int status = Wait(program, 15);
    kill(server, SIGTERM);
    Wait(server, 5);
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42)
        << "3: no SDL window, 40: keys not seen, 41: Ctrl+A not seen, 39: text not seen";
}

} // namespace
