// The four menus of a graph window, one table each binding every item to its command,
// and the commands behind them: guards and messages, the derived windows, the witness.

#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_page.h"
#include "graph/graph_printing.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "graph/modelling_dialog.h"
#include "graph/settings_inputs.h"
#include "graph/theory_curve.h"
#include "graph/witness.h"
#include "guarded/module_trace.h"
#include "processing/derived.h"
#include "processing/fourier.h"
#include "processing/result.h"
#include "processing/transforms.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/memory.h"
#include "toolkit/menu.h"
#include "toolkit/system.h"
#include "toolkit/window.h"
#include "windows/dialog_types.h"
#include "windows/window_placement.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <span>
#include <utility>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace processing;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

bool EnoughMemoryForDerivedWindow() {
    return MemoryAvailable() > DerivedWindowMinFreeBytes;
}

void Report(ProcessingError error) {
    if (error != ProcessingError::None) GraphMessage(ProcessingMessage(error));
}

// The bounds and reference lines a derived window takes from its source.
void CopyScale(const GraphWindow& s, GraphWindow& w) {
    w.SetScale(s.Scale());
    w.SetReferenceLines(s.ReferenceLines());
}

// A new window for a derived-window command, or nullptr (and the message) when the
// object cannot be made.
GraphWindow* NewDerivedWindow(GraphWindow& source) {
    // Offset from its source, so that both stay in sight.
    const Rect r = DerivedWindowRect({source.X1, source.Y1, source.X2, source.Y2});
    Graph().NewGraphWindow =
        GraphWindow::Init(static_cast<std::int16_t>(r.X1), static_cast<std::int16_t>(r.Y1),
                          static_cast<std::int16_t>(r.X2), static_cast<std::int16_t>(r.Y2));
    if (!Graph().NewGraphWindow) GraphMessage(OutOfMemoryText);
    return Graph().NewGraphWindow;
}

// The series is built before the window, so a refusal leaves no empty window behind.
// "engendre-ôte Aux" passes dropAux: the copy keeps the abscissa and the main series.
void CopyWindow(GraphWindow& s, bool dropAux) {
    if (!EnoughMemoryForDerivedWindow()) {
        GraphMessage(OutOfMemoryText);
        return;
    }
    Series copy;
    const ProcessingError error = CopySeries(s.Data, copy, dropAux, TemplateNames());
    if (error != ProcessingError::None) return Report(error);
    GraphWindow* w = NewDerivedWindow(s);
    if (!w) return;
    const String40 title = w->Title;
    w->Data = std::move(copy);
    PlayTone(1000, 30);
    w->Title = title;
    w->Capacity = w->Data.Capacity();
    w->Acquired = true;
    w->SetTitle("nouveau");
    w->BuildMenus();
    CopyScale(s, *w);
    w->ApplyWorldWindow();
    w->Draw();
}

void MainVersusAuxWindow(GraphWindow& s) {
    Series result;
    const ProcessingError error = MainVersusAux(s.Data, result, TemplateNames());
    if (error != ProcessingError::None) return Report(error);
    GraphWindow* w = NewDerivedWindow(s);
    if (!w) return;
    const String40 title = w->Title;
    w->Data = std::move(result);
    PlayTone(1000, 30);
    w->Title = title;
    w->Capacity = w->Data.Capacity();
    w->Acquired = true;
    w->SetTitle("P = f(Aux)");
    w->BuildMenus();
    w->AbscissaName = s.AuxName;
    w->MainName = s.MainName;
    // The auxiliary axis becomes the abscissa, with its bounds and its reference line.
    Bounds bounds = s.Scale();
    bounds.xmin = bounds.amin;
    bounds.xmax = bounds.amax;
    w->SetScale(bounds);
    References lines = s.ReferenceLines();
    lines.Time = lines.Aux;
    lines.TimeShown = lines.AuxShown;
    w->SetReferenceLines(lines);
    w->ApplyWorldWindow();
    w->Draw();
}

void FourierWindow(GraphWindow& s, FourierScale scale) {
    Series spectrum;
    // A magnitude beyond what Sqr takes refuses the spectrum with a message instead of
    // ending the program through the fatal report.
    const bool fatal = LitFatal();
    FixeFatal(false);
    LitErreur();
    const FourierResult result = FourierTransform(s.Data, spectrum, TemplateNames(), scale);
    const int failed = LitErreur();
    FixeFatal(fatal);
    if (result.Error != ProcessingError::None) return Report(result.Error);
    if (failed != 0) return Report(ProcessingError::RealOverflow);
    GraphWindow* w = NewDerivedWindow(s);
    if (!w) return;
    w->Data = std::move(spectrum);
    PlayTone(1000, 30);
    w->ColumnCount = s.ColumnCount;
    w->Capacity = w->Data.Capacity();
    w->Acquired = true;
    w->BuildMenus();
    CopyScale(s, *w);
    Bounds bounds = w->Scale();
    bounds.xmin = result.XMin;
    bounds.xmax = result.XMax;
    w->SetScale(bounds);
    PlotFlags flags = w->Flags();
    flags.JoinPoints = true;
    w->SetFlags(flags);
    w->ApplyWorldWindow();
    w->SetAttribute(11);
    // The amplitude spectrum, padded with zeros, is a curve of thousands of points: its
    // lines are its humps, not each local maximum, and its points are not marked.
    flags.SpectrumMode = scale == FourierScale::Magnitude;
    if (scale == FourierScale::Amplitude) flags.MarkPoints = false;
    w->SetFlags(flags);
    w->Title = scale == FourierScale::Magnitude ? "Transformée de Fourier" : "Spectre en amplitudes";
    w->SetTitle(w->Title);
    w->AbscissaName = "Fréquence";
    w->Draw();
    w->AutoScale();
}

bool TheoreticalCurveDialog(GraphWindow& w) {
    ExpressionDialog dialog(10, 10, 380, 200);
    dialog.SetTitle("fonction (X)");
    dialog.SetText(w.XExpression);
    dialog.SetTextCheck([](std::string_view text) { return TheoryTextProblem(text); });
    dialog.SetUpDialog();
    dialog.Owner = &w;
    dialog.Draw();
    return dialog.Confirmed();
}

// "fonction (P,A,T)": its validation applies the function to the series; true when the
// user confirmed.
bool NumericFunctionDialog(GraphWindow& w) {
    BeginNumericFunctionEdit(Settings.NumericFunctionText);
    ExpressionDialog dialog(10, 10, 500, 200);
    dialog.SetTitle("fonction (P,A,T)");
    dialog.SetText(Settings.NumericFunctionText);
    dialog.SetValidation([](BaseWindowType* owner) {
        auto* window = dynamic_cast<GraphWindow*>(owner);
        if (!window) return;
        // A point without a value changes nothing; one message names the first.
        const ProcessingError error = ApplyNumericFunction(window->Data, Settings.NumericFunctionText);
        if (const FunctionFailure& failure = LastFunctionFailure();
            error != ProcessingError::None && failure.Point)
            GraphMessageWhole(FunctionFailureMessage(failure));
        else
            Report(error);
    });
    dialog.SetUpDialog();
    dialog.Owner = &w;
    dialog.Draw();
    return dialog.Confirmed();
}

// --- the commands ------------------------------------------------------------------------

using Command = void (*)(GraphWindow&);

// A member of the window that takes nothing, as a command (its result, if any, unused).
template <auto Member> void Call(GraphWindow& w) {
    (void)(w.*Member)();
}

// A command that may make a derived window: the new window holds this one's points,
// unsaved as they are here.
template <Command Make> void MakesWindow(GraphWindow& w) {
    GraphWindow* const before = Graph().NewGraphWindow;
    Make(w);
    GraphWindow* const made = Graph().NewGraphWindow;
    if (made && made != before && made != &w && w.HasUnsavedChanges()) made->MarkChanged();
}

// A transform of the series: one undo step, kept (and the points unsaved) when it changed
// the series.
template <Command Transform> void SeriesStep(GraphWindow& w) {
    const std::uint64_t before = SeriesFingerprint(w.Data);
    w.BeginSeriesChange();
    Transform(w);
    w.EndSeriesChange();
    if (SeriesFingerprint(w.Data) != before) w.MarkChanged();
}

// "~L~iaisons"

void Save(GraphWindow& w) {
    SayIfNotProvided(w.Actions->Save(w));
}

void Spreadsheet(GraphWindow& w) {
    SayIfNotProvided(w.Actions->Spreadsheet(w));
}

void CloseAsking(GraphWindow& w) {
    w.AnswerCancelled = false;
    w.AskYesNo("sauvegarder les mesures ?");
    if (w.AnswerCancelled) return; // Esc: the window stays as it is
    if (w.SaveWanted && w.Answer)
        Save(w);
    else
        w.Close();
}

// "~C~adrer": new bounds set by hand or from the data start the zoom steps again.

void ForgetZoom(GraphWindow& w) {
    w.Reading.Zoom.clear();
    w.UpdateReadingMenus();
}

void EditBounds(GraphWindow& w) {
    ForgetZoom(w);
    w.EditBounds();
}

void AutoScale(GraphWindow& w) {
    ForgetZoom(w);
    w.AutoScale();
}

// A plot flag switched on or off.
template <bool PlotFlags::*Flag> void Toggle(GraphWindow& w) {
    PlotFlags flags = w.Flags();
    flags.*Flag = !(flags.*Flag);
    w.SetFlags(flags);
}

void ToggleNumberedScale(GraphWindow& w) {
    Toggle<&PlotFlags::NumberedScale>(w);
    w.Draw();
}

// The window is framed again at once, with or without the rounding.
void ToggleRoundScale(GraphWindow& w) {
    Toggle<&PlotFlags::RoundScale>(w);
    AutoScale(w);
}

void ToggleWitnessShown(GraphWindow& w) {
    Toggle<&PlotFlags::WitnessShown>(w);
    w.Draw();
}

// Error bars of the measurements' uncertainties (the channels' INCERTITUDE settings).
void ToggleErrorBars(GraphWindow& w) {
    Toggle<&PlotFlags::ErrorBars>(w);
    w.Draw();
}

// "~E~xploiter"

void PrintValues(GraphWindow& w) {
    SayIfNotProvided(w.Actions->PrintValues(w));
}

void MainVersusAux(GraphWindow& w) {
    if (EnoughMemoryForDerivedWindow())
        MainVersusAuxWindow(w);
    else
        GraphMessage(OutOfMemoryText);
}

void Copy(GraphWindow& w) {
    CopyWindow(w, false);
}

void CopyWithoutAux(GraphWindow& w) {
    CopyWindow(w, true);
}

template <FourierScale Scale> void Fourier(GraphWindow& w) {
    if (!EnoughMemoryForDerivedWindow())
        GraphMessage(OutOfMemoryText);
    else if (w.Count() < FourierMinPoints)
        GraphMessage(NotEnoughDataText);
    else
        FourierWindow(w, Scale);
}

void TheoreticalCurve(GraphWindow& w) {
    const bool confirmed = TheoreticalCurveDialog(w);
    CompileExpression("X", w.XExpression.str(), Graph().Forms.XForm);
    // The entered curve is shown at once: nothing else would switch it on for an
    // existing window. An empty text switches it off.
    if (confirmed && w.IsOpen()) {
        PlotFlags flags = w.Flags();
        flags.TheoryShown = !TheoryTextIsBlank(w.XExpression.str());
        w.SetFlags(flags);
        w.Draw();
        if (w.TheoryError != 0) GraphMessage(EvaluationErrorMessage(w.TheoryError));
    }
}

void MemoriseWitness(GraphWindow& w) {
    graph::MemoriseWitness(w.Data);
}

void PrintGraph(GraphWindow& w) {
    if (!w.Actions->PrintGraph(w)) w.PrintGraph(TopFrame());
}

// The cursors of the last reading are the range offered.
void Model(GraphWindow& w) {
    if (const auto range = w.CursorRange()) OfferModellingRange(range->first, range->second);
    ModelWindowData(w);
}

void CrossHair(GraphWindow& w) {
    RunReading(w, ReadingKind::Readout);
}

void Tangent(GraphWindow& w) {
    RunReading(w, ReadingKind::Tangent);
}

// "effacer les tracés": the kept tangents go.
void ClearDrawings(GraphWindow& w) {
    w.Reading.KeptTangents.clear();
    w.Reading.KeptTangent.reset();
    w.Draw();
}

// "afficher les paramètres sur le graphe": the fitted model's box on the graph, or not.
void ToggleParametersShown(GraphWindow& w) {
    PlotFlags flags = w.Flags();
    if (!flags.ParametersShown && !FittedSummary(w)) return GraphMessage(NoFittedModelText);
    flags.ParametersShown = !flags.ParametersShown;
    w.SetFlags(flags);
    w.Draw();
}

// "~T~ransformer": a derivative or an integral has other units and another range, so the
// window is framed on the result and shows it at once. Beside the specified forms, the
// second-order ones: the slope of the parabola through each point and its neighbours
// (exact at the ends too), the primitive by trapezoids.
template <ProcessingError (*Transform)(Series&)> void FramedTransform(GraphWindow& w) {
    if (w.Count() < DerivativeMinPoints) return GraphMessage(NotEnoughDataText);
    const ProcessingError error = Transform(w.Data);
    if (error != ProcessingError::None) return Report(error);
    w.AutoScale();
}

void Sort(GraphWindow& w) {
    if (w.Count() < DerivativeMinPoints) return GraphMessage(NotEnoughDataText);
    w.SortByAbscissa();
    w.Draw();
}

void NumericFunction(GraphWindow& w) {
    w.MainFunctionTarget = "P";
    if (NumericFunctionDialog(w) && w.IsOpen()) w.Draw();
}

void Smooth(GraphWindow& w) {
    if (w.Count() < SmoothMinPoints) return GraphMessage(NotEnoughDataText, true);
    const ProcessingError error = processing::Smooth(w.Data);
    if (error != ProcessingError::None) return Report(error);
    w.Draw();
}

void SwapMainAux(GraphWindow& w) {
    processing::SwapMainAux(w.Data);
    // A reference line belongs to its channel and follows it to the other axis.
    References lines = w.ReferenceLines();
    std::swap(lines.Main, lines.Aux);
    std::swap(lines.MainShown, lines.AuxShown);
    w.SetReferenceLines(lines);
    w.AutoScale();
}

// --- the menus ---------------------------------------------------------------------------

bool Always(const GraphWindow&) {
    return true;
}
bool WithAux(const GraphWindow& w) {
    return w.ColumnCount > 2;
}
bool WithExactlyAux(const GraphWindow& w) {
    return w.ColumnCount == 3;
}
bool GraphShown(const GraphWindow& w) {
    return !w.ContentsHidden;
}
bool CanZoomOut(const GraphWindow& w) {
    return !w.Reading.Zoom.empty();
}
bool CanUndo(const GraphWindow& w) {
    return w.History.CanUndo();
}
bool CanRedo(const GraphWindow& w) {
    return w.History.CanRedo();
}

// An item of a window menu: its label with its hot letter, whether it is enabled (asked
// when the menus are built; UpdateReadingMenus asks again for the reading's items), and
// its command.
struct GraphMenuItem {
    std::string_view Label;
    bool (*Enabled)(const GraphWindow&);
    Command Run;
};
struct GraphMenu {
    std::string_view Title;
    std::span<const GraphMenuItem> Items;
};

// The order is the one the menus show and the help counts: a new item goes at the end of
// its menu, with a hot letter no other item of that menu has.
constexpr GraphMenuItem LinksItems[] = {
    {"~S~auvegarde", Always, Save},
    {"~T~ableur", Always, Spreadsheet},
    {"~C~lore", Always, CloseAsking},
};
constexpr GraphMenuItem FrameItems[] = {
    {"~M~axima/minima", Always, EditBounds},
    {"~R~epères/Forme du tracé", Always, Call<&GraphWindow::EditMarks>},
    {"~T~itres", Always, Call<&GraphWindow::EditTitles>},
    {"~A~utocadrage", Always, AutoScale},
    {"graduations ~c~hiffrées", Always, ToggleNumberedScale},
    // "D": "A" is the hot letter of "~A~utocadrage", which a shared letter would only
    // highlight.
    {"ca~d~rage arrondi", Always, ToggleRoundScale},
    {"témoi~n~ affiché/ôté", Always, ToggleWitnessShown},
    {"~Z~oom arrière", CanZoomOut, Call<&GraphWindow::ZoomOut>},
    {"barres d'~i~ncertitude", Always, ToggleErrorBars},
    {"afficher les ~p~aramètres sur le graphe", Always, ToggleParametersShown},
};
constexpr GraphMenuItem ExploitItems[] = {
    {"afficher ~G~raphe", Always, Call<&GraphWindow::Draw>},
    {"~E~diter valeurs", Always, Call<&GraphWindow::ShowTable>},
    {"imprimer ~V~aleurs", Always, PrintValues},
    {"princ=f(~A~ux)", WithAux, MakesWindow<MainVersusAux>},
    {"~S~tatistiques", Always, Call<&GraphWindow::ShowStatistics>},
    {"en~G~endrer", Always, MakesWindow<Copy>},
    {"transf. ~F~ourier", Always, MakesWindow<Fourier<FourierScale::Magnitude>>},
    {"~C~ourbe théorique", Always, TheoreticalCurve},
    {"~M~émorise en témoin", Always, MemoriseWitness},
    {"engendre-ôte Aux", WithExactlyAux, MakesWindow<CopyWithoutAux>},
    {"~I~mprimer le graphe", GraphShown, PrintGraph},
    // "O": "M" is the hot letter of "~M~émorise en témoin".
    {"m~O~déliser", Always, MakesWindow<Model>},
    {"~R~éticule", Always, CrossHair},
    {"mes~U~res entre les curseurs", Always, ShowRangeMeasures},
    {"~T~angente", Always, Tangent},
    {"ex~P~orter le graphe", GraphShown, ExportWindowGraph},
    {"effacer ~l~es tracés", Always, ClearDrawings},
    // The spectrum read in the signal's own units: a sine stands at its amplitude.
    {"spectre en amplitu~d~es", Always, MakesWindow<Fourier<FourierScale::Amplitude>>},
};
constexpr GraphMenuItem TransformItems[] = {
    {"~D~érivée", Always, SeriesStep<FramedTransform<processing::Derivative>>},
    {"~I~ntégrale", Always, SeriesStep<FramedTransform<processing::Integral>>},
    {"~T~ri", Always, SeriesStep<Sort>},
    {"~F~onction numérique", Always, SeriesStep<NumericFunction>},
    {"~L~issage", Always, SeriesStep<Smooth>},
    {"~P~ermute P/Aux", WithAux, SeriesStep<SwapMainAux>},
    {"~A~nnuler", CanUndo, Call<&GraphWindow::Undo>},
    {"~R~établir", CanRedo, Call<&GraphWindow::Redo>},
    {"dérivée ~c~entrée (ordre 2)", Always, SeriesStep<FramedTransform<processing::CentredDerivative>>},
    {"intégrale (trapè~z~es)", Always, SeriesStep<FramedTransform<processing::TrapezoidIntegral>>},
};
constexpr GraphMenu Menus[] = {
    {"~L~iaisons", LinksItems},
    {"~C~adrer", FrameItems},
    {"~E~xploiter", ExploitItems},
    {"~T~ransformer", TransformItems},
};

// The enabled states that follow the reading and the history.
constexpr bool (*ReadingStates[])(const GraphWindow&) = {CanZoomOut, CanUndo, CanRedo};

} // namespace

void SayIfNotProvided(bool provided) {
    if (!provided) GraphMessage(NotYetAvailableText);
}

void GraphWindow::BuildMenus() {
    const long double factor = Graph().WindowSizeFactor.Value();
    SetSize(static_cast<int>(std::lround(ScreenMaxX() * factor)),
            static_cast<int>(std::lround(ScreenMaxY() * factor)));
    SetTopRow(1);
    SetRowRange(10, 1);
    for (const GraphMenu& menu : Menus) {
        AddMenu(menu.Title);
        for (const GraphMenuItem& item : menu.Items)
            AddMenuItem(item.Label, item.Enabled(*this), [this, run = item.Run] { run(*this); });
    }
    DefineGraphPointer(*this);
}

void GraphWindow::UpdateReadingMenus() {
    if (!Record) return;
    MenuBar* bar = WindowMenuBar(Record);
    if (BarEntryCount(bar) < static_cast<int>(std::size(Menus))) return;
    for (std::size_t m = 0; m < std::size(Menus); ++m)
        for (std::size_t i = 0; i < Menus[m].Items.size(); ++i) {
            const GraphMenuItem& item = Menus[m].Items[i];
            if (std::find(std::begin(ReadingStates), std::end(ReadingStates), item.Enabled) !=
                std::end(ReadingStates))
                SetMenuItemEnabled(BarEntryMenu(bar, static_cast<int>(m) + 1), static_cast<int>(i) + 1,
                                   item.Enabled(*this));
        }
}

void GraphWindow::CloseRequest() {
    // One click must not lose points that are in no file.
    if (HasUnsavedChanges() && SaveWanted) {
        CallGuard guard;
        CloseAsking(*this);
        return;
    }
    WindowAncestorType::CloseRequest();
}

void GraphWindow::SortByAbscissa() {
    processing::SortByAbscissa(Data);
}

} // namespace graph
