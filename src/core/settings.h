#pragma once
// The program-wide settings: one set of variables shared by every layer, set to their
// defaults at start-up, then changed by the configuration file, the command line and
// the settings commands of the menus. A new graph window copies what it needs when it
// is made; later changes leave existing windows as they are.

#include "core/bounded_string.h"
#include "core/real.h"

#include <array>
#include <cstdint>

namespace core {

struct TemplateEntry {
    String40 Name;
    bool Flag = false;
};

struct GlobalSettings {
    // Files and external programs.
    String79 ConfigFileName = "ONDV.CFG";
    String79 HelpFileName = "ondv.aid";
    String40 ExternalProgramPath;
    String20 ExternalMenuLabel;
    String40 ExternalCommandLine;
    String79 BiblioProgram = "xdg-open";
    String79 BiblioDocument = "biblio.txt";
    String4 DataFileExtension = ".DIF";
    String79 SpreadsheetPath = "localc";
    String79 SpreadsheetArgument = "TRAVAIL.DIF";

    // Printing.
    // 'E', 'H' or 'I': the family of the graphics dump; 'S': the system's printer, a page.
    char PrinterKind = 'E';
    std::uint8_t PaperColour = 15; // screen colour printed as blank paper
    // LPT1 to LPT3 for the dumps; for the system's printer a CUPS queue (empty: the
    // default destination) or "fichier PDF".
    String40 PrinterDevice = "LPT1";
    // What each device name stands for: a path (device or file, appended to) or a
    // command run without a shell ("|lp -o raw"); empty means the default of that device.
    std::array<String255, 3> PrinterSinks; // LPT1, LPT2, LPT3

    // Interface and channels.
    std::uint16_t MainChannelFunction = 0;
    std::uint16_t AuxChannelFunction = 0;
    std::uint16_t MainChannelInterrupt = 250;
    std::uint16_t AuxChannelInterrupt = 250;
    std::uint16_t InterfaceNumber = 1;
    std::int16_t ChannelOffset = 0; // 100 also makes readings signed
    bool AuxEnabled = false;
    Real SampleInterval = 1.0;
    std::uint16_t TimedPointCount = 60; // points of a timed acquisition, 1 to 10921
    // A timed run that goes on past its points until a key, the window keeping the last
    // ones and the memo every one.
    bool Scrolling = false;
    // Saving a window that came from an acquisition writes the journal of its run beside it.
    bool JournalEnabled = true;
    // The oscilloscope: sweeps averaged (1 to 256), one sweep only, the previous sweep
    // kept as the witness, the spectrum of each sweep in a second window.
    std::uint16_t ScopeAveraging = 1;
    bool ScopeSingleShot = false;
    bool ScopeWitness = false;
    bool ScopeSpectrum = false;
    bool ProgressiveOutput = false;
    Real ProgressiveStart = 0.0;
    Real ProgressiveEnd = 0.0;
    std::uint8_t ProgressiveInterrupt = 250;
    std::uint16_t ProgressiveChannel = 0;
    // Trigger of the timed and block acquisitions: off, or a channel's calibrated value
    // crossing a level, with points kept from before the crossing.
    bool TriggerEnabled = false;
    char TriggerChannel = 'P'; // 'P' the main channel, 'A' the auxiliary one
    Real TriggerLevel = 0.0;
    bool TriggerFalling = false;
    std::uint16_t TriggerPretrigger = 0; // 0 to half the window's points

    // Display and drawing.
    std::uint16_t Decimals = 3;
    bool MemoEnabled = false;
    bool ThickLines = false;
    std::uint16_t LineWidth = 1;
    std::uint16_t ScreenDriver = 9;
    std::uint16_t ScreenMode = 2;
    bool SoundEnabled = true;
    bool KeyboardPointer = false; // the arrows move the pointer, Space clicks
    std::uint8_t FrameFlagCopy = 1;
    // Legible graphs, both off by default: values written at round graduations (1, 2 or
    // 5 x 10^k) on each axis, and an autoscale widened to the enclosing round steps.
    bool NumberedGraduations = false;
    bool RoundFraming = false;

    // Template of new graph windows: title, time column, main channel, auxiliary channel.
    std::array<TemplateEntry, 4> WindowTemplate{{{"Mesures"}, {"t (s)"}, {"P"}, {"A"}}};
    // xmax, xmin, pmax, pmin, amax, amin of new windows.
    std::array<Real, 6> DefaultScale{60.0, -30.0, 1000.0, 0.0, 500.0, 0.0};
    // Reference lines on the time, main and auxiliary axes and their positions.
    std::array<bool, 3> ReferenceShown{false, false, false};
    std::array<Real, 3> ReferencePosition{0.0, 0.0, 0.0};
    // JoinPoints, MarkPoints of new windows.
    std::array<bool, 2> PlotForms{false, true};

    // Expression texts (compiled by the expression layer).
    String79 XExpressionText = "X";
    String79 MainCalibrationText = "P";
    String79 AuxCalibrationText = "A";
    String79 NumericFunctionText = "P";
    // The channels' measurement uncertainties: "" (none), "0,02", "2%", "0,01*P+0,005".
    String79 MainUncertaintyText;
    String79 AuxUncertaintyText;

    // Set at start-up.
    int TallFontNumber = 0;
    int MaximIndex = 0;
};

// Global on purpose: the program's settings are one record that every layer reads and
// the settings file, the dialogs and the command line write, for the whole run.
extern GlobalSettings Settings;

// Puts every setting back to its default.
void ResetSettings();
// The settings that the start-up puts to their defaults, in its order, before the
// configuration file and the command line are read; the values are those above, so the
// defaults are written in one place only.
void ApplyStartupDefaults(GlobalSettings& settings);

} // namespace core
