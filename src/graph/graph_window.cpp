/*
 * Builds and destroys graph windows, fills their series, and turns their bounds into drawing
 * coordinates. A new window copies its defaults from the settings and the shared graph state, then
 * stays unpainted until its creator has given it points and drawn it. Measuring and the value
 * table are passed to the window's action set. Messages reach the shared observer, when there is
 * one, before they reach the screen.
 */
#include "graph/graph_window.h"

#include "core/settings.h"
#include "graph/graph_state.h"
#include "graph/settings_inputs.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"
#include "toolkit/system.h"
#include "windows/dialog_types.h"
#include "windows/message_box.h"

#include <algorithm>
#include <bit>
#include <new>

using namespace core;
using namespace toolkit;
using namespace windows;

namespace graph {

const GraphWindowActions NoGraphWindowActions{};

namespace {

// The shrunk graph window: two axes and a rising curve.
const Icon& GraphIcon() {
    static const Icon icon = IconFromRows({
        "ffffffffffffffff",
        "f4ffffffffffffff",
        "f4fffffffffccfff",
        "f4ffffffffcffcff",
        "f4fffffffcffffff",
        "f4ffffffcfffffff",
        "f4fffffcffffffff",
        "f4ffffcfffffffff",
        "f4fffcffffffffff",
        "f4ffcfffffffffff",
        "f4fcffffffffffff",
        "f4cfffffffffffff",
        "f40000000000000f",
        "ffffffffffffffff",
    });
    return icon;
}

} // namespace

// Each double is xored into the hash as 64 bits, then multiplied in, so the order of the values
// counts as well as the values. Series without memory give 0.
std::uint64_t SeriesFingerprint(const Series& series) {
    if (!series.Allocated()) return 0;
    std::uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](long double v) {
        // The value as a double and what the double leaves out: no padding bytes hashed.
        const double high = static_cast<double>(v);
        // What rounding to double lost: two long doubles that round to the same double still hash
        // differently.
        const double low = static_cast<double>(v - static_cast<long double>(high));
        for (const double d : {high, low}) {
            h ^= std::bit_cast<std::uint64_t>(d);
            h *= 1099511628211ULL;
        }
    };
    // The count is itself a stored value, so it is capped by the capacity to keep the loop inside
    // the arrays. The loop starts at element 0, which makes a change of the count alone show in
    // the hash.
    const unsigned n = std::min(series.Count(), series.Capacity());
    for (unsigned i = 0; i <= n; ++i) {
        mix(series.X(i).Value());
        mix(series.P(i).Value());
        mix(series.A(i).Value());
    }
    return h;
}

void GraphMessage(std::string_view text, bool modal) {
    if (const auto& observer = Graph().MessageObserver) observer(text, modal);
    // Whole: a text cut at 79 or 100 characters loses what it was saying.
    if (modal)
        MessageBoxWhole(text);
    else
        MessageLinesWhole(text);
}

void GraphMessageWhole(std::string_view text) {
    if (const auto& observer = Graph().MessageObserver) observer(text, false);
    MessageLinesWhole(text);
}

void SetGraphMessageObserver(GraphMessageObserver observer) {
    Graph().MessageObserver = std::move(observer);
}

GraphWindow* GraphWindow::Init(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    // The nothrow form turns a failed allocation into nullptr, which the caller must test.
    return new (std::nothrow) GraphWindow(x1, y1, x2, y2);
}

GraphWindow::GraphWindow(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2)
    : WindowAncestorType(x1, y1, x2, y2), Actions(Graph().WindowActions) {
    // Not shown until its creator has filled, sized and drawn it (Draw), and then put
    // back from a kept image whenever it is uncovered, until what it shows changes.
    if (Frame) {
        HoldFramePainting(Frame, true);
        SetFrameKeepsImage(Frame, true);
        // The callback holds a bare pointer to this window, so the destructor has to detach it.
        SetFrameImageStamp(Frame, [this] { return ImageStamp(); });
    }
    TableShown = false;
    m_flags.SpectrumMode = false;
    Title = Settings.WindowTemplate[0].Name;
    AbscissaName = Settings.WindowTemplate[1].Name;
    MainName = Settings.WindowTemplate[2].Name;
    AuxName = Settings.WindowTemplate[3].Name;
    const auto& scale = Settings.DefaultScale;
    m_bounds = {scale[0], scale[1], scale[2], scale[3], scale[4], scale[5]};
    const auto& at = Settings.ReferencePosition;
    const auto& shown = Settings.ReferenceShown;
    m_lines = {at[0], at[1], at[2], shown[0], shown[1], shown[2]};
    m_flags.JoinPoints = Settings.PlotForms[0];
    m_flags.MarkPoints = Settings.PlotForms[1];
    SetTitle(Title);
    SetAttribute(14);
    SetShrunkIcon(GraphIcon());
    SetSizeLimits(250, 150, ScreenMaxX(), ScreenMaxY());
    SetTopRow(1);
    SetRowRange(10, 1);
    X1 = x1;
    Y1 = y1;
    X2 = x2;
    Y2 = y2;
    CursorRow = 1;
    XExpression = Settings.XExpressionText;
    // Copied once: a later change of these defaults reaches only windows made afterwards.
    m_flags.TheoryShown = Graph().TheoryShownDefault;
    m_flags.WitnessShown = Graph().WitnessShownDefault;
    m_flags.NumberedScale = Settings.NumberedGraduations;
    m_flags.RoundScale = Settings.RoundFraming;
    // Needs the bounds set above.
    ApplyWorldWindow();
}

GraphWindow::~GraphWindow() {
    if (Frame) SetFrameImageStamp(Frame, nullptr);
    // Otherwise the shared state would keep a pointer to a deleted window.
    if (Graph().NewGraphWindow == this) Graph().NewGraphWindow = nullptr;
    Data.Release();
}

bool GraphWindow::AllocateSeries() {
    PlayTone(1000, 30);
    // The order matters: the capacity limit is tested before any size is computed from it, and
    // room is made before the allocation. For 1000 points the request is 24 x 1001 = 24024 bytes.
    if (Capacity > Series::MaxCapacity || !MakeRoom(Series::BytesFor(Capacity)) || !Data.Allocate(Capacity)) {
        Data.Release();
        GraphMessage(OutOfMemoryText);
        return false;
    }
    // The undo steps describe the previous series and must not be restored into the new one.
    History.Clear();
    return true;
}

bool GraphWindow::AskYesNo(std::string_view question) {
    const String79 text = question;
    QuestionDialog dialog(10, 20, 400, 150);
    dialog.AddTextLine(10, text.str());
    dialog.Mode = 0;
    dialog.SetUpDialog();
    dialog.SetOwner(this, Answer);
    dialog.Draw();
    AnswerCancelled = !dialog.Answer().has_value();
    // After Esc this is still the answer from before the question; AnswerCancelled tells the two
    // cases apart.
    return Answer;
}

Expected<void> GraphWindow::LoadFile(const String79& fileName) {
    Expected<void> result = files::LoadFile(fileName.str(), Data, DataFileFormat());
    if (result) {
        // The reader chose the size. On failure the capacity, saved mark and history are left as
        // they were.
        Capacity = Data.Capacity();
        MarkSaved();
        History.Clear();
        UpdateReadingMenus();
    }
    return result;
}

void GraphWindow::ShowTable() {
    SayIfNotProvided(Actions->ShowTable(*this));
}

void GraphWindow::MeasurePoint() {
    SayIfNotProvided(Actions->MeasurePoint(*this));
    // Measuring starts the window's history.
    History.Clear();
    UpdateReadingMenus();
}

MainAxisMap GraphWindow::AxisMap() const {
    const long double p0 = m_bounds.pmin.Value(), p1 = m_bounds.pmax.Value(), span = p1 - p0;
    long double a0 = m_bounds.amin.Value(), a1 = m_bounds.amax.Value();
    // Works on local copies, leaving the window's bounds alone, and keeps the division below from
    // being by zero.
    SeparateEqualBounds(a0, a1);
    // With main bounds 0 to 10 and auxiliary bounds 0 to 5, the range is -1 to 11 and the scale 2,
    // so an auxiliary 2.5 is drawn at 5.
    return {p0 - 0.1L * span, p1 + 0.1L * span, p0, a0, span / (a1 - a0)};
}

void GraphWindow::ApplyWorldWindow() {
    const long double dx = m_bounds.xmax.Value() - m_bounds.xmin.Value(),
                      dy = m_bounds.pmax.Value() - m_bounds.pmin.Value();
    // The upper main bound goes before the lower one. Abscissae 0 to 10 give a world from -1 to
    // 11, the same tenth as the range test of AxisMap.
    SetWorldWindow(m_bounds.xmin.Value() - dx / 10, m_bounds.pmax.Value() + dy / 10,
                   m_bounds.xmax.Value() + dx / 10, m_bounds.pmin.Value() - dy / 10, Plot);
}

} // namespace graph
