#pragma once
// The program-wide state of the shell, in one object reached through Shell(): the main
// menus, the desktop frame, the status window and its last reading, the box shown while
// a print job waits, and the quit question while it stands.

#include "shell/folder_lock.h"
#include "shell/main_menu.h"
#include "shell/status_window.h"

namespace toolkit {
struct Frame;
}
namespace toolkit {
struct WindowRecord;
}
namespace windows {
class PlainBox;
}

namespace shell {

struct ShellState {
    MainMenus Menus;
    // The frame on top of the stack right after the screen set-up; a message box that
    // closes redraws its window.
    toolkit::Frame* DesktopFrame = nullptr;
    toolkit::WindowRecord* Status = nullptr;
    StatusReading LastReading;
    // While a print job waits for its sink: its box, and whether Esc abandoned it.
    windows::PlainBox* PrintingBox = nullptr;
    bool PrintingAbandoned = false;
    // True while "~Q~uitter" asks about unsaved measurements.
    bool QuitAsking = false;
    // The working folder's lock, held for the whole run.
    FolderLock Lock;
};

// The one shell state of the program.
ShellState& Shell();

} // namespace shell
