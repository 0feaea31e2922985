#pragma once
// Text checks in other fonts than the message boxes': dialogs write in their window's
// font (the 8x8 system font).

#include "e2e_support.h"

#include "toolkit/font.h"

#include <string_view>

namespace e2e {

// Whether the capture shows that text in one colour, drawn in the given font.
bool ShowsTextInFont(const Image& image, std::string_view text, toolkit::FontId font,
                     bool proportional = false);
// In the dialogs' font.
inline bool ShowsDialogText(const Image& image, std::string_view text) {
    return ShowsTextInFont(image, text, toolkit::SystemFont);
}

} // namespace e2e
