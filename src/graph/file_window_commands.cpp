#include "graph/file_window_commands.h"

#include "acquisition/journal.h"
#include "core/settings.h"
#include "graph/graph_state.h"
#include "windows/dialog_types.h"
#include "windows/file_dialogs.h"
#include "windows/window_placement.h"

#include <sys/stat.h>

using namespace acquisition;
using namespace core;
using namespace files;
using namespace processing;
using namespace windows;

namespace graph {

namespace {

constexpr std::string_view TooLongText = "nom de fichier trop long (79 caractères au plus)";

bool RegularFileExists(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string_view LastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::string LoadedFileName(const std::string& typed, std::string_view extension) {
    const std::string withExtension = WithDataExtension(typed, extension);
    // A file that really has no extension is still read when it is the one there.
    if (withExtension != typed && !RegularFileExists(withExtension) && RegularFileExists(typed)) return typed;
    return withExtension;
}

std::string WithDataExtension(std::string_view name, std::string_view extension) {
    const std::string_view last = LastComponent(name);
    // A leading dot names a hidden file, not an extension.
    const std::size_t dot = last.rfind('.');
    if (dot != std::string_view::npos && dot > 0) return std::string(name);
    return std::string(name) + std::string(extension);
}

bool SaveWindowAs(GraphWindow& window, const std::string& path) {
    const std::string name = WithDataExtension(path);
    if (Utf8Length(name) > String79::MaxLength) {
        // A cut name would write another file.
        GraphMessage(TooLongText);
        return false;
    }
    if (RegularFileExists(name)) {
        window.Answer = false; // Esc must not leave an earlier yes behind
        if (!window.AskYesNo("remplacer le fichier « " + std::string(LastComponent(name)) + " » ?"))
            return false;
    }
    const Expected<void> result = SaveFile(name, window.Data, DataFileFormat());
    if (!result) {
        GraphMessage(result.message());
        return false;
    }
    // The journal of the run goes beside the measurements; it is for the reader, the
    // file itself stays as every program reads it.
    if (Settings.JournalEnabled && !window.Journal.empty()) {
        const std::string journal = JournalFileName(name);
        if (Expected<void> written = WriteJournal(journal, window.Journal); !written)
            GraphMessage(written.message());
    }
    window.FileName = name;
    // The title tells where the measurements went, as it does for a loaded file.
    window.SetTitle(String40(LastComponent(name)));
    window.MarkSaved();
    return true;
}

void SaveWindowCommand(GraphWindow& window) {
    const std::string pattern = "*" + Settings.DataFileExtension.str();
    FileNamePrompt(
        pattern, "sauve le fichier",
        [&window](const std::string& path) { return SaveWindowAs(window, path); }, [] { return 0; });
}

Expected<GraphWindow*> OpenMeasureFile(const std::string& fileName) {
    // The names a format does not carry are those of a new window.
    Series series;
    const SeriesNames names = TemplateNames();
    series.Title = names.Title;
    series.AbscissaName = names.AbscissaName;
    series.MainName = names.MainName;
    series.AuxName = names.AuxName;
    // A name with one of the five extensions is read in that format, whatever the chosen one.
    Format format = DataFileFormat();
    if (const std::string extension = DataExtensionOf(fileName); !extension.empty())
        format.Extension = extension;
    if (Expected<void> loaded = files::LoadFile(fileName, series, format); !loaded)
        return Unexpected(loaded.error());
    // An empty window would only hide that nothing was read.
    if (series.Count() == 0) return NoMeasurementsIn(fileName);

    std::int16_t x, y;
    Graph().FileCascade.Next(x, y);
    GraphWindow* w =
        GraphWindow::Init(x, y, static_cast<std::int16_t>(x + 350), static_cast<std::int16_t>(y + 100));
    if (!w) return Unexpected(FileError::OutOfMemory, std::string(OutOfMemoryText));
    Graph().NewGraphWindow = w;
    w->Data = std::move(series);
    w->Capacity = w->Data.Capacity();
    w->SetTitle(String40(LastComponent(fileName)));
    if (Utf8Length(fileName) <= String79::MaxLength) w->FileName = fileName;
    w->Acquired = true;
    w->BuildMenus();
    w->AutoScale(); // draws the window with its new bounds
    return w;
}

} // namespace graph
