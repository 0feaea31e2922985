#include "graph/modelling_dialog.h"

#include "core/bounded_string.h"
#include "core/settings.h"
#include "expression/channel_expressions.h"
#include "expression/expression.h"
#include "graph/graph_state.h"
#include "graph/graph_window.h"
#include "processing/result.h"
#include "toolkit/events.h"
#include "toolkit/memory.h"
#include "toolkit/system.h"
#include "windows/dialog_base.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

using namespace core;
using namespace expression;
using namespace files;
using namespace processing;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

std::string Lowered(std::string_view text) {
    std::string s;
    std::size_t i = 0;
    // Accents are optional when typing a name: "lineaire", "sinusoide".
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("é") || rest.starts_with("É")) {
            s += 'e';
            i += 2;
        } else if (rest.starts_with("ï")) {
            s += 'i';
            i += 2;
        } else {
            const char c = text[i++];
            s += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
    }
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    s.erase(0, first);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

// The screen's bitmap fonts (Latin-15) have no τ, φ or σ (nor π in the small font):
// they are spelt out on the
// screen, the copied text keeps them.
std::string ScreenText(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("τ")) {
            out += "tau";
        } else if (rest.starts_with("φ")) {
            out += "phi";
        } else if (rest.starts_with("σ")) {
            out += "sigma";
        } else if (rest.starts_with("π")) {
            out += "pi";
        } else {
            out += text[i++];
            continue;
        }
        i += 2;
    }
    return out;
}

// "a=2,031; τ=1,5": the fitted values as the initial values of a refit.
std::string ValuesText(const FitResult& result) {
    std::string text;
    for (std::size_t k = 0; k < result.Values.size(); ++k) {
        if (k) text += "; ";
        text += result.Names[k] + "=" + FormatFrenchNumber(result.Values[k], 6);
    }
    return text;
}

// The box of results: its lines, "engendrer le modèle" and OK; Ctrl+C copies the text.
class ModellingResultBox : public DialogBase {
  public:
    ModellingResultBox(std::string text, int lines)
        : DialogBase(150, 470 - 60 - 15 * lines, 635, 470), m_text(std::move(text)) {}

    int HandleKey(Event& event) override {
        if (event.Kind == EventKind::Key && event.Key == KeyCode(CtrlBit, LetterScan('C'))) {
            SetClipboardText(m_text);
            return 1;
        }
        return DialogBase::HandleKey(event);
    }
    bool ModelWanted = false;

  private:
    std::string m_text;
};

} // namespace

void OfferModellingRange(long double x1, long double x2) {
    Graph().Modelling.OfferedRange = std::make_pair(x1, x2);
}

std::optional<FitRequest> ModelFromText(std::string_view text) {
    const std::string typed = Lowered(text);
    const auto& models = ModelDescriptions();
    FitRequest request;
    for (std::size_t k = 0; k < models.size(); ++k) {
        if (typed == Lowered(models[k].Name) || typed == std::to_string(k + 1)) {
            if (models[k].Kind == ModelKind::Free) return std::nullopt;
            request.Kind = models[k].Kind;
            return request;
        }
    }
    if (typed.empty()) return std::nullopt;
    request.Kind = ModelKind::Free;
    request.FreeText = std::string(text);
    return request;
}

void MakeModelWindow(GraphWindow& source, const FitRequest& request, const FitResult& result) {
    if (!(MemoryAvailable() > DerivedWindowMinFreeBytes)) {
        GraphMessage(OutOfMemoryText);
        return;
    }
    Series series;
    if (!ModelSeries(source.Data, request, result, series)) {
        GraphMessage(OutOfMemoryText);
        return;
    }
    GraphWindow* w = Graph().NewGraphWindow = GraphWindow::Init(100, 100, 450, 200);
    if (!w) {
        GraphMessage(OutOfMemoryText);
        return;
    }
    long double residual = 0;
    for (unsigned i = 1; i <= series.Count(); ++i)
        residual = std::max(residual, std::fabs(series.A(i).Value()));
    if (residual == 0) residual = 1;
    w->Data = std::move(series);
    PlayTone(1000, 30);
    w->Capacity = w->Data.Capacity();
    w->Acquired = true;
    w->Title = "Modèle";
    w->SetTitle(w->Title);
    w->AbscissaName = source.AbscissaName;
    w->MainName = "modèle";
    w->AuxName = "résidus";
    w->BuildMenus();
    const Bounds& from = source.Scale();
    w->SetScale({from.xmax, from.xmin, request.Auxiliary ? from.amax : from.pmax,
                 request.Auxiliary ? from.amin : from.pmin, Real(residual), Real(-residual)});
    References lines = w->ReferenceLines();
    lines.Time = source.ReferenceLines().Time;
    lines.TimeShown = source.ReferenceLines().TimeShown;
    // The zero of the residuals is the reference line of the auxiliary axis.
    lines.Aux = 0;
    lines.AuxShown = true;
    w->SetReferenceLines(lines);
    w->ApplyWorldWindow();
    w->Draw();
}

void ShowModellingResult(GraphWindow& window, const FitRequest& request, const FitResult& result) {
    std::string text = FitResultText(result, window.AbscissaName.str(),
                                     (request.Auxiliary ? window.AuxName : window.MainName).str());
    if (request.Auxiliary) text += "\n(voie auxiliaire : le modèle n'est pas tracé)";
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ModellingResultBox box(text, static_cast<int>(lines.size()));
    box.SetTitle("modèle");
    box.Owner = &window;
    for (std::size_t k = 0; k < lines.size(); ++k)
        box.AddText(10, 10 + 15 * static_cast<int>(k), ScreenText(lines[k]));
    const int buttons = 20 + 15 * static_cast<int>(lines.size());
    // OK first: Enter closes the box; "engendrer le modèle" is Alt+E.
    box.AddOkButton(10, buttons);
    box.AddButton(120, buttons, "~E~ngendrer le modèle", [&box](DialogBase& d) {
        box.ModelWanted = true;
        d.Cancel();
    });
    box.Draw();
    if (box.ModelWanted && window.IsOpen()) MakeModelWindow(window, request, result);
}

void ModelWindowData(GraphWindow& window) {
    if (!window.Data.Allocated() || window.Count() == 0) {
        GraphMessage(NotEnoughDataText);
        return;
    }
    String79 modelText = Graph().Modelling.ModelText;
    String79 initialValues = Graph().Modelling.InitialValues;
    bool auxiliary = Graph().Modelling.Auxiliary && window.ColumnCount > 2;
    bool whole = !Graph().Modelling.OfferedRange.has_value();
    Real from = window.Scale().xmin, to = window.Scale().xmax;
    if (Graph().Modelling.OfferedRange) {
        from = Graph().Modelling.OfferedRange->first;
        to = Graph().Modelling.OfferedRange->second;
        Graph().Modelling.OfferedRange.reset();
    }
    DialogBase dialog(20, 20, 620, 345);
    dialog.SetTitle("modéliser");
    dialog.Owner = &window;
    dialog.AddStringField(10, 10, "modèle (nom, n° ou expression en X)", modelText, 30);
    const auto& models = ModelDescriptions();
    for (std::size_t k = 0; k < models.size(); ++k)
        dialog.AddText(20, 32 + 13 * static_cast<int>(k),
                       ScreenText(std::to_string(k + 1) + " " + std::string(models[k].Name) + "  " +
                                  std::string(models[k].Formula)));
    dialog.AddText(10, 152, "libre : paramètres a, b, c, d, e, tau, n, T, phi, mu, sigma");
    dialog.AddStringField(10, 172, "valeurs initiales (libre)", initialValues, 40);
    if (window.ColumnCount > 2) dialog.AddCheckField(10, 197, "voie auxiliaire (A) au lieu de P", auxiliary);
    dialog.AddCheckField(10, 217, "toutes les mesures", whole);
    dialog.AddRealField(10, 237, "sinon de", from, 12);
    dialog.AddRealField(250, 237, "à", to, 12);
    dialog.AddOkButton(10, 277, "~A~juster");
    dialog.AddCancelButton(250, 277);
    dialog.Draw();
    if (!dialog.Confirmed() || !window.IsOpen()) return;

    std::optional<FitRequest> request = ModelFromText(modelText.str());
    if (!request) {
        GraphMessageWhole("Modèle libre : tapez son expression en X (par exemple a*exp(-X/tau)+b)");
        return;
    }
    request->InitialValues = initialValues.str();
    request->Auxiliary = auxiliary;
    request->WholeRange = whole;
    request->From = static_cast<double>(from.Value());
    request->To = static_cast<double>(to.Value());
    Graph().Modelling.ModelText = modelText;
    Graph().Modelling.Auxiliary = auxiliary;

    const FitResult result = FitSeries(window.Data, *request);
    if (!result.Ok()) {
        GraphMessageWhole(result.Message);
        return;
    }
    if (request->Kind == ModelKind::Free) Graph().Modelling.InitialValues = ValuesText(result);

    if (!request->Auxiliary) {
        const std::string curve = ModelCurveText(*request, result);
        CompiledExpression form;
        if (!curve.empty() && CompileExpression("X", curve, form) == 0) {
            // The window's theoretical curve, and the text the settings file keeps.
            window.XExpression = curve;
            Settings.XExpressionText = curve;
            Graph().Forms.XForm = form;
            PlotFlags flags = window.Flags();
            flags.TheoryShown = true;
            window.SetFlags(flags);
            window.Draw();
        }
    }
    ShowModellingResult(window, *request, result);
}

} // namespace graph
