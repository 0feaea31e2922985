#include "graph/graph_printing.h"

#include "core/settings.h"
#include "graph/graph_image.h"
#include "graph/graph_window.h"
#include "print/dump.h"
#include "print/toolkit_screen.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "windows/dialog_types.h"
#include "windows/file_dialogs.h"

#include <filesystem>
#include <optional>
#include <string>

using namespace core;
using namespace files;
using namespace platform;
using namespace toolkit;
using namespace windows;
using namespace print;

namespace graph {

namespace {

namespace fs = std::filesystem;

Rect ScreenArea(const toolkit::Frame* frame) {
    return FrameScreenRect(frame).Intersect({0, 0, ScreenMaxX(), ScreenMaxY()});
}

// The dump of the screen rectangle. The dot-matrix family prints the current viewport:
// it is set to the rectangle for the dump, so that every family prints the window.
PrinterStatus DumpArea(const Rect& area) {
    PrintRectangle printed;
    printed.X1 = static_cast<std::int16_t>(area.X1);
    printed.Y1 = static_cast<std::int16_t>(area.Y1);
    printed.X2 = static_cast<std::int16_t>(area.X2);
    printed.Y2 = static_cast<std::int16_t>(area.Y2);
    const ViewPort saved = GetViewSettings();
    SetViewPort(area.X1, area.Y1, area.X2, area.Y2, true);
    PrinterStatus status = DumpToolkitScreen(printed, SettingsDumpRequest());
    SetViewPortEx(saved);
    return status;
}

std::string PngFolder(const BaseWindowType* window) {
    const auto* graph = dynamic_cast<const GraphWindow*>(window);
    if (!graph || graph->FileName.str().empty()) return {};
    const fs::path folder = fs::path(graph->FileName.str()).parent_path();
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) ? folder.string() : std::string();
}

// The scale and background of an exported graph; empty when the box is left.
struct PictureChoice {
    int Scale = 1;
    bool White = true;
};

std::optional<PictureChoice> AskPicture() {
    PictureChoice choice;
    std::int16_t scale = 1;
    ValueDialog dialog(150, 120, 470, 240);
    dialog.SetTitle("exporter le graphe");
    dialog.AddIntegerField(10, 25, "échelle (1 à 4)", scale, 3);
    dialog.AddCheckField(10, 45, "fond blanc", choice.White);
    dialog.SetCheckProcedure([](DialogBase& d) -> std::string {
        const std::string text = d.FieldText(0);
        const std::size_t digit = text.find_first_not_of(' ');
        const bool valid = digit != std::string::npos &&
                           text.find_first_not_of(" 1234") == std::string::npos &&
                           text.find_first_not_of(' ', digit + 1) == std::string::npos;
        return valid ? std::string() : std::string("échelle de 1 à 4");
    });
    dialog.Draw();
    if (!dialog.Confirmed()) return std::nullopt;
    choice.Scale = scale;
    return choice;
}

// The PNG prompt; returns the error text of the writing, empty when written or declined.
std::string OfferPng(toolkit::Frame* frame, const std::string& folder) {
    FileDialog dialog("*.png", GraphPngTitle, folder);
    dialog.SetUpDialog();
    dialog.SetFieldText(0, GraphPngName);
    dialog.Draw();
    if (!dialog.Confirmed() || !FrameIsOpen(frame)) return {};
    // The prompt is gone: the window is painted again where it stood before capture.
    RaiseFrame(frame);
    return SavePng(dialog.ChosenPath(), ScreenArea(frame));
}

void PrintFrame(toolkit::Frame* frame, const BaseWindowType* window) {
    if (!frame || !FrameIsOpen(frame)) return;
    RaiseFrame(frame);
    const PrinterStatus printed = DumpArea(ScreenArea(frame));
    const std::string pngError = OfferPng(frame, PngFolder(window));
    if (!printed) GraphMessage(printed.message());
    if (!pngError.empty()) GraphMessage(pngError);
}

} // namespace

PrinterSinkTable SettingsPrinterSinks() {
    PrinterSinkTable sinks;
    for (std::size_t i = 0; i < sinks.size(); ++i)
        sinks[i] = Settings.PrinterSinks[i].str();
    return sinks;
}

DumpRequest SettingsDumpRequest() {
    DumpRequest request;
    request.Kind = Settings.PrinterKind;
    request.Device = Settings.PrinterDevice.str();
    request.PaperColour = Settings.PaperColour;
    request.Sinks = SettingsPrinterSinks();
    return request;
}

void PrintWindowGraph(BaseWindowType& window) {
    if (window.IsOpen()) PrintFrame(window.Frame, &window);
}

void ExportWindowGraph(GraphWindow& window) {
    if (!window.IsOpen() || window.ContentsHidden) return;
    const std::optional<PictureChoice> choice = AskPicture();
    if (!choice || !window.IsOpen()) return;
    FileDialog dialog("*.png", GraphPngTitle, PngFolder(&window));
    dialog.SetUpDialog();
    dialog.SetFieldText(0, GraphPngName);
    dialog.Draw();
    if (!dialog.Confirmed() || !window.IsOpen()) return;
    const std::optional<GraphPicture> picture = DrawGraphPicture(window, choice->Scale, choice->White);
    if (!picture) return;
    const std::string error = SaveGraphPicture(dialog.ChosenPath(), *picture);
    if (!error.empty()) GraphMessage(error);
}

void PrintFrameGraph(toolkit::Frame* frame) {
    if (BaseWindowType* window = BaseWindowType::FromFrame(frame))
        PrintWindowGraph(*window);
    else
        PrintFrame(frame, nullptr);
}

} // namespace graph
