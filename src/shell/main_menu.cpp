#include "shell/main_menu.h"

#include "commands/registry.h"
#include "core/halt.h"
#include "core/settings.h"
#include "graph/graph_window.h"
#include "shell/shell_state.h"
#include "toolkit/toolkit.h"
#include "windows/dialog_types.h"

using namespace core;
using namespace files;
using namespace toolkit;
using namespace windows;
using namespace graph;
using namespace commands;

namespace shell {

namespace {

EventProc Run(MainCommand command) {
    return [command](Event&) {
        RunCommand(command);
        return 1;
    };
}

int Nothing(Event&) {
    return 1;
}

void Item(Menu* menu, const char* label, MainCommand command) {
    AddMenuItem(menu, label, true, Run(command));
}
void Separator(Menu* menu, int stars) {
    AddMenuItem(menu, std::string(stars, '*'), false, Nothing);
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

void QuitCommand() {
    // A second request while the question stands (the window closed again, the end of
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
    RemoveHandlers();
    StopWithMessage("Au revoir");
}

MainMenus BuildMainMenu() {
    using C = MainCommand;
    MainMenus m;

    m.File = NewMenu(SmallFont);
    Item(m.File, "~C~harger un fichier", C::LoadFile);
    Item(m.File, "lire un fichier-~T~exte", C::ReadTextFile);
    Item(m.File, "~B~ibliographie", C::Bibliography);
    Separator(m.File, 21);
    Item(m.File, "changer de ~R~épertoire", C::ChangeDirectory);
    Item(m.File, "sortie ~P~rovisoire (shell DOS)", C::DosShell);
    Separator(m.File, 21);
    Item(m.File, "~Q~uitter", C::Quit);

    m.Preparation = NewMenu(SmallFont);
    Item(m.Preparation, "~C~adrage", C::Scaling);
    Item(m.Preparation, "Voie ~P~rincipale", C::MainChannel);
    Item(m.Preparation, "Voie ~A~uxiliaire", C::AuxChannel);
    Item(m.Preparation, "~T~emps de mesure", C::MeasuringTime);
    Item(m.Preparation, "T~i~tres", C::Titles);
    Item(m.Preparation, "~F~ormes du tracé", C::PlotForms);
    Item(m.Preparation, "lignes-~R~epères", C::ReferenceLines);
    Separator(m.Preparation, 10);
    Item(m.Preparation, "sortie pro~G~ressive", C::ProgressiveOutput);
    Item(m.Preparation, "sortie fi~X~e", C::FixedOutput);
    Item(m.Preparation, "sorties ~L~ogiques", C::LogicOutputs);

    m.Measure = NewMenu(SmallFont);
    Item(m.Measure, "~A~cquisition f(t)", C::TimedAcquisition);
    Item(m.Measure, "~P~oint par point", C::PointByPoint);
    Item(m.Measure, "Acquisition ~r~apide", C::FastAcquisition);
    Item(m.Measure, "~D~éclenchement", C::Trigger);
    if (Settings.ExternalMenuLabel.Length() >= 2)
        Item(m.Measure, Settings.ExternalMenuLabel.c_str(), C::ExternalMeasure);

    m.Options = NewMenu(SmallFont);
    Item(m.Options, "~F~ormat de fichier", C::FileFormat);
    Item(m.Options, "c~L~avier-souris", C::KeyboardMouse);
    Item(m.Options, "~T~aille de la fenêtre", C::WindowSize);
    Item(m.Options, "~N~ombre de décimales", C::Decimals);
    Item(m.Options, "~S~auver réglages", C::SaveSettings);
    Item(m.Options, "~C~harger réglages", C::LoadSettings);
    Item(m.Options, "~I~mprimante", C::Printer);
    Item(m.Options, "~D~écalage des voies", C::ChannelOffset);
    AddCheckItem(m.Options, "fichier-~M~émo", true, &Settings.MemoEnabled, Nothing);
    AddCheckItem(m.Options, "~G~ros traits", true, &Settings.ThickLines, Nothing);

    m.Help = NewMenu(SmallFont);
    Item(m.Help, "~G~énérique", C::Credits);
    Item(m.Help, "{F1}~M~ode d'emploi", C::Help);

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
