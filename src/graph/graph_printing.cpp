#include "graph/graph_printing.h"

#include "files/replace_file.h"

#include "core/settings.h"
#include "graph/graph_image.h"
#include "graph/graph_page.h"
#include "graph/graph_window.h"
#include "print/dump.h"
#include "print/toolkit_screen.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "windows/dialog_types.h"
#include "windows/file_dialogs.h"

#include <cstdlib>
#include <ctime>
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

// Parts of the frame beyond the screen's edges are cut off: a frame running from x = -20 to 300
// yields 0 to 300.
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

// The folder of the graph's data file, or an empty text when there is no graph window, no file
// name, no folder part or no such directory. For example, "data/run.txt" gives "data" if that
// directory exists, while "run.txt" gives an empty text. A null window is accepted, since
// dynamic_cast then yields null.
std::string PngFolder(const BaseWindowType* window) {
    const auto* graph = dynamic_cast<const GraphWindow*>(window);
    if (!graph || graph->FileName.str().empty()) return {};
    const fs::path folder = fs::path(graph->FileName.str()).parent_path();
    std::error_code ec;
    return !folder.empty() && fs::is_directory(folder, ec) ? folder.string() : std::string();
}

// The scale, background and size of an exported graph; empty when the box is left.
struct PictureChoice {
    int Scale = 1;
    bool White = true; // else the window's own background, as on the screen
    int WidthMm = 160, HeightMm = 100;
};

std::optional<PictureChoice> AskPicture() {
    PictureChoice choice;
    std::int16_t scale = 1, width = static_cast<std::int16_t>(choice.WidthMm),
                 height = static_cast<std::int16_t>(choice.HeightMm);
    ValueDialog dialog(150, 120, 490, 290);
    dialog.SetTitle("exporter le graphe");
    dialog.AddIntegerField(10, 25, "échelle (1 à 4)", scale, 3);
    dialog.AddCheckField(10, 45, "fond blanc", choice.White);
    dialog.AddIntegerField(10, 70, "PDF, SVG : largeur (mm)", width, 5);
    dialog.AddIntegerField(10, 90, "           hauteur (mm)", height, 5);
    dialog.SetCheckProcedure([](DialogBase& d) -> std::string {
        const std::string text = d.FieldText(0);
        const std::size_t digit = text.find_first_not_of(' ');
        const bool valid = digit != std::string::npos &&
                           text.find_first_not_of(" 1234") == std::string::npos &&
                           text.find_first_not_of(' ', digit + 1) == std::string::npos;
        if (!valid) return "échelle de 1 à 4";
        for (int field : {1, 2}) {
            const long size = std::strtol(d.FieldText(field).c_str(), nullptr, 10);
            if (size < 20 || size > 2000) return "largeur et hauteur : de 20 à 2000 mm";
        }
        return {};
    });
    dialog.Draw();
    if (!dialog.Confirmed()) return std::nullopt;
    choice.Scale = scale;
    choice.WidthMm = width;
    choice.HeightMm = height;
    return choice;
}

double Points(int millimetres) {
    return millimetres * 72.0 / 25.4;
}

// A name for the window's files: its data file's, else its title, else "graphe".
std::string WindowFileStem(const GraphWindow& w) {
    std::string stem = fs::path(w.FileName.str()).stem().string();
    if (stem.empty()) stem = w.Title.str();
    for (char& c : stem)
        if (c == '/' || c == '\\') c = '-';
    const std::size_t first = stem.find_first_not_of(' ');
    return first == std::string::npos ? std::string("graphe") : stem.substr(first);
}

// "Imprimer le graphe" on the system's printer: the page to lp, or into a PDF file when
// the destination is "fichier PDF".
void PrintWindowPage(GraphWindow& w) {
    GraphDrawing drawing = DrawingOfWindow(w);
    const PageHeader header = HeaderOfWindow(w, std::time(nullptr));
    // The header already says the title: it is not written a second time above the graph.
    if (drawing.Title == header.Title || drawing.Title == header.UserTitle) drawing.Title.clear();
    const Paper paper = PaperOfLocale();
    const std::string device = Settings.PrinterDevice.str();
    if (device == PdfFileDestination) {
        FileDialog dialog("*.pdf", GraphPageTitle, PngFolder(&w));
        dialog.SetUpDialog();
        dialog.SetFieldText(0, WindowFileStem(w) + ".pdf");
        dialog.Draw();
        if (!dialog.Confirmed() || !w.IsOpen()) return;
        const Expected<std::string> target = ResolvedTarget(dialog.ChosenPath());
        if (!target) return GraphMessage(target.message());
        const Expected<void> written = WritePageFile(*target, drawing, header, paper);
        GraphMessage(written ? "Page écrite dans " + dialog.ChosenPath() : written.message());
        return;
    }
    // A dump's device name is no queue: the default destination then.
    const bool port = device.size() == 4 && device.starts_with("LPT");
    const Expected<std::string> sent = PrintPage(drawing, header, paper, {port ? "" : device, header.Title});
    GraphMessage(sent ? *sent : sent.message());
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
    const Expected<std::string> target = ResolvedTarget(dialog.ChosenPath());
    if (!target) return target.message();
    return SavePng(*target, ScreenArea(frame));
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
    if (!window.IsOpen()) return;
    if (Settings.PrinterKind == 'S') {
        if (auto* graph = dynamic_cast<GraphWindow*>(&window))
            PrintWindowPage(*graph);
        else
            GraphMessage(OnlyGraphPagesText);
        return;
    }
    PrintFrame(window.Frame, &window);
}

void ExportWindowGraph(GraphWindow& window) {
    if (!window.IsOpen() || window.ContentsHidden) return;
    const std::optional<PictureChoice> choice = AskPicture();
    if (!choice || !window.IsOpen()) return;
    FileDialog dialog("*.png", GraphExportTitle, PngFolder(&window));
    dialog.SetUpDialog();
    dialog.SetFieldText(0, GraphPngName);
    dialog.Draw();
    if (!dialog.Confirmed() || !window.IsOpen()) return;
    // Written as a save is: through the user's own link, never through another user's.
    const Expected<std::string> target = ResolvedTarget(dialog.ChosenPath());
    if (!target) return GraphMessage(target.message());
    const std::string path = *target;
    const std::optional<VectorFormat> format = FormatOfPath(dialog.ChosenPath());
    // A vector file at the size asked, or a PNG larger than the screen's, is drawn again
    // with real fonts at that size; a PNG at the screen's size is the screen's picture.
    if (format && (*format != VectorFormat::Png || choice->Scale > 1)) {
        const bool png = *format == VectorFormat::Png;
        const Expected<void> written =
            ExportGraph(path, DrawingOfWindow(window, !choice->White),
                        png ? window.OuterWidth() : Points(choice->WidthMm),
                        png ? window.OuterHeight() : Points(choice->HeightMm), png ? choice->Scale : 1.0);
        if (!written) GraphMessage(written.message());
        return;
    }
    const std::optional<GraphPicture> picture = DrawGraphPicture(window, choice->Scale, choice->White);
    if (!picture) return;
    const std::string error = SaveGraphPicture(path, *picture);
    if (!error.empty()) GraphMessage(error);
}

void PrintFrameGraph(toolkit::Frame* frame) {
    if (BaseWindowType* window = BaseWindowType::FromFrame(frame))
        PrintWindowGraph(*window);
    else
        PrintFrame(frame, nullptr);
}

} // namespace graph
