#pragma once

namespace toolkit {
struct Menu;
}
namespace toolkit {
struct MenuBar;
}

namespace shell {
// The main menu bar: five pull-down menus, each built from one table that binds every
// item to its command procedure; built once at start-up, after the command line and the configuration
// file, so that the external item and the two check items start right.

struct MainMenus {
    toolkit::Menu* File = nullptr;
    toolkit::Menu* Preparation = nullptr;
    toolkit::Menu* Measure = nullptr;
    toolkit::Menu* Options = nullptr;
    toolkit::Menu* Help = nullptr;
    toolkit::MenuBar* Bar = nullptr;
};

MainMenus BuildMainMenu();
const MainMenus& TheMainMenus();
// "~Q~uitter" and closing the window: handlers removed, "Au revoir", exit code 0. When a
// graph window holds points changed since they were last loaded or saved, the question
// comes first; "Non" or Esc returns with nothing changed.
inline constexpr const char* UnsavedQuitQuestion =
    "Des mesures ne sont pas sauvegardées : quitter quand même ?";
void QuitCommand();

} // namespace shell
