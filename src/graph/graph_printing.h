#pragma once
// Printing the graph of a window ("~I~mprimer le graphe"): the window is redrawn on
// top of the others, its rectangle on the screen is dumped to the printer by
// Settings.PrinterKind, and the same rectangle is offered as a PNG file beside the
// window's data. Failures are reported in messages; the windows stay.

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

// The dump goes first and its message, if any, comes after the PNG prompt, so that no
// box covers the window when it is captured. A graph window's PNG goes by default into
// the folder of its FileName, any other into the current folder.
void PrintWindowGraph(windows::BaseWindowType& window);
// The same for the window of a frame (the base window's graph printing); a frame
// without a window object is printed by its rectangle.
void PrintFrameGraph(toolkit::Frame* frame);
// "ex~P~orter le graphe": the scale (1 to 4) and background asked first, then the file
// (the same name and folder as above); the graph alone, drawn again at that scale,
// without title bar and menu bar. Errors of the writing are reported.
void ExportWindowGraph(GraphWindow& window);

// The printer sinks and the dump the settings ask for.
platform::PrinterSinkTable SettingsPrinterSinks();
print::DumpRequest SettingsDumpRequest();

} // namespace graph
