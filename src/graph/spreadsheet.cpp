#include "graph/spreadsheet.h"

#include "core/settings.h"
#include "graph/program_watch.h"
#include "graph/settings_inputs.h"
#include "platform/launch.h"
#include "windows/dialog_base.h"

#include <cerrno>

using namespace core;
using namespace files;
using namespace platform;
using namespace toolkit;
using namespace windows;

namespace graph {

std::string LaunchFailureText(std::string_view program, std::uint16_t result) {
    if (result == LaunchNotFound) return "programme introuvable : " + std::string(program);
    if (result == (LaunchStartFailed | EISDIR)) return "« " + std::string(program) + " » est un dossier";
    if (result == (LaunchStartFailed | EACCES))
        return "« " + std::string(program) + " » n'est pas exécutable (droits)";
    if ((result & 0xFF00) == LaunchStartFailed) return "lancement impossible : " + std::string(program);
    return {};
}

std::string WorkFileName() {
    return "TRAVAIL" + Settings.DataFileExtension.str();
}

std::string SpreadsheetWords(std::string_view argument, std::string_view workFile) {
    std::string out;
    std::size_t i = 0;
    while (i < argument.size()) {
        const std::size_t start = argument.find_first_not_of(" \t", i);
        if (start == std::string_view::npos) {
            out += argument.substr(i);
            break;
        }
        out += argument.substr(i, start - i);
        std::size_t end = argument.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = argument.size();
        const std::string_view word = argument.substr(start, end - start);
        // The launcher honours quotes: "TRAVAIL.DIF" in quotes is the same word.
        const bool quoted =
            word.size() >= 2 && (word.front() == '"' || word.front() == '\'') && word.back() == word.front();
        if (quoted && IsWorkFileName(word.substr(1, word.size() - 2)))
            out += word.front() + std::string(workFile) + word.back();
        else
            out += IsWorkFileName(word) ? workFile : word;
        i = end;
    }
    return out;
}

bool IsWorkFileName(std::string_view word) {
    if (word.size() != 11) return false;
    std::string upper(word);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper.starts_with("TRAVAIL")) return false;
    const std::string_view extension = std::string_view(upper).substr(7);
    for (std::string_view known : {".DIF", ".DIV", ".CSV", ".WOR", ".RRR"})
        if (extension == known) return true;
    return false;
}

namespace {

// The argument as typed, except a TRAVAIL work file of another format, which is the
// file just written.
std::string SpreadsheetParameters() {
    return SpreadsheetWords(Settings.SpreadsheetArgument.str(), WorkFileName());
}

// Runs the spreadsheet; returns the failure text, empty when it ran (or runs beside).
std::string RunSpreadsheet() {
    const std::string path = Settings.SpreadsheetPath.str();
    // The shell runs a script with its own name alone, as the batch file always was; a
    // script is a terminal program and gets the screen.
    if (IsScriptName(path)) return LaunchFailureText(path, ExecuteProgram(path, "", 1, 0xFFFF, false));
    // With a desktop the spreadsheet opens its own window beside Ondivar.
    if (DesktopPresent()) return StartProgramBeside(path, SpreadsheetParameters());
    return LaunchFailureText(path, ExecuteProgram(path, SpreadsheetParameters(), 1, 0xFFFF, false));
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
    const Expected<void> saved = SaveFile(name, window.Data, DataFileFormat());
    if (!saved) {
        // The spreadsheet would read an old or missing file: nothing is run.
        GraphMessage(saved.message());
        return;
    }
    window.FileName = name;

    for (;;) {
        const std::string failure = RunSpreadsheet();
        if (failure.empty()) return;
        GraphMessage(failure);
        if (!AskForAnotherSpreadsheet(failure)) return;
    }
}

} // namespace graph
