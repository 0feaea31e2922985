#include "shell/startup.h"

#include "acquisition/channels.h"
#include "acquisition/outcome.h"
#include "commands/general_commands.h"
#include "commands/settings_file.h"
#include "commands/settings_kept.h"
#include "core/halt.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "files/replace_file.h"
#include "graph/acquisition.h"
#include "graph/graph_state.h"
#include "graph/settings_inputs.h"
#include "guarded/module_trace.h"
#include "platform/clock.h"
#include "platform/driver.h"
#include "platform/launch.h"
#include "platform/platform_state.h"
#include "platform/printer.h"
#include "shell/command_areas.h"
#include "shell/command_line.h"
#include "shell/folder_lock.h"
#include "shell/main_menu.h"
#include "shell/status_window.h"
#include "toolkit/toolkit.h"
#include "util/real_stack.h"
#include "windows/message_box.h"

#include "shell/shell_state.h"
#include "windows/plain_dialogs.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace files;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace windows;
using namespace util;
using namespace graph;
using namespace commands;

namespace shell {

namespace {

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
    HelpCommand();
    return 1;
}

void OpenHelpPanel() {
    Frame* panel = nullptr;
    OpenPanel(panel, ScreenMaxX() - 70, ScreenMaxY() - 35, 70, 35);
    const Rect area{0, 0, 69, 34};
    DefineTextButton(panel, area, 10, 5, "Aide F1", HelpKey);
    DefineKeyClick(panel, area, KeyCode(0, ScanF1), 1, HelpKey);
}

// Every refused line in one box that stays until "Ok", the event loop running meanwhile.
// The lines are added one by one, so a long list is not cut at a message's length and a
// "~" in a refused line stays in its line.
void ReportSettings(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    SelectFont(BoxFont);
    int width = 0;
    for (const auto& line : lines)
        width = std::max(width, TextWidth(line));
    width = std::min(width + 60, ScreenMaxX());
    const int x1 = (ScreenMaxX() - width) / 2;
    const int count = static_cast<int>(lines.size());
    auto* box = new PlainBox(x1, 20, x1 + width, std::min(ScreenMaxY(), 15 * count + 85));
    box->SetAttribute(4);
    box->SetFont(BoxFont);
    box->SetColours(12, 4);
    for (int i = 0; i < count; ++i)
        box->AddText(30, 15 * i + 30, lines[static_cast<std::size_t>(i)]);
    box->AddCloseButton(width / 2 - 10, 15 * count + 40, "Ok");
    box->Show();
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
    // A print job that waits for its sink keeps the window live behind a small modal
    // box: events are dispatched (frames drawn, captures taken), Esc abandons the job.
    SetPrinterWaitHooks({
        [](std::string_view device) {
            SelectFont(BoxFont);
            const std::string line = "Impression en cours… (Échap : abandonner)";
            const int width = TextWidth(line) + 40;
            const int x1 = (ScreenMaxX() - width) / 2;
            Shell().PrintingAbandoned = false;
            Shell().PrintingBox = new PlainBox(x1, 200, x1 + width, 260);
            Shell().PrintingBox->SetAttribute(4);
            Shell().PrintingBox->SetFont(BoxFont);
            Shell().PrintingBox->SetColours(12, 4);
            Shell().PrintingBox->AddText(20, 15, line);
            Shell().PrintingBox->AddText(20, 32, std::string(device));
            Shell().PrintingBox->Show();
            SetFrameModal(Shell().PrintingBox->Frame, true);
            DefineKeyClick(Shell().PrintingBox->Frame, {}, KeyCode(0, ScanEsc), 1, [](Event&) {
                Shell().PrintingAbandoned = true;
                return 1;
            });
        },
        [] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
            (void)RunModalLoop(
                [until] { return Shell().PrintingAbandoned || std::chrono::steady_clock::now() >= until; });
            return !Shell().PrintingAbandoned;
        },
        [] {
            if (Shell().PrintingBox) Shell().PrintingBox->CloseBox();
            Shell().PrintingBox = nullptr;
        },
    });
    SetDriverLostHandler([](int interrupt) {
        if (Acquisition().Running) return; // the acquisition says so itself when it ends
        MessageLines(DriverLostText(interrupt));
    });
    // The screen never waits long on a slow driver; an acquisition waits longer.
    SetDriverLiveWait(LiveDriverWait);
}

// Saves stopped by a signal or a power cut left their temporary files beside their
// targets: those of the current folder and of the configuration file's go before this
// run saves anything.
void RemoveTemporariesOfEndedSaves() {
    RemoveTemporaryFilesAtStartUp("");
    const std::string config = Settings.ConfigFileName.str();
    if (const std::size_t slash = config.rfind('/'); slash != std::string::npos)
        RemoveTemporaryFilesAtStartUp(config.substr(0, slash + 1));
}

} // namespace

std::string NoDisplayText() {
    return "Ondivar a besoin d'un écran graphique : aucun affichage (variable DISPLAY ou WAYLAND_DISPLAY "
           "vide). Lancez-le depuis le bureau, ou ONDIVAR_BACKEND=headless pour un script.";
}

void RefuseWithoutDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const char* backend = std::getenv("ONDIVAR_BACKEND");
    const bool window = !(backend && *backend) || std::string_view(backend) == "sdl";
    // SDL_VIDEODRIVER names a display of its own choosing (a test's offscreen one).
    if (!window || set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER")) return;
    // Whole, on standard error: the toolkit's console would cut it at 80 columns.
    std::fprintf(stderr, "%s\n", NoDisplayText().c_str());
    std::exit(NoDisplayExitCode);
}

std::vector<std::string> SettingsReportLines(const std::string& fileName, const SettingsLoadResult& result,
                                             const ChannelCompileCodes& codes) {
    if (!result.error.empty()) return {result.error};
    std::vector<std::string> refused = result.badLines;
    if (codes.main != 0) refused.push_back("étalonnage de la voie principale refusé");
    if (codes.aux != 0) refused.push_back("étalonnage de la voie auxiliaire refusé");
    if (codes.x != 0) refused.push_back("fonction de X refusée");
    if (refused.empty()) return {};
    std::vector<std::string> lines{"réglages de « " + fileName + " » : lignes refusées"};
    for (std::size_t i = 0; i < refused.size() && i < ReportedSettingsLines; ++i)
        lines.push_back(std::string(Utf8Prefix(refused[i], 79)));
    if (refused.size() > ReportedSettingsLines)
        lines.push_back("… et " + std::to_string(refused.size() - ReportedSettingsLines) + " autres lignes");
    return lines;
}

const Maxim& MaximFor(int index) {
    return kMaxims[index < 0 || index > 2 ? 0 : index];
}

void StartDesktop(const std::vector<std::string>& parameters) {
    // Defaults that the start-up sets, in this order (their values are in settings.h).
    ApplyStartupDefaults(Settings);
    SetImageSizeThreshold(32000);
    SetVirtualSize(34952);

    // No such font ships: its number is 0, which is kept.
    Settings.TallFontNumber = LoadFontFile("TALL.CHR");

    SelectFont(SmallFont);
    Shell().DesktopFrame = TopFrame();
    SetDesktopFrameReference(&Shell().DesktopFrame);
    OpenStatusWindow();
    DrawSplash();

    ApplyConfigParameter(parameters);
    RemoveTemporariesOfEndedSaves();
    const SettingsLoadResult loaded = LoadSettings();
    // A first run (no settings file) prints pages on the system's printer when CUPS
    // names a default destination: every printer of today prints those.
    if (!loaded.fileFound && SystemDefaultDestination()) {
        Settings.PrinterKind = 'S';
        Settings.PrinterDevice = "";
    }
    ApplyParameters(parameters, CommandLineViewers());

    const ChannelCompileCodes codes = CompileChannelSettings();
    ApplyToolkitSettings();
    Settings.WindowTemplate[3].Flag = Settings.AuxEnabled;
    BuildMainMenu();
    OpenHelpPanel();
    ReportSettings(SettingsReportLines(Settings.ConfigFileName.str(), loaded, codes));
    KeepSettingsBaseline();
    if (Shell().Lock.Shared) MessageLinesWhole(AlreadyOpenText(Shell().Lock.Holder));
}

void OndivarMain(int argc, char** argv) {
    RefuseWithoutDisplay();
    // Modules, in their order: the guarded arithmetic's trace, the launch table, the
    // screen drivers (exit procedure), the timer overhead, the Real stacks.
    InitModuleTrace(static_cast<std::uint32_t>(ElapsedSeconds() * TicksPerSecond));
    Platform().Launch.EnvironmentTable.reset();
    RegisterScreenDrivers();
    TimestampOverhead();
    InitRealStacks();
    RegisterAllCommands();
    SetQuitHandler([] { QuitCommand(); });
    InstallProgramHooks();

    // Told at once on the terminal, and again in a box once the desktop is up.
    Shell().Lock = LockWorkingFolder();
    if (Shell().Lock.Shared) std::fprintf(stderr, "%s\n", AlreadyOpenText(Shell().Lock.Holder).c_str());

    Settings.ConfigFileName = "ONDV.CFG";
    Settings.MainChannelFunction = 0;
    Settings.AuxChannelFunction = 0;
    UseInterfaceDriver(CheckInterfaceDriver());

    int driver = 0, mode = 0;
    DetectScreen(driver, mode);
    Settings.ScreenDriver = static_cast<std::uint16_t>(driver);
    Settings.ScreenMode = static_cast<std::uint16_t>(mode);

    std::vector<std::string> parameters(argv + 1, argv + argc);
    StartDesktop(parameters);
    RunEventLoop();
}

} // namespace shell
