// Scripted tests of menus and menu bars: opening by Alt+letter, F10 and click,
// choosing by hot letter, arrows and clicks, refusing disabled items and separators.

#include "toolkit/controls.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/menu.h"
#include "toolkit/testing.h"
#include "toolkit/window.h"

#include <gtest/gtest.h>

#include <vector>

using namespace toolkit;

namespace {

struct Choice {
    int Menu, Item;
    bool operator==(const Choice&) const = default;
};

class Menus : public ::testing::Test {
  protected:
    void SetUp() override {
        UseHeadlessBackend();
        bar = NewMenuBar(0, 0, 640);
        Menu* file = NewMenu(SmallFont);
        AddMenuItem(file, "~O~uvrir", true, Record());
        AddSeparator(file);
        AddMenuItem(file, "~D~ésactivé", false, Record());
        AddCheckItem(file, "~G~ros traits", true, &thick, Record());
        AddMenuItem(file, "~Q~uitter", true, Record());
        AddBarEntry(bar, "~F~ichier", file);
        Menu* measure = NewMenu(SmallFont);
        AddMenuItem(measure, "~A~cquisition f(t)", true, Record());
        AddBarEntry(bar, "~M~esure", measure);
    }

    EventProc Record() {
        return [this](Event& e) {
            chosen.push_back({e.MenuNumber, e.ItemNumber});
            return 1;
        };
    }

    // Screen row in the middle of item k (separators counted as rows of 5 pixels)
    // of a menu opened under the main bar.
    static int ItemY(const std::vector<bool>& separators, int k) {
        SelectFont(SmallFont);
        int y = MenuBarHeight + 2;
        for (int i = 0; i < k; ++i)
            y += separators[static_cast<std::size_t>(i)] ? 5 : FontHeight() + 3;
        return y + (separators[static_cast<std::size_t>(k)] ? 2 : FontHeight() / 2);
    }
    const std::vector<bool> fileRows{false, true, false, false, false};

    MenuBar* bar = nullptr;
    bool thick = false;
    std::vector<Choice> chosen;
};

TEST_F(Menus, AltLetterOpensAndHotLetterChoosesThenTheScreenIsRestored) {
    const std::vector<std::uint8_t> before(FrameBufferPixels(), FrameBufferPixels() + 640 * 480);
    PushKeyName("alt+f");
    RunEventsUntilIdle();
    EXPECT_TRUE(MenuOpen());
    PushKeyName("o");
    RunEventsUntilIdle();
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(chosen, (std::vector<Choice>{{1, 1}}));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), FrameBufferPixels()));

    PushKeyName("alt+m");
    PushKeyName("a");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen.back(), (Choice{2, 1}));
}

TEST_F(Menus, ClickOnTitleThenOnItemChooses) {
    PushClick(10, 5);
    RunEventsUntilIdle();
    ASSERT_TRUE(MenuOpen());
    PushClick(30, ItemY(fileRows, 4));
    RunEventsUntilIdle();
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(chosen, (std::vector<Choice>{{1, 4}})); // "Quitter": the separator is not numbered
}

// Pull-down by dragging: the press on the title goes on into the menu, and the release
// chooses the item under it; a release over a disabled item chooses nothing.
TEST_F(Menus, PressOnTitleDragOntoAnItemAndReleaseChooses) {
    for (const int row : {4, 2}) {
        PushMouseMove(10, 5);
        PushMouseDown(10, 5);
        PushMouseMove(30, ItemY(fileRows, 0));
        PushMouseMove(30, ItemY(fileRows, row));
        PushMouseUp(30, ItemY(fileRows, row));
        RunEventsUntilIdle();
    }
    EXPECT_EQ(chosen, (std::vector<Choice>{{1, 4}}));
    EXPECT_TRUE(MenuOpen()); // the second drag ended on "Désactivé"
}

TEST_F(Menus, DisabledItemsAndSeparatorsCannotBeChosen) {
    PushKeyName("alt+f");
    PushKeyName("d");                  // hot letter of the disabled item
    PushClick(30, ItemY(fileRows, 2)); // click on it
    PushClick(30, ItemY(fileRows, 1)); // click on the separator
    RunEventsUntilIdle();
    EXPECT_TRUE(chosen.empty());
    EXPECT_TRUE(MenuOpen());
    // The arrows skip both: from "Ouvrir", one step down is "Gros traits".
    PushKeyName("down");
    PushKeyName("enter");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen, (std::vector<Choice>{{1, 3}}));
}

TEST_F(Menus, CheckItemTogglesItsBooleanEachTime) {
    for (bool expected : {true, false, true}) {
        PushKeyName("alt+f");
        PushKeyName("g");
        RunEventsUntilIdle();
        EXPECT_EQ(thick, expected);
    }
    EXPECT_EQ(chosen.size(), 3u);
}

TEST_F(Menus, EscClosesF10OpensTheFirstMenuArrowsMoveAcrossTheBar) {
    PushKeyName("F10");
    RunEventsUntilIdle();
    EXPECT_TRUE(MenuOpen());
    PushKeyName("esc");
    RunEventsUntilIdle();
    EXPECT_FALSE(MenuOpen());
    PushKeyName("F10");
    PushKeyName("right");
    PushKeyName("enter");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen, (std::vector<Choice>{{2, 1}}));
}

// While a dialog is up, the main bar answers neither its keys nor its clicks, so a
// dialog's own Alt+letter buttons can be reached.
TEST_F(Menus, AModalDialogKeepsTheMainBarOutOfReach) {
    Frame* dialog = nullptr;
    OpenPanel(dialog, 200, 200, 100, 60);
    SetFrameModal(dialog, true);
    int own = 0;
    DefineKeyClick(dialog, {}, KeyCode(AltBit, LetterScan('m')), 1, [&](Event&) { return ++own; });
    PushKeyName("alt+f");
    PushKeyName("o");
    PushKeyName("F10");
    PushKeyName("Enter");
    PushClick(20, 5);
    PushKeyName("alt+m");
    RunEventsUntilIdle();
    EXPECT_TRUE(chosen.empty());
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(own, 1);
    CloseFrame(dialog);
    PushKeyName("alt+f");
    PushKeyName("o");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen, (std::vector<Choice>{{1, 1}}));
}

// A keyboard types the letter of the key too: the letter that chooses an item must not
// land in the dialog the item opens, while a letter typed into a field still arrives.
TEST_F(Menus, TheLetterThatChoosesAnItemIsNotTypedIntoWhatItOpens) {
    std::string typed;
    Frame* field = nullptr;
    OpenPanel(field, 300, 300, 100, 40);
    SetKeyHandler(field, [&](Event& e) {
        if (e.Kind != EventKind::Text) return 0;
        typed += e.Text;
        return 1;
    });
    PushKeyName("alt+f");
    PushKeyWithText(KeyCode(0, LetterScan('o')), "o");
    PushKeyWithText(KeyCode(0, LetterScan('x')), "x");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen, (std::vector<Choice>{{1, 1}}));
    EXPECT_EQ(typed, "x");
}

TEST_F(Menus, TheTopmostWindowBarTakesAltLettersBeforeTheMainBar) {
    WindowRecord* w = NewWindowRecord(100, 100, 400, 300);
    SetWindowTitle(w, "Mesures");
    Frame* frame = OpenWindow(w);
    Menu* own = NewMenu(SmallFont);
    AddMenuItem(own, "~D~érivée", true, [&](Event& e) {
        EXPECT_EQ(e.EventFrame, frame);
        chosen.push_back({-e.MenuNumber, e.ItemNumber});
        return 1;
    });
    MenuBar* windowBar = WindowMenuBar(w);
    AddBarEntry(windowBar, "~T~ransformer", NewMenu(SmallFont));
    AddBarEntry(windowBar, "~F~enêtre", own);
    PushKeyName("alt+f");
    PushKeyName("d");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen, (std::vector<Choice>{{-2, 1}}));
    // Letters the window's bar lacks still reach the main bar.
    PushKeyName("alt+m");
    PushKeyName("a");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen.back(), (Choice{2, 1}));
    // A click on the window's bar title opens its menu too.
    const Rect r = WindowRect(w);
    PushClick(r.X1 + 10, r.Y1 + TitleBarHeight + 6);
    RunEventsUntilIdle();
    EXPECT_TRUE(MenuOpen());
    PushKeyName("esc");
    // Shrunk, the window no longer takes the keys.
    RunEventsUntilIdle();
    ShrinkWindow(w);
    PushKeyName("alt+f");
    PushKeyName("o");
    RunEventsUntilIdle();
    EXPECT_EQ(chosen.back(), (Choice{1, 1}));
}

TEST_F(Menus, PopupMenuReturnsTheChosenItemOrZeroWhenDismissed) {
    Menu* popup = NewMenu(SmallFont);
    AddMenuItem(popup, "~U~n", true, Record());
    AddMenuItem(popup, "~D~eux", true, Record());
    PushKeyName("d");
    EXPECT_EQ(PopupMenu(popup, 200, 200, nullptr), 2);
    EXPECT_EQ(chosen, (std::vector<Choice>{{0, 2}}));
    EXPECT_EQ(PopupMenu(popup, 200, 200, nullptr), 0); // no input: dismissed as with Esc
    EXPECT_FALSE(MenuOpen());
    EXPECT_EQ(ImageDepth(), 0);
    DisposeMenu(popup);
}

TEST_F(Menus, AHotLetterSharedByTwoItemsMovesBetweenThemAndEnterChooses) {
    Menu* show = NewMenu(SmallFont);
    AddMenuItem(show, "afficher ~G~raphe", true, Record());
    AddMenuItem(show, "~T~ableau", true, Record());
    AddMenuItem(show, "~G~elé", false, Record());
    AddMenuItem(show, "en~G~endrer", true, Record());
    AddBarEntry(bar, "~A~fficher", show);
    const struct {
        std::vector<const char*> keys; // after Alt+A
        int item;
    } cases[] = {
        {{"g", "enter"}, 1},
        {{"g", "g", "enter"}, 4},      // the disabled item is passed over
        {{"g", "g", "g", "enter"}, 1}, // round to the first again
        {{"down", "g", "enter"}, 1},   // after an arrow the letter starts from the first
        {{"t"}, 2},                    // a letter of one item still chooses at once
    };
    for (const auto& c : cases) {
        chosen.clear();
        PushKeyName("alt+a");
        for (const char* key : c.keys)
            PushKeyName(key);
        RunEventsUntilIdle();
        EXPECT_FALSE(MenuOpen());
        EXPECT_EQ(chosen, (std::vector<Choice>{{3, c.item}})) << c.keys.size() << " keys";
    }
}

} // namespace
