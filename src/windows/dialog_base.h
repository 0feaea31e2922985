#pragma once
// Dialogs: a window with text lines, entry fields bound to the caller's variables
// (strings, Reals, integers, booleans) and buttons, run modally by Draw. Keyboard: Tab
// and Shift+Tab move between controls, typing edits the focused field (Home, End,
// Backspace, Del, Left, Right), Space toggles a check box or presses a button, Enter
// presses the focused button or confirms, Esc cancels and changes nothing. The mouse
// works on every control. Values are written back only on confirmation.

#include "core/bounded_string.h"
#include "core/real.h"
#include "windows/base_window.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace windows {

// Reads a number typed by the user: blanks around, a sign, digits with a decimal point
// or a decimal comma, an optional exponent ("1,5e-3"). Empty when it is not one.
std::optional<long double> ParseNumber(std::string_view text);
// The text an entry field starts with for a Real (up to 11 significant digits, '.').
std::string RealToFieldText(long double value);

class DialogBase : public BaseWindowType {
  public:
    // Constructor: the outer rectangle (screen); the dialog is shown by Draw.
    DialogBase(int x1, int y1, int x2, int y2);
    ~DialogBase() override;

    // Paints the controls (no modal run).
    void Refresh() override;
    int HandleKey(toolkit::Event& event) override;
    // Shows the dialog and returns once the user has closed it (Confirmed() tells how).
    // When no button was added, "OK" and "Annuler" are added at the bottom right.
    void Draw() override;
    // Ends the dialog as cancelled (nothing written).
    void Close() override;
    // Prepares the controls of a dialog type before it is given its owner. Default:
    // nothing (the caller adds the controls).
    virtual void SetUpDialog();

    // Owner: the window the dialog works on (may be nullptr).
    BaseWindowType* Owner = nullptr;
    // A byte the callers set before SetUpDialog (0 by default); the dialog types read it.
    std::uint8_t Mode = 0;

    // --- controls (frame-relative pixels; y is the top of the text) --------------------
    // A text line centred across the dialog at row y, or at (x, y).
    void AddTextLine(int y, std::string_view text);
    void AddText(int x, int y, std::string_view text);
    // Entry fields: the label at (x, y), the box after it, `size` characters wide.
    template <std::size_t N>
    void AddStringField(int x, int y, std::string_view label, core::BoundedString<N>& value, int size) {
        AddTextField(x, y, label, value.str(), N, size, [&value](const std::string& text) { value = text; });
    }
    void AddRealField(int x, int y, std::string_view label, core::Real& value, int size);
    // The end of the last field's label that a cut never takes ("Tension… max"): what
    // tells two fields of one name apart stays in view.
    void KeepLabelEnd(std::string_view end);
    template <typename Integer,
              typename = std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>>>
    void AddIntegerField(int x, int y, std::string_view label, Integer& value, int size) {
        AddIntegerFieldImpl(x, y, label, static_cast<long long>(value), std::numeric_limits<Integer>::min(),
                            std::numeric_limits<Integer>::max(), size,
                            [&value](long long v) { value = static_cast<Integer>(v); });
    }
    // A check box with the label at its right.
    void AddCheckField(int x, int y, std::string_view label, bool& value);
    // Buttons: the label with its hot letter between tildes. The procedure runs when the
    // button is pressed; it may call Confirm or Cancel.
    using ButtonProcedure = std::function<void(DialogBase&)>;
    void AddButton(int x, int y, std::string_view label, ButtonProcedure procedure);
    void AddOkButton(int x, int y, std::string_view label = "~O~K");
    void AddCancelButton(int x, int y, std::string_view label = "~A~nnuler");

    // Reads every field; when one does not read, says so in the dialog, focuses it and
    // returns false (the dialog stays open, no variable changes). Otherwise checks the
    // values with the check procedure, writes them all to their variables, closes the
    // dialog and then runs the confirmation procedure.
    bool Confirm();
    void Cancel();
    bool Confirmed() const { return m_confirmed; }
    bool Finished() const { return m_finished; }

    // Checks the values before anything is written: returns an empty text to accept, or
    // the French message to show (the dialog stays open).
    using CheckProcedure = std::function<std::string(DialogBase&)>;
    void SetCheckProcedure(CheckProcedure procedure) { m_check = std::move(procedure); }
    // Runs after the values were written and the dialog closed.
    using ConfirmProcedure = std::function<void(DialogBase&)>;
    void SetConfirmProcedure(ConfirmProcedure procedure) { m_onConfirm = std::move(procedure); }

    // The text a field holds now (the user's edits), by control order of the fields
    // from 0; for check procedures and tests.
    std::string FieldText(int field) const;
    void SetFieldText(int field, std::string_view text);
    int FieldCount() const;
    // The message line (a bad number...), empty when none.
    const std::string& Message() const { return m_message; }
    void ShowMessage(std::string_view text);
    // The labels of the controls a hot letter presses (buttons and check boxes), as added.
    std::vector<std::string> HotLabels() const;
    // Index of the focused control (fields, check boxes and buttons in order of adding).
    int FocusedControl() const { return m_focus; }
    void FocusControl(int control);
    int ControlCount() const;
    // Caret position (characters) in the focused field.
    int CaretPosition() const;

    struct Control;

  protected:
    void AddTextField(int x, int y, std::string_view label, const std::string& initial, std::size_t maxLength,
                      int size, std::function<void(const std::string&)> store);
    void AddIntegerFieldImpl(int x, int y, std::string_view label, long long initial, long long minimum,
                             long long maximum, int size, std::function<void(long long)> store);
    void FinishDialog(bool confirmed);
    // Clicks inside the dialog that hit no control (frame-relative event).
    std::function<void(toolkit::Event&)> OtherClicks;

  private:
    void PaintControls();
    void PaintControl(const Control& control);
    int ControlAt(int x, int y) const;
    void Press(int control);
    void EditKey(Control& field, toolkit::Event& event);
    void MoveFocus(int delta);
    int HotLetterControl(char32_t letter) const;
    void ClickControl(toolkit::Event& event);

    std::vector<std::unique_ptr<Control>> m_controls;
    struct TextItem {
        int X, Y;
        bool Centred;
        std::string Text;
    };
    std::vector<TextItem> m_texts;
    int m_focus = -1;
    bool m_hasButtons = false;
    bool m_confirmed = false;
    bool m_finished = false;
    bool m_running = false;
    std::string m_message;
    CheckProcedure m_check;
    ConfirmProcedure m_onConfirm;
};

// Runs the observer as each dialog is shown, every control added; nullptr stops it.
void SetDialogShownObserver(std::function<void(const DialogBase&)> observer);

} // namespace windows
