#pragma once
// The channel commands of the main menu: the main and auxiliary channels (driver
// function, interrupt, name, calibration, with the live reading), the plot forms of new
// windows, the fixed and logic outputs of the interface, and the options keyboard and
// mouse, window size, decimals and channel offset.

#include "expression/expression.h"

#include <cstdint>
#include <string>
#include <vector>

namespace commands {

// Registers the settings of the graph windows that these commands change (window size,
// theory and witness shown) in the configuration file.
void RegisterGraphWindowSettings();

void MainChannelCommand();
void AuxChannelCommand();
void PlotFormsCommand();
void FixedOutputCommand();
void LogicOutputsCommand();
void KeyboardMouseCommand();
void WindowSizeCommand();
void DecimalsCommand();
void ChannelOffsetCommand();

// The live line of a channel dialog: the raw reading and its value through the form,
// with Settings.Decimals decimals.
std::string ChannelReadingLine(long double raw, const expression::CompiledExpression& form);
// "pilote de l'interruption 250 : Banc de test": the driver's name (function 2000), cut
// to 48 characters; "sans nom" when it gives none, "ne répond pas" when no driver answers.
std::string DriverNameLine(int interrupt);
// That line for the main channel's interrupt, and for the auxiliary channel's when it is
// measured on another.
std::vector<std::string> DriverNameLines();
// The live line of the logic outputs dialog: inputs 0 to 7 as 0 or 1.
std::string LogicInputsLine(std::uint8_t inputs);

// Driver functions of the logic outputs and inputs.
inline constexpr std::uint16_t LogicOutputsFunction = 1200;
inline constexpr std::uint16_t LogicInputsFunction = 1201;
// The value last sent to the logic outputs (the driver cannot be asked).
std::uint8_t LastLogicOutputs();

} // namespace commands
