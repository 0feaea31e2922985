#pragma once
// Message boxes: MessageBox (modal: "Message", the text, "OK") and MessageLines (a
// plain box of lines separated by "~", returning at once and staying until "Ok").
// Closing a MessageBoxType redraws the desktop window.

#include "core/bounded_string.h"
#include "windows/dialog_base.h"
#include "windows/plain_dialogs.h"

#include <string_view>

namespace windows {

// The desktop frame of the program (set at start-up by the shell): a message box that
// closes redraws its window, when it has one.
void SetDesktopFrameReference(toolkit::Frame** desktopFrame);

class MessageBoxType : public DialogBase {
  public:
    MessageBoxType(int x1, int y1, int x2, int y2);
    // Close, then the window of the desktop frame is redrawn.
    void CloseRequest() override;
};

// Modal box (Esc or "OK" closes it).
void MessageBox(const core::String79& text);
// The same box for a text of any length, nothing cut.
void MessageBoxWhole(std::string_view text);
// Shows the box and returns it at once (it belongs to its panel).
PlainBox* MessageLines(const core::String100& text);
// The same box for a text of any length (the statistics of large values): nothing cut.
// `button` is the label of the button that closes it.
PlainBox* MessageLinesWhole(std::string_view text, std::string_view button = "Ok");

} // namespace windows
