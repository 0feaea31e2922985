/*
 * Gives the menu commands their common messages, number reading and dialog class. Messages,
 * refusals and live lines all pass through NoteCommand, which hands them to the observer kept in
 * Commands() if one is set. CommandDialog adds to DialogBase a line of text that Refresh first
 * paints and a timer then repaints.
 */
#include "commands/command_support.h"

#include "commands/command_state.h"
#include "toolkit/toolkit.h"
#include "windows/message_box.h"

using namespace core;
using namespace toolkit;
using namespace windows;

namespace commands {

void SetCommandObserver(CommandObserver observer) {
    Commands().Observer = std::move(observer);
}

void NoteCommand(CommandNoteKind kind, std::string_view text) {
    if (const auto& observer = Commands().Observer) observer({kind, std::string(text)});
}

void CommandMessage(std::string_view text, bool modal) {
    NoteCommand(CommandNoteKind::Message, text);
    // Whole: a text cut at 79 or 100 characters loses what it was saying.
    if (modal)
        MessageBoxWhole(text);
    else
        MessageLinesWhole(text); // never cut: a reason and what to do may take two lines
}

// The returned wrapper owns the check it was given. An empty check accepts everything, and the
// text goes back unchanged to the dialog.
DialogBase::CheckProcedure NotingRefusals(DialogBase::CheckProcedure check) {
    return [check = std::move(check)](DialogBase& dialog) {
        std::string problem = check ? check(dialog) : std::string();
        if (!problem.empty()) NoteCommand(CommandNoteKind::Refusal, problem);
        return problem;
    };
}

std::optional<long double> FieldNumber(DialogBase& dialog, int field) {
    return ParseNumber(dialog.FieldText(field));
}

// Corners are inclusive, hence the -1: on a 640-point wide screen a width of 520 runs from 60 to
// 579.
CommandDialog::CommandDialog(int width, int height, std::string_view title)
    : DialogBase((ScreenMaxX() + 1 - width) / 2, (ScreenMaxY() + 1 - height) / 2,
                 (ScreenMaxX() + 1 - width) / 2 + width - 1, (ScreenMaxY() + 1 - height) / 2 + height - 1) {
    SetTitle(String40(title));
}

void CommandDialog::SetLiveLine(int x, int y, LiveProcedure procedure) {
    m_liveX = x;
    m_liveY = y;
    m_live = std::move(procedure);
}

void CommandDialog::Refresh() {
    DialogBase::Refresh();
    if (!Frame || !m_live) return;
    // Refresh can run many times; the flag keeps it from adding a timer each time.
    if (!m_timerAdded) {
        // The timer goes with the frame when the dialog closes.
        m_timerAdded = true;
        AddTimerEvent(
            static_cast<int>(TicksPerSecond),
            [this](Event&) {
                PaintLive();
                return 1;
            },
            Frame, nullptr);
    }
    PaintLive();
}

void CommandDialog::PaintLive() {
    if (!Frame || !m_live || Finished()) return;
    const std::string text = m_live(*this);
    BeginDrawing();
    SelectFont(WindowFont());
    SetTextJustify(0, 2);
    // Clears the old line first, or a shorter text would leave the end of the longer one visible.
    FillBox({m_liveX, m_liveY, ClientWidth - 4, m_liveY + FontHeight()}, BackgroundColour());
    DrawText(m_liveX, m_liveY, Blue, CopyMode, text);
    EndDrawing();
    NoteCommand(CommandNoteKind::Live, text);
}

} // namespace commands
