#pragma once
// "~T~ableur": hands a window's measurements to a spreadsheet program through the work
// file "TRAVAIL" + DataFileExtension (in the current directory), with the screen handed
// over to the child and back. Also the French texts of a launch that did not happen.

#include "graph/graph_window.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace graph {

// "programme introuvable : <name>" for LaunchNotFound, "« <name> » est un dossier" and
// "« <name> » n'est pas exécutable (droits)" for a name found but not runnable,
// "lancement impossible : <name>" for any other LaunchStartFailed (+ error); empty when
// the child ran (whatever its exit status).
std::string LaunchFailureText(std::string_view program, std::uint16_t result);

// The work file's name for the current extension: "TRAVAIL.DIF"...
std::string WorkFileName();

// True for "TRAVAIL" + one of the five data extensions, whatever the case.
bool IsWorkFileName(std::string_view word);
// True when a word of the argument (quoted or not) is such a work file.
bool NamesWorkFile(std::string_view argument);

// The spreadsheets that are told how the work file is written: LibreOffice (libreoffice,
// soffice, localc, scalc, by any path) and Gnumeric (gnumeric, ssconvert).
enum class SpreadsheetFamily { LibreOffice, Gnumeric, Other };
SpreadsheetFamily FamilyOf(std::string_view program);
// The words put before the argument so that it reads the work file of that extension
// without an import dialog, accents right: "--infilter=Text - txt - csv (StarCalc):44,34,3,1,,1033"
// (one word) for a .CSV given to LibreOffice; none for another spreadsheet.
std::vector<std::string> SpreadsheetImportWords(std::string_view program, std::string_view extension);
// The argument text with every word that names a TRAVAIL work file replaced by
// workFile; blanks and other words are kept as typed.
std::string SpreadsheetWords(std::string_view argument, std::string_view workFile);

// Writes the work file (it becomes the window's FileName and stays so), then runs
// Settings.SpreadsheetPath: a ".BAT"/".SH" script (any case, the name kept as written)
// through /bin/sh with no argument, otherwise the program with SpreadsheetArgument,
// in which a TRAVAIL work file of another format is the one just written. With a
// graphical desktop (DesktopPresent) a program that is not a script opens beside
// Ondivar without taking the screen, and is watched (program_watch.h). A work file that cannot be written is
// reported and nothing is run. When the program cannot be found or started, says so and offers a dialog to
// name another program and argument (kept in the settings), tried at once; Esc gives up.
void SpreadsheetHandOff(GraphWindow& window);

} // namespace graph
