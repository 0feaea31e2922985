#pragma once
// What the main-menu commands share: their messages (a box, and an observer that tests
// use to see them), the refusals of their dialogs, the place of a dialog on the screen,
// and a dialog whose live line (a channel reading, the logic inputs) is repainted on a
// timer while it is open.

#include "windows/dialog_base.h"

#include <functional>
#include <string>
#include <string_view>

namespace commands {

enum class CommandNoteKind {
    Message, // a message box of a command
    Refusal, // a dialog refused the values typed (it stays open)
    Live,    // the live line of a dialog was painted
};
struct CommandNote {
    CommandNoteKind Kind;
    std::string Text;
};
using CommandObserver = std::function<void(const CommandNote&)>;
void SetCommandObserver(CommandObserver observer);
void NoteCommand(CommandNoteKind kind, std::string_view text);

// A report of a command: MessageLines (lines separated by "~"), or the modal
// MessageBox when `modal`; the observer hears it either way.
void CommandMessage(std::string_view text, bool modal = false);

// A check procedure that notes its refusals: the observer hears every refused text.
windows::DialogBase::CheckProcedure NotingRefusals(windows::DialogBase::CheckProcedure check);

// A dialog of the commands: width x height (outer) in the middle of the screen, with
// its title. The live procedure, when set, gives the line painted at (LiveX, LiveY)
// when the dialog is painted and every second while it is open.
class CommandDialog : public windows::DialogBase {
  public:
    CommandDialog(int width, int height, std::string_view title);
    void Refresh() override;

    using LiveProcedure = std::function<std::string(CommandDialog&)>;
    void SetLiveLine(int x, int y, LiveProcedure procedure);
    // Paints the live line now (the timer calls it).
    void PaintLive();

  private:
    LiveProcedure m_live;
    int m_liveX = 0, m_liveY = 0;
    bool m_timerAdded = false;
};

// Numbers of the entry fields as the check procedures read them.
std::optional<long double> FieldNumber(windows::DialogBase& dialog, int field);

} // namespace commands
