#pragma once
// Small services of the display: tones, the clipboard, hiding the window around a
// child program.

#include <string>

namespace toolkit {

// A square wave, not blocking; silent when the Sound option is off (toolkit/options.h).
void PlayTone(int frequencyHz, int milliseconds);
void SetClipboardText(const std::string& utf8);
// Around a launched child program: graphics left and the window hidden, then shown
// again with the screen as it was.
void HideScreenForChild();
void ShowScreenAfterChild();

} // namespace toolkit
