#include "shell/main_menu.h"

#include "commands/settings_file.h"
#include "commands/settings_kept.h"

#include "commands/acquisition_commands.h"
#include "commands/channel_commands.h"
#include "commands/file_commands.h"
#include "commands/general_commands.h"
#include "commands/launch_commands.h"
#include "commands/measure_commands.h"
#include "core/halt.h"
#include "core/settings.h"
#include "graph/graph_window.h"
#include "shell/large_display.h"
#include "shell/shell_state.h"
#include "toolkit/toolkit.h"
#include "windows/dialog_types.h"
#include "windows/message_box.h"

#include <optional>
#include <span>
#include <string_view>

using namespace core;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace commands;

namespace shell {

namespace {

using Command = void (*)();

// An item of the main menu: its label with its hot letter and its command. An item
// without a command is a row of stars between groups, or, with Check, a check item that
// shows and switches that setting. The external measure's label is the one of the
// settings, and the item is there only when that label has two characters or more.
struct MainMenuItem {
    std::string_view Label;
    Command Run = nullptr;
    bool GlobalSettings::*Check = nullptr;
};
constexpr std::string_view ExternalLabel{};

// The order is the one the menus show and the help counts.
constexpr MainMenuItem FileItems[] = {
    {"~C~harger un fichier", LoadFileCommand},
    {"pointage ~v~idéo", VideoPointingCommand},
    {"lire un fichier-~T~exte", ReadTextFileCommand},
    {"~B~ibliographie", BibliographyCommand},
    {"*********************"},
    {"changer de ~R~épertoire", ChangeDirectoryCommand},
    {"sortie ~P~rovisoire (shell DOS)", DosShellCommand},
    {"*********************"},
    {"~Q~uitter", QuitCommand},
};
constexpr MainMenuItem PreparationItems[] = {
    {"~C~adrage", ScalingCommand},
    {"Voie ~P~rincipale", MainChannelCommand},
    {"Voie ~A~uxiliaire", AuxChannelCommand},
    {"~T~emps de mesure", MeasuringTimeCommand},
    {"T~i~tres", TitlesCommand},
    {"~F~ormes du tracé", PlotFormsCommand},
    {"lignes-~R~epères", ReferenceLinesCommand},
    {"**********"},
    {"sortie pro~G~ressive", ProgressiveOutputCommand},
    {"sortie fi~X~e", FixedOutputCommand},
    {"sorties ~L~ogiques", LogicOutputsCommand},
};
constexpr MainMenuItem MeasureItems[] = {
    {"~A~cquisition f(t)", TimedAcquisitionCommand},
    {"~P~oint par point", PointByPointCommand},
    {"Acquisition ~r~apide", FastAcquisitionCommand},
    {"~O~scilloscope", ScopeCommand},
    {"~D~éclenchement", TriggerCommand},
    // The settings' label (MENUEXTERNE).
    {ExternalLabel, ExternalMeasureCommand},
};
constexpr MainMenuItem OptionsItems[] = {
    {"~F~ormat de fichier", FileFormatCommand},
    {"c~L~avier-souris", KeyboardMouseCommand},
    {"~T~aille de la fenêtre", WindowSizeCommand},
    {"~N~ombre de décimales", DecimalsCommand},
    {"~S~auver réglages", SaveSettingsCommand},
    {"~C~harger réglages", LoadSettingsCommand},
    {"~I~mprimante", PrinterCommand},
    {"~D~écalage des voies", ChannelOffsetCommand},
    {"fichier-~M~émo", nullptr, &GlobalSettings::MemoEnabled},
    {"~G~ros traits", nullptr, &GlobalSettings::ThickLines},
    {"~A~fficheur", LargeDisplayCommand},
};
constexpr MainMenuItem HelpItems[] = {
    {"~G~énérique", CreditsCommand},
    {"{F1}~M~ode d'emploi", HelpCommand},
};

int Nothing(Event&) {
    return 1;
}

Menu* BuildMenu(std::span<const MainMenuItem> items) {
    Menu* menu = NewMenu(SmallFont);
    for (const MainMenuItem& item : items) {
        std::string_view label = item.Label;
        if (label == ExternalLabel) {
            if (Settings.ExternalMenuLabel.Length() < 2) continue;
            label = Settings.ExternalMenuLabel.str();
        }
        if (item.Run)
            AddMenuItem(menu, label, true, [run = item.Run](Event&) {
                run();
                return 1;
            });
        else if (item.Check)
            AddCheckItem(menu, label, true, &(Settings.*item.Check), Nothing);
        else
            AddMenuItem(menu, label, false, Nothing);
    }
    return menu;
}

bool UnsavedMeasurements() {
    bool found = false;
    ForEachFrame([&found](Frame* frame) {
        const auto* w = dynamic_cast<const GraphWindow*>(BaseWindowType::FromFrame(frame));
        if (w && w->IsOpen() && w->HasUnsavedChanges()) found = true;
    });
    return found;
}

} // namespace

namespace {

// "Les réglages ont changé : les enregistrer dans ONDV.CFG ?" with Oui, Non and Annuler.
// True when the program may end: saved, or "Non"; false for Annuler, Esc or a save that
// failed (its message is shown).
bool SettingsKeptOrLetGo() {
    const std::string path = Settings.ConfigFileName.str();
    QuestionDialog question(40, 60, 600, 180);
    question.AddTextLine(10, SettingsQuitQuestion(path));
    question.Mode = 0;
    question.SetUpDialog();
    question.AddCancelButton(390, 76, "Annuler");
    bool answer = false;
    question.SetOwner(nullptr, answer);
    question.Draw();
    const std::optional<bool> given = question.Answer();
    if (!given) return false;
    if (!*given) return true;
    if (const std::string problem = SaveSettings(path); !problem.empty()) {
        MessageLinesWhole(problem);
        return false;
    }
    KeepSettingsBaseline();
    return true;
}

} // namespace

void QuitCommand() {
    // A second request while a question stands (the window closed again, the end of
    // scripted input) quits.
    bool& asking = Shell().QuitAsking;
    if (!asking && UnsavedMeasurements()) {
        asking = true;
        QuestionDialog question(40, 60, 560, 180);
        question.AddTextLine(10, std::string(UnsavedQuitQuestion));
        question.Mode = 0;
        question.SetUpDialog();
        // "~N~on" is the button Enter presses: a reflex key never loses the measurements.
        question.FocusControl(1);
        bool answer = false;
        question.SetOwner(nullptr, answer);
        question.Draw();
        asking = false;
        if (!question.Answer().value_or(false)) return; // "Non" or Esc: nothing is lost
    }
    // Then the settings: a teacher's preparation is not lost at the first Quit.
    if (!asking && SettingsChangedSinceBaseline()) {
        asking = true;
        const bool go = SettingsKeptOrLetGo();
        asking = false;
        if (!go) return;
    }
    RemoveHandlers();
    StopWithMessage("Au revoir");
}

MainMenus BuildMainMenu() {
    MainMenus m;
    m.File = BuildMenu(FileItems);
    m.Preparation = BuildMenu(PreparationItems);
    m.Measure = BuildMenu(MeasureItems);
    m.Options = BuildMenu(OptionsItems);
    m.Help = BuildMenu(HelpItems);

    SelectFont(SmallFont);
    m.Bar = NewMenuBar(0, 0, ScreenMaxX() * 2 / 3);
    AddBarEntry(m.Bar, "~F~ichier  ", m.File);
    AddBarEntry(m.Bar, "~P~réparation ", m.Preparation);
    AddBarEntry(m.Bar, "~M~esure  ", m.Measure);
    AddBarEntry(m.Bar, "~O~ptions  ", m.Options);
    AddBarEntry(m.Bar, "~A~ide", m.Help);
    Shell().Menus = m;
    return m;
}

const MainMenus& TheMainMenus() {
    return Shell().Menus;
}

} // namespace shell
