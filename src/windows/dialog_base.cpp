// Dialogs: controls, keyboard and mouse editing, validation and the modal run.

#include "windows/dialog_base.h"

#include "toolkit/controls.h"
#include "windows/windows_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

using namespace core;
using namespace toolkit;

namespace windows {

// --- numbers ---------------------------------------------------------------------------

std::optional<long double> ParseNumber(std::string_view text) {
    // Two indices close in on the text, so a field of blanks leaves an empty string, which the
    // digit count below then refuses.
    std::size_t begin = 0, end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\t'))
        ++begin;
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    std::string s(text.substr(begin, end - begin));
    // Strict shape: sign, digits, one decimal separator, digits, exponent. Anything
    // else ("inf", hexadecimal, two separators) is not a number here.
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    // A comma is accepted as the decimal separator and turned into a point in the local copy,
    // because from_chars knows only the point: "1,5" gives 1.5.
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        s[i] = '.';
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    // Digits on both sides of the separator are counted together, so ".5" and "5." pass while "-"
    // and "." do not.
    if (digits == 0) return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    // Whatever the shape above did not consume, such as a unit or a second separator, makes the
    // whole text invalid instead of being ignored.
    if (i != s.size()) return std::nullopt;
    const char* first = s.data();
    // from_chars takes a leading minus but not a leading plus, so the plus is stepped over.
    if (*first == '+') ++first;
    long double value = 0;
    const auto result = std::from_chars(first, s.data() + s.size(), value);
    // A well-formed number beyond long double gives nullopt as well, so callers cannot tell it
    // from text that is no number.
    if (result.ec == std::errc::result_out_of_range) return std::nullopt;
    if (result.ec != std::errc() || result.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

// Gives at most 11 significant digits without trailing zeros, and switches to an exponent for
// large values: 0.5 gives "0.5" and 123456789012.5 gives "1.2345678901e+11". ParseNumber reads
// both forms back.
std::string RealToFieldText(long double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.11Lg", value);
    return buffer;
}

// --- controls --------------------------------------------------------------------------

struct DialogBase::Control {
    // One record serves every kind of control; the members that belong to other kinds keep their
    // defaults. AddRealField and AddIntegerFieldImpl create a TextField first and then change its
    // Type.
    enum Kind { TextField, RealField, IntegerField, CheckField, ButtonControl };
    Kind Type = TextField;
    int X = 0, Y = 0;
    std::string Label;
    std::string LabelEnd; // drawn after Label, never cut
    Rect Box;             // frame-relative: the part a click selects
    // Fields.
    std::u32string Text;
    // Counted in code points of Text, not in UTF-8 bytes.
    std::size_t MaxLength = 255;
    // Wanted width of the box in characters, at least 1. PaintControl may make the box narrower,
    // or wider for numbers.
    int Size = 10;
    // Index into Text from 0 to its size; the caret stands before the character at that index.
    int Caret = 0;
    // Index of the first character shown in the box. PaintControl adjusts it so that the caret
    // stays visible.
    int Scroll = 0;
    // The text was set, not typed: until the user edits or moves in the field, a text
    // wider than the box shows its start, with the caret there.
    bool Fresh = true;
    std::function<void(const std::string&)> StoreText;
    // Points at the caller's variable, which must live until the dialog has finished; Confirm
    // writes through it.
    Real* RealTarget = nullptr;
    // Both limits are inclusive.
    long long Minimum = 0, Maximum = 0;
    std::function<void(long long)> StoreInteger;
    // Check boxes.
    bool* BoolTarget = nullptr;
    // Working copy of the caller's bool. Press toggles this one and Confirm copies it back, so a
    // cancelled dialog leaves the variable as it was.
    bool Checked = false;
    // Buttons.
    ButtonProcedure Procedure;
    // Null until Draw has defined the button; Draw uses this to avoid defining the same one twice.
    toolkit::Button* ToolkitButton = nullptr;

    bool IsField() const { return Type == TextField || Type == RealField || Type == IntegerField; }
};

namespace {

// Pixels between a box edge and its text. PaintControl and ClickControl must use the same value,
// or clicks would put the caret beside the wrong character.
constexpr int FieldPad = 3;
constexpr int FieldEdgeMargin = 6;    // between a field box and the dialog's right edge
constexpr int MinimumFieldChars = 12; // a long label is cut before its box gets narrower

// The longest start of `label` that fits `width` pixels with the font's cut mark after it
// ("…", or "..." in a face without it).
std::string CutLabel(const std::string& label, int width) {
    // A label that fits comes back unchanged. Otherwise whole code points are dropped from the
    // end, so no UTF-8 sequence is split; when the width is too small even for the mark, the mark
    // alone is returned.
    if (TextWidth(label) <= width) return label;
    const std::string mark(CutMark());
    std::u32string text = Utf8ToU32(label);
    while (!text.empty() && TextWidth(U32ToUtf8(text) + mark) > width)
        text.pop_back();
    return U32ToUtf8(text) + mark;
}

} // namespace

// The window starts hidden; Draw opens it and runs it. Since DisposeOnClose is false, closing does
// not delete the object, and its maker can still use it afterwards.
DialogBase::DialogBase(int x1, int y1, int x2, int y2) : BaseWindowType(x1, y1, x2, y2, NotOpened) {
    DisposeOnClose = false;
    SetFont(SystemFont);
}

// Defined here because destroying the owned controls needs the complete Control type.
DialogBase::~DialogBase() = default;

void DialogBase::SetUpDialog() {}

void DialogBase::AddTextLine(int y, std::string_view text) {
    m_texts.push_back({0, y, true, std::string(text)});
}

void DialogBase::KeepLabelEnd(std::string_view end) {
    // Acts on the control added last, so it must directly follow the call that added the field;
    // after a button or check box it does nothing.
    if (m_controls.empty() || !m_controls.back()->IsField()) return;
    m_controls.back()->LabelEnd = end;
}

void DialogBase::AddText(int x, int y, std::string_view text) {
    m_texts.push_back({x, y, false, std::string(text)});
}

void DialogBase::AddTextField(int x, int y, std::string_view label, const std::string& initial,
                              std::size_t maxLength, int size,
                              std::function<void(const std::string&)> store) {
    auto c = std::make_unique<Control>();
    c->Type = Control::TextField;
    c->X = x;
    c->Y = y;
    c->Label = label;
    c->Text = Utf8ToU32(initial);
    c->MaxLength = maxLength;
    // The initial text obeys the same limit as typing: with a maxLength of 5, "abcdefg" becomes
    // "abcde".
    if (c->Text.size() > maxLength) c->Text.resize(maxLength);
    c->Size = std::max(1, size);
    c->Caret = static_cast<int>(c->Text.size());
    c->StoreText = std::move(store);
    m_controls.push_back(std::move(c));
}

void DialogBase::AddRealField(int x, int y, std::string_view label, Real& value, int size) {
    // No store function is given, because Confirm writes real fields through RealTarget. The
    // reference is kept as a pointer, so the variable must outlive the dialog run.
    AddTextField(x, y, label, RealToFieldText(value.Value()), 40, size, nullptr);
    m_controls.back()->Type = Control::RealField;
    m_controls.back()->RealTarget = &value;
}

void DialogBase::AddIntegerFieldImpl(int x, int y, std::string_view label, long long initial,
                                     long long minimum, long long maximum, int size,
                                     std::function<void(long long)> store) {
    AddTextField(x, y, label, std::to_string(initial), 24, size, nullptr);
    Control& c = *m_controls.back();
    c.Type = Control::IntegerField;
    c.Minimum = minimum;
    c.Maximum = maximum;
    c.StoreInteger = std::move(store);
}

void DialogBase::AddCheckField(int x, int y, std::string_view label, bool& value) {
    auto c = std::make_unique<Control>();
    c->Type = Control::CheckField;
    c->X = x;
    c->Y = y;
    c->Label = label;
    c->BoolTarget = &value;
    c->Checked = value;
    m_controls.push_back(std::move(c));
}

void DialogBase::AddButton(int x, int y, std::string_view label, ButtonProcedure procedure) {
    auto c = std::make_unique<Control>();
    c->Type = Control::ButtonControl;
    c->X = x;
    c->Y = y;
    c->Label = label;
    c->Procedure = std::move(procedure);
    m_controls.push_back(std::move(c));
    // Any button added by the caller, whatever it does, keeps Draw from adding its default OK and
    // Cancel pair.
    m_hasButtons = true;
    if (Frame) {
        RedrawFrame(Frame);
    }
}

void DialogBase::AddOkButton(int x, int y, std::string_view label) {
    AddButton(x, y, label, [](DialogBase& d) { d.Confirm(); });
}

void DialogBase::AddCancelButton(int x, int y, std::string_view label) {
    AddButton(x, y, label, [](DialogBase& d) { d.Cancel(); });
}

int DialogBase::FieldCount() const {
    return static_cast<int>(
        std::count_if(m_controls.begin(), m_controls.end(), [](const auto& c) { return c->IsField(); }));
}

namespace {
// Field numbers count only text, real and integer fields from 0, whereas m_focus, Press and
// FocusControl count all controls. With a check box, a field, a button and a field, field 1 is
// control 3. A number out of range gives nullptr.
template <typename Controls> auto* NthField(Controls& controls, int field) {
    for (auto& c : controls)
        if (c->IsField() && field-- == 0) return c.get();
    return static_cast<decltype(controls.front().get())>(nullptr);
}
} // namespace

std::string DialogBase::FieldText(int field) const {
    const Control* c = NthField(m_controls, field);
    return c ? U32ToUtf8(c->Text) : std::string();
}

void DialogBase::SetFieldText(int field, std::string_view text) {
    Control* c = NthField(m_controls, field);
    if (!c) return;
    c->Text = Utf8ToU32(text);
    if (c->Text.size() > c->MaxLength) c->Text.resize(c->MaxLength);
    c->Caret = static_cast<int>(c->Text.size());
    // Marks the text as set, so that PaintControl shows the start of a text wider than its box
    // instead of the end where the caret was just put.
    c->Fresh = true;
    if (Frame) RedrawFrame(Frame);
}

int DialogBase::ControlCount() const {
    return static_cast<int>(m_controls.size());
}

int DialogBase::CaretPosition() const {
    if (m_focus < 0 || m_focus >= ControlCount()) return 0;
    return m_controls[m_focus]->Caret;
}

void DialogBase::FocusControl(int control) {
    if (control < 0 || control >= ControlCount()) return;
    m_focus = control;
    if (Frame) RedrawFrame(Frame);
}

void DialogBase::MoveFocus(int delta) {
    const int n = ControlCount();
    if (n == 0) return;
    // Wraps at both ends. The second "+ n" is needed because % keeps the sign: from control 0 of 4
    // with delta -1, (-1 % 4 + 4) % 4 gives 3. Without a focus, control 0 is taken whatever the
    // delta.
    m_focus = ((m_focus < 0 ? 0 : m_focus + delta) % n + n) % n;
    if (Frame) RedrawFrame(Frame);
}

void DialogBase::ShowMessage(std::string_view text) {
    m_message = text;
    if (Frame) RedrawFrame(Frame);
}

// --- validation --------------------------------------------------------------------------

bool DialogBase::Confirm() {
    // A dialog that has already ended stores nothing again and just reports how it ended.
    if (m_finished) return m_confirmed;
    // First read everything, so that a bad field leaves every variable as it was.
    std::vector<long double> reals(m_controls.size());
    // Both vectors are indexed by control number, so the storing pass finds each value at its
    // control's index.
    std::vector<long long> integers(m_controls.size());
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        Control& c = *m_controls[i];
        if (c.Type != Control::RealField && c.Type != Control::IntegerField) continue;
        const std::string text = U32ToUtf8(c.Text);
        // Labels are padded with blanks to line their boxes up; the message names the
        // field without them.
        std::string name = c.Label.empty() ? text : c.Label + c.LabelEnd;
        // For a label of blanks only, find_first_not_of gives npos, which min turns into the full
        // length, so the name becomes empty. On an empty name the next line computes npos + 1,
        // which is 0, and is harmless.
        name.erase(0, std::min(name.size(), name.find_first_not_of(' ')));
        name.erase(name.find_last_not_of(' ') + 1);
        const std::optional<long double> value = ParseNumber(text);
        std::string problem;
        if (!value) {
            problem = "« " + name + " » : ce n'est pas un nombre";
        } else if (c.Type == Control::RealField) {
            if (!Real::Checked(*value))
                problem = "« " + name + " » : nombre trop grand";
            else
                reals[i] = *value;
        } else {
            // The test is on the value, not on the spelling: "1e3" and "5.0" are accepted as
            // integers, "2.5" is not.
            if (*value != std::floor(*value))
                problem = "« " + name + " » : nombre entier attendu";
            else if (*value < static_cast<long double>(c.Minimum) ||
                     *value > static_cast<long double>(c.Maximum))
                problem = "« " + name + " » : nombre hors limites";
            else
                integers[i] = static_cast<long long>(*value);
        }
        if (!problem.empty()) {
            // The first bad field gets the focus with the caret at its end. The dialog stays open
            // and nothing has been stored yet.
            m_focus = static_cast<int>(i);
            c.Caret = static_cast<int>(c.Text.size());
            ShowMessage(problem);
            return false;
        }
    }
    // The caller's check runs once every number has been read but before anything is stored. It
    // must therefore look at the field texts, since the target variables still hold their old
    // values. An empty result means no objection.
    if (m_check) {
        const std::string problem = m_check(*this);
        if (!problem.empty()) {
            ShowMessage(problem);
            return false;
        }
    }
    // Storing happens in a second pass that has no failure exit, so either all controls are
    // written or none.
    for (std::size_t i = 0; i < m_controls.size(); ++i) {
        Control& c = *m_controls[i];
        switch (c.Type) {
        case Control::TextField:
            if (c.StoreText) c.StoreText(U32ToUtf8(c.Text));
            break;
        case Control::RealField:
            *c.RealTarget = Real(reals[i]);
            break;
        case Control::IntegerField:
            c.StoreInteger(integers[i]);
            break;
        case Control::CheckField:
            *c.BoolTarget = c.Checked;
            break;
        case Control::ButtonControl:
            break;
        }
    }
    FinishDialog(true);
    return true;
}

void DialogBase::Cancel() {
    FinishDialog(false);
}

void DialogBase::FinishDialog(bool confirmed) {
    // The first outcome wins: a Close or Cancel that arrives after Confirm cannot turn the result
    // into a cancellation.
    if (m_finished) return;
    m_confirmed = confirmed;
    // Set before the window is closed, so that a call coming back here during the closing returns
    // at once.
    m_finished = true;
    // Closing from inside one of the frame's own procedures is safe: the toolkit keeps
    // the frame until the current event is done.
    if (Record) CloseWindow(Record);
    // During a modal run the callback is left to the end of Draw, after the loop has returned.
    // Here it serves only a dialog confirmed without one, so it runs once either way.
    if (!m_running && confirmed && m_onConfirm) m_onConfirm(*this);
}

void DialogBase::Close() {
    // Closing counts as cancelling, unless the dialog has already finished.
    FinishDialog(false);
}

// --- modal run -----------------------------------------------------------------------------

void DialogBase::Draw() {
    // While the dialog runs, a further Draw only asks for a repaint; it must not start a second
    // modal loop inside the first.
    if (m_running) {
        if (Frame) RedrawFrame(Frame);
        return;
    }
    // A dialog runs once: after it has finished, Draw does nothing.
    if (m_finished || !Record) return;
    Open();
    if (!Frame) return;
    if (!m_hasButtons) {
        const int y = ClientHeight - 30;
        AddOkButton(ClientWidth - 150, y);
        AddCancelButton(ClientWidth - 80, y);
    }
    // The observer is called before the modal loop, when the default buttons are already in the
    // list but the dialog does not yet accept input.
    if (WindowsCtx().dialogShown) WindowsCtx().dialogShown(*this);
    for (int i = 0; i < ControlCount(); ++i) {
        Control& c = *m_controls[i];
        if (c.Type != Control::ButtonControl || c.ToolkitButton) continue;
        // HotTextWidth and FontHeight measure the selected font, so the button's font must be
        // selected before its size is worked out.
        SelectFont(SmallFont);
        const int w = HotTextWidth(c.Label) + 14;
        const int h = FontHeight() + 4;
        // Box corners are inclusive, hence the -1. With X 100, Y 200, a width of 60 and a height
        // of 12 the box is 100, 197, 159, 208.
        c.Box = {c.X, c.Y - 3, c.X + w - 1, c.Y - 3 + h - 1};
        c.ToolkitButton = DefineTextButton(Frame, c.Box, 7, 2, c.Label, [this, i](Event& event) {
            // Pressing may close the dialog, so the guard delays any deletion of closed windows
            // until this procedure has returned.
            CallGuard guard;
            if (TrackButton(event)) Press(i);
            return 1;
        });
    }
    DefineClickArea(Frame, FrameClientArea(Frame), [this](Event& event) {
        CallGuard guard;
        ClickControl(event);
        return 1;
    });
    SetFrameModal(Frame, true);
    // Keeps a focus chosen earlier through FocusControl; otherwise the first control gets it.
    if (m_focus < 0 && ControlCount() > 0) m_focus = 0;
    RedrawFrame(Frame);
    // Must be set before the loop starts: Draw and FinishDialog both test it to tell a modal run
    // from any other state.
    m_running = true;
    {
        CallGuard guard;
        // The loop ends when the dialog finishes or when its frame disappears for another reason.
        RunModalLoop([this] { return m_finished || !Frame; });
    }
    m_running = false;
    // Input ended (scripts) or the frame went: the same as Esc.
    if (!m_finished) CloseRequest();
    // CloseRequest is virtual and an override may leave the dialog unfinished; this makes sure it
    // ends as cancelled.
    if (!m_finished) FinishDialog(false);
    if (Record) CloseWindow(Record);
    // Runs after the window has been closed and m_running cleared, so the callback is outside the
    // modal loop.
    if (m_confirmed && m_onConfirm) m_onConfirm(*this);
}

void DialogBase::Press(int control) {
    // Clicks, hot letters, Space and Enter all end up here. Pressing a field has no effect, and
    // after the dialog has finished no button procedure runs any more.
    if (control < 0 || control >= ControlCount() || m_finished) return;
    Control& c = *m_controls[control];
    if (c.Type == Control::CheckField) {
        c.Checked = !c.Checked;
        m_focus = control;
        if (Frame) RedrawFrame(Frame);
    } else if (c.Type == Control::ButtonControl && c.Procedure) {
        c.Procedure(*this);
    }
}

// --- keyboard ---------------------------------------------------------------------------------

std::vector<std::string> DialogBase::HotLabels() const {
    std::vector<std::string> labels;
    for (const auto& c : m_controls)
        if (c->Type == Control::ButtonControl || c->Type == Control::CheckField) labels.push_back(c->Label);
    return labels;
}

void SetDialogShownObserver(std::function<void(const DialogBase&)> observer) {
    WindowsCtx().dialogShown = std::move(observer);
}

int DialogBase::HotLetterControl(char32_t letter) const {
    // Only a to z are folded to capitals; digits and accented letters are compared as they are.
    if (letter >= U'a' && letter <= U'z') letter = letter - U'a' + U'A';
    for (int i = 0; i < ControlCount(); ++i) {
        const Control& c = *m_controls[i];
        // A letter of 0, which HandleKey passes when a key has no character, never matches. If two
        // controls share a hot letter, the first one added wins.
        if ((c.Type == Control::ButtonControl || c.Type == Control::CheckField) &&
            HotLetter(c.Label) == letter && letter != 0)
            return i;
    }
    return -1;
}

int DialogBase::HandleKey(Event& event) {
    // Keys that still arrive after the end are swallowed by reporting them as handled.
    if (m_finished) return 1;
    Control* focused = (m_focus >= 0 && m_focus < ControlCount()) ? m_controls[m_focus].get() : nullptr;
    if (event.Kind == EventKind::Text) {
        // With a field focused, typed letters are text; plain hot letters work only when the focus
        // is elsewhere. Alt with the letter works in both cases.
        if (focused && focused->IsField()) {
            EditKey(*focused, event);
        } else {
            std::size_t i = 0;
            const char32_t letter = event.Text.empty() ? 0 : DecodeUtf8(event.Text, i);
            const int hot = HotLetterControl(letter);
            if (hot >= 0) Press(hot);
        }
        return 1;
    }
    if (event.Kind != EventKind::Key) return 0;
    const int scan = KeyScan(event.Key);
    const int shift = KeyShift(event.Key);
    if (shift & AltBit) {
        // Alt with a letter, or with a key of the digit row for a hot digit ("sortie ~3~").
        char hotKey = ScanLetter(scan);
        // The digit row has scan codes 2 to 10 for 1 to 9 and 11 for 0, so scan code 4 gives '1' +
        // 2, which is '3'.
        if (!hotKey && scan >= 2 && scan <= 11)
            hotKey = scan == 11 ? '0' : static_cast<char>('1' + (scan - 2));
        const int hot = HotLetterControl(static_cast<unsigned char>(hotKey));
        if (hot >= 0) Press(hot);
        return 1;
    }
    switch (scan) {
    case ScanEsc:
        CloseRequest();
        return 1;
    case ScanTab:
        MoveFocus((shift & ShiftBit) ? -1 : 1);
        return 1;
    case ScanUp:
        MoveFocus(-1);
        return 1;
    case ScanDown:
        MoveFocus(1);
        return 1;
    case ScanEnter:
        // Enter presses a focused button, so Enter on Cancel cancels; on any other control it
        // confirms the whole dialog.
        if (focused && (focused->Type == Control::ButtonControl))
            Press(m_focus);
        else
            Confirm();
        return 1;
    case ScanSpace:
        // In a field the key event for Space does nothing, as the blank itself is inserted from
        // the Text event.
        if (focused && !focused->IsField()) Press(m_focus);
        return 1;
    default:
        if (focused && focused->IsField()) EditKey(*focused, event);
        return 1;
    }
}

void DialogBase::EditKey(Control& field, Event& event) {
    const int length = static_cast<int>(field.Text.size());
    field.Fresh = false;
    // The caret is used as an index for inserting and erasing below, so it is first forced into
    // the current text.
    field.Caret = std::clamp(field.Caret, 0, length);
    if (event.Kind == EventKind::Text) {
        for (char32_t c : Utf8ToU32(event.Text)) {
            // Control characters are skipped, and once MaxLength is reached the remaining
            // characters are dropped, so a long insertion is cut instead of refused.
            if (c < 32 || field.Text.size() >= field.MaxLength) continue;
            field.Text.insert(field.Text.begin() + field.Caret, c);
            ++field.Caret;
        }
    } else {
        switch (KeyScan(event.Key)) {
        case ScanHome:
            field.Caret = 0;
            break;
        case ScanEnd:
            field.Caret = length;
            break;
        case ScanLeft:
            field.Caret = std::max(0, field.Caret - 1);
            break;
        case ScanRight:
            field.Caret = std::min(length, field.Caret + 1);
            break;
        case ScanBackspace:
            if (field.Caret > 0) {
                field.Text.erase(field.Caret - 1, 1);
                --field.Caret;
            }
            break;
        case ScanDel:
            if (field.Caret < length) field.Text.erase(field.Caret, 1);
            break;
        default:
            // Keys without a meaning in a field leave the message standing and cause no repaint.
            return;
        }
    }
    // An edit or caret key takes away the last error message, which may no longer apply.
    if (!m_message.empty()) m_message.clear();
    if (Frame) RedrawFrame(Frame);
}

// --- mouse -------------------------------------------------------------------------------------

int DialogBase::ControlAt(int x, int y) const {
    for (int i = 0; i < ControlCount(); ++i)
        if (m_controls[i]->Box.Contains(x, y)) return i;
    return -1;
}

void DialogBase::ClickControl(Event& event) {
    // Releases and movements are ignored, so one click does not toggle a check box twice.
    if (event.Kind == EventKind::MouseUp || event.Kind == EventKind::MouseMove) return;
    const int i = ControlAt(event.X, event.Y);
    if (i < 0) {
        if (OtherClicks) OtherClicks(event);
        return;
    }
    Control& c = *m_controls[i];
    if (c.IsField()) {
        m_focus = i;
        // Without this, the next repaint would move the caret of an overlong fresh text back to
        // the start and lose the clicked position.
        c.Fresh = false;
        SelectFont(WindowFont());
        const int cw = std::max(1, CharWidth());
        const int textX = c.Box.X1 + FieldPad;
        // Adding half a character rounds to the nearest gap between characters. With a width of 8
        // and a click 13 pixels into the text, (13 + 4) / 8 is 2; a Scroll of 5 makes the caret 7.
        // This relies on all characters having the same width.
        c.Caret = std::clamp(c.Scroll + (event.X - textX + cw / 2) / cw, 0, static_cast<int>(c.Text.size()));
        if (Frame) RedrawFrame(Frame);
    } else {
        Press(i);
    }
}

// --- painting ----------------------------------------------------------------------------------

void DialogBase::Refresh() {
    // The toolkit's repaint must not go through Draw, which runs the modal loop.
    PaintControls();
}

void DialogBase::PaintControls() {
    if (!Frame) return;
    ClientWidth = OuterWidth();
    ClientHeight = OuterHeight();
    BeginDrawing();
    SelectFont(WindowFont());
    SetTextJustify(0, 2);
    for (const TextItem& t : m_texts) {
        const int x = t.Centred ? std::max(0, (ClientWidth - TextWidth(t.Text)) / 2) : t.X;
        DrawText(x, t.Y, Black, CopyMode, t.Text);
    }
    for (auto& c : m_controls)
        PaintControl(*c);
    if (!m_message.empty()) {
        // Broken into lines that fit, the last one at the bottom of the dialog; a line
        // beside buttons stops short of them.
        SelectFont(WindowFont());
        const int lh = FontHeight() + 1;
        std::vector<std::string> words;
        // Splits the message at each blank; two blanks in a row give an empty word, which the
        // joining below turns back into a blank.
        for (std::size_t i = 0; i < m_message.size();) {
            std::size_t end = m_message.find(' ', i);
            if (end == std::string::npos) end = m_message.size();
            words.push_back(m_message.substr(i, end - i));
            i = end + 1;
        }
        // Usable width of a text line covering these rows: 4 pixels are kept at each side, and
        // also to the left of any button that the rows touch.
        const auto widthAt = [this](int top, int bottom) {
            int right = ClientWidth - 4;
            for (const auto& c : m_controls)
                if (c->Type == Control::ButtonControl && c->Box.Y1 <= bottom && c->Box.Y2 >= top)
                    right = std::min(right, c->Box.X1 - 4);
            return right - 4;
        };
        std::vector<std::string> lines;
        // The room of a line depends on its height beside the buttons, and that depends on how
        // many lines there are. So the break is tried anew for 1, 2 and more lines until all words
        // fit.
        for (int count = 1; count <= 8; ++count) {
            lines.assign(1, std::string());
            std::size_t w = 0;
            const int top = ClientHeight - 2 - lh * count;
            while (w < words.size()) {
                const int row = static_cast<int>(lines.size()) - 1;
                const int room = widthAt(top + row * lh, top + row * lh + lh - 1);
                const std::string joined = lines.back().empty() ? words[w] : lines.back() + " " + words[w];
                // An empty line takes its word even when the word is too wide; otherwise the loop
                // would never get past it.
                if (lines.back().empty() || TextWidth(joined) <= room) {
                    lines.back() = joined;
                    ++w;
                } else if (static_cast<int>(lines.size()) < count || count == 8) {
                    // At the last attempt, 8, lines are added without limit, so a very long
                    // message is still drawn whole.
                    lines.emplace_back();
                } else {
                    break;
                }
            }
            if (w == words.size()) break;
        }
        // With a height of 200, a line height of 9 and two lines, they start at 180 and 189, and
        // the last one ends 2 pixels above the bottom.
        int y = ClientHeight - 2 - lh * static_cast<int>(lines.size());
        for (const std::string& line : lines) {
            DrawText(4, y, Red, CopyMode, line);
            y += lh;
        }
    }
    EndDrawing();
}

void DialogBase::PaintControl(const Control& control) {
    // Painting also lays the control out: Box, Caret and Scroll are written back here, and
    // ControlAt and ClickControl depend on them.
    Control& c = const_cast<Control&>(control);
    SelectFont(WindowFont());
    const int fh = FontHeight();
    const int cw = std::max(1, CharWidth());
    const bool focused = m_focus >= 0 && m_controls[m_focus].get() == &control;
    if (c.IsField()) {
        int x = c.X;
        if (!c.Label.empty()) {
            // A label too long for the dialog (a long channel name) is cut so that its
            // box keeps room for a number.
            const int boxWidth = std::min(c.Size, MinimumFieldChars) * cw + 2 * FieldPad;
            // The width of LabelEnd is taken off before cutting, so only Label gets shorter and
            // the end stays readable.
            const std::string label =
                CutLabel(c.Label, ClientWidth - FieldEdgeMargin - boxWidth - 6 - x - TextWidth(c.LabelEnd)) +
                c.LabelEnd;
            DrawText(x, c.Y, Black, CopyMode, label);
            x += TextWidth(label) + 6;
        }
        // The box stays inside the dialog and clear of the controls to its right on its
        // row; a number longer than the box's size widens it into that room, so that it
        // is read whole ("1.23456789" of 123456789012.5 would read as another value). A
        // narrower box scrolls its text.
        int right = ClientWidth - FieldEdgeMargin;
        // Looks for controls further right whose row overlaps this one within a font height, and
        // stops two characters short of the nearest.
        for (const auto& other : m_controls)
            if (other.get() != &c && other->X > c.X && other->Y < c.Y + fh && other->Y + fh > c.Y)
                right = std::min(right, other->X - 2 * cw);
        const int room = (right - x - 2 * FieldPad) / cw;
        int wanted = c.Size;
        // The extra character leaves room for the caret after the last digit: 14 characters in a
        // field of size 10 ask for 15.
        if (c.Type == Control::RealField || c.Type == Control::IntegerField)
            wanted = std::max(wanted, static_cast<int>(c.Text.size()) + 1);
        // At least one character is shown even when the room is zero or negative. Size is never
        // below 1, so the bounds given to clamp are in order.
        const int visible = std::clamp(std::min(room, wanted), 1, wanted);
        c.Box = {x, c.Y - 2, x + visible * cw + 2 * FieldPad - 1, c.Y + fh + 1};
        if (c.Fresh && static_cast<int>(c.Text.size()) > visible) c.Caret = c.Scroll = 0;
        if (c.Caret < c.Scroll) c.Scroll = c.Caret;
        // Scrolls just far enough to show the caret: with 10 visible characters and the caret at
        // 13, Scroll becomes 3. The line before does the same towards the start.
        if (c.Caret > c.Scroll + visible) c.Scroll = c.Caret - visible;
        // substr throws when its start lies beyond the end of the text, so Scroll must not exceed
        // the length, which may have shrunk.
        c.Scroll = std::clamp(c.Scroll, 0, std::max(0, static_cast<int>(c.Text.size())));
        FillBox(c.Box, White);
        SetColor(focused ? Blue : DarkGray);
        SetLineStyle(SolidLine, 1);
        Rectangle(c.Box.X1, c.Box.Y1, c.Box.X2, c.Box.Y2);
        const std::u32string shown = c.Text.substr(c.Scroll, visible);
        DrawText(c.Box.X1 + FieldPad, c.Y, Black, CopyMode, U32ToUtf8(shown));
        if (focused) {
            const int cx = c.Box.X1 + FieldPad + (c.Caret - c.Scroll) * cw;
            FillBox({cx, c.Y - 1, cx, c.Y + fh}, Black);
        }
    } else if (c.Type == Control::CheckField) {
        const int size = std::max(8, fh);
        // The click box takes in the label as well, so clicking the words toggles the check box
        // too.
        c.Box = {c.X, c.Y - 1, c.X + size + 6 + HotTextWidth(c.Label), c.Y + size - 2};
        const Rect box{c.X, c.Y - 1, c.X + size - 1, c.Y + size - 2};
        FillBox(box, White);
        SetColor(focused ? Blue : Black);
        SetLineStyle(SolidLine, 1);
        Rectangle(box.X1, box.Y1, box.X2, box.Y2);
        if (c.Checked) {
            Line(box.X1 + 2, box.Y1 + 2, box.X2 - 2, box.Y2 - 2);
            Line(box.X1 + 2, box.Y2 - 2, box.X2 - 2, box.Y1 + 2);
        }
        DrawHotText(c.X + size + 4, c.Y, Black, c.Label);
    } else if (focused) {
        // Buttons get only their focus outline here, 2 pixels outside the box that Draw gave to
        // the toolkit.
        SetColor(Blue);
        SetLineStyle(SolidLine, 1);
        Rectangle(c.Box.X1 - 2, c.Box.Y1 - 2, c.Box.X2 + 2, c.Box.Y2 + 2);
    }
}

} // namespace windows
