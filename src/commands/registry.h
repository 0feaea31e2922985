#pragma once
// The procedures behind the items of the main menu bar, looked up by item. Each area
// of commands registers its own (RegisterGeneralCommands, RegisterChannelCommands, ...);
// the shell builds the menus and runs what is registered. An item whose procedure is
// not registered runs the missing-command handler.

#include <functional>

namespace commands {

enum class MainCommand {
    // Fichier
    LoadFile,
    ReadTextFile,
    Bibliography,
    ChangeDirectory,
    DosShell,
    Quit,
    // Préparation
    Scaling,
    MainChannel,
    AuxChannel,
    MeasuringTime,
    Titles,
    PlotForms,
    ReferenceLines,
    ProgressiveOutput,
    FixedOutput,
    LogicOutputs,
    // Mesure
    TimedAcquisition,
    PointByPoint,
    ExternalMeasure,
    // Options
    FileFormat,
    KeyboardMouse,
    WindowSize,
    Decimals,
    SaveSettings,
    LoadSettings,
    Printer,
    ChannelOffset,
    // Aide
    Credits,
    Help,
    // Mesure, beyond the first three
    FastAcquisition,
    Trigger,
};

using CommandProcedure = std::function<void()>;

void RegisterCommand(MainCommand command, CommandProcedure procedure);
bool HasCommand(MainCommand command);
void RunCommand(MainCommand command);
void SetMissingCommandHandler(CommandProcedure handler);

} // namespace commands
