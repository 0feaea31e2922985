/*
 * Asks for a model, fits it to a graph window's measurements and lets the user look at, copy, plot
 * or hand-tune the outcome. ModelWindowData reads the dialog, stores the fit in window.Models and
 * passes it to ShowModellingResult, whose buttons lead to MakeModelWindow or AdjustByHand; a
 * successful hand adjustment refits and returns to ShowModellingResult, so the two call each
 * other. Between dialogs the typed choices live in Graph().Modelling, and a range offered by
 * OfferModellingRange waits there for the next dialog. The boxes work on local copies or flags
 * that are read once Draw returns, and the window is tested with IsOpen before it is touched
 * again.
 */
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
#include <cstdlib>
#include <utility>
#include <vector>

using namespace core;
using namespace expression;
using namespace processing;
using namespace toolkit;
using namespace windows;

namespace graph {

namespace {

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
            // Other bytes are copied one at a time, so the remaining multi-byte characters, such
            // as é, come through whole.
            out += text[i++];
            continue;
        }
        // Each of the four Greek letters takes two bytes in UTF-8, hence the fixed step.
        i += 2;
    }
    return out;
}

// Characters (not bytes) of a UTF-8 text, and the byte where character n starts.
std::size_t CharacterCount(std::string_view text) {
    // Continuation bytes have the form 10xxxxxx; counting the bytes that are not of that form
    // counts each character once, so "é=1" gives 3 although it has 4 bytes.
    std::size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}
// Gives the size of the text when it has no character of that number. The count goes from 0: in
// "é=1", character 1 is the "=" at byte 2. Cutting at this offset never splits a character.
std::size_t ByteOffset(std::string_view text, std::size_t characters) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (n == characters) return i;
            ++n;
        }
    }
    return text.size();
}

// "a=2,031; τ=1,5": the fitted values as the initial values of a refit; a fixed one
// stays fixed ("b=5!") and the bounds that were asked stay.
std::string ValuesText(const FitRequest& request, const FitResult& result) {
    std::string text;
    for (std::size_t k = 0; k < result.Values.size(); ++k) {
        if (k) text += "; ";
        // Fixed may be shorter than Values; a parameter beyond its end counts as free. A fixed
        // value is written with precision 15 instead of 6 because the refit takes it as it stands,
        // while a free one is only a starting point.
        const bool fixed = k < result.Fixed.size() && result.Fixed[k];
        text +=
            result.Names[k] + "=" + FormatFrenchNumber(result.Values[k], fixed ? 15 : 6) + (fixed ? "!" : "");
    }
    // Goes through the request's own entries, separated by semicolons, and keeps just those
    // holding < or >. Asked "b=5!; 0<tau<10" with a fitted to 2,031, the text becomes "a=2,031;
    // b=5!; 0<tau<10": the b entry comes from the result, the bound from here.
    std::size_t start = 0;
    const std::string& asked = request.InitialValues;
    while (start <= asked.size()) {
        std::size_t end = asked.find(';', start);
        if (end == std::string::npos) end = asked.size();
        std::string part = asked.substr(start, end - start);
        start = end + 1;
        // For an entry made of spaces, or an empty one, both searches give npos: min then limits
        // the first erase to the whole entry, and npos + 1 wraps to 0 in the second, so the entry
        // ends up empty without an exception.
        part.erase(0, std::min(part.size(), part.find_first_not_of(' ')));
        part.erase(part.find_last_not_of(' ') + 1);
        if (part.find_first_of("<>") != std::string::npos) text += "; " + part;
    }
    return text;
}

// The box of results: its lines, "engendrer le modèle" and OK; Ctrl+C copies the text.
class ModellingResultBox : public DialogBase {
  public:
    // The bottom edge stays at 470 and the top rises by 15 per line: 10 lines put the top at 260.
    // The 60 left over hold the margins and the row of buttons, so the line count must be the one
    // after wrapping.
    ModellingResultBox(std::string text, int lines)
        : DialogBase(85, 470 - 60 - 15 * lines, 635, 470), m_text(std::move(text)) {}

    int HandleKey(Event& event) override {
        if (event.Kind == EventKind::Key && event.Key == KeyCode(CtrlBit, LetterScan('C'))) {
            SetClipboardText(m_text);
            return 1;
        }
        return DialogBase::HandleKey(event);
    }
    // Set by the buttons just before they close the box, and acted on by ShowModellingResult after
    // Draw, so that no other window opens from inside a button's handler.
    bool ModelWanted = false;
    bool HandWanted = false;

  private:
    std::string m_text;
};

// The residual standard deviation of the model with these values on its points.
std::optional<double> ResidualSd(const GraphWindow& window, const FittedModel& m,
                                 const std::vector<double>& values) {
    // Works on a copy, so the stored result keeps its values whatever is tried here.
    FitResult trial = m.Result;
    trial.Values = values;
    std::vector<double> x, y, model;
    // The two ends may have been given in either order; both belong to the range.
    const double lo = std::min(m.Request.From, m.Request.To), hi = std::max(m.Request.From, m.Request.To);
    for (unsigned i = 1; i <= window.Data.Count(); ++i) {
        const double xi = static_cast<double>(window.Data.X(i).Value());
        if (!m.Request.WholeRange && !(lo <= xi && xi <= hi)) continue;
        x.push_back(xi);
        y.push_back(static_cast<double>((m.Request.Auxiliary ? window.Data.A(i) : window.Data.P(i)).Value()));
    }
    std::size_t free = 0;
    for (std::size_t k = 0; k < values.size(); ++k)
        if (!(k < m.Result.Fixed.size() && m.Result.Fixed[k])) ++free;
    // With n points and f free parameters the sum is divided by n - f, 8 for 10 points and 2
    // parameters. Without this test that unsigned difference could be zero or wrap round, so too
    // few points give no value, as does a model that cannot be evaluated.
    if (x.size() <= free || !ModelValues(m.Request, trial, x, model)) return std::nullopt;
    double ss = 0;
    // The squares are summed unweighted: the measurements' uncertainty plays no part in this
    // figure.
    for (std::size_t i = 0; i < x.size(); ++i)
        ss += (model[i] - y[i]) * (model[i] - y[i]);
    return std::sqrt(ss / static_cast<double>(x.size() - free));
}

// Adjusting a model by hand: Up and Down move the chosen parameter by the step, PgPréc
// and PgSuiv make the step ten times larger or smaller, Tab chooses the next parameter;
// the curve and the residual standard deviation follow each key. Entrée fits from there,
// Échap puts the fitted values back.
class HandAdjustBox : public DialogBase {
  public:
    // The place must be that of an existing model. The box starts from a copy of its fitted
    // values.
    HandAdjustBox(GraphWindow& window, std::size_t place)
        : DialogBase(85, 400, 635, 470), m_window(window), m_place(place),
          m_values(window.Models[place].Result.Values) {
        for (std::size_t k = 0; k < m_values.size(); ++k) {
            const double u = k < window.Models[place].Result.Uncertainties.size()
                                 ? window.Models[place].Result.Uncertainties[k]
                                 : 0.0;
            // The first step is the parameter's uncertainty, else 1 % of its value, else 0.01,
            // brought down to a power of ten: an uncertainty of 0.034 gives 0.01, and a value of
            // 250 without uncertainty gives 2.5, hence 1. The base is kept above zero because its
            // logarithm is taken.
            const double base = u > 0 ? u : std::fabs(m_values[k]) > 0 ? 0.01 * std::fabs(m_values[k]) : 0.01;
            m_steps.push_back(std::pow(10.0, std::floor(std::log10(base))));
        }
        NextFree(0);
    }

    int HandleKey(Event& event) override {
        if (event.Kind != EventKind::Key) return DialogBase::HandleKey(event);
        const int scan = KeyScan(event.Key);
        // Keys pressed with a modifier go to the base dialog, and so does everything when there is
        // no parameter, since the branches below index the values.
        if (KeyShift(event.Key) == 0 && !m_values.empty()) {
            if (scan == ScanUp || scan == ScanDown) {
                m_values[m_chosen] += scan == ScanUp ? m_steps[m_chosen] : -m_steps[m_chosen];
                Show();
                return 1;
            }
            if (scan == ScanPgUp || scan == ScanPgDn) {
                // Each parameter keeps its own step, so Tab away and back finds it as it was left.
                m_steps[m_chosen] *= scan == ScanPgUp ? 10.0 : 0.1;
                Show();
                return 1;
            }
            if (scan == ScanTab) {
                NextFree(m_chosen + 1);
                Show();
                return 1;
            }
        }
        return DialogBase::HandleKey(event);
    }

    // The values, the model's as it is drawn; shown once the box is.
    void Show() {
        FittedModel& m = m_window.Models[m_place];
        m.Result.Values = m_values;
        if (m_window.IsOpen()) m_window.Draw();
        const std::optional<double> sd = ResidualSd(m_window, m, m_values);
        const std::string name = ScreenText(m.Result.Names[m_chosen]);
        ShowMessage(name + " = " + FormatFrenchNumber(m_values[m_chosen], 8) + "  (pas " +
                    FormatFrenchNumber(m_steps[m_chosen], 3) + ")   écart-type des résidus : " +
                    (sd ? FormatFrenchNumber(*sd, 3) : std::string("aucun")));
    }
    const std::vector<double>& Values() const { return m_values; }
    std::size_t Chosen() const { return m_chosen; }

  private:
    // The next parameter from `from` on that is not fixed.
    void NextFree(std::size_t from) {
        const std::vector<bool>& fixed = m_window.Models[m_place].Result.Fixed;
        for (std::size_t k = 0; k < m_values.size(); ++k) {
            const std::size_t j = (from + k) % m_values.size();
            if (!(j < fixed.size() && fixed[j])) {
                m_chosen = j;
                return;
            }
        }
    }
    GraphWindow& m_window;
    std::size_t m_place;
    std::vector<double> m_values, m_steps;
    std::size_t m_chosen = 0;
};

} // namespace

// The range serves one dialog; a second call before that dialog opens replaces the first.
void OfferModellingRange(long double x1, long double x2) {
    Graph().Modelling.OfferedRange = std::make_pair(x1, x2);
}

std::optional<FitRequest> ModelFromText(std::string_view text) {
    return ReadModelText(text);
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
    // The pointer is also published in the graph state, where it becomes null if the window could
    // not be made.
    GraphWindow* w = Graph().NewGraphWindow = GraphWindow::Init(100, 100, 450, 200);
    if (!w) {
        GraphMessage(OutOfMemoryText);
        return;
    }
    // The largest residual in absolute value sets a symmetric scale for the auxiliary axis. It is
    // read before the series is moved into the window, and 1 replaces it when all residuals are
    // zero, to avoid an axis of no height.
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
    // The model is drawn on the source's abscissa scale and on the scale of the channel that was
    // fitted, so a fit of the auxiliary channel lends its auxiliary limits to the new window's
    // main axis.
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
    if (request.Auxiliary) text += "\n(voie auxiliaire)";
    // The screen's lines: a line wider than the box goes on at the next one, cut at a
    // space, so that a long formula shows whole; the copied text keeps its lines.
    constexpr std::size_t Width = 66;
    std::vector<std::string> lines;
    // Because of the <= an empty text still gives one line, and a text ending in a newline gives a
    // last empty one.
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = ScreenText(text.substr(start, end - start));
        start = end + 1;
        while (CharacterCount(line) > Width) {
            // The search goes back from the character just past the width, so a space there still
            // leaves a full line of 66.
            std::size_t cut = line.rfind(' ', ByteOffset(line, Width));
            // A cut in the first 8 bytes is refused: continuation lines begin with four spaces,
            // and cutting in that indent would put the same line back and loop for ever. A word
            // too long to break is cut at exactly 66 characters, so each pass shortens the line.
            if (cut == std::string::npos || cut < 8) cut = ByteOffset(line, Width);
            lines.push_back(line.substr(0, cut));
            // The space at the cut is dropped; after a cut inside a word nothing is lost.
            line = "    " + line.substr(cut + (line[cut] == ' ' ? 1 : 0));
        }
        lines.push_back(line);
    }
    ModellingResultBox box(text, static_cast<int>(lines.size()));
    box.SetTitle("modèle");
    box.Owner = &window;
    for (std::size_t k = 0; k < lines.size(); ++k)
        box.AddText(10, 10 + 15 * static_cast<int>(k), lines[k]);
    const int buttons = 20 + 15 * static_cast<int>(lines.size());
    // OK first: Enter closes the box; "engendrer le modèle" is Alt+E.
    box.AddOkButton(10, buttons);
    box.AddButton(120, buttons, "~E~ngendrer le modèle", [&box](DialogBase& d) {
        box.ModelWanted = true;
        d.Cancel();
    });
    // The window's model of this result, for adjusting it by hand.
    std::size_t place = window.Models.size();
    for (std::size_t k = 0; k < window.Models.size(); ++k)
        if (window.Models[k].Result.Values == result.Values &&
            window.Models[k].Request.FreeText == request.FreeText &&
            window.Models[k].Request.Kind == request.Kind)
            place = k;
    if (place < window.Models.size())
        box.AddButton(350, buttons, "ajuster à la ~m~ain", [&box](DialogBase& d) {
            box.HandWanted = true;
            d.Cancel();
        });
    box.Draw();
    // The window may have been closed while the box was up, so both actions check it first.
    if (box.ModelWanted && window.IsOpen()) MakeModelWindow(window, request, result);
    if (box.HandWanted && window.IsOpen()) AdjustByHand(window, place);
}

void AdjustByHand(GraphWindow& window, std::size_t place) {
    if (place >= window.Models.size() || window.Models[place].Result.Values.empty()) return;
    // A copy, not a reference: the box overwrites the model's values at each key, and this is what
    // cancelling or a failed fit puts back.
    const FitResult fitted = window.Models[place].Result;
    HandAdjustBox box(window, place);
    box.SetTitle("ajuster à la main : Haut/Bas, PgPréc/PgSuiv (pas), Tab, Entrée ajuste");
    box.Owner = &window;
    box.AddOkButton(10, 30, "~E~ntrée : ajuster d'ici");
    box.AddCancelButton(300, 30, "é~C~hap : revenir");
    box.SetConfirmProcedure([&box](DialogBase&) {});
    box.Show();
    box.Draw();
    if (!window.IsOpen()) return;
    FittedModel& m = window.Models[place];
    if (!box.Confirmed()) {
        m.Result = fitted;
        window.Draw();
        return;
    }
    // The fit from the values reached by hand, fixed ones still fixed, bounds kept.
    FitRequest request = m.Request;
    FitResult start = fitted;
    start.Values = box.Values();
    request.InitialValues = ValuesText(m.Request, start);
    const FitResult result = FitSeries(window.Data, request);
    if (!result.Ok()) {
        m.Result = fitted;
        window.Draw();
        GraphMessageWhole(result.Message);
        return;
    }
    // Kept with the model so that a later hand adjustment finds the bounds again, as ValuesText
    // reads them from here.
    m.Request.InitialValues = request.InitialValues;
    m.Result = result;
    // A non-empty CurveText marks the model whose formula is also the window's theoretical curve.
    // Its text, the setting and the compiled form change together, and only if the new formula
    // compiles (0 means success); otherwise the three keep the previous curve.
    if (!m.CurveText.empty()) {
        const std::string curve = ModelCurveText(m.Request, result);
        CompiledExpression form;
        if (!curve.empty() && CompileExpression("X", curve, form) == 0) {
            window.XExpression = curve;
            Settings.XExpressionText = curve;
            Graph().Forms.XForm = form;
            m.CurveText = curve;
        }
    }
    window.Draw();
    ShowModellingResult(window, m.Request, result);
}

void ModelWindowData(GraphWindow& window) {
    if (!window.Data.Allocated() || window.Count() == 0) {
        GraphMessage(NotEnoughDataText);
        return;
    }
    // The fields edit these local copies; the remembered ones are updated only once the entries
    // have been accepted, so cancelling leaves them alone.
    String79 modelText = Graph().Modelling.ModelText;
    String79 initialValues = Graph().Modelling.InitialValues;
    // The last uncertainty typed here, else the channel's own (its dialog's).
    String79 uncertainty = Graph().Modelling.Uncertainty;
    if (uncertainty.str().empty())
        uncertainty = Graph().Modelling.Auxiliary && window.ColumnCount > 2 ? Settings.AuxUncertaintyText
                                                                            : Settings.MainUncertaintyText;
    bool band = Graph().Modelling.Band;
    // A remembered choice of the auxiliary channel is dropped for a window without that column.
    bool auxiliary = Graph().Modelling.Auxiliary && window.ColumnCount > 2;
    bool whole = !Graph().Modelling.OfferedRange.has_value();
    long double rangeFrom = window.Scale().xmin.Value(), rangeTo = window.Scale().xmax.Value();
    if (Graph().Modelling.OfferedRange) {
        rangeFrom = Graph().Modelling.OfferedRange->first;
        rangeTo = Graph().Modelling.OfferedRange->second;
        // The offer is used up as soon as it is read, even if the dialog is then cancelled.
        // Without an offer the fields show the limits of the current view and all measurements are
        // ticked.
        Graph().Modelling.OfferedRange.reset();
    }
    // The range with the decimal comma of the rest of the dialog.
    String40 from = FormatFrenchNumber(static_cast<double>(rangeFrom), 11);
    String40 to = FormatFrenchNumber(static_cast<double>(rangeTo), 11);
    // The place of the model among the window's (1 to 3): 1 replaces the first.
    unsigned place = 1;
    DialogBase dialog(20, 10, 620, 445);
    dialog.SetTitle("modéliser");
    dialog.Owner = &window;
    dialog.AddStringField(10, 10, "modèle (nom, n° ou expression en X)", modelText, 30);
    const auto& models = ModelDescriptions();
    for (std::size_t k = 0; k < models.size(); ++k)
        dialog.AddText(20, 32 + 13 * static_cast<int>(k),
                       ScreenText(std::to_string(k + 1) + " " + std::string(models[k].Name) + "  " +
                                  std::string(models[k].Formula)));
    dialog.AddText(10, 152,
                   "libre : paramètres a, b, c, d, e, tau, n, T, phi, mu, sigma ; ou y'=... y''=...");
    dialog.AddStringField(10, 172, "valeurs initiales", initialValues, 48);
    dialog.AddText(20, 192, "b=5! fixe b ; 0<tau<10 borne tau ; y0, v0 : valeurs de départ d'une équation");
    dialog.AddStringField(10, 212, "incertitude (0,02 ; 2% ; 0,01*P+0,005)", uncertainty, 24);
    if (window.ColumnCount > 2) dialog.AddCheckField(10, 237, "voie auxiliaire (A) au lieu de P", auxiliary);
    dialog.AddCheckField(10, 257, "toutes les mesures", whole);
    dialog.AddStringField(10, 277, "sinon de", from, 14);
    dialog.AddStringField(250, 277, "à", to, 14);
    dialog.AddCheckField(10, 302, "bande de confiance à 95 %", band);
    dialog.AddIntegerField(300, 302, "modèle n° (1 à 3)", place, 3);
    dialog.AddOkButton(10, 342, "a~J~uster");
    dialog.AddCancelButton(250, 342);
    dialog.Draw();
    if (!dialog.Confirmed() || !window.IsOpen()) return;

    std::optional<FitRequest> request = ModelFromText(modelText.str());
    if (!request) {
        GraphMessageWhole("Modèle libre : tapez son expression en X (par exemple a*exp(-X/tau)+b)");
        return;
    }
    // Accepts a decimal comma and surrounding spaces, and requires the whole text to be one finite
    // number: " 2,5 " gives 2.5, while "2,5 s", "1,5,2" and an empty field give nothing.
    auto readNumber = [](std::string_view text) -> std::optional<double> {
        std::string t(text);
        std::replace(t.begin(), t.end(), ',', '.');
        t.erase(0, std::min(t.size(), t.find_first_not_of(' ')));
        t.erase(t.find_last_not_of(' ') + 1);
        char* end = nullptr;
        const double v = std::strtod(t.c_str(), &end);
        if (t.empty() || end != t.c_str() + t.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    };
    const std::optional<double> x1 = readNumber(from.str()), x2 = readNumber(to.str());
    // The limits matter only when the whole series is not asked for; otherwise an unreadable one
    // is let through and becomes 0 below.
    if (!whole && (!x1 || !x2)) {
        GraphMessageWhole(std::string("« ") + (!x1 ? "sinon de" : "à") + " » : ce n'est pas un nombre");
        return;
    }
    if (place < 1 || place > MaxFittedModels) {
        GraphMessageWhole("Modèle n° " + std::to_string(place) + " : une fenêtre garde 1 à 3 modèles");
        return;
    }
    request->InitialValues = initialValues.str();
    request->Uncertainty = uncertainty.str();
    request->Auxiliary = auxiliary;
    request->WholeRange = whole;
    request->From = x1.value_or(0);
    request->To = x2.value_or(0);
    // Kept before the fit is tried, so after a refusal the dialog opens again with the same
    // entries. The initial values are the exception: they are replaced only after a successful
    // fit.
    Graph().Modelling.ModelText = modelText;
    Graph().Modelling.Auxiliary = auxiliary;
    Graph().Modelling.Uncertainty = uncertainty;
    Graph().Modelling.Band = band;

    const FitResult result = FitSeries(window.Data, *request);
    if (!result.Ok()) {
        GraphMessageWhole(result.Message);
        return;
    }
    // The next dialog starts a typed model from its fitted values; a named one keeps what
    // was typed (fixed parameters and bounds).
    Graph().Modelling.InitialValues =
        request->Kind == ModelKind::Free ? String79(ValuesText(*request, result)) : initialValues;

    FittedModel fitted{*request, result, "", band};
    // Only a main-channel model asked for in place 1 supplies the theoretical curve. In the other
    // cases CurveText stays empty, which tells AdjustByHand to leave that curve alone.
    if (!request->Auxiliary && place == 1) {
        const std::string curve = ModelCurveText(*request, result);
        CompiledExpression form;
        if (!curve.empty() && CompileExpression("X", curve, form) == 0) {
            // The window's theoretical curve, and the text the settings file keeps.
            window.XExpression = curve;
            Settings.XExpressionText = curve;
            Graph().Forms.XForm = form;
            fitted.CurveText = curve;
        }
    }
    // The model takes its place among the window's, or comes after them.
    const std::size_t at = std::min<std::size_t>(place - 1, window.Models.size());
    if (at == window.Models.size())
        window.Models.push_back(std::move(fitted));
    else
        window.Models[at] = std::move(fitted);
    // Flags are read, changed and set back whole, so the other display choices survive.
    if (at == 0 && !request->Auxiliary) {
        PlotFlags flags = window.Flags();
        flags.TheoryShown = true;
        window.SetFlags(flags);
    }
    window.Draw();
    // The request and the result are still intact here, as the stored model was built from copies
    // of them.
    ShowModellingResult(window, *request, result);
}

} // namespace graph
