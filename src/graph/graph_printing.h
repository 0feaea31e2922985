#pragma once
// Printing the graph of a window ("~I~mprimer le graphe"). With the system's printer
// (Settings.PrinterKind 'S') the window is drawn as a page with its header and sent to
// lp, or written to a PDF file whose name is asked ("fichier PDF"). With the dumps the
// window is redrawn on top of the others, its rectangle on the screen is dumped to the
// printer by Settings.PrinterKind, and the same rectangle is offered as a PNG file
// beside the window's data. Failures are reported in messages; the windows stay.

#include "platform/printer.h"
#include "print/dump.h"

#include <string_view>

namespace windows {
class BaseWindowType;
}
namespace toolkit {
struct Frame;
}

namespace graph {

class GraphWindow;

inline constexpr std::string_view GraphPngName = "graphe.png";
inline constexpr std::string_view GraphPngTitle = "enregistre le graphe en PNG";
inline constexpr std::string_view GraphExportTitle = "exporte le graphe (.png, .pdf ou .svg)";
inline constexpr std::string_view GraphPageTitle = "enregistre la page en PDF";
inline constexpr std::string_view OnlyGraphPagesText =
    "imprimante du système : seule une fenêtre de graphe s'imprime en page";

// The dump goes first and its message, if any, comes after the PNG prompt, so that no
// box covers the window when it is captured. A graph window's PNG goes by default into
// the folder of its FileName, any other into the current folder.
void PrintWindowGraph(windows::BaseWindowType& window);
// The same for the window of a frame (the base window's graph printing); a frame
// without a window object is printed by its rectangle.
void PrintFrameGraph(toolkit::Frame* frame);
// "ex~P~orter le graphe": the scale (1 to 4), background and size asked first, then the
// file (the same name and folder as above); the graph alone, without title bar and menu
// bar. A name ending in .pdf or .svg is a vector drawing of that size with real text; a
// PNG is the screen's picture at scale 1, drawn again with real fonts at 2 to 4. Errors
// of the writing are reported.
void ExportWindowGraph(GraphWindow& window);

// The printer sinks and the dump the settings ask for.
platform::PrinterSinkTable SettingsPrinterSinks();
print::DumpRequest SettingsDumpRequest();

} // namespace graph
