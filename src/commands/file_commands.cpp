#include "commands/file_commands.h"

#include "commands/command_support.h"
#include "core/settings.h"
#include "graph/file_window_commands.h"
#include "windows/file_dialogs.h"

using namespace core;
using namespace files;
using namespace toolkit;
using namespace windows;
using namespace graph;

namespace commands {

void LoadFileCommand() {
    const std::string pattern = "*" + Settings.DataFileExtension.str();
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

} // namespace commands
