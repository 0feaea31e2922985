#pragma once
// The file commands that work on graph windows: "~S~auvegarde" (the save prompt and its
// confirmation, with the question before a file is replaced) and the making of a new
// window from a measurement file, shared by the load command and the external item.

#include "core/expected.h"
#include "core/settings.h"
#include "files/measure_file.h"
#include "graph/graph_window.h"
#include "graph/settings_inputs.h"

#include <string>
#include <string_view>

namespace graph {

// The name with DataFileExtension added when its last component has no extension
// ("mesure" gives "mesure.DIF"; "mesure.txt" and "a.b/mesure.dif" stay as they are).
std::string WithDataExtension(std::string_view name,
                              std::string_view extension = core::Settings.DataFileExtension.str());

// The file "~C~harger un fichier" reads for a typed name: DataFileExtension added as
// the save adds it, unless only the name as typed names a file.
std::string LoadedFileName(const std::string& typed,
                           std::string_view extension = core::Settings.DataFileExtension.str());

// "~S~auvegarde": the prompt "sauve le fichier" on "*" + DataFileExtension. The chosen
// name (extension added) becomes the window's FileName once SaveFile has written it;
// an existing file is replaced only after "remplacer le fichier « NOM » ?" is answered
// yes; once saved, the window's title is the file's name.
// Errors are shown in French and leave the window, its FileName and the old file as
// they were.
void SaveWindowCommand(GraphWindow& window);

// Confirmation of that prompt for a chosen path (the prompt calls it): true once saved;
// false when the name is refused or the file could not be written (the reason shown) or
// the replacing was not confirmed.
bool SaveWindowAs(GraphWindow& window, const std::string& path);

// A new graph window holding the measurements of fileName: read first, so that no
// window is made when the file cannot be read; then titled with the file's name,
// Acquired, menus built, autoscaled and drawn; it is also Graph().NewGraphWindow. The window
// (never null), or the reason with its FileError (OutOfMemory when the window object
// cannot be made, NoMeasurements when the file gives no row).
[[nodiscard]] core::Expected<GraphWindow*> OpenMeasureFile(const std::string& fileName);

} // namespace graph
