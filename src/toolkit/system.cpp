// Tones, the clipboard and the window around child programs.

#include "toolkit/system.h"

#include "core/settings.h"
#include "toolkit/backend.h"
#include "toolkit/graphics.h"

using namespace core;

namespace toolkit {

void PlayTone(int frequencyHz, int milliseconds) {
    // A frequency or duration of zero or less is dropped here, as is every tone while sound is
    // off, so PlayTone(440, 0) never reaches the backend.
    if (!Settings.SoundEnabled || frequencyHz <= 0 || milliseconds <= 0) return;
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
