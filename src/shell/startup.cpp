#include "shell/startup.h"

#include "commands/registry.h"
#include "commands/settings_file.h"
#include "core/halt.h"
#include "core/settings.h"
#include "dos/clock.h"
#include "dos/driver.h"
#include "dos/launch.h"
#include "expression/channel_expressions.h"
#include "graph/acquisition.h"
#include "guarded/module_trace.h"
#include "shell/command_areas.h"
#include "shell/command_line.h"
#include "shell/main_menu.h"
#include "shell/status_window.h"
#include "toolkit/toolkit.h"
#include "util/real_stack.h"
#include "windows/message_box.h"

#include <random>

namespace {

// The frame on top of the stack right after the screen set-up; a message box that
// closes redraws its window.
Frame* DesktopFrame = nullptr;

const Maxim kMaxims[3] = {
    {"On se lasse de tout", "sauf de comprendre", "(Virgile ?)"},
    {"La science n'a pas", "de patrie", "(Pasteur ?)"},
    {"science sans conscience", "n'est que ruine de l'âme", "(Rabelais ?)"},
};

void DrawSplash() {
    ResetViewPort();
    SetTextJustify(0, 2);
    SelectFont(LargeFont);
    DrawText(1, 30, 4, 0, "Ondivar");
    DrawText(1, 80, 4, 0, "(domaine public)");
    DrawText(1, 130, 4, 2, "================");
    std::mt19937 random(static_cast<unsigned>(ProgramClock().MonotonicNanoseconds()));
    Settings.MaximIndex = static_cast<int>(random() % 3);
    const Maxim& m = kMaxims[Settings.MaximIndex];
    SelectFont(MaximFont);
    DrawText(1, 200, 1, 2, m.first);
    DrawText(1, 250, 1, 0, m.second);
    DrawText(1, 350, 1, 0, m.author);
}

int HelpKey(Event&) {
    RunCommand(MainCommand::Help);
    return 1;
}

void OpenHelpPanel() {
    Frame* panel = nullptr;
    OpenPanel(panel, ScreenMaxX() - 70, ScreenMaxY() - 35, 70, 35);
    const Rect area{0, 0, 69, 34};
    DefineTextButton(panel, area, 10, 5, "Aide F1", HelpKey);
    DefineKeyClick(panel, area, KeyCode(0, ScanF1), 1, HelpKey);
}

// Bad lines of the configuration file, in one message once the desktop is up.
void ReportSettings(const SettingsLoadResult& result) {
    std::string text;
    if (!result.error.empty()) text = result.error;
    for (const auto& line : result.badLines) {
        if (!text.empty()) text += "~";
        text += Settings.ConfigFileName.str() + ", " + line;
    }
    if (!text.empty()) MessageLines(text);
}

// The screen is handed over around a child program and comes back as it was; a lost
// driver is said once in a message box.
void InstallProgramHooks() {
    SetLaunchHooks(
        [] {
            HideMouse();
            PushImage({0, 0, ScreenMaxX(), ScreenMaxY()});
            RemoveHandlers();
            HideScreenForChild();
        },
        [] {
            ShowScreenAfterChild();
            InstallHandlers();
            PopImage();
            ShowMouse();
        });
    SetDriverLostHandler([](int interrupt) {
        if (AcquisitionRunning) return; // the acquisition says so itself when it ends
        MessageLines("Le pilote d'interface ne répond plus~(interruption " + std::to_string(interrupt) + ")");
    });
}

} // namespace

const Maxim& MaximFor(int index) { return kMaxims[index < 0 || index > 2 ? 0 : index]; }

void StartDesktop(const std::vector<std::string>& parameters) {
    // Defaults that the start-up sets in this order.
    Settings.BiblioProgram = "xdg-open";
    Settings.BiblioDocument = "biblio.txt";
    Settings.AuxEnabled = false;
    Settings.FrameFlagCopy = 1;
    Settings.DataFileExtension = ".DIF";
    Settings.MainCalibrationText = "P";
    Settings.AuxCalibrationText = "A";
    Settings.NumericFunctionText = "P";
    Settings.DefaultScale = {60.0, -30.0, 1000.0, 0.0, 500.0, 0.0};
    Settings.WindowTemplate[0].Name = "Mesures";
    Settings.WindowTemplate[1].Name = "t (s)";
    Settings.WindowTemplate[2].Name = "P";
    Settings.WindowTemplate[3].Name = "A";
    Settings.XExpressionText = "X";
    Settings.ReferenceShown = {false, false, false};
    Settings.ReferencePosition = {0.0, 0.0, 0.0};
    Settings.PlotForms = {false, true};
    Settings.SampleInterval = 1.0;
    Settings.PrinterKind = 'E';
    Settings.PaperColour = 15;
    SetImageSizeThreshold(32000);
    SetVirtualSize(34952);

    // No such font ships: its number is 0, which is kept.
    Settings.TallFontNumber = LoadFontFile("TALL.CHR");

    SelectFont(SmallFont);
    DesktopFrame = TopFrame();
    SetDesktopFrameReference(&DesktopFrame);
    OpenStatusWindow();
    DrawSplash();

    ApplyConfigParameter(parameters);
    const SettingsLoadResult loaded = LoadSettings();
    ApplyParameters(parameters, CommandLineViewers());

    CompileChannelExpressions();
    BuildMainMenu();
    OpenHelpPanel();
    ReportSettings(loaded);
}

void OndivarMain(int argc, char** argv) {
    // Modules, in their order: the guarded arithmetic's trace, the launch table, the
    // screen drivers (exit procedure), the timer overhead, the Real stacks.
    InitModuleTrace(static_cast<std::uint32_t>(ElapsedSeconds() * TicksPerSecond));
    EnvironmentTable.reset();
    RegisterScreenDrivers();
    TimestampOverhead();
    InitRealStacks();
    RegisterAllCommands();
    SetQuitHandler([] { QuitCommand(); });
    InstallProgramHooks();

    Settings.ConfigFileName = "ONDV.CFG";
    Settings.MainChannelFunction = 0;
    Settings.AuxChannelFunction = 0;
    CheckInterfaceDriver();

    int driver = 0, mode = 0;
    DetectScreen(driver, mode);
    Settings.ScreenDriver = static_cast<std::uint16_t>(driver);
    Settings.ScreenMode = static_cast<std::uint16_t>(mode);

    std::vector<std::string> parameters(argv + 1, argv + argc);
    StartDesktop(parameters);
    RunEventLoop();
}
