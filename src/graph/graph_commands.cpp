// The four menus of a graph window and the commands behind them: guards and messages,
// the follow-up numbers left for the base window, the derived windows and the witness.

#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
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

#include <cmath>
#include <utility>

using namespace core;
using namespace guarded;
using namespace expression;
using namespace files;
using namespace processing;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

// Menu and item numbers, counted from 1 in the order BuildMenus adds them.
enum MenuNumbers { LinksMenu = 1, FrameMenu = 2, ExploitMenu = 3, TransformMenu = 4, PointMenu = 5 };
enum LinksItems { SaveItem = 1, SpreadsheetItem = 2, CloseItem = 3, CloseFollowUp = 10 };
enum FrameItems {
    BoundsItem = 1,
    MarksItem = 2,
    TitlesItem = 3,
    AutoScaleItem = 4,
    NumberedItem = 5,
    RoundItem = 6,
    WitnessShownItem = 7,
    ZoomOutItem = 8,
};
enum ExploitItems {
    GraphItem = 1,
    TableItem = 2,
    PrintValuesItem = 3,
    MainVersusAuxItem = 4,
    StatisticsItem = 5,
    CopyItem = 6,
    FourierItem = 7,
    TheoryItem = 8,
    WitnessItem = 9,
    CopyWithoutAuxItem = 10,
    PrintGraphItem = 11,
    // Added after the original items, so that their numbers and hot letters stay.
    ModelItem = 12,
    CrossHairItem = 13,
    RangeMeasuresItem = 14,
    TangentItem = 15,
    ExportGraphItem = 16,
};
enum TransformItems {
    DerivativeItem = 1,
    IntegralItem = 2,
    SortItem = 3,
    FunctionItem = 4,
    SmoothItem = 5,
    SwapItem = 6,
    UndoItem = 7,
    RedoItem = 8,
};
constexpr int TheoryFollowUp = 100;
constexpr int FunctionFollowUp = 6;

bool EnoughMemoryForDerivedWindow() {
    return MemoryAvailable() > DerivedWindowMinFreeBytes;
}

void Report(ProcessingError error) {
    if (error != ProcessingError::None) GraphMessage(ProcessingMessage(error));
}

// The bounds and reference lines a derived window takes from its source.
void CopyScale(const GraphWindow& s, GraphWindow& w) {
    w.TimeRef = s.TimeRef;
    w.pmin = s.pmin;
    w.pmax = s.pmax;
    w.AuxRef = s.AuxRef;
    w.MainRef = s.MainRef;
    w.amin = s.amin;
    w.amax = s.amax;
    w.TimeRefShown = s.TimeRefShown;
    w.MainRefShown = s.MainRefShown;
    w.AuxRefShown = s.AuxRefShown;
}

// A new window for a derived-window command, or nullptr (and the message) when the
// object cannot be made.
GraphWindow* NewDerivedWindow(GraphWindow& source) {
    Graph().SourceWindow = &source;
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
    w->xmin = s.xmin;
    w->xmax = s.xmax;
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
    w->xmin = s.amin;
    w->xmax = s.amax;
    w->TimeRef = s.AuxRef;
    w->TimeRefShown = s.AuxRefShown;
    w->pmin = s.pmin;
    w->pmax = s.pmax;
    w->MainRef = s.MainRef;
    w->MainRefShown = s.MainRefShown;
    w->amin = s.amin;
    w->amax = s.amax;
    w->AuxRef = s.AuxRef;
    w->AuxRefShown = s.AuxRefShown;
    w->ApplyWorldWindow();
    w->Draw();
}

void FourierWindow(GraphWindow& s) {
    Series spectrum;
    // A magnitude beyond what Sqr takes refuses the spectrum with a message instead of
    // ending the program through the fatal report.
    const bool fatal = LitFatal();
    FixeFatal(false);
    LitErreur();
    const FourierResult result = FourierTransform(s.Data, spectrum, TemplateNames());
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
    w->xmin = result.XMin;
    w->xmax = result.XMax;
    w->JoinPoints = true;
    w->ApplyWorldWindow();
    w->SetAttribute(11);
    w->SpectrumMode = true;
    w->Title = "Transformée de Fourier";
    w->SetTitle(w->Title);
    w->AbscissaName = "Fréquence";
    w->Draw();
    w->AutoScale();
}

} // namespace

void GraphWindow::BuildMenus() {
    const long double factor = Graph().WindowSizeFactor.Value();
    SetSize(static_cast<int>(std::lround(ScreenMaxX() * factor)),
            static_cast<int>(std::lround(ScreenMaxY() * factor)));
    SetTopRow(1);
    SetRowRange(10, 1);

    AddMenu("~L~iaisons");
    AddMenuItem("~S~auvegarde", true);
    AddMenuItem("~T~ableur", true);
    AddMenuItem("~C~lore", true);

    AddMenu("~C~adrer");
    AddMenuItem("~M~axima/minima", true);
    AddMenuItem("~R~epères/Forme du tracé", true);
    AddMenuItem("~T~itres", true);
    AddMenuItem("~A~utocadrage", true);
    AddMenuItem("graduations ~c~hiffrées", true);
    AddMenuItem("cadrage ~a~rrondi", true);
    AddMenuItem("témoi~n~ affiché/ôté", true);
    AddMenuItem("~Z~oom arrière", false);

    AddMenu("~E~xploiter");
    AddMenuItem("afficher ~G~raphe", true);
    AddMenuItem("~E~diter valeurs", true);
    AddMenuItem("imprimer ~V~aleurs", true);
    AddMenuItem("princ=f(~A~ux)", ColumnCount > 2);
    AddMenuItem("~S~tatistiques", true);
    AddMenuItem("en~G~endrer", true);
    AddMenuItem("transf. ~F~ourier", true);
    AddMenuItem("~C~ourbe théorique", true);
    AddMenuItem("~M~émorise en témoin", true);
    AddMenuItem("engendre-ôte Aux", ColumnCount == 3);
    AddMenuItem("~I~mprimer le graphe", !ContentsHidden);
    // "O": "M" is the hot letter of "~M~émorise en témoin".
    AddMenuItem("m~O~déliser", true);
    AddMenuItem("~R~éticule", true);
    AddMenuItem("mes~U~res entre les curseurs", true);
    AddMenuItem("~T~angente", true);
    AddMenuItem("ex~P~orter le graphe", !ContentsHidden);

    AddMenu("~T~ransformer");
    AddMenuItem("~D~érivée", true);
    AddMenuItem("~I~ntégrale", true);
    AddMenuItem("~T~ri", true);
    AddMenuItem("~F~onction numérique", true);
    AddMenuItem("~L~issage", true);
    AddMenuItem("~P~ermute P/Aux", ColumnCount > 2);
    AddMenuItem("~A~nnuler", false);
    AddMenuItem("~R~établir", false);
    UpdateReadingMenus();
    DefineGraphPointer(*this);
}

void GraphWindow::UpdateReadingMenus() {
    if (!Record) return;
    MenuBar* bar = WindowMenuBar(Record);
    if (BarEntryCount(bar) < TransformMenu) return;
    SetMenuItemEnabled(BarEntryMenu(bar, FrameMenu), ZoomOutItem, !Reading.Zoom.empty());
    SetMenuItemEnabled(BarEntryMenu(bar, TransformMenu), UndoItem, History.CanUndo());
    SetMenuItemEnabled(BarEntryMenu(bar, TransformMenu), RedoItem, History.CanRedo());
}

void GraphWindow::CloseRequest() {
    // One click must not lose points that are in no file.
    if (HasUnsavedChanges() && SaveWanted) {
        ChooseMenuItem(LinksMenu, CloseItem);
        return;
    }
    WindowAncestorType::CloseRequest();
}

void GraphWindow::HandleCommand() {
    const unsigned n = Count();
    switch (MenuNumber) {
    case LinksMenu:
        switch (ItemNumber) {
        case SaveItem:
            Graph().SourceWindow = this;
            Available(Actions->Save(*this));
            break;
        case SpreadsheetItem:
            Available(Actions->Spreadsheet(*this));
            break;
        case CloseItem:
            AnswerCancelled = false;
            AskYesNo("sauvegarder les mesures ?");
            if (AnswerCancelled) break; // Esc: the window stays as it is
            MenuNumber = LinksMenu;
            ItemNumber = SaveWanted && Answer ? SaveItem : CloseFollowUp;
            break;
        case CloseFollowUp:
            Close();
            break;
        default:
            break;
        }
        break;
    case FrameMenu:
        switch (ItemNumber) {
        case BoundsItem:
            // New bounds set by hand or from the data start the zoom steps again.
            Reading.Zoom.clear();
            UpdateReadingMenus();
            EditBounds();
            break;
        case MarksItem:
            EditMarks();
            break;
        case TitlesItem:
            EditTitles();
            break;
        case AutoScaleItem:
            Reading.Zoom.clear();
            UpdateReadingMenus();
            AutoScale();
            break;
        case NumberedItem:
            NumberedScale = !NumberedScale;
            Draw();
            break;
        case RoundItem:
            // The window is framed again at once, with or without the rounding.
            RoundScale = !RoundScale;
            Reading.Zoom.clear();
            UpdateReadingMenus();
            AutoScale();
            break;
        case WitnessShownItem:
            WitnessShown = !WitnessShown;
            Draw();
            break;
        case ZoomOutItem:
            ZoomOut();
            break;
        default:
            break;
        }
        break;
    case ExploitMenu: {
        // A window made from this one holds its points: unsaved as they are here.
        GraphWindow* const made = Graph().NewGraphWindow;
        HandleExploit(n);
        if (Graph().NewGraphWindow && Graph().NewGraphWindow != made && Graph().NewGraphWindow != this &&
            HasUnsavedChanges())
            Graph().NewGraphWindow->MarkChanged();
        break;
    }
    case TransformMenu:
        if (ItemNumber == UndoItem) {
            Undo();
        } else if (ItemNumber == RedoItem) {
            Redo();
        } else {
            // Every transform is one undo step, kept when it changed the series.
            const std::uint64_t before = SeriesFingerprint(Data);
            BeginSeriesChange();
            HandleTransform(n);
            EndSeriesChange();
            if (SeriesFingerprint(Data) != before) MarkChanged();
        }
        break;
    case PointMenu:
        MeasurePoint();
        break;
    default:
        break;
    }
}

void GraphWindow::HandleExploit(unsigned n) {
    switch (ItemNumber) {
    case GraphItem:
        Draw();
        break;
    case TableItem:
        Graph().LastWindowArea = Area();
        ShowTable();
        break;
    case PrintValuesItem:
        Available(Actions->PrintValues(*this));
        break;
    case MainVersusAuxItem:
        if (EnoughMemoryForDerivedWindow())
            MainVersusAuxWindow(*this);
        else
            GraphMessage(OutOfMemoryText);
        break;
    case StatisticsItem:
        ShowStatistics();
        break;
    case CopyItem:
        CopyWindow(*this, false);
        break;
    case FourierItem:
        if (!EnoughMemoryForDerivedWindow())
            GraphMessage(OutOfMemoryText);
        else if (n < FourierMinPoints)
            GraphMessage(NotEnoughDataText);
        else
            FourierWindow(*this);
        break;
    case TheoryItem: {
        Graph().LastWindowArea = Area();
        const bool confirmed = TheoreticalCurveDialog();
        ItemNumber = TheoryFollowUp;
        CompileExpression("X", XExpression.str(), Graph().Forms.XForm);
        // The entered curve is shown at once: nothing else would switch it on for
        // an existing window. An empty text switches it off.
        if (confirmed && IsOpen()) {
            TheoryShown = !TheoryTextIsBlank(XExpression.str());
            Draw();
            if (TheoryError != 0) GraphMessage(EvaluationErrorMessage(TheoryError));
        }
        break;
    }
    case WitnessItem:
        MemoriseWitness(Data);
        break;
    case CopyWithoutAuxItem:
        CopyWindow(*this, true);
        break;
    case PrintGraphItem:
        if (!Actions->PrintGraph(*this)) PrintGraph(TopFrame());
        break;
    case ModelItem:
        // The cursors of the last reading are the range offered.
        if (const auto range = CursorRange()) OfferModellingRange(range->first, range->second);
        ModelWindowData(*this);
        break;
    case CrossHairItem:
        RunReading(*this, ReadingKind::Readout);
        break;
    case RangeMeasuresItem:
        ShowRangeMeasures(*this);
        break;
    case TangentItem:
        RunReading(*this, ReadingKind::Tangent);
        break;
    case ExportGraphItem:
        ExportWindowGraph(*this);
        break;
    default:
        break;
    }
}

void GraphWindow::HandleTransform(unsigned n) {
    auto drawUnless = [this](ProcessingError error) {
        if (error != ProcessingError::None)
            Report(error);
        else
            Draw();
    };
    // A derivative or an integral has other units and another range: the window is
    // framed on the result so that it shows at once.
    auto scaleUnless = [this](ProcessingError error) {
        if (error != ProcessingError::None)
            Report(error);
        else
            AutoScale();
    };
    switch (ItemNumber) {
    case DerivativeItem:
        if (n >= DerivativeMinPoints)
            scaleUnless(Derivative(Data));
        else
            GraphMessage(NotEnoughDataText);
        break;
    case IntegralItem:
        if (n >= DerivativeMinPoints)
            scaleUnless(Integral(Data));
        else
            GraphMessage(NotEnoughDataText);
        break;
    case SortItem:
        if (n >= DerivativeMinPoints) {
            SortByAbscissa();
            Draw();
        } else
            GraphMessage(NotEnoughDataText);
        break;
    case FunctionItem:
        MainFunctionTarget = "P";
        if (NumericFunctionDialog() && IsOpen()) Draw();
        MenuNumber = FunctionFollowUp;
        break;
    case SmoothItem:
        if (n >= SmoothMinPoints)
            drawUnless(Smooth(Data));
        else
            GraphMessage(NotEnoughDataText, true);
        break;
    case SwapItem:
        processing::SwapMainAux(Data);
        // A reference line belongs to its channel and follows it to the other axis.
        std::swap(MainRef, AuxRef);
        std::swap(MainRefShown, AuxRefShown);
        AutoScale();
        break;
    default:
        break;
    }
}

void GraphWindow::SortByAbscissa() {
    processing::SortByAbscissa(Data);
}

bool GraphWindow::TheoreticalCurveDialog() {
    ExpressionDialog dialog(10, 10, 380, 200);
    dialog.SetTitle("fonction (X)");
    dialog.SetText(XExpression);
    dialog.SetTextCheck([](std::string_view text) { return TheoryTextProblem(text); });
    dialog.SetUpDialog();
    dialog.Owner = this;
    dialog.Draw();
    return dialog.Confirmed();
}

bool GraphWindow::NumericFunctionDialog() {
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
    dialog.Owner = this;
    dialog.Draw();
    return dialog.Confirmed();
}

} // namespace graph
