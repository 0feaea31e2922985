#include "graph/acquisition.h"

#include "acquisition/block_source.h"
#include "acquisition/channels.h"
#include "acquisition/scope.h"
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
#include "platform/clock.h"
#include "platform/cpu_latency.h"
#include "platform/driver.h"
#include "processing/fourier.h"
#include "processing/transforms.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/system.h"
#include "windows/message_box.h"
#include "windows/plain_dialogs.h"
#include "windows/window_placement.h"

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
        m_endless = info.Endless;
        m_capacity = info.Capacity;
        m_frameValues = info.Kind == AcquisitionKind::Block && info.DrawAsArrives;
        m_w.Data.P(0) = 1.0;
        m_w.Data.A(0) = m_aux ? 1.0 : 0.0;
        m_w.Gaps.clear();
    }
    void Point(const AcquiredPoint& p) override {
        Series& d = m_w.Data;
        // A scrolling run's points go round the series, the newest over the oldest.
        const unsigned slot = m_endless ? (p.Index - 1) % m_capacity + 1 : p.Index;
        if (m_endless && p.Index > m_capacity) m_wrapped = true;
        d.X(slot) = p.X;
        d.P(slot) = p.P;
        if (m_aux) d.A(slot) = p.A;
        m_last = slot;
        // The file keeps the points measured; the window keeps where one was lost, and
        // draws no segment across it.
        const unsigned previous = PreviousSlot(slot, p.Index);
        if (p.AfterLoss && previous > 0) m_w.Gaps.emplace_back(d.X(previous), p.X);
        if (m_endless && p.X.Value() > m_w.Scale().xmax.Value()) Follow(p.X.Value(), p.Index);
        if (m_drawEach && !m_frameValues)
            DrawAcquiredPoint(m_w, slot, m_aux, m_width, Joined(previous, slot));
    }
    // A long block's first exchange frames the value axes before anything is drawn.
    void Arrived() override {
        if (!m_frameValues || m_last == 0) return;
        m_frameValues = false;
        FrameValues();
        for (unsigned i = 1; i <= m_last; ++i)
            DrawAcquiredPoint(m_w, i, m_aux, m_width, m_w.GapBefore(i) ? 0 : PointBefore);
    }
    void End(const RunInfo& info, unsigned points, AcquisitionOutcome&) override {
        Arrived();
        if (!info.DrawAsArrives)
            for (unsigned i = 1; i <= points; ++i)
                DrawAcquiredPoint(m_w, i, m_aux, m_width, m_w.GapBefore(i) ? 0 : PointBefore);
        if (m_wrapped) InOrder();
        m_w.Data.X(0) = Real(static_cast<long double>(points));
        if (points > 0) m_w.MarkChanged();
    }

  private:
    // The slot of the point before the one of series index `index` in `slot`; 0: none.
    unsigned PreviousSlot(unsigned slot, unsigned index) const {
        if (index <= 1) return 0;
        return slot > 1 ? slot - 1 : m_capacity;
    }

    // `previous` when the line joins it to `slot`; 0 across a lost point.
    unsigned Joined(unsigned previous, unsigned slot) const {
        if (previous == 0) return 0;
        const Series& d = m_w.Data;
        for (const auto& [before, after] : m_w.Gaps)
            if (before.Value() == d.X(previous).Value() && after.Value() == d.X(slot).Value()) return 0;
        return previous;
    }

    // The time axis moves on by half its span past the newest point, and the points
    // kept are drawn again on it.
    void Follow(long double x, unsigned index) {
        Bounds b = m_w.Scale();
        const long double span = b.xmax.Value() - b.xmin.Value();
        if (!(span > 0)) return;
        b.xmax = Stored(x + span / 2);
        b.xmin = Stored(x + span / 2 - span);
        m_w.SetScale(b);
        m_w.ApplyWorldWindow();
        m_w.BeginDrawing();
        FillBox({0, 0, m_w.ClientWidth - 1, m_w.ClientHeight - 1}, m_w.BackgroundColour());
        m_w.EndDrawing();
        m_w.DrawAxes();
        // The points before this one, oldest first.
        const unsigned kept = std::min(index - 1, m_capacity - 1);
        unsigned slot = index - kept;
        for (unsigned k = 0; k < kept; ++k, ++slot) {
            const unsigned s = (slot - 1) % m_capacity + 1;
            DrawAcquiredPoint(m_w, s, m_aux, m_width, k == 0 ? 0 : Joined(PreviousSlot(s, slot), s));
        }
    }

    // The value axes on the points in so far (a block's from 1), whose range the
    // settings' bounds know nothing of; a constant is shown in the middle.
    void FrameValues() {
        Bounds b = m_w.Scale();
        const Series& d = m_w.Data;
        const auto span = [&](auto value, Real& low, Real& high) {
            long double lo = value(1), hi = lo;
            for (unsigned i = 2; i <= m_last; ++i) {
                lo = std::min(lo, value(i));
                hi = std::max(hi, value(i));
            }
            const long double margin = hi > lo ? (hi - lo) / 10 : std::max(std::fabs(lo) / 10, 1.0L);
            low = Stored(lo - margin);
            high = Stored(hi + margin);
        };
        span([&](unsigned i) { return d.P(i).Value(); }, b.pmin, b.pmax);
        if (m_aux) span([&](unsigned i) { return d.A(i).Value(); }, b.amin, b.amax);
        m_w.SetScale(b);
        m_w.ApplyWorldWindow();
        m_w.BeginDrawing();
        FillBox({0, 0, m_w.ClientWidth - 1, m_w.ClientHeight - 1}, m_w.BackgroundColour());
        m_w.EndDrawing();
        m_w.DrawAxes();
    }

    // The series round, oldest first, once the run is over.
    void InOrder() {
        Series& d = m_w.Data;
        const unsigned first = m_last % m_capacity + 1;
        std::vector<Real> x, p, a;
        for (unsigned k = 0; k < m_capacity; ++k) {
            const unsigned s = (first - 1 + k) % m_capacity + 1;
            x.push_back(d.X(s));
            p.push_back(d.P(s));
            if (m_aux) a.push_back(d.A(s));
        }
        for (unsigned k = 0; k < m_capacity; ++k) {
            d.X(k + 1) = x[k];
            d.P(k + 1) = p[k];
            if (m_aux) d.A(k + 1) = a[k];
        }
    }

    GraphWindow& m_w;
    int m_width;
    bool m_aux = false;
    bool m_drawEach = true;     // a short block is drawn once it is in
    bool m_frameValues = false; // a long block's value axes wait for its first points
    bool m_endless = false;
    bool m_wrapped = false;
    unsigned m_capacity = 0;
    unsigned m_last = 0; // the slot of the newest point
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
    bool KeyWaiting() override {
        TakeDueCaptures();
        return CancelClicked() || toolkit::KeyWaiting();
    }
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
    Key TakeKey() override {
        if (!toolkit::KeyWaiting()) return Key::None;
        return ReadKey() == KeyCode(0, ScanSpace) ? Key::Space : Key::Other;
    }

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

// The oscilloscope's window: each sweep put into the series and the window drawn again
// on it, the previous sweep behind in grey, the refresh rate in the top left corner;
// the spectrum of each sweep in a second window.
class ScopeWindowView final : public ScopeView {
  public:
    ScopeWindowView(GraphWindow& w, const ScopeRequest& request) : m_w(w), m_request(request) {}
    void Sweep(const std::vector<AcquiredPoint>& shown, const std::vector<AcquiredPoint>& previous,
               double rate) override {
        Series& d = m_w.Data;
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(shown.size()), d.Capacity());
        for (unsigned k = 0; k < n; ++k) {
            d.X(k + 1) = shown[k].X;
            d.P(k + 1) = shown[k].P;
            if (m_w.ColumnCount > 2) d.A(k + 1) = shown[k].A;
        }
        d.X(0) = Real(static_cast<long double>(n));
        d.P(0) = 1.0;
        d.A(0) = m_w.ColumnCount > 2 ? 1.0 : 0.0;
        const int width = m_w.LineWidth();
        const bool aux = m_w.ColumnCount > 2;
        if (m_frame) Frame(shown, aux);
        m_w.BeginDrawing();
        FillBox({0, 0, m_w.ClientWidth - 1, m_w.ClientHeight - 1}, m_w.BackgroundColour());
        m_w.EndDrawing();
        m_w.DrawAxes();
        if (m_request.Witness && previous.size() > 1) DrawWitness(previous, width);
        for (unsigned k = 1; k <= n; ++k)
            DrawAcquiredPoint(m_w, k, aux, width);
        m_w.BeginDrawing();
        SelectFont(SmallFont);
        SetTextJustify(0, 2);
        DrawText(4, 2, Black, 0, SweepRateText(rate));
        m_w.EndDrawing();
        if (m_request.Spectrum) {
            Spectrum();
            // The spectrum window's drawing leaves the screen's viewport on it; the rest of
            // this window's drawing, once the run is over, goes to this window.
            m_w.PrepareDrawing();
        }
    }

  private:
    // The value axes framed on the first sweep, whose range the settings' bounds know
    // nothing of (a tone of a few millivolts, a step of 5 V).
    void Frame(const std::vector<AcquiredPoint>& sweep, bool aux) {
        m_frame = false;
        Bounds b = m_w.Scale();
        const auto span = [&](auto value, Real& low, Real& high) {
            long double lo = value(sweep.front()), hi = lo;
            for (const AcquiredPoint& p : sweep) {
                lo = std::min(lo, value(p));
                hi = std::max(hi, value(p));
            }
            if (!(hi > lo)) return;
            const long double margin = (hi - lo) / 10;
            low = Stored(lo - margin);
            high = Stored(hi + margin);
        };
        span([](const AcquiredPoint& p) { return p.P.Value(); }, b.pmin, b.pmax);
        if (aux) span([](const AcquiredPoint& p) { return p.A.Value(); }, b.amin, b.amax);
        m_w.SetScale(b);
        m_w.ApplyWorldWindow();
    }

    void DrawWitness(const std::vector<AcquiredPoint>& sweep, int width) {
        const Bounds& b = m_w.Scale();
        m_w.BeginDrawing();
        SetColor(DarkGray);
        SetPlotStyle(0, 0, width, m_w.Plot);
        for (std::size_t k = 1; k < sweep.size(); ++k) {
            const long double p0 = sweep[k - 1].P.Value(), p1 = sweep[k].P.Value();
            if (InRange(p0, b.pmin, b.pmax) && InRange(p1, b.pmin, b.pmax))
                PlotLine(sweep[k - 1].X.Value(), p0, sweep[k].X.Value(), p1, m_w.Plot);
        }
        m_w.EndDrawing();
    }

    void Spectrum() {
        Series spectrum;
        const processing::FourierResult result =
            processing::FourierTransform(m_w.Data, spectrum, {"", "", m_w.MainName, m_w.AuxName});
        if (result.Error != processing::ProcessingError::None) return;
        if (m_spectrum) {
            m_spectrum->Data = std::move(spectrum);
            m_spectrum->Capacity = m_spectrum->Data.Capacity();
            m_spectrum->Draw();
            return;
        }
        // Made as the spectrum command makes its window, framed on the first spectrum; the
        // later ones keep its frame (or the user's). Beside the sweeps rather than over them.
        const Rect r = SpectrumRect();
        m_spectrum = GraphWindow::Init(static_cast<std::int16_t>(r.X1), static_cast<std::int16_t>(r.Y1),
                                       static_cast<std::int16_t>(r.X2), static_cast<std::int16_t>(r.Y2));
        if (!m_spectrum) return;
        GraphWindow& s = *m_spectrum;
        s.Data = std::move(spectrum);
        s.ColumnCount = m_w.ColumnCount;
        s.Capacity = s.Data.Capacity();
        s.Acquired = true;
        s.BuildMenus();
        Bounds bounds = m_w.Scale();
        bounds.xmin = result.XMin;
        bounds.xmax = result.XMax;
        s.SetScale(bounds);
        PlotFlags flags = s.Flags();
        flags.JoinPoints = true;
        s.SetFlags(flags);
        s.ApplyWorldWindow();
        s.SetAttribute(11);
        flags.SpectrumMode = true;
        s.SetFlags(flags);
        s.Title = "Transformée de Fourier";
        s.SetTitle(s.Title);
        s.AbscissaName = "Fréquence";
        // Framed on the lines beside the mean's (bin 0), which would flatten them all.
        long double highest = 0;
        for (unsigned i = 2; i <= s.Count(); ++i)
            highest = std::max(highest, s.Data.P(i).Value());
        if (highest > 0) {
            bounds.pmin = Real(0.0L);
            bounds.pmax = Stored(highest * 1.1L);
            s.SetScale(bounds);
            s.ApplyWorldWindow();
        }
        s.Draw();
    }

    // To the right of the sweeps' window when there is room for a window 200 pixels
    // wide, else under it, else where a derived window goes.
    Rect SpectrumRect() const {
        const int right = ScreenMaxX() - m_w.X2 - 2, below = ScreenMaxY() - m_w.Y2 - 2;
        if (right >= 200) return {m_w.X2 + 2, m_w.Y1, ScreenMaxX(), m_w.Y2};
        if (below >= 150) return {m_w.X1, m_w.Y2 + 2, m_w.X2, ScreenMaxY()};
        if (m_w.X1 >= 200) return {0, m_w.Y1, m_w.X1 - 2, m_w.Y2};
        return DerivedWindowRect({m_w.X1, m_w.Y1, m_w.X2, m_w.Y2});
    }

    GraphWindow& m_w;
    ScopeRequest m_request;
    GraphWindow* m_spectrum = nullptr;
    bool m_frame = true;
};

// The oscilloscope into the window: blocks from the interface, or timed runs where the
// driver has no block functions; the last shown sweep stays in the window.
void ScopeInto(GraphWindow& w, const ScopeRequest& request) {
    AcquisitionState& state = Acquisition();
    const unsigned capacity = std::min(w.Capacity, w.Data.Capacity());
    state.Running = true;
    const DriverAcquisitionWait patient;
    const CpuLatencyHold awake;
    WindowRunControl control;
    ScopeWindowView view(w, request);
    bool block = true;
    RunOptions blockOptions = OptionsFromSettings(AcquisitionKind::Block, capacity);
    RunOptions timedOptions = OptionsFromSettings(AcquisitionKind::Timed, capacity);
    blockOptions.Memo = timedOptions.Memo = false;
    timedOptions.Endless = false;
    StatusSink status(state.CurrentPoint, state.PointObserver);
    // The journal's facts are read once: asking the driver's name at each sweep would slow them.
    std::optional<JournalSetup> facts;
    if (Settings.JournalEnabled) {
        facts = SettingsJournal(blockOptions, awake.Held());
        facts->AveragedSweeps = request.Averaging;
    }
    std::string journal; // the last whole sweep's
    const auto sweep = [&](Sink& sink, AcquisitionOutcome& out) {
        const auto run = [&](bool asBlock) {
            Sampler sampler(ProgramClock(), control, Graph().Forms, asBlock ? blockOptions : timedOptions);
            sampler.Add(sink);
            sampler.Add(status);
            std::optional<JournalSink> noted;
            if (facts) {
                JournalSetup setup = *facts;
                setup.IntervalAsked = (asBlock ? blockOptions : timedOptions).Interval;
                noted.emplace(std::move(setup));
                sampler.Add(*noted);
            }
            if (asBlock) {
                DriverBlock source(MainChannel(), AuxChannel());
                sampler.RunBlock(source, out);
            } else {
                DriverChannels channels = SettingsChannels();
                sampler.RunTimed(channels, out);
            }
            if (!out.StoppedByKey && !out.Journal.empty()) journal = out.Journal;
        };
        run(block);
        // A driver without block functions sweeps on the program's clock instead.
        if (block && out.Refusal == std::optional<std::string>(NoBlockAcquisitionText)) {
            block = false;
            run(false);
        }
    };
    ScopeOptions options;
    options.Averaging = request.Averaging;
    options.SingleShot = request.SingleShot;
    options.Aux = w.ColumnCount > 2;
    ScopeOutcome result = RunScope(ProgramClock(), control, options, sweep, view);
    state.LastOutcome = std::move(result.Last);
    // What the window holds: the last sweep shown, whatever the last run did.
    state.LastOutcome.Points = static_cast<unsigned>(std::min<std::size_t>(result.Shown.size(), capacity));
    state.LastOutcome.StoppedByKey = state.LastOutcome.StoppedByKey || !request.SingleShot;
    state.LastOutcome.Sweeps = result.Sweeps;
    if (result.Sweeps > 0) w.Journal = journal;
    state.LastOutcome.SweepsPerSecond = result.SweepsPerSecond;
    w.Data.X(0) = Real(static_cast<long double>(state.LastOutcome.Points));
    if (state.LastOutcome.Points > 0) w.MarkChanged();
    state.Running = false;
}

} // namespace

// Markers and segments of point i, as the acquisition draws them while it runs.
void DrawAcquiredPoint(GraphWindow& w, unsigned i, bool aux, int width, unsigned previous) {
    if (previous == PointBefore) previous = i - 1;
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
    if (w.Flags().JoinPoints && previous > 0) {
        const long double xPrev = d.X(previous), pPrev = d.P(previous);
        SetColor(LightRed);
        SetPlotStyle(0, 0, width, plot);
        if (InRange(p, b.pmin, b.pmax) && InRange(pPrev, b.pmin, b.pmax)) PlotLine(xPrev, pPrev, x, p, plot);
        if (aux) {
            SetColor(Green);
            const long double a = d.A(i), aPrev = d.A(previous);
            if (InRange(a, b.amin, b.amax) && InRange(aPrev, b.amin, b.amax))
                PlotLine(xPrev, w.AuxToMain(aPrev), x, w.AuxToMain(a), plot);
        }
    }
    w.EndDrawing();
}

std::string SweepRateText(double sweepsPerSecond) {
    return std::to_string(static_cast<long>(std::lround(sweepsPerSecond))) + " balayages/s";
}

void AcquireInto(GraphWindow& w) {
    Acquisition().LastOutcome = {};
    Series& d = w.Data;
    if (!d.Allocated() || w.Capacity == 0) return;
    if (Graph().NextScope) {
        ScopeInto(w, *Graph().NextScope);
        return;
    }
    WindowSink window(w);
    WindowRunControl control;
    RunFromSettings(Graph().NextAcquisitionKind, std::min(w.Capacity, d.Capacity()), window, control,
                    Graph().Forms);
    w.Journal = Acquisition().LastOutcome.Journal;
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
    // The message below says the loss: the lost handler's box would stack on it.
    const DriverLossToldByCaller told;
    DriverChannels channels = SettingsChannels();
    const Reading rawA = channels.Read(Channel::Aux);
    const Reading rawP = channels.Read(Channel::Main);
    if (!rawA || !rawP) {
        const Loss lost = !rawP ? rawP.Lost() : rawA.Lost();
        GraphMessage((lost.Kind == LossKind::OutOfStep ? DriverOutOfStepText(lost.Interrupt)
                                                       : DriverLostText(lost.Interrupt)) +
                     " : point non mesuré.");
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
    // The points before it are in order already: the new one goes in its place.
    processing::InsertLastInOrder(d);
    if (k > 1) w.AutoScale();
    w.Draw();
}

} // namespace graph
