#include "graph/acquisition.h"

#include "acquisition/channels.h"
#include "acquisition/sinks.h"
#include "acquisition/trigger.h"
#include "core/driver_protocol.h"
#include "core/real.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/plot_primitives.h"
#include "platform/driver.h"
#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/system.h"
#include "windows/message_box.h"
#include "windows/plain_dialogs.h"

#include <algorithm>
#include <cmath>
#include <utility>

using namespace core;
using namespace expression;
using namespace platform;
using namespace acquisition;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

Real Stored(long double value) {
    return Real::Checked(value).value_or(Real());
}

bool InRange(long double v, const Real& low, const Real& high) {
    return low.Value() <= v && v <= high.Value();
}

// The window's series and drawing, fed by the sampler.
class WindowSink final : public Sink {
  public:
    explicit WindowSink(GraphWindow& w) : m_w(w), m_width(w.LineWidth()) {}
    void Begin(const RunInfo& info) override {
        m_aux = info.Aux;
        m_drawEach = info.DrawAsArrives;
        m_w.Data.P(0) = 1.0;
        m_w.Data.A(0) = m_aux ? 1.0 : 0.0;
    }
    void Point(const AcquiredPoint& p) override {
        Series& d = m_w.Data;
        d.X(p.Index) = p.X;
        d.P(p.Index) = p.P;
        if (m_aux) d.A(p.Index) = p.A;
        if (m_drawEach) DrawAcquiredPoint(m_w, p.Index, m_aux, m_width);
    }
    void End(const RunInfo& info, unsigned points, AcquisitionOutcome&) override {
        if (!info.DrawAsArrives)
            for (unsigned i = 1; i <= points; ++i)
                DrawAcquiredPoint(m_w, i, m_aux, m_width);
        m_w.Data.X(0) = Real(static_cast<long double>(points));
        if (points > 0) m_w.MarkChanged();
    }

  private:
    GraphWindow& m_w;
    int m_width;
    bool m_aux = false;
    bool m_drawEach = true; // a short block is drawn once it is in
};

// The toolkit's side of a run: the window presented and its events answered after each
// point, the messages and the tone.
class WindowRunControl final : public RunControl {
  public:
    ~WindowRunControl() override { CloseWaiting(); }
    bool Idle() override {
        const bool key = PollWhileBusy();
        return CancelClicked() || key;
    }
    bool KeyWaiting() override { return CancelClicked() || toolkit::KeyWaiting(); }
    void Tell(const std::string& text) override { GraphMessage(text); }
    // The waiting box's button cancels as a key does. The run answers no event while it
    // waits, so a click on the button is looked for in the input.
    void ShowWaiting(const std::string& text) override {
        CloseWaiting();
        m_cancelled = false;
        m_waiting = MessageLinesWhole(text, "Annuler");
        m_waiting->OnClosed = [this] {
            m_waiting = nullptr;
            m_cancelled = true;
        };
    }
    void CloseWaiting() override {
        if (!m_waiting) return;
        PlainBox* box = std::exchange(m_waiting, nullptr);
        box->OnClosed = nullptr;
        box->CloseBox();
    }
    void Tone(int frequencyHz, int milliseconds) override { PlayTone(frequencyHz, milliseconds); }

  private:
    bool CancelClicked() {
        if (m_waiting && m_waiting->Frame) {
            const Rect button = m_waiting->ButtonRect();
            const int x = FrameOriginX(m_waiting->Frame), y = FrameOriginY(m_waiting->Frame);
            if (TakeClickIn({button.X1 + x, button.Y1 + y, button.X2 + x, button.Y2 + y}))
                m_waiting->CloseBox();
        }
        return m_cancelled;
    }

    PlainBox* m_waiting = nullptr;
    bool m_cancelled = false;
};

} // namespace

// Markers and segments of point i, as the acquisition draws them while it runs.
void DrawAcquiredPoint(GraphWindow& w, unsigned i, bool aux, int width) {
    Series& d = w.Data;
    PlotSurface& plot = w.Plot;
    const Bounds& b = w.Scale();
    const long double x = d.X(i), p = d.P(i);
    w.BeginDrawing();
    SetPlotStyle(0, 1, width, plot);
    if (w.Flags().MarkPoints) {
        SetColor(LightRed);
        if (InRange(p, b.pmin, b.pmax)) PlotMark(x, p, plot);
        if (aux) {
            SetColor(Green);
            const long double a = d.A(i);
            if (InRange(a, b.amin, b.amax)) PlotMark(x, w.AuxToMain(a), plot);
        }
    }
    if (w.Flags().JoinPoints && i > 1) {
        const long double xPrev = d.X(i - 1), pPrev = d.P(i - 1);
        SetColor(LightRed);
        SetPlotStyle(0, 0, width, plot);
        if (InRange(p, b.pmin, b.pmax) && InRange(pPrev, b.pmin, b.pmax)) PlotLine(xPrev, pPrev, x, p, plot);
        if (aux) {
            SetColor(Green);
            const long double a = d.A(i), aPrev = d.A(i - 1);
            if (InRange(a, b.amin, b.amax) && InRange(aPrev, b.amin, b.amax))
                PlotLine(xPrev, w.AuxToMain(aPrev), x, w.AuxToMain(a), plot);
        }
    }
    w.EndDrawing();
}

void AcquireInto(GraphWindow& w) {
    Acquisition().LastOutcome = {};
    Series& d = w.Data;
    if (!d.Allocated() || w.Capacity == 0) return;
    WindowSink window(w);
    WindowRunControl control;
    RunFromSettings(Graph().NextAcquisitionKind, std::min(w.Capacity, d.Capacity()), window, control,
                    Graph().Forms);
}

void FrameForBlock(GraphWindow& w) {
    const long double dt = Settings.SampleInterval.Value();
    const unsigned count = std::min<unsigned>(w.Capacity, static_cast<unsigned>(BlockMaxPoints));
    if (!(dt > 0) || count < 2) return;
    // The points the run keeps before the trigger, at most half of them.
    const std::optional<TriggerSpec> trigger = SettingsTrigger(count);
    const long double before = trigger ? trigger->Pretrigger : 0;
    Bounds bounds = w.Scale();
    bounds.xmin = Real((0 - before) * dt);
    bounds.xmax = Real((count - 1 - before) * dt);
    w.SetScale(bounds);
    w.ApplyWorldWindow();
}

void MeasurePoint(GraphWindow& w) {
    Series& d = w.Data;
    if (!d.Allocated()) return;
    const long double previous = d.X(0).Value();
    const long double n = std::round(previous + 1);
    if (n < 1 || n > std::min(w.Capacity, d.Capacity())) return;
    const unsigned k = static_cast<unsigned>(n);
    const DriverAcquisitionWait patient;
    DriverChannels channels = SettingsChannels();
    const Reading rawA = channels.Read(Channel::Aux);
    const Reading rawP = channels.Read(Channel::Main);
    if (!rawA || !rawP) {
        const Loss lost = !rawP ? rawP.Lost() : rawA.Lost();
        GraphMessage(DriverLostText(lost.Interrupt) + " : point non mesuré.");
        return;
    }
    // A calibration without a value on these readings gives no point, and says why.
    const ExpressionValue abscissa = TryEvaluateExpression(Graph().Forms.AuxForm, rawA.Value());
    const ExpressionValue main = TryEvaluateExpression(Graph().Forms.MainForm, rawP.Value());
    if (!abscissa.HasValue() || !main.HasValue()) {
        GraphMessage(
            "Étalonnage : " + EvaluationErrorMessage(abscissa.HasValue() ? main.error : abscissa.error) +
            " : point non mesuré.");
        return;
    }
    d.X(0) = Real(previous + 1);
    d.P(0) = 1.0;
    d.A(0) = 0.0;
    d.X(k) = Stored(abscissa.value);
    d.P(k) = Stored(main.value);
    w.MarkChanged();
    w.SortByAbscissa();
    if (k > 1) w.AutoScale();
    w.Draw();
}

} // namespace graph
