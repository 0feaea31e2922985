// The dialog types of the program and the save prompt's confirmation.

#include "windows/dialog_types.h"

#include "windows/message_box.h"

using namespace core;

namespace windows {

namespace {

// After a confirmed dialog of the graph window, the owner shows the new values: once,
// at the first confirmation.
DialogBase::ConfirmProcedure RedrawingOwner(bool redraw) {
    // The lambda is mutable because it keeps its own copy of the flag between calls: with redraw
    // true, the first call draws and later calls return at once; with false, no call draws.
    return [redraw](DialogBase& d) mutable {
        if (!redraw) return;
        redraw = false;
        // The owner is optional and may have been closed by now, so both are tested before
        // drawing.
        if (d.Owner && d.Owner->IsOpen()) d.Owner->Draw();
    };
}

} // namespace

QuestionDialog::QuestionDialog(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

void QuestionDialog::SetUpDialog() {
    // A title set by the caller before SetUpDialog is kept; "Question" only fills an empty one.
    if (Record && WindowTitle(Record).empty()) SetTitle("Question");
    const int width = X2 - X1 + 1;
    const int height = Y2 - Y1 + 1;
    const int y = height - 45;
    // Both buttons pass true to FinishDialog, so Confirmed() tells that an answer was given, not
    // which one; m_answer holds it. With an outer width of 300, "Oui" starts at x = 80 and "Non"
    // at 170.
    AddButton(width / 2 - 70, y, "~O~ui", [](DialogBase& d) {
        auto& q = static_cast<QuestionDialog&>(d);
        q.m_answer = true;
        // The target is read when the button is pressed, so SetOwner may follow SetUpDialog.
        // Without a target only m_answer is set.
        if (q.m_target) *q.m_target = true;
        q.FinishDialog(true);
    });
    AddButton(width / 2 + 20, y, "~N~on", [](DialogBase& d) {
        auto& q = static_cast<QuestionDialog&>(d);
        q.m_answer = false;
        if (q.m_target) *q.m_target = false;
        q.FinishDialog(true);
    });
}

// Only the address of the answer is kept: the variable must outlive the dialog's run.
void QuestionDialog::SetOwner(BaseWindowType* owner, bool& answer) {
    Owner = owner;
    m_target = &answer;
}

ValueDialog::ValueDialog(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

BoundsDialog::BoundsDialog(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

// Call this once per object, as each call adds its fields again and the check below counts them
// from 0.
bool BoundsDialog::Edit(BaseWindowType* owner, const BoundsFields& f, bool redrawOwner) {
    Owner = owner;
    SetTitle("Maxima/minima");
    const std::string x(f.XName), p(f.PName), a(f.AName);
    // KeepLabelEnd acts on the last field added, so it has to follow AddRealField directly.
    const auto bound = [this](int y, const std::string& name, const char* end, Real& value) {
        AddRealField(10, y, name, value, 14);
        KeepLabelEnd(end);
    };
    // The order matters: pair k puts its maximum in field 2k and its minimum in field 2k + 1,
    // where the check reads them.
    bound(10, x, " max", f.XMax);
    bound(25, x, " min", f.XMin);
    bound(45, p, " max", f.PMax);
    bound(60, p, " min", f.PMin);
    // Without the auxiliary pair, fields 4 and 5 do not exist, so the check must stop after two
    // pairs.
    const int pairs = f.AuxShown ? 3 : 2;
    if (f.AuxShown) {
        bound(80, a, " max", f.AMax);
        bound(95, a, " min", f.AMin);
    }
    // The drawing divides by each span: a pair must keep its maximum above its minimum.
    SetCheckProcedure([pairs](DialogBase& d) -> std::string {
        static const char* const names[] = {"abscisse", "voie principale", "voie auxiliaire"};
        for (int k = 0; k < pairs; ++k) {
            // The texts are parsed here because the variables still hold the old values during the
            // check.
            const auto top = ParseNumber(d.FieldText(2 * k));
            const auto bottom = ParseNumber(d.FieldText(2 * k + 1));
            // Equal bounds are refused too: "2,5" over "2.5" in fields 2 and 3 (k = 1) gives the
            // message for "voie principale".
            if (top && bottom && !(*top > *bottom))
                return std::string("le maximum doit dépasser le minimum (") + names[k] + ")";
        }
        return {};
    });
    SetConfirmProcedure(RedrawingOwner(redrawOwner));
    Draw();
    return Confirmed();
}

TitlesDialog::TitlesDialog(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

bool TitlesDialog::Edit(BaseWindowType* owner, const TitlesFields& f, bool redrawOwner) {
    Owner = owner;
    SetTitle("Titres");
    // The labels are padded to 15 characters each; 24 is the width of the box, while the length
    // limit comes from the string type.
    AddStringField(10, 10, "titre          ", f.Title, 24);
    AddStringField(10, 30, "abscisse       ", f.AbscissaName, 24);
    AddStringField(10, 50, "voie principale", f.MainName, 24);
    AddStringField(10, 70, "voie auxiliaire", f.AuxName, 24);
    SetConfirmProcedure(RedrawingOwner(redrawOwner));
    Draw();
    return Confirmed();
}

MarksDialog::MarksDialog(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

bool MarksDialog::Edit(BaseWindowType* owner, const MarksFields& f, bool redrawOwner) {
    Owner = owner;
    SetTitle("Repères/Forme du tracé");
    AddCheckField(10, 10, "repère ~t~emps", f.TimeRefShown);
    // The value has no label of its own and shares the row of its check box. Confirm reads it even
    // when the box is not ticked, so it must always be a number.
    AddRealField(180, 10, "", f.TimeRef, 12);
    AddCheckField(10, 28, "repère ~p~rincipal", f.MainRefShown);
    AddRealField(180, 28, "", f.MainRef, 12);
    AddCheckField(10, 46, "repère a~u~xiliaire", f.AuxRefShown);
    AddRealField(180, 46, "", f.AuxRef, 12);
    AddCheckField(10, 72, "points ~j~oints", f.JoinPoints);
    AddCheckField(10, 90, "points ~m~arqués", f.MarkPoints);
    SetConfirmProcedure(RedrawingOwner(redrawOwner));
    Draw();
    return Confirmed();
}

ExpressionDialog::ExpressionDialog(int x1, int y1, int x2, int y2) : DialogBase(x1, y1, x2, y2) {}

// Must come before SetUpDialog, which adds nothing while no text is set.
void ExpressionDialog::SetText(String79& text) {
    m_text = &text;
}

void ExpressionDialog::SetUpDialog() {
    if (!m_text) return;
    const int width = X2 - X1 + 1;
    // Counts 8 pixels a character after 30 of margin: a width of 400 gives 46 characters, and one
    // of 100 gives 8, raised to 10.
    const int size = std::max(10, (width - 30) / 8);
    AddStringField(10, 20, "", *m_text, size);
    // What the language offers, for a user without the manual at hand.
    AddText(10, 45, "+ - * / ^ ( ), arguments séparés par ;");
    AddText(10, 60, "sin cos tan exp ln log sqrt abs ent sgn");
    AddText(10, 75, "min max mod ; constantes pi et e");
    // m_textCheck is looked up at confirmation, so it may be set after SetUpDialog; without one,
    // the empty text accepts everything.
    SetCheckProcedure([this](DialogBase& d) -> std::string {
        return m_textCheck ? m_textCheck(d.FieldText(0)) : std::string();
    });
    SetConfirmProcedure([this](DialogBase& d) {
        if (m_validation) m_validation(d.Owner);
    });
}

FileConfirmProcedure MakeSaveConfirmation(std::function<void(const String79& fileName)> save) {
    return [save = std::move(save)](const std::string& path) -> int {
        // The path is tested before String79 is built from it, and a refusal returns 0 without
        // calling save.
        if (Utf8Length(path) > String79::MaxLength) {
            MessageLines("nom de fichier trop long (79 caractères au plus)");
            return 0;
        }
        // An empty save procedure still counts as done and returns 1.
        if (save) save(String79(path));
        return 1;
    };
}

} // namespace windows
