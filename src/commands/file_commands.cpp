/*
 * Opens a measurement file or a video chosen in a file prompt. Both callbacks return 1 when the
 * window opened, and otherwise show the reason and return 0.
 */
#include "commands/file_commands.h"

#include "commands/command_support.h"
#include "core/settings.h"
#include "graph/file_window_commands.h"
#include "graph/video_window.h"
#include "windows/file_dialogs.h"

using namespace core;
using namespace windows;
using namespace graph;

namespace commands {

void LoadFileCommand() {
    // Every measurement file is listed, those of the chosen format first: a file saved
    // yesterday under another format is seen.
    const std::string chosen = Settings.DataFileExtension.str();
    // The chosen format starts the pattern and is skipped in the loop so that it is not listed
    // twice: with .DIF the pattern is *.DIF;*.CSV;*.DIV;*.WOR;*.RRR.
    std::string pattern = "*" + chosen;
    for (const char* extension : {".CSV", ".DIF", ".DIV", ".WOR", ".RRR"})
        if (chosen != extension) pattern += ";*" + std::string(extension);
    FileNamePrompt(
        pattern, "charge le fichier",
        [](const std::string& path) {
            const Expected<GraphWindow*> opened = OpenMeasureFile(LoadedFileName(path));
            if (opened) return 1;
            CommandMessage(opened.message());
            return 0;
        },
        [] { return 0; });
}

void VideoPointingCommand() {
    FileNamePrompt(
        "*.*", "pointage vidéo",
        [](const std::string& path) {
            const Expected<VideoWindow*> opened = VideoWindow::Open(path);
            if (opened) return 1;
            CommandMessage(opened.message());
            return 0;
        },
        [] { return 0; });
}

} // namespace commands
