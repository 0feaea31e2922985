/*
 * Runs other programs from the menu: a shell, a bibliography viewer and an external measuring
 * program. A child is started in one of two ways: ExecuteProgram, whose result code
 * LaunchFailureText turns into a message, or StartProgramBeside, which hands back its failure text
 * directly. The external measuring command also stamps the data files named on its command line
 * before the launch and compares them afterwards, so that only new or altered files are offered
 * for loading.
 */
#include "commands/launch_commands.h"

#include "commands/command_state.h"
#include "commands/command_support.h"
#include "core/settings.h"
#include "graph/file_window_commands.h"
#include "graph/program_watch.h"
#include "graph/spreadsheet.h"
#include "platform/launch.h"
#include "platform/platform_state.h"
#include "windows/dialog_types.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>

using namespace core;
using namespace platform;
using namespace windows;
using namespace graph;

namespace commands {

namespace {

constexpr std::string_view NoTerminalText =
    "pas de terminal pour le shell :~lancez Ondivar depuis un terminal~ou installez x-terminal-emulator";

// An empty text means there is nothing to report, so callers pass the result of ExecuteProgram
// straight in, whatever the outcome.
void ReportLaunch(std::string_view program, std::uint16_t result) {
    const std::string failure = LaunchFailureText(program, result);
    if (!failure.empty()) CommandMessage(failure);
}

// An empty ending matches nothing, so an empty extension selects no file. The size test also keeps
// the index subtraction in the loop from wrapping below zero.
bool EndsWithNoCase(const std::string& text, const std::string& ending) {
    if (ending.empty() || text.size() < ending.size()) return false;
    for (std::size_t i = 0; i < ending.size(); ++i) {
        // std::tolower is undefined for negative values, which bytes of accented letters have
        // where char is signed; hence the casts.
        const unsigned char a = static_cast<unsigned char>(text[text.size() - ending.size() + i]);
        const unsigned char b = static_cast<unsigned char>(ending[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

// What a file looked like before the child ran, to tell whether the child wrote it.
struct FileStamp {
    // Device and inode reveal a file replaced by another one, for instance by a rename, even if
    // size and time agree.
    dev_t Device;
    ino_t Inode;
    off_t Size;
    timespec Modified;
};
// Gives nothing for a missing file or for anything but a regular file, such as a directory. stat
// follows symbolic links, so a link is stamped as its target.
std::optional<FileStamp> StampOf(const std::string& name) {
    struct stat st {};
    if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}
// No earlier stamp counts as a change: that is how a file the child created is recognised.
bool Changed(const std::optional<FileStamp>& before, const FileStamp& after) {
    return !before || before->Device != after.Device || before->Inode != after.Inode ||
           before->Size != after.Size || before->Modified.tv_sec != after.Modified.tv_sec ||
           before->Modified.tv_nsec != after.Modified.tv_nsec;
}

// The answer starts as false, so a dialog that writes nothing to it counts as a refusal.
bool AskToLoad(const std::string& name) {
    bool answer = false;
    QuestionDialog dialog(10, 20, 400, 150);
    dialog.AddTextLine(10, "charger le fichier " + name + " ?");
    dialog.Mode = 0;
    dialog.SetUpDialog();
    dialog.SetOwner(nullptr, answer);
    dialog.Draw();
    return answer;
}

} // namespace

// The strict size comparison leaves out a word that is only the extension. Duplicates are compared
// with case: for ".DIF", the words a.dif, A.DIF, a.dif give a.dif and A.DIF, which can be two
// files here.
std::vector<std::string> DataFileWords(const std::string& commandLine, const std::string& extension) {
    std::vector<std::string> words;
    for (std::string& word : SplitWords(commandLine)) {
        // A file named twice is offered once.
        if (word.size() > extension.size() && EndsWithNoCase(word, extension) &&
            std::find(words.begin(), words.end(), word) == words.end())
            words.push_back(std::move(word));
    }
    return words;
}

void DosShellCommand() {
    Platform().Launch.SwapMessage = SwapMessageShell;
    std::string shell = GetEnvironmentString("SHELL").str();
    if (shell.empty()) shell = "/bin/sh";
    if (const auto& probe = Commands().TerminalProbe; probe && probe()) {
        // The empty program name asks ExecuteProgram for the command interpreter; the shell
        // variable only names it in a failure message.
        ReportLaunch(shell, ExecuteProgram("", "", 1, 0xFFFF, true));
        return;
    }
    // Without a terminal, a terminal window found along PATH only: a program the
    // command starts on its own is never taken from the current directory.
    std::string terminal = "x-terminal-emulator";
    if (!FindProgramInPath(terminal)) {
        CommandMessage(NoTerminalText);
        return;
    }
    ReportLaunch(terminal, ExecuteProgram(terminal, "-e " + shell, 1, 0xFFFF, true));
}

void BibliographyCommand() {
    const std::string program = Settings.BiblioProgram.str();
    // The script test comes before the desktop test, so a script goes through ExecuteProgram even
    // when a desktop is present.
    if (IsScriptName(program))
        ReportLaunch(program, ExecuteProgram(program, "", 1, 0xFFFF, false));
    else if (DesktopPresent()) {
        // The viewer opens its own window beside Ondivar.
        const std::string failure = StartProgramBeside(program, Settings.BiblioDocument.str());
        if (!failure.empty()) CommandMessage(failure);
    } else
        ReportLaunch(program, ExecuteProgram(program, Settings.BiblioDocument.str(), 1, 0xFFFF, false));
}

void ExternalMeasureCommand() {
    const std::string program = Settings.ExternalProgramPath.str();
    // An empty name would start the command interpreter.
    if (program.find_first_not_of(" \t") == std::string::npos) {
        CommandMessage("aucun programme externe (CHEMINEXTERNE)");
        return;
    }
    const std::string commandLine = Settings.ExternalCommandLine.str();
    const std::vector<std::string> files = DataFileWords(commandLine, Settings.DataFileExtension.str());
    // Must be filled before the launch, with one entry per file in the same order: before[i]
    // belongs to files[i].
    std::vector<std::optional<FileStamp>> before;
    for (const std::string& file : files)
        before.push_back(StampOf(file));

    // The files the program wrote are offered once it has ended.
    auto offerWritten = [files, before] {
        // The lambda holds copies of both lists, because the callback given to StartProgramBeside
        // can run after this command has returned.
        for (std::size_t i = 0; i < files.size(); ++i) {
            const std::optional<FileStamp> after = StampOf(files[i]);
            // The tests run in this order so that the question is put only for a file that exists
            // now and has changed.
            if (!after || !Changed(before[i], *after) || !AskToLoad(files[i])) continue;
            if (const Expected<GraphWindow*> loaded = OpenMeasureFile(files[i]); !loaded)
                CommandMessage(loaded.message());
        }
    };
    // A program with its own window runs beside Ondivar when a desktop is there; a
    // script is a terminal program and gets the screen.
    if (DesktopPresent() && !IsScriptName(program)) {
        const std::string failure =
            StartProgramBeside(program, commandLine, [offerWritten](std::uint16_t termination, double) {
                // The high byte of the termination marks a program that never started, which wrote
                // nothing and leads to no offer. A plain zero is accepted before that byte is
                // looked at.
                if (termination == 0 || (termination & 0xFF00) != LaunchStartFailed) offerWritten();
            });
        // On this path the command returns at once and the offer is left to the callback.
        if (!failure.empty()) CommandMessage(failure);
        return;
    }
    const std::uint16_t result = ExecuteProgram(program, commandLine, 1, 0xFFFF, false);
    const std::string failure = LaunchFailureText(program, result);
    if (!failure.empty()) {
        CommandMessage(failure);
        return;
    }
    offerWritten();
}

} // namespace commands
