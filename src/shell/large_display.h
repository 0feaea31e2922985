#pragma once
// The large display "Afficheur": the current values of the main and auxiliary channels,
// calibrated, under their names (which carry their units), in digits 72 pixels high (64
// for a long value) that can be read from the back of a classroom on a projector. It is refreshed as the
// status window is (its timer, and after the points of an acquisition) and may stay
// open while acquisitions run.

#include <string>
#include <vector>

namespace toolkit {
struct WindowRecord;
}

namespace shell {

inline constexpr int LargeDigitHeight = 72;
inline constexpr int MinDigitHeight = 64; // a long value's digits shrink down to that

// One line of the display: the channel's name and its value as shown ("1,234",
// "pas de valeur").
struct DisplayLine {
    std::string Name;
    std::string Value;
    int Colour = 0;
};

// Opens the display, or brings it to the top when it is open already.
toolkit::WindowRecord* OpenLargeDisplay();
toolkit::WindowRecord* LargeDisplay();
// Closes it (its close box does the same); nothing when it is not open.
void CloseLargeDisplay();
// The lines of the current values: during an acquisition the point it just measured,
// otherwise a reading of each channel.
std::vector<DisplayLine> LargeDisplayLines();
// Reads, and paints the display when it is open; during an acquisition at most ten
// times a second.
void RefreshLargeDisplay();
// The command of the menus.
void LargeDisplayCommand();

} // namespace shell
