#pragma once
// Window records: frames with a border, a title bar with a close box (whose menu offers
// "~F~erme "), an optional menu bar, a text area for WriteWindowText, and the shrunk
// state (an icon that a click restores). The rectangle of a record is the outer one.

#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {

struct MenuBar;

// A small picture: Width x Height palette indices, row-major; 255 is transparent.
struct Icon {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels;
};
// Built-in pictures: arrows of the scroll bars, the default shrunk-window icon.
const Icon& UpArrowIcon();
const Icon& DownArrowIcon();
const Icon& LeftArrowIcon();
const Icon& RightArrowIcon();
const Icon& WindowIcon();
// Builds an icon from rows of characters: '.' transparent, '0'-'9','a'-'f' a colour.
Icon IconFromRows(const std::vector<std::string_view>& rows);

inline constexpr int TitleBarHeight = 14;
inline constexpr int BorderWidth = 2;
inline constexpr int MenuBarHeight = 16;

struct WindowRecord;

// A record with the outer rectangle (screen); nothing is shown until OpenWindow.
WindowRecord* NewWindowRecord(int x1, int y1, int x2, int y2);
void SetWindowTitle(WindowRecord* window, std::string_view title);
std::string_view WindowTitle(const WindowRecord* window);
// Display attribute: the low nibble is the title-bar colour of the active window,
// the high nibble the client background (0 = white).
void SetWindowAttribute(WindowRecord* window, int attribute);
// Runs when the close box's "~F~erme " is chosen (default: CloseWindow).
void SetWindowCloseHandler(WindowRecord* window, EventProc handler);
// Close handler that shrinks the window to its icon instead of closing it.
int ShrinkToIcon(Event& event);
void SetWindowIcon(WindowRecord* window, const Icon& icon);
// Smallest and largest outer size when resized.
void SetWindowSizeLimits(WindowRecord* window, int minWidth, int minHeight, int maxWidth, int maxHeight);
// Shows the window on top; returns its frame (the same frame on later calls).
Frame* OpenWindow(WindowRecord* window);
// Closes the frame and frees the record.
void CloseWindow(WindowRecord* window);
WindowRecord* FindWindowRecord(const Frame* frame);
Frame* WindowFrame(const WindowRecord* window); // nullptr until opened
Rect WindowRect(const WindowRecord* window);    // outer, screen
// Moves and resizes (outer rectangle, screen; kept on the screen: the size limits bound
// the user's resizing only) and redraws.
void SetWindowRect(WindowRecord* window, const Rect& outer);
void MoveWindow(WindowRecord* window, int x1, int y1);

void ShrinkWindow(WindowRecord* window);
void RestoreWindow(WindowRecord* window);
bool WindowShrunk(const WindowRecord* window);
Rect WindowIconRect(const WindowRecord* window); // where the icon shows when shrunk

// Window text: rows and columns from 1 in the window's text font, kept by the window
// and redrawn with it.
void SetWindowFont(WindowRecord* window, FontId font);
void SetWindowTextColor(WindowRecord* window, int colour);
void ClearWindowText(WindowRecord* window);
void WriteWindowText(WindowRecord* window, int column, int row, std::string_view text);

// The menu bar of a window (made on first use), drawn under its title bar.
MenuBar* WindowMenuBar(WindowRecord* window);

} // namespace toolkit
