// Dialogs driven by scripted keys and clicks: editing, focus, confirming, cancelling,
// numbers with a point or a comma, and the dialog types of the graph window.

#include "windows/dialog_base.h"
#include "windows/dialog_types.h"
#include "windows/plain_dialogs.h"

#include "toolkit/testing.h"
#include "toolkit/toolkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

using namespace core;
using namespace toolkit;
using namespace windows;

namespace {

// Runs dialogs on the headless backend from input prepared in advance. A test binds local
// variables to the fields, queues keys or clicks, then calls Draw() or Edit(), which works through
// that input until the dialog is confirmed or dismissed. The variables are compared afterwards,
// since a field writes to them on confirmation and not while it is being edited. Checks on pixels
// or the caret cannot wait that long, because the frame closes with the run: they are taken inside
// callbacks such as the check procedure, a button's action or the handler for stray clicks.
class DialogTest : public ::testing::Test {
  protected:
    void SetUp() override { UseHeadlessBackend(); }
};

// Queues key names ("tab", "shift+tab", "enter"); anything else in quotes is typed.
void Script(std::initializer_list<std::string> steps) {
    for (const std::string& step : steps) {
        // The outer quotes are stripped, so "\"X\"" types X. A step made of one quote character
        // alone fails the size test and is looked up as a key name.
        if (step.size() > 1 && step.front() == '"')
            PushText(step.substr(1, step.size() - 2));
        else
            ASSERT_TRUE(PushKeyName(step)) << step;
    }
}

// Screen point of a frame-relative point of a dialog at (x1, y1).
int ScreenX(int x1, int x) {
    // Controls are placed relative to the inside of the frame, clicks are given in screen pixels:
    // the left border has to be added here, and the title bar plus one more row in ScreenY.
    return x1 + BorderWidth + x;
}
int ScreenY(int y1, int y) {
    return y1 + TitleBarHeight + 1 + y;
}

TEST(ParseNumber, AcceptsPointCommaAndExponent) {
    const struct {
        const char* Text;
        long double Value;
    } good[] = {{"1.5", 1.5L}, {"1,5", 1.5L}, {"-2e3", -2000.0L}, {"1,5E-3", 0.0015L},
                {" 7 ", 7.0L}, {"+.5", 0.5L}, {"3.", 3.0L},       {"0", 0.0L}};
    for (const auto& c : good) {
        const auto value = ParseNumber(c.Text);
        // An assertion rather than an expectation, because the next line dereferences the result
        // and must not be reached when parsing failed.
        ASSERT_TRUE(value) << c.Text;
        EXPECT_NEAR(static_cast<double>(*value), static_cast<double>(c.Value), 1e-12) << c.Text;
    }
    // Several of these are forms that the C library's strtold takes in whole or in part: "inf",
    // "nan", "0x10", and "1.2.3" up to its second point. The whole text has to be one plain
    // decimal number, and "1e99999" is refused for overflowing.
    for (const char* bad :
         {"", " ", "abc", "1.2.3", "1,5,", "e5", "1e", "inf", "nan", "0x10", "1 2", "-", ".", "1e99999"})
        EXPECT_FALSE(ParseNumber(bad)) << bad;
}

TEST_F(DialogTest, TypingEditsTheFieldWithHomeEndBackspaceDelAndArrows) {
    String40 name = "abc";
    ValueDialog dialog(20, 20, 250, 150);
    dialog.AddStringField(10, 25, "nom", name, 10);
    // "abc": Home, Del -> "bc"; X -> "Xbc"; End, Backspace -> "Xb"; Left, Y -> "XYb".
    Script({"home", "del", "\"X\"", "end", "backspace", "left", "\"Y\"", "enter"});
    dialog.Draw();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(name.str(), "XYb");

    // The limit comes from the bound string and not from the width of 10 given to the field: "ab"
    // has room for two more characters, so "c" and "d" go in while "é" and "f" are dropped.
    String4 small = "ab";
    ValueDialog cut(20, 20, 250, 150);
    cut.AddStringField(10, 25, "x", small, 10);
    Script({"\"cdéf\"", "enter"});
    cut.Draw();
    EXPECT_EQ(small.str(), "abcd") << "typing stops at the string's maximum";
}

TEST_F(DialogTest, TabMovesBetweenFieldsOfEveryKindAndEnterWritesThemAll) {
    Real value = 1.5;
    std::int16_t count = 7;
    bool flag = false;
    String79 text = "t";
    ValueDialog dialog(20, 20, 300, 180);
    dialog.AddRealField(10, 10, "valeur", value, 12);
    dialog.AddIntegerField(10, 25, "nombre", count, 6);
    dialog.AddCheckField(10, 40, "~d~rapeau", flag);
    dialog.AddStringField(10, 55, "texte", text, 20);
    // The value opens as "1.5", hence three backspaces before "2,5e1", which is 25. The count
    // opens as "7" with the caret after it, so one backspace is enough. The three shift+tab steps
    // go from text through flag and count to value, and three tabs return to text, where "u" is
    // added after the "t".
    Script({"end", "backspace", "backspace", "backspace", "\"2,5e1\"", // value
            "tab", "backspace", "\"42\"",                              // count
            "tab", "space",                                            // flag
            "tab", "shift+tab", "shift+tab", "shift+tab",              // back to value...
            "tab", "tab", "tab", "\"u\"", "enter"});                   // ...and on to text
    dialog.Draw();
    ASSERT_TRUE(dialog.Confirmed());
    EXPECT_DOUBLE_EQ(static_cast<double>(value.Value()), 25.0);
    EXPECT_EQ(count, 42);
    EXPECT_TRUE(flag);
    EXPECT_EQ(text.str(), "tu");
}

TEST_F(DialogTest, EscAndTheEndOfInputChangeNothing) {
    // The second pass queues no closing key at all: Draw() must return by itself when the input
    // runs out, and count that as a cancellation.
    for (bool pressEsc : {true, false}) {
        Real value = 3.25;
        String40 name = "P";
        ValueDialog dialog(20, 20, 250, 150);
        dialog.AddRealField(10, 10, "v", value, 10);
        dialog.AddStringField(10, 30, "n", name, 10);
        Script({"backspace", "\"9\"", "tab", "\"zz\""});
        if (pressEsc) Script({"esc"});
        dialog.Draw();
        EXPECT_FALSE(dialog.Confirmed());
        EXPECT_DOUBLE_EQ(static_cast<double>(value.Value()), 3.25);
        EXPECT_EQ(name.str(), "P");
        // Checked while the dialog object is still in scope, so it is the end of Draw() that has
        // to remove the frame, not the destructor.
        EXPECT_EQ(FrameCount(), 1) << "the dialog's frame is gone";
    }
}

TEST_F(DialogTest, ABadNumberKeepsTheDialogOpenAndEveryPreviousValue) {
    Real value = 2.0;
    std::uint16_t count = 5;
    {
        ValueDialog dialog(20, 20, 250, 150);
        dialog.AddRealField(10, 10, "pmax", value, 10);
        dialog.AddIntegerField(10, 30, "n", count, 10);
        // The first field becomes "abc" and the second "9". Enter must check every field before
        // writing any, otherwise the valid 9 would reach count although the dialog was refused.
        Script({"end", "backspace", "\"abc\"", "tab", "backspace", "\"9\"", "enter"});
        dialog.Draw(); // input ends after Enter: dismissed as with Esc
        EXPECT_FALSE(dialog.Confirmed());
        EXPECT_NE(dialog.Message().find("« pmax » : ce n'est pas un nombre"), std::string::npos)
            << dialog.Message();
        EXPECT_DOUBLE_EQ(static_cast<double>(value.Value()), 2.0);
        EXPECT_EQ(count, 5) << "the valid field is not written either";
    }
    {
        ValueDialog dialog(20, 20, 250, 150);
        dialog.AddRealField(10, 10, "pmax", value, 10);
        // The three backspaces after the refused Enter delete "abc" only if the focus and the
        // caret are still at the end of the faulty field.
        Script({"end", "backspace", "\"abc\"", "enter", "backspace", "backspace", "backspace", "\"3\"",
                "enter"});
        dialog.Draw();
        EXPECT_TRUE(dialog.Confirmed()) << "the dialog stayed open after the bad number";
        EXPECT_DOUBLE_EQ(static_cast<double>(value.Value()), 3.0);
    }
    // Both texts are well-formed numbers, so the refusal concerns their size and carries its own
    // message. Confirm() is called directly here, without running the dialog on queued input.
    for (const char* text : {"1e39", "-4e38"}) {
        ValueDialog dialog(20, 20, 250, 150);
        dialog.AddRealField(10, 10, "x", value, 10);
        dialog.SetFieldText(0, text);
        EXPECT_FALSE(dialog.Confirm()) << text;
        EXPECT_NE(dialog.Message().find("trop grand"), std::string::npos);
    }
    // An 8-bit signed integer ends at 127, so 200 must be refused rather than wrapped round, and
    // 2.5 must be refused rather than rounded or truncated.
    std::int8_t small = 1;
    ValueDialog limits(20, 20, 250, 150);
    limits.AddIntegerField(10, 10, "k", small, 6);
    limits.SetFieldText(0, "200");
    EXPECT_FALSE(limits.Confirm());
    limits.SetFieldText(0, "2.5");
    EXPECT_FALSE(limits.Confirm());
    EXPECT_EQ(small, 1);
}

TEST_F(DialogTest, TheMouseWorksOnFieldsCheckBoxesAndButtons) {
    String40 first = "un", second = "deux";
    bool flag = false;
    // The corner is kept in constants because the clicks below are computed from the same point as
    // the dialog's position.
    const int x1 = 50, y1 = 40;
    ValueDialog dialog(x1, y1, x1 + 300, y1 + 160);
    dialog.AddStringField(10, 10, "", first, 10);
    dialog.AddStringField(10, 30, "", second, 10);
    dialog.AddCheckField(10, 50, "coche", flag);
    dialog.AddOkButton(10, 90);
    dialog.AddCancelButton(100, 90);
    // A click after the end of the second field's text puts the caret there.
    PushClick(ScreenX(x1, 10 + 3 + 8 * 6), ScreenY(y1, 32));
    // The first field has the focus when the dialog opens. The "!" ends up in the second one only
    // because the click before it moved the focus, and after "deux" only because that click also
    // placed the caret.
    PushText("!");
    PushClick(ScreenX(x1, 13), ScreenY(y1, 52));
    PushClick(ScreenX(x1, 20), ScreenY(y1, 92));
    dialog.Draw();
    ASSERT_TRUE(dialog.Confirmed());
    EXPECT_EQ(first.str(), "un");
    EXPECT_EQ(second.str(), "deux!");
    EXPECT_TRUE(flag);

    bool untouched = false;
    ValueDialog cancel(x1, y1, x1 + 300, y1 + 160);
    cancel.AddCheckField(10, 50, "coche", untouched);
    cancel.AddOkButton(10, 90);
    cancel.AddCancelButton(100, 90);
    // The box is ticked before the cancel button is clicked, so the test fails if a check box
    // writes to its variable at the moment of the click.
    PushClick(ScreenX(x1, 13), ScreenY(y1, 52));
    PushClick(ScreenX(x1, 110), ScreenY(y1, 92));
    cancel.Draw();
    EXPECT_FALSE(cancel.Confirmed());
    EXPECT_FALSE(untouched);
}

TEST_F(DialogTest, TheQuestionWritesTheOwnersAnswer) {
    // In the cases that confirm, Before is the opposite of After, so a missing write shows. Esc is
    // tried with both starting values, since with one alone a fixed answer written by mistake
    // could go unnoticed.
    const struct {
        std::initializer_list<std::string> Keys;
        bool Before;
        bool After;
    } cases[] = {
        {{"enter"}, false, true},                               // "Oui" has the focus
        {{"tab", "enter"}, true, false},                        // "Non"
        {{"\"n\""}, true, false},                               // hot letter
        {{"alt+o"}, false, true},        {{"esc"}, true, true}, // nothing written
        {{"esc"}, false, false},
    };
    for (const auto& c : cases) {
        UseHeadlessBackend();
        bool answer = c.Before;
        QuestionDialog dialog(10, 20, 400, 150);
        dialog.AddTextLine(10, "sauvegarder les mesures ?");
        dialog.Mode = 0;
        // Setting the dialog up by hand creates its frame ahead of Draw(), which lets the title be
        // read below while the frame exists.
        dialog.SetUpDialog();
        dialog.SetOwner(nullptr, answer);
        Script(c.Keys);
        ASSERT_NE(dialog.Record, nullptr);
        EXPECT_EQ(WindowTitle(dialog.Record), "Question") << "no empty title bar";
        dialog.Draw();
        EXPECT_EQ(answer, c.After) << *c.Keys.begin();
    }
}

// An owner that counts its drawings.
class CountingWindow : public BaseWindowType {
  public:
    CountingWindow() : BaseWindowType(300, 200, 600, 400) {}
    void Draw() override {
        // Counts every drawing, whether asked for by the dialog or caused by a window closing
        // above this one. Tests set the counter to zero just before Edit(), so that earlier
        // drawings stay out of the count.
        ++Draws;
        BaseWindowType::Draw();
    }
    int Draws = 0;
};

TEST_F(DialogTest, BoundsDialogWritesOnConfirmRedrawsTheOwnerAndRefusesCrossedBounds) {
    auto* owner = new CountingWindow;
    Real xmax = 60, xmin = -30, pmax = 1000, pmin = 0, amax = 500, amin = 0;
    // Holds references to the six variables, in the order of the fields on screen: a maximum, then
    // its minimum, for each of the three pairs. That is why three tabs reach pmin.
    const BoundsFields fields{xmax, xmin, pmax, pmin, amax, amin};
    // Closing any dialog repaints the windows under it; a confirmed graph dialog
    // draws its owner once more.
    int exposeDraws = 0;
    {
        BoundsDialog dialog(100, 100, 400, 300);
        owner->Draws = 0;
        Script({"esc"});
        EXPECT_FALSE(dialog.Edit(owner, fields));
        // A cancelled run gives the number of drawings due to the closing frame alone. The
        // confirmed run below must give exactly one more, whatever that base number is.
        exposeDraws = owner->Draws;
    }
    {
        BoundsDialog dialog(100, 100, 400, 300);
        owner->Draws = 0;
        // pmin := 8,99 (fourth field).
        Script({"tab", "tab", "tab", "backspace", "\"8,99\"", "enter"});
        EXPECT_TRUE(dialog.Edit(owner, fields, /*redrawOwner=*/true));
        EXPECT_NEAR(static_cast<double>(pmin.Value()), 8.99, 1e-9);
        EXPECT_DOUBLE_EQ(static_cast<double>(pmax.Value()), 1000.0);
        EXPECT_EQ(owner->Draws, exposeDraws + 1);
    }
    {
        BoundsDialog dialog(100, 100, 400, 300);
        // xmin := 100, above xmax: refused, then Esc.
        Script({"tab", "end", "backspace", "backspace", "backspace", "\"100\"", "enter"});
        // The script ends with the refused Enter, so the run ends for want of input and Edit()
        // reports a cancellation. The text "100" is a valid number: the refusal comes from
        // comparing it with the xmax of 60.
        EXPECT_FALSE(dialog.Edit(owner, fields));
        EXPECT_NE(dialog.Message().find("le maximum doit dépasser le minimum"), std::string::npos);
        EXPECT_DOUBLE_EQ(static_cast<double>(xmin.Value()), -30.0);
    }
}

TEST_F(DialogTest, TitlesAndMarksDialogsEditTheWindowFields) {
    String40 title = "Mesures", abscissa = "t (s)", main = "P", aux = "A";
    TitlesDialog titles(100, 100, 450, 300);
    // Two tabs lead to the third field, where the single "P" is erased before the new text is
    // typed.
    Script({"tab", "tab", "backspace", "\"U (V)\"", "enter"});
    EXPECT_TRUE(titles.Edit(nullptr, {title, abscissa, main, aux}));
    EXPECT_EQ(main.str(), "U (V)");
    EXPECT_EQ(title.str(), "Mesures");

    bool timeShown = false, mainShown = false, auxShown = false, join = false, mark = true;
    Real timeRef = 0, mainRef = 0, auxRef = 0;
    MarksDialog marks(100, 100, 400, 300);
    // Controls: time check, time position, main check, main position, ...
    Script({"tab", "tab", "space", "tab", "backspace", "\"2,5\"", "tab", "\"j\"", "enter"});
    // When "j" is typed the focus has just moved from the main position to the next check box. In
    // a text field the letter would be entered as text; on a check box it acts as a hot letter and
    // toggles join. The space earlier toggled mainShown in the same way, two tabs after the start.
    EXPECT_TRUE(marks.Edit(nullptr, {timeShown, mainShown, auxShown, timeRef, mainRef, auxRef, join, mark}));
    EXPECT_TRUE(mainShown);
    EXPECT_FALSE(timeShown);
    EXPECT_DOUBLE_EQ(static_cast<double>(mainRef.Value()), 2.5);
    EXPECT_TRUE(join) << "hot letter of a check box";
    EXPECT_TRUE(mark);
}

// Scanning a field's middle row from the dialog's right edge leftwards, the first pixel
// off the background must be the field's own right border: a box cut by the edge shows
// its text or its label there instead.
TEST_F(DialogTest, FieldBoxesStayInsideANarrowDialogAndKeepTheirWholeText) {
    String40 title = "Mesures", abscissa = "t (s)", main = "P", aux = "A";
    TitlesDialog titles(170, 100, 500, 250);
    std::vector<int> edgeColours;
    // The check procedure is called on Enter, before the frame closes, which makes it a convenient
    // place to read the screen. The empty string it returns means no objection, so the dialog goes
    // on to confirm.
    titles.SetCheckProcedure([&edgeColours](DialogBase& d) -> std::string {
        const Rect area = FrameClientArea(d.Frame);
        const int ox = FrameOriginX(d.Frame), oy = FrameOriginY(d.Frame);
        // The reference colour is taken at the right edge just under the top of the client area,
        // above the first field row.
        const int background = GetPixel(ox + area.X2, oy + 1);
        for (int y : {10, 30, 50, 70}) {
            int x = area.X2;
            while (x > 0 && GetPixel(ox + x, oy + y + 4) == background)
                --x;
            // A box needs at least two pixels of margin. If the scan stops at X2 or X2 - 1 the row
            // records -1, which matches neither border colour and fails the test below.
            edgeColours.push_back(area.X2 - x >= 2 ? GetPixel(ox + x, oy + y + 4) : -1);
        }
        return {};
    });
    // Typed after "Mesures", its 31 characters make 38 in all, which a string of 40 still holds. A
    // shortened result would therefore come from the box and not from the string's limit.
    const std::string longTitle = "Tension aux bornes de la bobine";
    Script({"\"" + longTitle + "\"", "enter"});
    EXPECT_TRUE(titles.Edit(nullptr, {title, abscissa, main, aux}));
    ASSERT_EQ(edgeColours.size(), 4u);
    for (int colour : edgeColours)
        EXPECT_TRUE(colour == DarkGray || colour == Blue) << colour;
    EXPECT_EQ(title.str(), "Mesures" + longTitle) << "a narrower box scrolls, it does not cut";
}

TEST_F(DialogTest, ExpressionDialogChecksThenWritesAndValidatesWithItsOwner) {
    auto* owner = new CountingWindow;
    String79 expression = "P";
    BaseWindowType* validatedWith = nullptr;
    ExpressionDialog dialog(10, 10, 500, 200);
    dialog.SetTitle("fonction (P,A,T)");
    dialog.SetText(expression);
    // Refuses a text that contains "?" and accepts the others by returning an empty string.
    dialog.SetTextCheck([](std::string_view text) {
        return text.find('?') == std::string_view::npos ? std::string()
                                                        : std::string("expression incorrecte");
    });
    dialog.SetValidation([&validatedWith](BaseWindowType* o) { validatedWith = o; });
    dialog.SetUpDialog();
    dialog.Owner = owner;
    // The first Enter meets "P*2?" and is refused. The dialog stays open with the caret at the
    // end, so one backspace removes the "?" and the second Enter passes with "P*2".
    Script({"\"*2?\"", "enter", "backspace", "enter"});
    dialog.Draw();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_EQ(expression.str(), "P*2");
    EXPECT_EQ(validatedWith, owner);
}

// Under its one field the expression dialog tells what may be typed, within the dialog
// of the theoretical curve, the narrowest one it is opened with.
TEST_F(DialogTest, ExpressionDialogShowsTheLanguageUnderTheField) {
    String79 expression = "X";
    ExpressionDialog dialog(10, 10, 380, 200);
    dialog.SetTitle("fonction (X)");
    dialog.SetText(expression);
    int inkedRows = 0, rightmostInk = -1, width = 0;
    // Used as a hook for measuring: it accepts any text, and scans the screen while the dialog is
    // still displayed. The viewport is reset first because the scan works in screen coordinates.
    dialog.SetTextCheck([&](std::string_view) {
        ResetViewPort();
        const Rect area = FrameClientArea(dialog.Frame);
        width = area.Width();
        const int ox = FrameOriginX(dialog.Frame), oy = FrameOriginY(dialog.Frame);
        const int background = GetPixel(ox + area.X2, oy + 1);
        // These rows lie below the field, which stands above row 40, so what is counted is the
        // explanatory text.
        for (int y = 40; y < 110; ++y) {
            bool inked = false;
            for (int x = 0; x <= area.X2; ++x)
                if (GetPixel(ox + x, oy + y) != background) {
                    inked = true;
                    rightmostInk = std::max(rightmostInk, x);
                }
            inkedRows += inked;
        }
        return std::string();
    });
    dialog.SetUpDialog();
    Script({"enter"});
    dialog.Draw();
    EXPECT_TRUE(dialog.Confirmed());
    EXPECT_GE(inkedRows, 16) << "at least two lines of text under the field";
    // With no ink at all rightmostInk would still be -1 and pass this line; the row count above is
    // what proves that there is text.
    EXPECT_LT(rightmostInk, width - 4) << "the text stays inside the dialog";
}

// A refusal long enough for two lines, in a dialog whose buttons stand near the bottom:
// the red text must go round the buttons, and name the field without its padding.
TEST_F(DialogTest, ARefusalOfTwoLinesLeavesTheButtonsClear) {
    Real interval = 1;
    ValueDialog dialog(20, 20, 460, 170);
    dialog.AddRealField(10, 10, "intervalle entre deux points (s)", interval, 12);
    const int buttonsY = 112;
    dialog.AddOkButton(290, buttonsY);
    dialog.AddCancelButton(360, buttonsY);
    // Starts at -1 so that the final comparison with 0 also fails if the probe button never ran.
    int redInButtons = -1, redElsewhere = 0;
    // An extra button serves as a probe: pressed by alt+v after the refusal, it counts red pixels
    // while the message is displayed.
    dialog.AddButton(10, 60, "~V~oir", [&](DialogBase& d) {
        ResetViewPort();
        const Rect area = FrameClientArea(d.Frame);
        const int ox = FrameOriginX(d.Frame), oy = FrameOriginY(d.Frame);
        redInButtons = 0;
        for (int y = 0; y <= area.Y2; ++y)
            for (int x = 0; x <= area.X2; ++x) {
                if (GetPixel(ox + x, oy + y) != Red) continue;
                // Covers rows 109 to 126 from column 290 rightwards, which takes in both the OK
                // button at 290 and the cancel button at 360, with a few pixels around them.
                const bool inButton = y >= buttonsY - 3 && y <= buttonsY + 14 && x >= 290;
                (inButton ? redInButtons : redElsewhere) += 1;
            }
    });
    Script({"backspace", "\"abc\"", "enter", "alt+v", "esc"});
    dialog.Draw();
    EXPECT_EQ(dialog.Message(), "« intervalle entre deux points (s) » : ce n'est pas un nombre");
    EXPECT_GT(redElsewhere, 100) << "the message is shown";
    EXPECT_EQ(redInButtons, 0) << "no red over the buttons";
    EXPECT_DOUBLE_EQ(static_cast<double>(interval.Value()), 1.0);

    // A padded label is named without its blanks.
    std::uint16_t count = 5;
    ValueDialog padded(20, 20, 460, 170);
    padded.AddIntegerField(10, 10, "nombre de points    ", count, 8);
    // The "x" joins the 5 already in the field, so Enter is refused and Esc closes the dialog. The
    // message is read from the dialog object, where it outlives the run.
    Script({"\"x\"", "enter", "esc"});
    padded.Draw();
    EXPECT_EQ(padded.Message(), "« nombre de points » : ce n'est pas un nombre");
}

TEST_F(DialogTest, SaveConfirmationRefusesANameLongerThanTheField) {
    std::string saved;
    const FileConfirmProcedure confirm =
        MakeSaveConfirmation([&saved](const String79& name) { saved = name.str(); });
    EXPECT_EQ(confirm("MESURE.DIF"), 1);
    EXPECT_EQ(saved, "MESURE.DIF");
    // Emptied so that the check after the second call tells whether the procedure ran again, and
    // does not see the first name.
    saved.clear();
    // One character more than a string of 79 can hold. The name must be refused whole, with 0
    // returned and nothing saved, instead of being saved under a shortened name.
    EXPECT_EQ(confirm(std::string(80, 'a')), 0);
    EXPECT_TRUE(saved.empty());
    // The refusal is displayed in a plain box that is still the top frame after the call returns;
    // its existence is asserted before its first line is read.
    ASSERT_NE(PlainBoxOfFrame(TopFrame()), nullptr);
    EXPECT_NE(PlainBoxOfFrame(TopFrame())->Lines.at(0).Text.find("trop long"), std::string::npos);
}

// The pixels of one field row of a dialog, captured while it runs.
std::vector<int> RowPixels(const DialogBase& d, int y) {
    // Takes 17 rows over the full client width, so a neighbouring control or a box of another
    // width changes the result too. Two captures can be compared only if their dialogs have the
    // same position and size.
    const Rect area = FrameClientArea(d.Frame);
    const int ox = FrameOriginX(d.Frame), oy = FrameOriginY(d.Frame);
    std::vector<int> pixels;
    for (int row = y - 2; row <= y + 14; ++row)
        for (int x = 0; x <= area.X2 - area.X1; ++x)
            pixels.push_back(GetPixel(ox + x, oy + row));
    return pixels;
}

TEST_F(DialogTest, ANumberWiderThanItsFieldShowsItsStart) {
    // What a field of 10 characters shows for each value when another control to its
    // right leaves it no more room, drawn when its focus has moved on: the start of the
    // number, as a field holding just that start shows it.
    const struct {
        // The number is cut, not rounded: 0.4478154263 rounded to eight decimals would end in 43,
        // whereas the ten characters expected end in 42.
        long double value;
        const char* start;
    } cases[] = {{0.4478154263L, "0.44781542"}, {-15.449632388L, "-15.449632"}};
    for (const auto& c : cases) {
        std::vector<int> shown, expected;
        // The first pass captures the number field, the second a text field holding only the
        // expected start. Comparing the two pictures avoids any assumption about fonts or colours.
        for (const bool whole : {true, false}) {
            Real value = c.value, other = 1, wall = 2;
            String40 text = c.start;
            DialogBase d(100, 100, 400, 220);
            if (whole)
                d.AddRealField(10, 25, "", value, 10);
            else
                d.AddStringField(10, 25, "", text, 10);
            // Stands to the right on the same row and keeps the tested field from widening.
            d.AddRealField(112, 25, "", wall, 4);
            d.AddRealField(10, 50, "", other, 10);
            d.SetCheckProcedure([&](DialogBase& dialog) -> std::string {
                (whole ? shown : expected) = RowPixels(dialog, 25);
                return {};
            });
            Script({"tab", "enter"});
            d.Draw();
        }
        // Two captures that never took place would be equal, so an empty one has to stop the test
        // first.
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown, expected) << c.start;
    }
    // The caret starts at the start of a long number, at the end of a short one; typing
    // after End appends as before.
    Real longValue = 0.4478154263L, shortValue = 2.5L;
    std::vector<int> carets;
    for (Real* value : {&longValue, &shortValue}) {
        Real wall = 2;
        DialogBase d(100, 100, 400, 220);
        d.AddRealField(10, 25, "", *value, 10);
        d.AddRealField(112, 25, "", wall, 4);
        d.SetCheckProcedure([&](DialogBase& dialog) -> std::string {
            // Read on Enter with no other key pressed, so it is the opening position: 0 for the
            // long number, 3 for "2.5", after its last character.
            carets.push_back(dialog.CaretPosition());
            return {};
        });
        Script({"enter"});
        d.Draw();
    }
    DialogBase e(100, 100, 400, 220);
    e.AddRealField(10, 25, "", longValue, 10);
    // The 7 must follow the complete number, giving 0.44781542637. Had the field kept only the
    // start it shows, the result would be 0.447815427.
    Script({"end", "\"7\"", "enter"});
    e.Draw();
    EXPECT_EQ(carets, (std::vector<int>{0, 3}));
    // The expected value goes through Real as well, so that both sides have undergone the same
    // rounding.
    EXPECT_DOUBLE_EQ(static_cast<double>(longValue.Value()),
                     static_cast<double>(Real(0.44781542637L).Value()));
}

TEST_F(DialogTest, ANumberLongerThanItsFieldWidensItIntoTheRoomOfItsRow) {
    // Alone on its row, a 10-character field holding 123456789012.5 shows it whole (its
    // start alone, "1.23456789", reads as another value), as a 17-character text field
    // does; beside a control it keeps clear of it.
    for (const bool neighbour : {false, true}) {
        std::vector<int> shown, expected;
        for (const bool number : {true, false}) {
            Real value = 123456789012.5L, wall = 2, other = 1;
            // The text form of the number, 16 characters with 11 significant digits. The reference
            // field shows it whole at width 17, or only its start at width 10 when there is a
            // neighbour.
            String40 text = "1.2345678901e+11";
            DialogBase d(100, 100, 400, 220);
            if (number)
                d.AddRealField(10, 25, "", value, 10);
            else
                d.AddStringField(10, 25, "", text, neighbour ? 10 : 17);
            if (neighbour) d.AddRealField(112, 25, "", wall, 4);
            d.AddRealField(10, 50, "", other, 10);
            d.SetCheckProcedure([&](DialogBase& dialog) -> std::string {
                (number ? shown : expected) = RowPixels(dialog, 25);
                return {};
            });
            std::string held;
            // Reads the field's text at confirmation: it must be complete in both layouts, even
            // where the box has room for the first ten characters only.
            if (number) d.SetConfirmProcedure([&](DialogBase& dialog) { held = dialog.FieldText(0); });
            // The neighbour adds one stop between the tested field and the last one, hence the
            // second tab: in both layouts Enter is pressed with the focus on the field of the row
            // below.
            if (neighbour)
                Script({"tab", "tab", "enter"});
            else
                Script({"tab", "enter"});
            d.Draw();
            if (number) {
                EXPECT_EQ(held, "1.2345678901e+11");
            }
        }
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown, expected) << (neighbour ? "beside a control" : "alone");
    }
}

// A bounds dialog that measures its field boxes when a click hits no control.
class MeasuredBoundsDialog : public BoundsDialog {
  public:
    MeasuredBoundsDialog() : BoundsDialog(100, 100, 400, 300) {
        // The handler gets clicks that no control claims, so a test can trigger the measurement at
        // a chosen moment without adding a control that would alter the layout.
        OtherClicks = [this](Event&) { Measure(); };
    }
    std::vector<int> Widths;
    // Per field row, the pixels of the three characters that end its label.
    std::vector<std::string> LabelEnds;

  private:
    void Measure() {
        const Rect area = FrameClientArea(Frame);
        const int ox = FrameOriginX(Frame), oy = FrameOriginY(Frame);
        const auto border = [&](int x, int y) {
            const int c = GetPixel(ox + x, oy + y);
            return c == DarkGray || c == Blue;
        };
        // The six field rows from top to bottom, in pairs: even positions in Widths and LabelEnds
        // are maxima, odd ones minima.
        for (int y : {10, 25, 45, 60, 80, 95}) {
            // The right border of the box within the dialog, then its left border.
            int right = area.X2 - area.X1;
            while (right > 0 && !border(right, y + 4))
                --right;
            int left = right - 1;
            while (left > 0 && !border(left, y + 4))
                --left;
            Widths.push_back(right - left);
            // The character sizes used below depend on the selected font, which must be the one of
            // the labels.
            SelectFont(SystemFont);
            const int cw = CharWidth(), fh = FontHeight();
            // A picture of the label's end as text, "#" for a black pixel and "." for another. It
            // covers three characters, the length of "max" or "min", and stops 6 pixels short of
            // the box.
            std::string end;
            for (int py = y; py < y + fh; ++py)
                for (int px = left - 6 - 3 * cw; px < left - 6; ++px)
                    end += GetPixel(ox + px, oy + py) == Black ? '#' : '.';
            LabelEnds.push_back(end);
        }
    }
};

TEST_F(DialogTest, BoundsFieldsStayInsideTheDialogWithLongChannelNames) {
    Real xmax = 60, xmin = -30, pmax = 1000, pmin = 0, amax = 500, amin = 0;
    const std::string longName = "Tension aux bornes du condensateur C1";
    BoundsFields fields{xmax, xmin, pmax, pmin, amax, amin};
    // Both channels get the same long name, so nothing but the ending can tell apart the two rows
    // of a channel once the label is cut.
    fields.PName = longName;
    fields.AName = longName;
    MeasuredBoundsDialog dialog;
    // A click on the blank bottom left of the dialog, then Enter.
    PushClick(ScreenX(100, 5), ScreenY(100, 150));
    Script({"enter"});
    EXPECT_TRUE(dialog.Edit(nullptr, fields));
    SelectFont(SystemFont);
    const int cw = CharWidth();
    // Exactly six shows that the click missed every control and that the measurement ran once; the
    // indexing below relies on it.
    ASSERT_EQ(dialog.Widths.size(), 6u);
    for (int w : dialog.Widths)
        EXPECT_GE(w, 12 * cw) << "a box with room for a number";
    // The cut names keep their "max" and "min": the two rows of a channel stay apart.
    ASSERT_EQ(dialog.LabelEnds.size(), 6u);
    // Rows 2 and 4 are compared with row 0, and rows 3 and 5 with row 1. The first pair carries no
    // long name and serves as the model.
    for (std::size_t k : {2u, 4u}) {
        EXPECT_EQ(dialog.LabelEnds[k], dialog.LabelEnds[0]) << "row " << k << " ends with max";
        EXPECT_EQ(dialog.LabelEnds[k + 1], dialog.LabelEnds[1]) << "row " << k + 1 << " ends with min";
    }
    // Without this, the comparisons above would also succeed if all the pictures were the same,
    // for instance blank.
    EXPECT_NE(dialog.LabelEnds[0], dialog.LabelEnds[1]);
}

} // namespace
