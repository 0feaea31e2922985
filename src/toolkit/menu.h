#pragma once
// Menus: pull-down menus of items with a hot letter between tildes, check items that
// show and toggle a boolean, disabled items and separators that cannot be chosen, the
// main menu bar and the menu bars inside windows, pop-up menus.

#include "toolkit/events.h"
#include "toolkit/font.h"

#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct Menu;
struct MenuBar;
struct Frame;

// Menus belong to the toolkit: a bar frees its menus when it goes (with its window);
// a menu never given to a bar (a pop-up) is freed by DisposeMenu.
Menu* NewMenu(FontId font);
void DisposeMenu(Menu* menu);
// Items are numbered from 1 in the order of building (separators are not counted);
// the number is returned and given to the procedure as Event::ItemNumber.
int AddMenuItem(Menu* menu, std::string_view label, bool enabled, EventProc procedure);
// The boolean is shown by a check mark and toggled before the procedure runs.
int AddCheckItem(Menu* menu, std::string_view label, bool enabled, bool* value, EventProc procedure);
void AddSeparator(Menu* menu);
void SetMenuItemEnabled(Menu* menu, int itemNumber, bool enabled);
int MenuItemCount(const Menu* menu);

// Reading menus back (tests, help texts): every item in building order, separators too.
struct MenuItemInfo {
    std::string Label;
    bool Enabled = true;
    bool Separator = false;
    const bool* Check = nullptr; // the boolean of a check item
    int Number = 0;              // 0 for a separator
};
std::vector<MenuItemInfo> MenuItems(const Menu* menu);
int BarEntryCount(const MenuBar* bar);
std::string BarEntryTitle(const MenuBar* bar, int entry); // entry from 1
Menu* BarEntryMenu(const MenuBar* bar, int entry);

// The main menu bar at (x, y) on the screen, `width` pixels wide, on the desktop.
MenuBar* NewMenuBar(int x, int y, int width);
// Entries are numbered from 1 (Event::MenuNumber). The bar owns the menu afterwards.
// Building the menus of a window's bar again: RemoveBarEntries, then AddBarEntry.
int AddBarEntry(MenuBar* bar, std::string_view title, Menu* menu);
MenuBar* MainMenuBar();
void RemoveBarEntries(MenuBar* bar);
// Redraws the bar (after entries were added to an open window's bar).
void DrawMenuBar(MenuBar* bar);

// Opens a bar's menu as if its title had been clicked (entry from 1); the menu runs
// from the event loop like any open menu.
void OpenBarMenu(MenuBar* bar, int entry);
// Shows a menu at the screen point and runs a nested loop until an item is chosen
// (its procedure is run) or the menu is dismissed; returns the item number or 0.
int PopupMenu(Menu* menu, int x, int y, Frame* frame);
bool MenuOpen();
void CloseMenus();

} // namespace toolkit
