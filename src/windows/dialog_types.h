#pragma once
// The program's dialog types: the yes/no question, the value-entry dialog, the bounds,
// titles and marks dialogs of a graph window, the expression dialog, and the
// confirmation procedure of the save prompt. The graph layer hands them references
// to its fields; confirmed values are written there, cancelled ones never.

#include "core/bounded_string.h"
#include "core/real.h"
#include "windows/dialog_base.h"

#include <functional>
#include <string>
#include <string_view>

namespace windows {

// The bounds, titles and marks dialogs of a graph window are edited with redrawOwner
// set: the first confirmation redraws the owner (Draw) with the new values.

// Yes/no question: the caller adds the question (AddTextLine(10, text)), sets Mode := 0,
// calls SetUpDialog (buttons "~O~ui" and "~N~on"), gives the owner and its answer
// variable, and runs Draw. "~O~ui" writes true, "~N~on" false; Esc writes nothing.
class QuestionDialog : public DialogBase {
  public:
    QuestionDialog(int x1, int y1, int x2, int y2);
    void SetUpDialog() override;
    void SetOwner(BaseWindowType* owner, bool& answer);
    // The answer given; empty after Esc.
    std::optional<bool> Answer() const { return m_answer; }

  private:
    bool* m_target = nullptr;
    std::optional<bool> m_answer;
};

// Value entry: the caller gives the title and the fields (AddRealField...) and runs
// Draw; "OK" and "Annuler" are added by Draw.
class ValueDialog : public DialogBase {
  public:
    ValueDialog(int x1, int y1, int x2, int y2);
};

// The fields a bounds dialog edits, upper bound first as the window keeps them.
struct BoundsFields {
    core::Real& XMax;
    core::Real& XMin;
    core::Real& PMax;
    core::Real& PMin;
    core::Real& AMax;
    core::Real& AMin;
    std::string_view XName = "t", PName = "P", AName = "A";
    bool AuxShown = true; // the auxiliary pair is offered
};
// The dialog refuses a lower bound that is not below its upper bound.
class BoundsDialog : public DialogBase {
  public:
    BoundsDialog(int x1, int y1, int x2, int y2);
    // Adds the controls for those fields and runs the dialog; true when confirmed.
    bool Edit(BaseWindowType* owner, const BoundsFields& fields, bool redrawOwner = false);
};

struct TitlesFields {
    core::String40& Title;
    core::String40& AbscissaName;
    core::String40& MainName;
    core::String40& AuxName;
};
class TitlesDialog : public DialogBase {
  public:
    TitlesDialog(int x1, int y1, int x2, int y2);
    bool Edit(BaseWindowType* owner, const TitlesFields& fields, bool redrawOwner = false);
};

struct MarksFields {
    bool& TimeRefShown;
    bool& MainRefShown;
    bool& AuxRefShown;
    core::Real& TimeRef;
    core::Real& MainRef;
    core::Real& AuxRef;
    bool& JoinPoints;
    bool& MarkPoints;
};
class MarksDialog : public DialogBase {
  public:
    MarksDialog(int x1, int y1, int x2, int y2);
    bool Edit(BaseWindowType* owner, const MarksFields& fields, bool redrawOwner = false);
};

// Expression entry: the caller sets the title and the edited text, calls SetUpDialog,
// gives the owner and runs Draw. On confirmation the check procedure (when given) may
// refuse the text with a message, the dialog staying open; otherwise the text is
// written and the validation procedure runs with the owner.
class ExpressionDialog : public DialogBase {
  public:
    ExpressionDialog(int x1, int y1, int x2, int y2);
    void SetText(core::String79& text);
    void SetUpDialog() override;
    using TextCheck = std::function<std::string(std::string_view text)>;
    void SetTextCheck(TextCheck check) { m_textCheck = std::move(check); }
    using Validation = std::function<void(BaseWindowType* owner)>;
    void SetValidation(Validation validation) { m_validation = std::move(validation); }

  private:
    core::String79* m_text = nullptr;
    TextCheck m_textCheck;
    Validation m_validation;
};

// Confirmation procedure of the file-name prompt: given the chosen path, returns an
// event-procedure style result (1 done, 0 refused).
using FileConfirmProcedure = std::function<int(const std::string& path)>;
// The save prompt's confirmation: a path of more than 79 characters is refused with a
// message (a cut name would write another file); otherwise `save` gets the name.
FileConfirmProcedure MakeSaveConfirmation(std::function<void(const core::String79& fileName)> save);

} // namespace windows
