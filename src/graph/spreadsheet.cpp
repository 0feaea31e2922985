#include "graph/spreadsheet.h"

#include "core/settings.h"
#include "dos/launch.h"
#include "windows/dialog_base.h"

std::string LaunchFailureText(std::string_view program, std::uint16_t result) {
    if (result == LaunchNotFound) return "programme introuvable : " + std::string(program);
    if ((result & 0xFF00) == LaunchStartFailed) return "lancement impossible : " + std::string(program);
    return {};
}

std::string WorkFileName() {
    return "TRAVAIL" + Settings.DataFileExtension.str();
}

namespace {

std::uint16_t RunSpreadsheet() {
    const std::string path = Settings.SpreadsheetPath.str();
    // The shell runs a script with its own name alone, as the batch file always was.
    if (IsScriptName(path)) return ExecuteProgram(path, "", 1, 0xFFFF, false);
    return ExecuteProgram(path, Settings.SpreadsheetArgument.str(), 1, 0xFFFF, false);
}

// The dialog that names another spreadsheet; true when confirmed (the settings changed).
bool AskForAnotherSpreadsheet(std::string_view failure) {
    String79 path = Settings.SpreadsheetPath;
    String79 argument = Settings.SpreadsheetArgument;
    DialogBase dialog(60, 120, 580, 260);
    dialog.SetTitle("choisir le tableur");
    dialog.AddTextLine(10, failure);
    dialog.AddStringField(10, 35, "programme :", path, 40);
    dialog.AddStringField(10, 55, "argument  :", argument, 40);
    dialog.SetCheckProcedure([](DialogBase& d) -> std::string {
        return d.FieldText(0).find_first_not_of(" \t") == std::string::npos ? "nom de programme vide" : "";
    });
    dialog.Draw();
    if (!dialog.Confirmed()) return false;
    Settings.SpreadsheetPath = path;
    Settings.SpreadsheetArgument = argument;
    return true;
}

} // namespace

void SpreadsheetHandOff(GraphWindow& window) {
    const std::string name = WorkFileName();
    const FileResult saved = SaveFile(name, window.Data);
    if (!saved) {
        // The spreadsheet would read an old or missing file: nothing is run.
        GraphMessage(saved.Message);
        return;
    }
    window.FileName = name;

    for (;;) {
        const std::string failure = LaunchFailureText(Settings.SpreadsheetPath.str(), RunSpreadsheet());
        if (failure.empty()) return;
        GraphMessage(failure);
        if (!AskForAnotherSpreadsheet(failure)) return;
    }
}
