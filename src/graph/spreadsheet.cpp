#include "graph/spreadsheet.h"

#include "core/settings.h"
#include "graph/program_watch.h"
#include "graph/settings_inputs.h"
#include "platform/launch.h"
#include "windows/dialog_base.h"

#include <cerrno>

using namespace core;
using namespace platform;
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

bool NamesWorkFile(std::string_view argument) {
    std::size_t i = 0;
    while (i < argument.size()) {
        const std::size_t start = argument.find_first_not_of(" \t", i);
        if (start == std::string_view::npos) break;
        std::size_t end = argument.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = argument.size();
        std::string_view word = argument.substr(start, end - start);
        if (word.size() >= 2 && (word.front() == '"' || word.front() == '\'') && word.back() == word.front())
            word = word.substr(1, word.size() - 2);
        if (IsWorkFileName(word)) return true;
        i = end;
    }
    return false;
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

SpreadsheetFamily FamilyOf(std::string_view program) {
    std::string name(program.substr(program.find_last_of('/') + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (name.starts_with("libreoffice") || name == "soffice" || name == "soffice.bin" || name == "localc" ||
        name == "scalc")
        return SpreadsheetFamily::LibreOffice;
    if (name == "gnumeric" || name == "ssconvert") return SpreadsheetFamily::Gnumeric;
    return SpreadsheetFamily::Other;
}

std::vector<std::string> SpreadsheetImportWords(std::string_view program, std::string_view extension) {
    // Every format is written in code page 437 (LibreOffice's character set 3), the CSV
    // with decimal points (read as English, 1033) and the .WOR with decimal commas
    // (French, 1036). The text filter is named whole: its short name "CSV" is only found for
    // a file named .csv. The .RRR is the regression program's own layout, not a table: it
    // is given as it is.
    constexpr std::string_view text = "--infilter=Text - txt - csv (StarCalc):";
    switch (FamilyOf(program)) {
    case SpreadsheetFamily::LibreOffice:
        if (extension == ".CSV") return {std::string(text) + "44,34,3,1,,1033"};
        if (extension == ".WOR") return {std::string(text) + "59,34,3,1,,1036"};
        if (extension == ".DIF" || extension == ".DIV") return {"--infilter=DIF:3"};
        return {};
    case SpreadsheetFamily::Gnumeric:
        if (extension == ".DIF" || extension == ".DIV") return {"-I", "Gnumeric_dif:dif"};
        if (extension == ".CSV" || extension == ".WOR")
            return {"-E", "IBM437", "-I", "Gnumeric_stf:stf_csvtab"};
        return {};
    case SpreadsheetFamily::Other:
        break;
    }
    return {};
}

namespace {

// An argument that names its own import filter keeps it. A LibreOffice conversion
// ("--convert-to csv") without options of its own would write with the import's options
// (code page 437, and a DIF's "3" read as a separator), so it is left as typed too.
bool WantsImportWords(std::string_view argument) {
    if (argument.find("--infilter") != std::string_view::npos) return false;
    const std::size_t convert = argument.find("--convert-to");
    if (convert == std::string_view::npos) return true;
    std::size_t start = argument.find_first_not_of(" \t=", convert + 12);
    if (start == std::string_view::npos) return false;
    std::size_t end = start;
    if (argument[start] == '"' || argument[start] == '\'') {
        end = argument.find(argument[start], start + 1);
        if (end == std::string_view::npos) end = argument.size();
    } else {
        end = argument.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = argument.size();
    }
    return argument.substr(start, end - start).find(':') != std::string_view::npos;
}

// The argument as typed, except a TRAVAIL work file of another format, which is the
// file just written.
std::string SpreadsheetParameters() {
    return SpreadsheetWords(Settings.SpreadsheetArgument.str(), WorkFileName());
}

// A spreadsheet that we know, reading the work file, is told first how the file is
// written, so that it opens without an import dialog.
std::vector<std::string> LeadingWords() {
    const std::string argument = Settings.SpreadsheetArgument.str();
    if (!NamesWorkFile(argument) || !WantsImportWords(argument)) return {};
    return SpreadsheetImportWords(Settings.SpreadsheetPath.str(), Settings.DataFileExtension.str());
}

// Runs the spreadsheet; returns the failure text, empty when it ran (or runs beside).
std::string RunSpreadsheet() {
    const std::string path = Settings.SpreadsheetPath.str();
    // The shell runs a script with its own name alone, as the batch file always was; a
    // script is a terminal program and gets the screen.
    if (IsScriptName(path)) return LaunchFailureText(path, ExecuteProgram(path, "", 1, 0xFFFF, false));
    // With a desktop the spreadsheet opens its own window beside Ondivar.
    if (DesktopPresent()) return StartProgramBeside(path, SpreadsheetParameters(), {}, LeadingWords());
    const std::string parameters = SpreadsheetParameters();
    return LaunchFailureText(path, ExecuteProgram(path, parameters, 1, 0xFFFF, false, LeadingWords()));
}

// A graphical spreadsheet cannot open without a desktop: said at once rather than after
// the wait for a program that never shows. Its converting modes (--headless, ssconvert)
// need none. Empty when it can run.
std::string DesktopNeededText() {
    const std::string path = Settings.SpreadsheetPath.str();
    if (DesktopPresent() || FamilyOf(path) == SpreadsheetFamily::Other || IsScriptName(path)) return {};
    if (Settings.SpreadsheetArgument.str().find("--headless") != std::string::npos) return {};
    if (path.substr(path.find_last_of('/') + 1) == "ssconvert") return {};
    return "le tableur « " + path + " » a besoin du bureau graphique : aucun affichage (DISPLAY vide)";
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
    if (const std::string needed = DesktopNeededText(); !needed.empty()) {
        GraphMessage(needed);
        return;
    }

    for (;;) {
        const std::string failure = RunSpreadsheet();
        if (failure.empty()) return;
        GraphMessage(failure);
        if (!AskForAnotherSpreadsheet(failure)) return;
    }
}

} // namespace graph
