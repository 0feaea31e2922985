// Tones, the clipboard and the window around child programs.

#include "toolkit/system.h"

#include "toolkit/backend.h"
#include "toolkit/context.h"
#include "toolkit/graphics.h"

namespace toolkit {

void PlayTone(int frequencyHz, int milliseconds) {
    if (!Ctx().options.Sound || frequencyHz <= 0 || milliseconds <= 0) return;
    CurrentBackend().PlayTone(frequencyHz, milliseconds);
}

void SetClipboardText(const std::string& utf8) {
    CurrentBackend().SetClipboardText(utf8);
}

void HideScreenForChild() {
    LeaveGraphics();
}
void ShowScreenAfterChild() {
    EnterGraphics();
}

} // namespace toolkit
