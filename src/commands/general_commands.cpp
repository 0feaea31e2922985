/*
 * Carries out the general menu commands: showing text, images, help and credits, changing the
 * current directory, and saving or loading settings. Each asks for a path where it needs one, does
 * the work through a helper and reports a failure in a message box. Helpers that can fail return
 * an empty string for success or a ready French reason. The current directory belongs to the whole
 * process, so changing it affects later searches for relative names. Loading settings runs in a
 * fixed order: read, apply, compile, remember the file name, report.
 */
#include "commands/general_commands.h"
#include "commands/settings_kept.h"

#include "commands/channel_commands.h"
#include "commands/command_state.h"
#include "commands/command_support.h"
#include "commands/pcx_viewer.h"
#include "commands/settings_file.h"
#include "core/settings.h"
#include "core/unique_fd.h"
#include "expression/channel_expressions.h"
#include "graph/graph_state.h"
#include "graph/settings_inputs.h"
#include "toolkit/toolkit.h"
#include "util/text_viewer.h"
#include "windows/file_dialogs.h"
#include "windows/message_box.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace core;
using namespace expression;
using namespace toolkit;
using namespace windows;
using namespace util;
using namespace graph;

namespace commands {

#ifndef ONDIVAR_VERSION
// Used when the build defines no version. It has to be a string literal, because CreditsText joins
// it to its neighbours at compile time.
#define ONDIVAR_VERSION "1.0.0"
#endif

namespace fs = std::filesystem;

namespace {

std::string Quoted(std::string_view name) {
    return "« " + std::string(name) + " »";
}

// Takes an errno value, but callers also pass a constant such as EISDIR to get the same wording
// without a failed system call.
std::string OpenFailure(const std::string& name, int error) {
    switch (error) {
    case ENOENT:
        return name + " : fichier introuvable";
    case EACCES:
    case EPERM:
        return name + " : permission refusée";
    case EISDIR:
        return name + " : c'est un répertoire";
    default:
        return name + " : " + std::strerror(error);
    }
}

// Why a file cannot be read as text; empty when it can.
std::string UnreadableReason(const std::string& name) {
    std::error_code ec;
    // Tested first because opening a directory for reading succeeds, so open alone would not
    // report it.
    if (fs::is_directory(name, ec)) return OpenFailure(name, EISDIR);
    // Opened without waiting: the viewer refuses a pipe rather than wait on it.
    if (!UniqueFd(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))) return OpenFailure(name, errno);
    return {};
}

// The prompt on a file name, starting with `initial` in the name field. Empty when
// cancelled.
std::string PromptFileName(std::string_view pattern, std::string_view title, const std::string& initial,
                           const std::string& directory = {}) {
    FileDialog dialog(pattern, title, directory);
    dialog.SetUpDialog();
    if (!initial.empty()) dialog.SetFieldText(0, initial);
    dialog.Draw();
    return dialog.Confirmed() ? dialog.ChosenPath() : std::string();
}

// The file prompt on directories only, with a button that takes the directory shown
// (or the one typed) as the answer.
class DirectoryDialog : public FileDialog {
  public:
    DirectoryDialog() : FileDialog("*/", "changer de répertoire") {}
    // Must be called on the finished object before Draw. A virtual call from the base constructor
    // would not reach this override, and the button would be missing.
    void SetUpDialog() override {
        FileDialog::SetUpDialog();
        AddButton(10, 296, "~C~e répertoire", [](DialogBase& d) {
            // The cast holds because this button is added to no other dialog than a
            // DirectoryDialog.
            auto& self = static_cast<DirectoryDialog&>(d);
            std::string typed = d.FieldText(0);
            while (!typed.empty() && typed.back() == ' ')
                typed.pop_back();
            while (!typed.empty() && typed.front() == ' ')
                typed.erase(typed.begin());
            fs::path target = typed.empty() ? fs::path(self.Directory()) : fs::path(typed);
            // A relative name is taken from the directory shown in the prompt, which may differ
            // from the current one. With /data/a shown, "../b" becomes /data/a/../b and then
            // /data/b.
            if (target.is_relative()) target = fs::path(self.Directory()) / target;
            self.m_answer = target.lexically_normal().string();
            d.Confirm();
        });
    }
    // The directory chosen by the button, or else the path the prompt chose.
    std::string Answer() const { return m_answer.empty() ? ChosenPath() : m_answer; }

  protected:
    // OK with an empty name goes to the directory shown.
    void EmptyNameChosen() override {
        m_answer = fs::path(Directory()).lexically_normal().string();
        Confirm();
    }

  private:
    // Stays empty unless the button or an empty name set it; Answer then falls back to the path
    // chosen in the prompt.
    std::string m_answer;
};

// Reports one outcome of a load, in order of gravity: file missing, file unreadable, lines or
// formulas refused, all well. The first two return before the codes are looked at, since
// LoadSettingsCommand compiles nothing in those cases.
void ReportLoad(const std::string& path, const SettingsLoadResult& result, const ChannelCompileCodes& codes) {
    if (!result.fileFound) {
        CommandMessage(OpenFailure(path, ENOENT));
        return;
    }
    if (!result.error.empty()) {
        CommandMessage(result.error);
        return;
    }
    std::vector<std::string> lines;
    for (const auto& bad : result.badLines)
        lines.push_back(bad);
    if (codes.main != 0) lines.push_back("étalonnage de la voie principale refusé");
    if (codes.aux != 0) lines.push_back("étalonnage de la voie auxiliaire refusé");
    if (codes.x != 0) lines.push_back("fonction de X refusée");
    if (lines.empty()) {
        CommandMessage("réglages lus dans " + Quoted(path));
        return;
    }
    // Every refused line in one box.
    constexpr std::size_t shownLines = 16;
    std::string joined;
    // Up to 16 lines are shown, and one more row is kept for the count of the others. With 20
    // lines, min(20, 17) gives 17 rows, a height of 90 + 255 = 345 and a last row announcing 4
    // more; with 3 lines the height is 135.
    CommandDialog box(520, 90 + 15 * static_cast<int>(std::min(lines.size(), shownLines + 1)), "Message");
    box.AddTextLine(8, "réglages lus dans " + Quoted(path) + ", sauf :");
    for (std::size_t i = 0; i < lines.size() && i < shownLines; ++i) {
        box.AddText(12, 28 + 15 * static_cast<int>(i), lines[i]);
        joined += (joined.empty() ? "" : "~") + lines[i];
    }
    if (lines.size() > shownLines)
        box.AddText(12, 28 + 15 * static_cast<int>(shownLines),
                    "... et " + std::to_string(lines.size() - shownLines) + " autres lignes");
    box.AddOkButton(230, 28 + 15 * static_cast<int>(std::min(lines.size(), shownLines + 1)) + 10);
    // Noted before Draw, which does not return until the box is closed. The text holds the lines
    // shown, joined by "~".
    NoteCommand(CommandNoteKind::Message, joined);
    box.Draw();
}

} // namespace

// --- viewers --------------------------------------------------------------------------------

void ShowTextFile(const std::string& name) {
    if (const std::string reason = UnreadableReason(name); !reason.empty()) {
        CommandMessage(reason);
        return;
    }
    ShowTextViewer(name, name);
}

void ShowPcxImage(const std::string& name) {
    Expected<PaletteImage> image = LoadPcxFile(name);
    if (!image) {
        CommandMessage(image.message());
        return;
    }
    // Allocated with new because the window stays open after this command returns; a local object
    // would be destroyed at once.
    auto* window = new PcxWindow(std::move(image).value(), fs::path(name).filename().string());
    window->Open();
}

// --- help and credits ---------------------------------------------------------------------

std::string ExecutableDirectory() {
    // Follows the Linux link to the running program, so the result does not depend on the current
    // directory. It is empty when the link cannot be read, and the callers then skip the places
    // beside the program.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path().string();
}

std::string FindHelpFile(const std::string& name) {
    if (name.empty()) return {};
    std::error_code ec;
    // A name with a slash is taken as it stands. A bare name is looked for in the current
    // directory first, so a local help file wins over the installed one.
    if (name.find('/') != std::string::npos) return fs::is_regular_file(name, ec) ? name : std::string();
    if (fs::is_regular_file(name, ec)) return name;
    const std::string besideProgram = ExecutableDirectory();
    if (!besideProgram.empty()) {
        // Beside the program in a build tree; in share/ondivar once installed.
        for (const fs::path& candidate :
             {fs::path(besideProgram) / name, fs::path(besideProgram) / ".." / "share" / "ondivar" / name}) {
            // Normalizing removes the "..": a program in /usr/bin finds its file under
            // /usr/share/ondivar, not /usr/bin/../share/ondivar.
            if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
        }
    }
    return {};
}

namespace {

// The user may have closed the viewer, which leaves the stored pointer dangling. It is therefore
// compared with the windows of the open frames and not dereferenced, and it is cleared when none
// matches.
bool HelpViewerOpen() {
    if (!Commands().HelpViewer) return false;
    bool open = false;
    ForEachFrame([&open](Frame* f) { open = open || BaseWindowType::FromFrame(f) == Commands().HelpViewer; });
    if (!open) Commands().HelpViewer = nullptr;
    return open;
}
} // namespace

void HelpCommand() {
    const std::string name = Settings.HelpFileName.str();
    const std::string path = FindHelpFile(name);
    if (path.empty()) {
        CommandMessage("fichier d'aide " + Quoted(name) + " introuvable");
        return;
    }
    if (const std::string reason = UnreadableReason(path); !reason.empty()) {
        CommandMessage(reason);
        return;
    }
    // HelpViewerOpen must stay first in this condition: it proves that the pointer still belongs
    // to an open window before ->Frame reads through it. A different help path skips the raise and
    // opens a new viewer, which becomes the remembered one.
    if (HelpViewerOpen() && Commands().HelpPath == path && Commands().HelpViewer->Frame) {
        RaiseFrame(Commands().HelpViewer->Frame);
        return;
    }
    Commands().HelpViewer = ShowTextViewer(path, "Mode d'emploi");
    Commands().HelpPath = path;
}

// Each "~" separates two lines of the message; CreditsCommand appends the driver lines in the same
// way.
std::string CreditsText() {
    return "Ondivar, version " ONDIVAR_VERSION "~mesures et graphes au laboratoire~licence : domaine public~"
           "l'équipe Ondivar";
}

void CreditsCommand() {
    // The drivers that answer, so that a user sees which bench or board is in use.
    std::string text = CreditsText();
    for (const std::string& line : DriverNameLines())
        text += "~" + line;
    NoteCommand(CommandNoteKind::Message, text);
    MessageLinesWhole(text);
}

// --- files and directories ----------------------------------------------------------------

void ReadTextFileCommand() {
    const std::string path = PromptFileName("*", "lire un fichier-texte", {});
    if (!path.empty()) ShowTextFile(path);
}

std::string ChangeCurrentDirectory(const std::string& path) {
    if (::chdir(path.c_str()) == 0) return {};
    // Saved at once, because the string work that follows could change errno.
    const int error = errno;
    std::string reason;
    switch (error) {
    case ENOENT:
        reason = "répertoire introuvable";
        break;
    case ENOTDIR:
        reason = "ce n'est pas un répertoire";
        break;
    case EACCES:
        reason = "permission refusée";
        break;
    default:
        reason = std::strerror(error);
        break;
    }
    return "impossible d'aller dans " + Quoted(path) + " : " + reason;
}

void ChangeDirectoryCommand() {
    DirectoryDialog dialog;
    dialog.SetUpDialog();
    dialog.Draw();
    if (!dialog.Confirmed()) return;
    const std::string target = dialog.Answer();
    if (target.empty()) return;
    if (const std::string problem = ChangeCurrentDirectory(target); !problem.empty()) {
        CommandMessage(problem);
        return;
    }
    // Asks the system for the directory reached instead of repeating the typed path, so the
    // message shows where the program really is.
    std::error_code ec;
    CommandMessage("répertoire courant : " + fs::current_path(ec).string());
}

// --- settings -------------------------------------------------------------------------------

void SaveSettingsCommand() {
    const std::string path = PromptFileName("*.CFG", "sauver les réglages", Settings.ConfigFileName.str());
    if (path.empty()) return;
    if (const std::string problem = SaveSettings(path); !problem.empty()) {
        CommandMessage(problem);
        return;
    }
    // String79 has a limited length, and a cut path would name another file. A longer path is
    // still saved to, but the remembered name stays the old one. A failed save has already
    // returned, leaving both the name and the baseline alone.
    if (Utf8Length(path) <= String79::MaxLength) Settings.ConfigFileName = path;
    KeepSettingsBaseline();
    CommandMessage("réglages sauvés dans " + Quoted(path));
}

// Searches beside the program, then in the installed share directory, but not in the current
// directory, unlike FindHelpFile. An empty result makes the load prompt start in its usual place.
std::string FindLessonsDirectory() {
    std::error_code ec;
    const std::string besideProgram = ExecutableDirectory();
    if (besideProgram.empty()) return {};
    for (const fs::path& candidate : {fs::path(besideProgram) / "seances",
                                      fs::path(besideProgram) / ".." / "share" / "ondivar" / "seances"}) {
        if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
    }
    return {};
}

void LoadSettingsCommand() {
    // A working folder without settings of its own opens on the ready lessons.
    bool ownSettings = false;
    std::error_code ec;
    // If the directory cannot be opened, the error code form gives an empty range: the loop does
    // not run and the folder counts as having no settings.
    for (const auto& entry : fs::directory_iterator(".", ec)) {
        std::string extension = entry.path().extension().string();
        // Raises ASCII letters only, enough to match .cfg and .Cfg as well as .CFG.
        for (char& c : extension)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (extension == ".CFG") {
            ownSettings = true;
            break;
        }
    }
    const std::string start = ownSettings ? std::string() : FindLessonsDirectory();
    // When the prompt starts among the lessons the name field is left empty, since the remembered
    // file name belongs to another folder.
    const std::string path =
        PromptFileName("*.CFG", "charger des réglages",
                       start.empty() ? Settings.ConfigFileName.str() : std::string(), start);
    if (path.empty()) return;
    const SettingsLoadResult result = LoadSettingsFrom(path);
    ApplyToolkitSettings(); // even a file read in part has set what it gave
    ChannelCompileCodes codes;
    // Formulas are compiled only after a complete read. Compiling comes after loading because it
    // works on the texts just placed in Settings.
    if (result.fileFound && result.error.empty()) {
        codes = CompileChannelSettings();
        Settings.WindowTemplate[3].Flag = Settings.AuxEnabled;
        // A lesson is a starting point: its settings are saved in the working folder.
        const bool lesson = !start.empty() && fs::path(path).parent_path() == fs::path(start);
        // A file counts as a lesson when it lies directly in the lessons directory. Without the
        // new name, SaveSettingsCommand would propose the lesson's own path and the user could
        // overwrite it. Any other file becomes the remembered one if its path fits in String79.
        if (lesson)
            Settings.ConfigFileName = "ONDV.CFG";
        else if (Utf8Length(path) <= String79::MaxLength)
            Settings.ConfigFileName = path;
        // Taken after the last change to Settings, so that the baseline includes the new file name
        // and the template flag.
        KeepSettingsBaseline();
    }
    ReportLoad(path, result, codes);
}

} // namespace commands
