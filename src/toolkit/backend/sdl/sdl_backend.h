#pragma once
// The SDL2 backend: a window titled "Ondivar" showing the framebuffer scaled by a whole
// factor, the pointer drawn over it; SDL input turned into PC scan codes.

#include "toolkit/backend.h"

#include <cstdint>
#include <memory>
#include <string>

namespace toolkit {

// The backend, or an error text when SDL cannot open a window.
[[nodiscard]] core::Expected<std::unique_ptr<Backend>> CreateSdlBackend();
// The PC scan code of an SDL key (letters by the letter they print); 0 when none.
// With Num Lock off the keypad gives the arrows and page keys it is marked with.
int SdlKeyToScan(int sdlScancode, int sdlKeycode, bool numLock = true);
// Bytes of tone still waiting to be heard (0 before the first tone: audio opens then).
std::uint32_t SdlQueuedToneBytes(const Backend& backend);

} // namespace toolkit
