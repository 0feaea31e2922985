#pragma once
// Reading a graph window: the cross-hair cursor and its readout line at the bottom of
// the client area, its snapping to the measured points ("Sur la courbe"), the two
// cursors with their differences, the tangent at the cursor, zoom corners set with the
// keyboard (Z at each corner), and the measures of the points between the two cursors.
//
// A reading runs in a nested loop from its menu command until Esc; keys reach it
// through the window's HandleKey, the pointer through the window's click area and its
// position. While it runs, the graph leaves ReadingStripHeight pixels free at the
// bottom for the readout lines.

#include "core/series.h"
#include "graph/tangent.h"
#include "graph/zoom.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace toolkit {
struct Event;
}

namespace graph {

class GraphWindow;

enum class ReadingKind { Readout, Tangent };

struct ReadingCursor {
    long double X = 0, Y = 0; // world coordinates (main axis)
    unsigned Index = 0;       // the measured point when on the curve, else 0
};

// Everything a window keeps of its readings between two commands.
struct GraphReading {
    bool Active = false;
    ReadingKind Kind = ReadingKind::Readout;
    bool OnCurve = false;
    bool FirstSet = false;
    ReadingCursor First, Current;
    unsigned Neighbours = DefaultTangentNeighbours;
    std::optional<TangentLine> KeptTangent; // the one the current tangent is crossed with
    // Every tangent kept with Entrée: drawn after the reading ends, in exports and prints
    // too, until "effacer les tracés".
    std::vector<TangentLine> KeptTangents;
    bool CornerSet = false; // first zoom corner set with the keyboard (Z)
    ReadingCursor Corner;
    bool Leave = false;
    // The abscissae of the two cursors when the last reading left them set.
    std::optional<std::pair<long double, long double>> Range;
    ZoomSteps Zoom;
};

// --- arithmetic ----------------------------------------------------------------------------
struct RangeMeasures {
    unsigned Count = 0;
    long double Mean = 0, StandardDeviation = 0, Rms = 0, Min = 0, Max = 0;
    // From the rising zero crossings of P - mean (linear interpolation between points),
    // the mean spacing of the first and last; empty with fewer than two crossings.
    std::optional<long double> Period;
};
// Main values of the points whose abscissa lies between t1 and t2 (either order,
// inclusive). The standard deviation divides by Count - 1 (0 for one point).
RangeMeasures MeasureBetween(const core::Series& series, long double t1, long double t2);
std::string MeasuresText(const RangeMeasures& m);

// A value as the readout shows it: Settings.Decimals decimals, or four significant
// digits in exponent form when those decimals would lose it. Below 1E-12 of `scale`
// (the span of the values it was computed from) it is rounding noise and shows as 0.
std::string ReadoutNumber(long double v, long double scale = 0);
// The readout lines for the window's reading state.
std::vector<std::string> ReadoutLines(const GraphWindow& window);

// --- the interactive reading ------------------------------------------------------------------
void RunReading(GraphWindow& window, ReadingKind kind);
// The keys of a running reading; 0 when the key is not one of them.
int ReadingKey(GraphWindow& window, toolkit::Event& event);
// Pixels the graph leaves at the bottom while a reading runs (0 otherwise).
int ReadingStripHeight(const GraphWindow& window);
// Draws the cursors, tangents and readout over the graph just drawn.
void PaintReading(GraphWindow& window);
// The click area of a graph window: a drag zooms on its rectangle; a click during a
// reading sets the first cursor (or a zoom corner).
void DefineGraphPointer(GraphWindow& window);
// "mes~U~res entre les curseurs".
void ShowRangeMeasures(GraphWindow& window);

} // namespace graph
