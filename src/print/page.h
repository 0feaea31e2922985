#pragma once
// The graph as a vector drawing, with cairo: the page for the system's printer (A4 or
// Letter as the locale says, landscape, the header above the graph), and the exports
// for a report (PDF, SVG, PostScript, and PNG at any scale with text drawn at that
// scale). What to draw comes as a plain description, a GraphDrawing, which the graph
// window fills; this layer knows nothing of windows.

#include "core/expected.h"
#include "platform/printer.h"

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace print {

// ---- What to draw. Colours are palette indices of the screen (0 to 15).

struct DrawingAxis {
    double Min = 0, Max = 1; // the bounds shown
    std::string Name;        // with its unit, "Tension (V)"
    std::vector<double> Ticks;
    std::vector<std::string> TickLabels; // one a tick; a missing one is the value itself
    int Colour = -1;                     // its graduations and name; -1: the foreground
};

enum class MarkShape { None, Cross, Plus, Dot, Square };

struct DrawingCurve {
    std::vector<double> X, Y; // data coordinates; a NaN breaks the line
    int Colour = 0;
    bool Joined = true; // a line through the points
    MarkShape Mark = MarkShape::None;
    bool Thick = false;
    bool Dashed = false;
};

// A straight line in data coordinates (a kept tangent, a reference line), cut at the
// plot's edges.
struct DrawingSegment {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    int Colour = 0;
    bool Dashed = false;
};

// Lines of text whose top-left corner is at (X, Y), fractions of the plot (0, 0 its
// bottom-left corner, 1, 1 its top-right one); a boxed text (the parameters of a
// model) is framed on its own background.
struct DrawingText {
    double X = 0, Y = 1;
    std::vector<std::string> Lines;
    int Colour = 0;
    bool Boxed = false;
    int Background = 15;
};

struct GraphDrawing {
    DrawingAxis X, Y;
    // A second ordinate on the right (an auxiliary channel): its Min and Max stand at the
    // bottom and top of the plot. Curves are given in the units of Y.
    std::optional<DrawingAxis> Aux;
    std::vector<DrawingCurve> Curves; // in order: a later curve is drawn above
    std::vector<DrawingSegment> Segments;
    std::vector<DrawingText> Texts;
    std::string Title; // above the plot, when set
    int Background = 15;
    int Foreground = 0; // the frame, graduations and names
};

// The header of a printed page.
struct PageHeader {
    std::string Title;                   // the window's title or file name
    std::string UserTitle;               // the title the user gave, when set
    std::time_t When = 0;                // the date and time printed
    std::vector<std::string> Channels;   // names with units
    std::string Model;                   // the fitted model, empty when none
    std::vector<std::string> Parameters; // "a = 1,25 ± 0,02"
    std::vector<std::string> Tangents;   // the kept tangents' slopes
};

// ---- Paper and layout, in points (1/72 inch), y downwards.

enum class Paper { A4, Letter };

// Letter for the North American sizes (216 x 279 mm), A4 for every other.
Paper PaperOfSize(int widthMm, int heightMm);
// The paper of the user's locale (LC_ALL, LC_PAPER, LANG as the C library reads them);
// A4 when the locale cannot be read.
Paper PaperOfLocale();

struct Box {
    double X = 0, Y = 0, Width = 0, Height = 0;
};

struct PageLayout {
    double Width = 0, Height = 0; // the sheet, landscape
    Box Header;
    Box Graph; // the drawing, its texts included
    Box Plot;  // inside the frame of the axes
};

inline constexpr double PageMarginPoints = 15 * 72 / 25.4; // 15 mm

PageLayout LayoutPage(const GraphDrawing& drawing, const PageHeader& header, Paper paper);
// The frame of the axes when the drawing fills `graph`.
Box PlotBox(const GraphDrawing& drawing, const Box& graph);

// "4 janvier 2027 à 05:35", local time.
std::string FrenchDateTime(std::time_t when);

// ---- Output

enum class VectorFormat { Pdf, Svg, PostScript, Png };

// The format a file name asks for by its extension (.pdf, .svg, .ps, .png, any case).
std::optional<VectorFormat> FormatOfPath(std::string_view path);

// The page (header and graph) as a document of one page.
core::Expected<std::string> RenderPage(const GraphDrawing& drawing, const PageHeader& header, Paper paper,
                                       VectorFormat format = VectorFormat::Pdf);
// The graph alone, width x height points; a PNG has pixelsPerPoint pixels a point
// (lines and text drawn at that scale).
core::Expected<std::string> RenderGraph(const GraphDrawing& drawing, double width, double height,
                                        VectorFormat format, double pixelsPerPoint = 1.0);

// The graph alone written to a file in the format of its extension.
core::Expected<void> ExportGraph(const std::string& path, const GraphDrawing& drawing, double width,
                                 double height, double pixelsPerPoint = 1.0);
// The page written to a PDF file (the "fichier PDF" destination).
core::Expected<void> WritePageFile(const std::string& path, const GraphDrawing& drawing,
                                   const PageHeader& header, Paper paper);
// The page sent to the system's printer; "Envoyé à QUEUE" when lp took it.
core::Expected<std::string> PrintPage(const GraphDrawing& drawing, const PageHeader& header, Paper paper,
                                      const platform::SystemPrintJob& job);

} // namespace print
