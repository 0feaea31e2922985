// Scripted tests of the event loop: key names, key clicks, key handlers, timer events
// with a test clock, modal loops, the busy poll and script files.

#include "platform/clock.h"
#include "toolkit/backend.h"
#include "toolkit/backend/headless/headless_backend.h"
#include "toolkit/controls.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/options.h"
#include "toolkit/testing.h"
#include "toolkit/window.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;
using namespace toolkit;

namespace {

// Feeds queued input to the event loop and checks which handler receives it, in what order, and
// what stays in the queue. Tests queue keys, text, clicks or script lines with the Push functions,
// drain them with RunEventsUntilIdle, a modal loop or a direct read, then look at what their
// lambdas recorded. The Loop fixture gives its tests a fresh headless backend and a fake clock, so
// timer counts do not depend on the machine. Key names and script lines are checked first, without
// a backend, and the last test swaps in a backend that reads its input from a script file.
TEST(Keys, NamesAndLettersGiveFrenchKeyboardScanCodes) {
    // A code holds the modifier bits above the scan code: ctrl+s is 4 * 256 + 31 = 1055, the
    // number the click test below expects. Letters go by their place on a French keyboard, so a is
    // 16 and q is 30, the reverse of a US layout. Names that cannot be resolved, a modifier
    // without a key among them, give 0.
    struct Case {
        const char* name;
        int key;
    } cases[] = {
        {"ctrl+a", KeyCode(4, 16)},
        {"ctrl+s", KeyCode(4, 31)},
        {"ctrl+e", KeyCode(4, 18)},
        {"F1", KeyCode(0, 59)},
        {"f10", KeyCode(0, 68)},
        {"F12", KeyCode(0, 88)},
        {"Up", KeyCode(0, 72)},
        {"Down", KeyCode(0, 80)},
        {"PgUp", KeyCode(0, 73)},
        {"PgDn", KeyCode(0, 81)},
        {"Enter", KeyCode(0, 28)},
        {"Esc", KeyCode(0, 1)},
        {"Tab", KeyCode(0, 15)},
        {"Space", KeyCode(0, 57)},
        {"Backspace", KeyCode(0, 14)},
        {"Del", KeyCode(0, 83)},
        {"Home", KeyCode(0, 71)},
        {"End", KeyCode(0, 79)},
        {"q", KeyCode(0, 30)},
        {"w", KeyCode(0, 44)},
        {"m", KeyCode(0, 39)},
        {"1", KeyCode(0, 2)},
        {"0", KeyCode(0, 11)},
        {"alt+shift+f", KeyCode(8 | 1, 33)},
        {"f13", 0},
        {"ctrl+", 0},
        {"é", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyFromName(c.name), c.key) << c.name;
    // Round trip over the alphabet: two letters sharing one scan code could not both come back, so
    // this also proves the codes distinct.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        EXPECT_EQ(ScanLetter(LetterScan(letter)), letter) << letter;
}

TEST(Script, LinesBecomeEventsAndErrorsNameTheProblem) {
    std::vector<InputEvent> events;
    EXPECT_EQ(ParseScriptLine("  # a comment", events), "");
    EXPECT_EQ(ParseScriptLine("", events), "");
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(ParseScriptLine("drag 10 20 90 100", events), "");
    // A drag expands to a press at its first point and a release at its last, with at least one
    // event before the press and one between the two.
    ASSERT_GE(events.size(), 4u);
    EXPECT_EQ(events[1].Kind, InputKind::MouseDown);
    EXPECT_EQ(events[1].X, 10);
    EXPECT_EQ(events.back().Kind, InputKind::MouseUp);
    EXPECT_EQ(events.back().Y, 100);
    events.clear();
    EXPECT_EQ(ParseScriptLine("text Là", events), "");
    // Text splits by character, not by byte: "Là" is three bytes in UTF-8 but gives two events,
    // and the accented letter stays whole.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].Text, "à");
    // The message must carry the offending word, so that whoever wrote the script can find it.
    EXPECT_NE(ParseScriptLine("key hyper+x", events).find("hyper+x"), std::string::npos);
    EXPECT_NE(ParseScriptLine("click 10", events), "");
    EXPECT_NE(ParseScriptLine("wait -1", events), "");
    EXPECT_NE(ParseScriptLine("jump 1 2", events).find("jump"), std::string::npos);
}

class Loop : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        SetProgramClock(&clock);
    }
    // The program clock points at a member of this fixture, so it has to be let go before the
    // fixture is destroyed.
    void TearDown() override { SetProgramClock(nullptr); }

    // Moves the clock tick by tick to the exact start of each following tick.
    void Ticks(int n) {
        for (int i = 0; i < n; ++i) {
            ++ticks;
            // Each target is worked out from the total number of ticks, so rounding errors do not
            // add up. Rounding up matters: rounded down, the clock could stop a fraction of a
            // nanosecond before the tick begins.
            const auto target = start + static_cast<std::int64_t>(std::ceil(ticks * 1e9 / TicksPerSecond));
            clock.Sleep(target - clock.MonotonicNanoseconds());
            RunEventsUntilIdle();
        }
    }

    static constexpr std::int64_t start = 1'000'000'000;
    FakeClock clock{start};
    // Ticks counted since start. A test that raises it by hand makes the next Ticks call cross the
    // whole gap in a single jump, as a stalled program would.
    int ticks = 0;
};

TEST_F(Loop, KeyClickGoesToTheTopmostFrameThatBindsTheKey) {
    std::vector<std::string> calls;
    // Builds a handler that logs its owner and the key code. The inner lambda copies who, because
    // it runs long after this call has returned.
    auto note = [&calls](const char* who) {
        return [&calls, who](Event& e) {
            calls.push_back(std::string(who) + ":" + std::to_string(e.Key));
            return 1;
        };
    };
    Frame* panel = nullptr;
    OpenPanel(panel, 569, 444, 70, 35);
    DefineKeyClick(panel, FrameClientArea(panel), KeyCode(0, 59), 1, note("panel"));
    DefineKeyClick(panel, FrameClientArea(panel), KeyCode(4, 31), 1, note("panel"));
    Frame* window = OpenWindow(NewWindowRecord(10, 10, 300, 200));
    DefineKeyClick(window, {}, KeyCode(4, 31), 1, note("window"));
    // Panel and window both bind this key; the window was opened last and lies on top, so it alone
    // gets the call.
    PushKey(KeyCode(4, 31));
    PushKey(KeyCode(0, 59));
    PushKey(KeyCode(0, 60)); // bound by nobody
    RunEventsUntilIdle();
    EXPECT_EQ(calls, (std::vector<std::string>{"window:1055", "panel:59"}));
    // Closing the window takes its binding away, and the same key then falls through to the panel.
    CloseWindow(FindWindowRecord(window));
    PushKey(KeyCode(4, 31));
    RunEventsUntilIdle();
    EXPECT_EQ(calls.back(), "panel:1055");
    // A click in the key click's area runs it as well.
    PushClick(600, 460);
    RunEventsUntilIdle();
    // Both of the panel's key clicks cover the same area, yet one click adds a single call: three
    // from the keys plus this one make 4.
    EXPECT_EQ(calls.size(), 4u);
}

TEST_F(Loop, KeyHandlersTakeTextAndUnboundKeysAndModalFramesStopThem) {
    std::string typed;
    std::vector<int> keys;
    Frame* below = OpenWindow(NewWindowRecord(10, 10, 300, 200));
    bool belowCalled = false;
    DefineKeyClick(below, {}, KeyCode(0, 59), 1, [&](Event&) {
        belowCalled = true;
        return 1;
    });
    Frame* dialog = OpenWindow(NewWindowRecord(50, 50, 250, 150));
    // Returning 1 consumes the event, returning 0 hands it on to the frames below.
    SetKeyHandler(dialog, [&](Event& e) {
        if (e.Kind == EventKind::Text)
            typed += e.Text;
        else
            keys.push_back(e.Key);
        return e.Key == KeyCode(0, 59) ? 0 : 1; // passes F1 on
    });
    PushText("été");
    PushKeyName("Backspace");
    PushKeyName("F1");
    RunEventsUntilIdle();
    EXPECT_EQ(typed, "été");
    // F1 is in this list although the frame below ran it too: while the dialog is not modal, its
    // handler looks first and then passes the key on.
    EXPECT_EQ(keys, (std::vector<int>{KeyCode(0, 14), KeyCode(0, 59)}));
    EXPECT_TRUE(belowCalled);
    belowCalled = false;
    bool belowF2 = false;
    DefineKeyClick(below, {}, KeyCode(0, 60), 1, [&](Event&) {
        belowF2 = true;
        return 1;
    });
    SetFrameModal(dialog, true);
    PushKeyName("F2");
    RunEventsUntilIdle();
    EXPECT_FALSE(belowF2) << "a modal frame stops the keys";
    EXPECT_EQ(keys.back(), KeyCode(0, 60)) << "its handler takes them";
    // F1, the help key, reaches the key click under the modal frame before its handler.
    keys.clear();
    PushKeyName("F1");
    RunEventsUntilIdle();
    EXPECT_TRUE(belowCalled);
    EXPECT_TRUE(keys.empty());
}

TEST_F(Loop, TimerEventsFireAtTheirTickInterval) {
    std::vector<std::int64_t> fired;
    int argument = 7;
    Frame* status = OpenWindow(NewWindowRecord(420, 1, 620, 40));
    AddTimerEvent(
        40,
        [&](Event& e) {
            EXPECT_EQ(e.EventFrame, status);
            EXPECT_EQ(e.Argument, &argument);
            fired.push_back(CurrentTick());
            return 1;
        },
        status, &argument);
    // Hides the fixture's constant of the same name: this one is in ticks, while the Ticks helper
    // goes on using the nanosecond value.
    const std::int64_t start = CurrentTick();
    Ticks(39);
    EXPECT_TRUE(fired.empty());
    // 39 + 161 = 200 ticks in all, so an interval of 40 fires at 40, 80, 120, 160 and 200.
    Ticks(161);
    ASSERT_EQ(fired.size(), 5u);
    for (std::size_t i = 0; i < fired.size(); ++i)
        EXPECT_EQ(fired[i] - start, 40 * static_cast<int>(i + 1));
    // A late loop runs the event once, not once per missed interval.
    Ticks(0);
    // With the Ticks(1) that follows, the clock jumps 400 ticks at once. Ten intervals have
    // passed, but the count goes from 5 to just 6.
    ticks += 399;
    Ticks(1);
    EXPECT_EQ(fired.size(), 6u);
    // Closing the frame removes its timer events.
    CloseWindow(FindWindowRecord(status));
    // Two more intervals, enough for the timer to show itself if it had outlived its frame.
    Ticks(80);
    EXPECT_EQ(fired.size(), 6u);
}

// The pointer's hide counter: hiding nests, and a ShowMouse too many is ignored, so
// the next HideMouse still hides the pointer.
TEST_F(Loop, HideMouseNestsAndAnExtraShowMouseIsIgnored) {
    HideMouse();
    HideMouse();
    ShowMouse();
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
    // If this call were counted, the next HideMouse would merely cancel it and the pointer would
    // stay visible.
    ShowMouse();
    HideMouse();
    EXPECT_FALSE(MouseVisible());
    ShowMouse();
    EXPECT_TRUE(MouseVisible());
}

TEST_F(Loop, RemovedHandlersStopDispatchAndTimerCountdown) {
    int fired = 0, keys = 0;
    AddTimerEvent(
        10, [&](Event&) { return ++fired; }, DesktopFrameOf(), nullptr);
    DefineKeyClick(DesktopFrameOf(), {}, KeyCode(0, 59), 1, [&](Event&) { return ++keys; });
    // Nine of the timer's ten ticks are used up, which leaves one to run when the handlers come
    // back.
    Ticks(9);
    RemoveHandlers();
    PushKeyName("F1");
    ticks += 100;
    // Moves the clock by hand because Ticks would also run the event loop. It uses the same
    // formula, so the clock and the tick total stay in step and the later Ticks(1) advances by
    // exactly one tick.
    clock.Sleep(static_cast<std::int64_t>(std::ceil(ticks * 1e9 / TicksPerSecond)) + start -
                clock.MonotonicNanoseconds());
    // A key is waiting and the timer would be long overdue, yet nothing may be dispatched.
    EXPECT_FALSE(DispatchOneEvent(0));
    EXPECT_EQ(fired, 0);
    EXPECT_EQ(keys, 0);
    InstallHandlers();
    RunEventsUntilIdle();
    // The key pushed during the pause was kept in the queue, not dropped.
    EXPECT_EQ(keys, 1);
    EXPECT_EQ(fired, 0);
    Ticks(1); // the tick left before the pause
    EXPECT_EQ(fired, 1);
}

TEST_F(Loop, ModalLoopsRunUntilDoneAndEndAsWithEscWhenInputRunsOut) {
    Frame* dialog = OpenWindow(NewWindowRecord(50, 50, 250, 150));
    bool open = true;
    std::vector<int> keys;
    SetKeyHandler(dialog, [&](Event& e) {
        keys.push_back(e.Key);
        if (e.Key == KeyCode(0, ScanEnter)) open = false;
        return 1;
    });
    PushKeyName("a");
    PushKeyName("Enter");
    PushKeyName("b"); // left for the outer loop
    // The end condition is looked at between events: Enter closes the dialog, the loop returns
    // true at once, and "b" is still queued.
    EXPECT_TRUE(RunModalLoop([&] { return !open; }));
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_EQ(PendingInput(), 1);
    RunEventsUntilIdle();
    keys.clear();
    // Nothing queued: the dialog sees Esc, and a dialog that ignores it still ends.
    EXPECT_FALSE(RunModalLoop([] { return false; }));
    // Exactly one Esc is sent. The handler does not act on it and the condition stays false, so
    // the loop gives up and returns false instead of spinning forever.
    EXPECT_EQ(keys, (std::vector<int>{KeyCode(0, ScanEsc)}));
    EXPECT_EQ(ModalDepth(), 0);
}

TEST_F(Loop, BusyPollSeesAWaitingKeyWithoutTakingIt) {
    EXPECT_FALSE(PollWhileBusy());
    PushKeyName("Space");
    PushText(" ");
    EXPECT_TRUE(PollWhileBusy());
    // Polling again gives the same answer, since the first poll left the key in the queue.
    EXPECT_TRUE(PollWhileBusy());
    EXPECT_TRUE(KeyWaiting());
    EXPECT_EQ(ReadKey(), KeyCode(0, ScanSpace));
    EXPECT_FALSE(KeyWaiting());
    EXPECT_EQ(PendingInput(), 0); // the key's character went with it
    PushScriptLine("quit");       // a closed window stops long work too
    EXPECT_TRUE(PollWhileBusy());
    // Quitting ends the work but is not a key, so there is no code to return.
    EXPECT_EQ(ReadKey(), 0);
    // A frame has reached the display although this test never runs the event loop.
    EXPECT_GT(PresentedFrames(), 0);
}

TEST_F(Loop, KeyboardPointerOptionMovesThePointerAndSpaceClicks) {
    Frame* panel = nullptr;
    OpenPanel(panel, 100, 100, 40, 40);
    int clicks = 0, arrows = 0;
    DefineTextButton(panel, {0, 0, 39, 39}, 2, 2, "x", [&](Event&) { return ++clicks; });
    DefineKeyClick(panel, {}, KeyCode(0, ScanRight), 1, [&](Event&) { return ++arrows; });
    PushClick(90, 110); // outside, just left of the panel
    SetOptions({.KeyboardPointer = true});
    PushKeyName("Right");
    PushKeyName("Right");
    PushKeyName("Space");
    RunEventsUntilIdle();
    SetOptions({.KeyboardPointer = false});
    // Two presses move the pointer 8 pixels each, from 90 to 106, which is inside the panel, so
    // Space lands on the button.
    EXPECT_EQ(MouseX(), 106);
    EXPECT_EQ(clicks, 1);
    // With the option on, the arrows belong to the pointer and the panel's own binding for Right
    // is not run.
    EXPECT_EQ(arrows, 0);
    SetOptions({.KeyboardPointer = true});
    // With shift the step is a single pixel: x goes from 106 to 105 and y from 110 to 111.
    PushKeyName("shift+Left");
    PushKeyName("shift+Down");
    RunEventsUntilIdle();
    SetOptions({.KeyboardPointer = false});
    EXPECT_EQ(MouseX(), 105);
    EXPECT_EQ(MouseY(), 111);
    PushKeyName("Right");
    RunEventsUntilIdle();
    EXPECT_EQ(arrows, 1);
}

// Thrown by the quit handler to get out of RunEventLoop, and a type of its own so that no other
// exception passes for it.
struct QuitAsked {};

TEST_F(Loop, ScriptFileDrivesTheProgramAndItsEndAsksToQuit) {
    const testsupport::ScratchDir scratch("ondivar-script");
    ASSERT_TRUE(scratch.Ok());
    const std::filesystem::path dir = scratch.Path();
    {
        // The inner block closes the file, so its text is on disk before the backend reads it.
        std::ofstream script(dir / "script.txt");
        script << "# start\nkey F1\nwait 0.2\ntext ok\ncapture " << (dir / "shot.png").string() << "\n";
    }
    core::Expected<std::unique_ptr<Backend>> scripted = core::Unexpected("not made");
    {
        // The variable is set just while the backend is created; the second half of the test needs
        // it to name another file.
        const testsupport::ScopedEnv script("ONDIVAR_SCRIPT", (dir / "script.txt").string());
        scripted = CreateBackend("headless");
    }
    ASSERT_TRUE(scripted) << scripted.message();
    SetBackend(std::move(scripted).value());
    int help = 0;
    std::string typed;
    DefineKeyClick(DesktopFrameOf(), {}, KeyCode(0, 59), 1, [&](Event&) { return ++help; });
    SetKeyHandler(DesktopFrameOf(), [&](Event& e) {
        typed += e.Text;
        return 1;
    });
    SetQuitHandler([] { throw QuitAsked{}; });
    const std::int64_t before = clock.MonotonicNanoseconds();
    EXPECT_THROW(RunEventLoop(), QuitAsked);
    EXPECT_EQ(help, 1);
    EXPECT_EQ(typed, "ok");
    EXPECT_GE(clock.MonotonicNanoseconds() - before, 200'000'000); // the wait ran on the program clock
    EXPECT_TRUE(std::filesystem::exists(dir / "shot.png"));

    std::ofstream(dir / "bad.txt") << "key F1\nfly away\n";
    {
        const testsupport::ScopedEnv script("ONDIVAR_SCRIPT", (dir / "bad.txt").string());
        const core::Expected<std::unique_ptr<Backend>> refused = CreateBackend("headless");
        ASSERT_FALSE(refused);
        // A bad line is refused when the backend is created, before its good first line can run,
        // and the message gives file and line number.
        EXPECT_NE(refused.message().find("bad.txt:2"), std::string::npos) << refused.message();
    }
}

} // namespace
