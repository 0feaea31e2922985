// The window on paper: "Imprimer le graphe" with the system's printer (a stand-in lp
// that keeps the page; "fichier PDF"), the page read back with pdftotext, the exports by
// extension, and the teacher's work (kept tangents, parameters, title) on the graph
// until "effacer les tracés".

#include "graph_test_support.h"

#include "graph/fitted_models.h"
#include "graph/graph_actions.h"
#include "graph/graph_page.h"
#include "graph/graph_printing.h"
#include "graph/graph_state.h"
#include "graph/modelling_dialog.h"
#include "platform/launch.h"
#include "processing/modelling.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace print;
using namespace graph;

namespace {

namespace fs = std::filesystem;

std::string PdfText(const fs::path& pdf) {
    const auto run = RunAndCapture({"pdftotext", "-layout", pdf.string(), "-"}, nullptr, 1 << 20, 30);
    return run && run->Termination == 0 ? run->Output : std::string();
}

// Colour families of the ink, antialiased edges included: the light red of the main
// channel, the green of the auxiliary one, the brown of the first model.
bool Reddish(int r, int g, int b) {
    return r > g + 40 && r > b + 40;
}
bool Greenish(int r, int g, int b) {
    return g > r + 40 && g > b + 40;
}
bool Brownish(int r, int g, int b) {
    return r > g + 30 && g > b + 30;
}

// The first page of a PDF: width, height and RGB bytes; empty on failure.
struct PagePixels {
    int Width = 0, Height = 0;
    std::string Rgb;
    // A pixel of the family within rx columns and ry rows of (x, y).
    template <class Family> bool Near(int x, int y, int rx, int ry, Family family) const {
        for (int py = std::max(0, y - ry); py <= std::min(Height - 1, y + ry); ++py)
            for (int px = std::max(0, x - rx); px <= std::min(Width - 1, x + rx); ++px) {
                const std::size_t at = 3 * (static_cast<std::size_t>(py) * Width + px);
                if (family(static_cast<unsigned char>(Rgb[at]), static_cast<unsigned char>(Rgb[at + 1]),
                           static_cast<unsigned char>(Rgb[at + 2])))
                    return true;
            }
        return false;
    }
    bool RedNear(int x, int y, int radius) const { return Near(x, y, radius, radius, Reddish); }
};
std::optional<PagePixels> PdfPixels(const fs::path& pdf, int dpi = 50) {
    const fs::path prefix = pdf.parent_path() / "pixels";
    const auto run =
        RunAndCapture({"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf.string(), prefix.string()},
                      nullptr, 65536, 30);
    if (!run || run->Termination != 0) return std::nullopt;
    const std::string bytes = testsupport::ReadFile(prefix.string() + ".ppm");
    PagePixels p;
    int max = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &p.Width, &p.Height, &max, &used) != 3)
        return std::nullopt;
    p.Rgb = bytes.substr(static_cast<std::size_t>(used) + 1);
    if (p.Rgb.size() < 3 * static_cast<std::size_t>(p.Width) * p.Height) return std::nullopt;
    return p;
}

class GraphPage : public GraphWindowTest {
  protected:
    void SetUp() override {
        GraphWindowTest::SetUp();
        ASSERT_TRUE(scratch.Ok());
        Graph().WindowActions = &ProgramActions;
        const fs::path bin = scratch / "bin";
        fs::create_directories(bin);
        // lp keeps the page and answers as CUPS does.
        std::ofstream(bin / "lp") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (scratch / "lp.args").string()
                                  << "'\ncat > '" << (scratch / "lp.pdf").string()
                                  << "'\necho 'request id is Labo-4 (1 file(s))'\n";
        fs::permissions(bin / "lp", fs::perms::owner_all);
        const char* old = std::getenv("PATH");
        path.emplace("PATH", bin.string() + ":" + (old ? old : "/usr/bin:/bin"));
        Settings.PrinterKind = 'S';
        Settings.PrinterDevice = "Labo";
    }
    void TearDown() override {
        path.reset();
        GraphWindowTest::TearDown();
    }

    // A sine-like window with a fitted model, a kept tangent and a title of its own.
    GraphWindow* Teacher() {
        GraphWindow* w = Make({{1, 2}, {2, 5}, {3, 7}, {4, 8}, {5, 7}, {6, 5}, {7, 2}, {8, 1}, {9, 2}});
        w->FileName = (scratch / "essai.csv").string();
        w->Title = "TP 4 : oscillations";
        w->XExpression = "5-3*cos(X)";
        FitModelOn(*w, "affine");
        EditFlags(*w, [](PlotFlags& f) {
            f.TheoryShown = true;
            f.JoinPoints = true;
            f.ParametersShown = true;
        });
        TangentLine kept = LineThrough(0, 2.5L, 1.5L); // slope 1.5 through (0, 2.5)
        kept.Index = 3;
        w->Reading.KeptTangents.push_back(kept);
        w->Draw();
        return w;
    }

    // A model fitted to the window's points, as "mOdéliser" keeps it.
    static void FitModelOn(GraphWindow& w, const char* model) {
        const std::optional<processing::FitRequest> request = ModelFromText(model);
        ASSERT_TRUE(request);
        FittedModel fitted{*request, processing::FitSeries(w.Data, *request), "", false};
        ASSERT_TRUE(fitted.Result.Ok()) << fitted.Result.Message;
        w.Models.push_back(std::move(fitted));
    }

    const testsupport::ScratchDir scratch{"ondivar-page"};
    std::optional<testsupport::ScopedEnv> path;
};

TEST_F(GraphPage, APageGoesToTheQueueWithTheTeachersWork) {
    GraphWindow* w = Teacher();
    w->ChooseMenuItem(3, 11); // "~I~mprimer le graphe"
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Envoyé à Labo") << "no PNG prompt, only lp's answer";
    EXPECT_EQ(testsupport::ReadFile(scratch / "lp.args"), "-d\nLabo\n-t\nessai.csv\n");
    const std::string text = PdfText(scratch / "lp.pdf");
    ASSERT_FALSE(text.empty()) << "no PDF given to lp";
    const std::optional<FitSummary> fit = FittedSummary(*w);
    ASSERT_TRUE(fit);
    ASSERT_EQ(fit->Parameters.size(), 2u) << "a and b of the affine model";
    EXPECT_NE(fit->Parameters[0].find(" ± "), std::string::npos) << fit->Parameters[0];
    for (const std::string& expected :
         {std::string("essai.csv"), std::string("TP 4 : oscillations"), std::string("Voies : t (s) ; P"),
          "Modèle : " + fit->Model, fit->Parameters[0], fit->Parameters[1],
          std::string("Tangentes : pente = 1.5")})
        EXPECT_NE(text.find(expected), std::string::npos) << "« " << expected << " » not in:\n" << text;

    // "fichier PDF": the same page into a file named after the window.
    messages.clear();
    Settings.PrinterDevice = PdfFileDestination;
    PushKeyName("Enter");
    w->ChooseMenuItem(3, 11);
    const fs::path written = scratch / "essai.pdf";
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Page écrite dans " + written.string());
    EXPECT_NE(PdfText(written).find(fit->Parameters[1]), std::string::npos);

    // Without lp: the message says what to do.
    messages.clear();
    Settings.PrinterDevice = "";
    path.emplace("PATH", (scratch / "nothing").string());
    w->ChooseMenuItem(3, 11);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoSystemPrinterText);
}

// Each mark the window shows, placed by where it stands between the window's bounds on
// the screen, is where the printed page shows a mark at 50 dpi.
TEST_F(GraphPage, ThePageShowsThePointsWhereTheWindowShowsThem) {
    const testsupport::ScopedEnv paper("LC_ALL", "C");
    const std::vector<GraphPoint> points{{1, 9}, {2, 2}, {4, 7}, {5, 1}, {7, 8}, {9, 3}};
    GraphWindow* w = Make(points);
    w->Draw();
    w->ChooseMenuItem(3, 11);
    ASSERT_EQ(messages.size(), 1u);
    const auto page = PdfPixels(scratch / "lp.pdf");
    ASSERT_TRUE(page) << "pdftoppm could not read the page";
    const PageLayout layout = LayoutPage(DrawingOfWindow(*w), HeaderOfWindow(*w, 0), Paper::A4);
    const auto [left, bottom] = Screen(*w, 0, 0); // the bounds are 0..10 on both axes
    const auto [right, top] = Screen(*w, 10, 10);
    const double scale = 50.0 / 72.0;
    for (const GraphPoint& p : points) {
        // The centre of the mark's pixels on the screen.
        const auto [sx, sy] = Screen(*w, p.x, p.p);
        double cx = 0, cy = 0;
        int n = 0;
        for (int y = sy - 4; y <= sy + 4; ++y)
            for (int x = sx - 4; x <= sx + 4; ++x)
                if (Pixel(x, y) == LightRed) {
                    cx += x;
                    cy += y;
                    ++n;
                }
        ASSERT_GT(n, 0) << "no mark on the screen at " << p.x << ", " << p.p;
        const double u = (cx / n - left) / (right - left), v = (cy / n - top) / (bottom - top);
        const int px = static_cast<int>(std::lround((layout.Plot.X + u * layout.Plot.Width) * scale));
        const int py = static_cast<int>(std::lround((layout.Plot.Y + v * layout.Plot.Height) * scale));
        EXPECT_TRUE(page->RedNear(px, py, 2)) << "no mark on the page for " << p.x << ", " << p.p;
        // And none where the point is mirrored.
        const int my = static_cast<int>(std::lround((layout.Plot.Y + (1 - v) * layout.Plot.Height) * scale));
        if (std::fabs(v - 0.5) > 0.2) {
            EXPECT_FALSE(page->RedNear(px, my, 1)) << p.x << ", " << p.p;
        }
    }
}

TEST_F(GraphPage, ExportsByExtensionCarryTheGraphWithRealText) {
    GraphWindow* w = Teacher();
    const struct {
        const char* name;
        const char* start;
    } files[] = {{"graphe.pdf", "%PDF-"}, {"graphe.svg", "<?xml"}, {"graphe.png", "\x89PNG"}};
    for (const auto& f : files) {
        // The box as offered (scale 1, white, 160 x 100 mm), then the name.
        PushKeyName("Enter");
        // In the folder of the window's data, offered.
        PushKeyName("End");
        for (int i = 0; i < 12; ++i)
            PushKeyName("Backspace");
        PushText(f.name);
        PushKeyName("Enter");
        w->ChooseMenuItem(3, 16); // "ex~P~orter le graphe"
        const std::string bytes = testsupport::ReadFile(scratch / f.name);
        EXPECT_EQ(bytes.substr(0, std::string_view(f.start).size()), f.start) << f.name;
    }
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    const std::string text = PdfText(scratch / "graphe.pdf");
    // The graph's own texts, the parameter box and the title, but no page header.
    for (const std::string& expected :
         {std::string("TP 4 : oscillations"), FittedSummary(*w)->Parameters[0], std::string("t (s)")})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
    EXPECT_EQ(text.find("Voies"), std::string::npos);
}

// A kept tangent stays through Esc and a redraw until "effacer les tracés"; the model's
// line is under the measurements.
TEST_F(GraphPage, KeptTangentsStayUntilErased) {
    GraphWindow* w = Make({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
    w->Draw();
    const int before = Near(*w, Cyan, 5, 5, 200);
    // "~T~angente", Entrée keeps it, Échap ends the reading.
    PushKeyName("Enter");
    PushKeyName("Esc");
    w->ChooseMenuItem(3, 15);
    ASSERT_EQ(w->Reading.KeptTangents.size(), 1u);
    EXPECT_NEAR(static_cast<double>(w->Reading.KeptTangents[0].Slope), 1.0, 1e-9);
    w->Draw();
    EXPECT_GT(Near(*w, Cyan, 5, 5, 200), before + 20) << "the kept tangent drawn after Esc";
    const GraphDrawing drawing = DrawingOfWindow(*w);
    ASSERT_EQ(drawing.Segments.size(), 1u) << "and in the exports";
    EXPECT_EQ(HeaderOfWindow(*w, 0).Tangents.size(), 1u);

    w->ChooseMenuItem(3, 17); // "effacer les tracés"
    EXPECT_TRUE(w->Reading.KeptTangents.empty());
    EXPECT_EQ(Near(*w, Cyan, 5, 5, 200), before);
    EXPECT_TRUE(DrawingOfWindow(*w).Segments.empty());

    // The measurements above the model's line: a point on the curve keeps its colour.
    w->XExpression = "X";
    EditFlags(*w, [](PlotFlags& f) { f.TheoryShown = true; });
    w->Draw();
    EXPECT_GT(Near(*w, LightRed, 5, 5, 1), 0) << "the mark is drawn over the model's line";
    const GraphDrawing withModel = DrawingOfWindow(*w);
    ASSERT_EQ(withModel.Curves.size(), 2u);
    EXPECT_EQ(withModel.Curves.front().Colour, Brown) << "the model first, the points above";
}

TEST_F(GraphPage, TheParameterBoxNeedsAFittedModel) {
    GraphWindow* w = Make({{1, 1}, {2, 2.2}, {3, 2.9}, {4, 4.1}});
    w->ChooseMenuItem(2, 10); // "afficher les ~p~aramètres sur le graphe"
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoFittedModelText);
    EXPECT_FALSE(w->Flags().ParametersShown);
    FitModelOn(*w, "affine");
    const int before = Near(*w, Black, 8, 8, 300);
    w->ChooseMenuItem(2, 10);
    EXPECT_TRUE(w->Flags().ParametersShown);
    EXPECT_GT(Near(*w, Black, 8, 8, 300), before + 50) << "the box's frame and text";
    ASSERT_EQ(DrawingOfWindow(*w).Texts.size(), 1u);
    w->ChooseMenuItem(2, 10);
    EXPECT_FALSE(w->Flags().ParametersShown);
    EXPECT_TRUE(DrawingOfWindow(*w).Texts.empty());
}

// A model with no value over part of the range (1/X across 0, a power of negative
// abscissae) and a model of the auxiliary channel are printed as the screen draws them.
TEST_F(GraphPage, ModelsArePrintedWhereTheyHaveAValueAndOnTheirOwnAxis) {
    GraphWindow* w = Make({{-3, -1 / 3.0L}, {-2, -0.5L}, {-1, -1}, {1, 1}, {2, 0.5L}, {3, 1 / 3.0L}});
    SetBounds(*w, -3, 3, -1, 1, 0, 1);
    FitModelOn(*w, "a/X");
    const GraphDrawing d = DrawingOfWindow(*w);
    ASSERT_TRUE(ExportGraph((scratch / "inverse.pdf").string(), d, 400, 250));
    const auto page = PdfPixels(scratch / "inverse.pdf");
    ASSERT_TRUE(page);
    const Box plot = PlotBox(d, {0, 0, 400, 250});
    const double scale = 50.0 / 72.0;
    for (const double x : {-2.5, -1.5, 1.5, 2.5}) {
        const double y = 1 / x; // a = 1
        const int px = static_cast<int>(std::lround((plot.X + (x + 3) / 6 * plot.Width) * scale));
        const int py = static_cast<int>(std::lround((plot.Y + (1 - y) / 2 * plot.Height) * scale));
        EXPECT_TRUE(page->RedNear(px, py, 1)) << "the model at x = " << x;
    }

    // Fitted to the auxiliary channel (bounds 0..20 on the main axis's 0..10), on the
    // auxiliary axis.
    GraphWindow* aux = Make({{1, 1, 4}, {2, 2, 6}, {3, 3, 8}, {4, 4, 10}}, 3);
    SetBounds(*aux, 0, 10, 0, 10, 0, 20);
    std::optional<processing::FitRequest> request = ModelFromText("affine");
    ASSERT_TRUE(request);
    request->Auxiliary = true;
    aux->Models.push_back({*request, processing::FitSeries(aux->Data, *request), "", false});
    ASSERT_TRUE(aux->Models.back().Result.Ok()) << aux->Models.back().Result.Message;
    const GraphDrawing withAux = DrawingOfWindow(*aux);
    ASSERT_EQ(withAux.Curves.size(), 3u) << "the model, then both channels";
    const DrawingCurve& model = withAux.Curves.front();
    ASSERT_EQ(model.Colour, FittedModelColour(0));
    for (std::size_t i = 0; i < model.X.size(); i += 100) // A = 2t + 2 is A / 2 on the main axis
        EXPECT_NEAR(model.Y[i], model.X[i] + 1, 1e-6) << "at t = " << model.X[i];
}

TEST_F(GraphPage, LongGraduationsAreWrittenShortAndALostPointBreaksTheLine) {
    const struct {
        long double low, high;
        std::vector<std::string> labels;
    } axes[] = {
        {1e30L, 3e30L, {"1E30", "1.5E30", "2E30", "2.5E30", "3E30"}},
        {1e-12L, 3e-12L, {"1E-12", "1.5E-12", "2E-12", "2.5E-12", "3E-12"}},
        {0, 2, {"0.0", "0.5", "1.0", "1.5", "2.0"}}, // short ones as they were
    };
    for (const auto& a : axes) {
        GraphWindow* w = Make({{a.low, 1}, {a.high, 2}});
        SetBounds(*w, a.low, a.high, 0, 10, 0, 10);
        EXPECT_EQ(DrawingOfWindow(*w).X.TickLabels, a.labels) << static_cast<double>(a.low);
    }

    GraphWindow* w = Make({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}}, 3);
    EditFlags(*w, [](PlotFlags& f) { f.JoinPoints = true; });
    w->Gaps.push_back({w->Data.X(2), w->Data.X(3)});
    for (const DrawingCurve& c : DrawingOfWindow(*w).Curves) {
        ASSERT_EQ(c.X.size(), 5u);
        EXPECT_TRUE(std::isnan(c.X[2]) && std::isnan(c.Y[2])) << "no line across the lost point";
        EXPECT_EQ(c.X[3], 3.0);
    }
}

// Where a point of the data falls on the picture, at `dpi`, of a graph exported at
// width x height points.
struct ExportedPlot {
    ExportedPlot(const GraphDrawing& d, double width, double height, int dpi)
        : drawing(d), plot(PlotBox(d, {0, 0, width, height})), scale(dpi / 72.0) {}
    int Column(double x) const {
        return static_cast<int>(std::lround(
            (plot.X + (x - drawing.X.Min) / (drawing.X.Max - drawing.X.Min) * plot.Width) * scale));
    }
    int Row(double y) const {
        return static_cast<int>(std::lround(
            (plot.Y + (drawing.Y.Max - y) / (drawing.Y.Max - drawing.Y.Min) * plot.Height) * scale));
    }
    const GraphDrawing& drawing;
    Box plot;
    double scale;
};

// "barres d'incertitude" go to the exports as the screen draws them: a bar of ±u at
// each point in its channel's colour, cut at the edge of the plot, and none when off.
TEST_F(GraphPage, UncertaintyBarsArePrintedWhenTheWindowShowsThem) {
    Settings.MainUncertaintyText = "1";
    Settings.AuxUncertaintyText = "2";
    // The auxiliary axis is 0..20 on the main one's 0..10: its ±2 is ±1 there. The last
    // point's main bar runs below the plot.
    const std::vector<GraphPoint> points{{2, 3, 12}, {5, 6, 6}, {8, 0.4L, 14}};
    GraphWindow* w = Make(points, 3);
    SetBounds(*w, 0, 10, 0, 10, 0, 20);
    constexpr int Dpi = 100;
    for (const bool bars : {true, false}) {
        EditFlags(*w, [&](PlotFlags& f) { f.ErrorBars = bars; });
        const GraphDrawing d = DrawingOfWindow(*w);
        const fs::path pdf = scratch / "barres.pdf";
        ASSERT_TRUE(ExportGraph(pdf.string(), d, 600, 400));
        const auto page = PdfPixels(pdf, Dpi);
        ASSERT_TRUE(page) << "pdftoppm could not read the export";
        const ExportedPlot at(d, 600, 400, Dpi);
        for (const GraphPoint& p : points) {
            const int x = at.Column(static_cast<double>(p.x));
            const double main = static_cast<double>(p.p), aux = static_cast<double>(p.a) / 2;
            for (const double side : {-1.0, 1.0}) {
                const double inBar = main + 0.7 * side;
                EXPECT_EQ(page->Near(x, at.Row(inBar), 1, 1, Reddish), bars && inBar >= 0)
                    << "main bar at " << p.x << ", " << inBar << (bars ? " (on)" : " (off)");
                EXPECT_FALSE(page->Near(x, at.Row(main + 1.4 * side), 1, 1, Reddish))
                    << "the main bar is ±1 long, at " << p.x;
                EXPECT_EQ(page->Near(x, at.Row(aux + 0.7 * side), 1, 1, Greenish), bars)
                    << "auxiliary bar at " << p.x << (bars ? " (on)" : " (off)");
                EXPECT_FALSE(page->Near(x, at.Row(aux + 1.4 * side), 1, 1, Greenish))
                    << "the auxiliary bar is ±2 long on its axis, at " << p.x;
            }
        }
    }
}

// A fitted model's 95 % band goes to the exports when it is on: two lines in the model's
// colour at the band's half-width on each side of its curve, nothing between them and
// the curve or beyond.
TEST_F(GraphPage, AModelsConfidenceBandIsPrintedWhenItIsOn) {
    std::vector<GraphPoint> points;
    for (int i = 1; i <= 9; ++i)
        points.push_back({static_cast<long double>(i), 1 + 0.8L * i + (i % 2 ? 0.6L : -0.6L)});
    GraphWindow* w = Make(points);
    FitModelOn(*w, "affine");
    const FittedModel& m = w->Models.front();
    const std::vector<double> xs{1.5, 5, 8.5};
    std::vector<double> y, half;
    ASSERT_TRUE(processing::ModelValues(m.Request, m.Result, xs, y));
    ASSERT_TRUE(processing::ConfidenceBand(m.Request, m.Result, xs, half));
    constexpr int Dpi = 100;
    for (const bool band : {true, false}) {
        w->Models.front().Band = band;
        const GraphDrawing d = DrawingOfWindow(*w);
        const fs::path pdf = scratch / "bande.pdf";
        ASSERT_TRUE(ExportGraph(pdf.string(), d, 600, 400));
        const auto page = PdfPixels(pdf, Dpi);
        ASSERT_TRUE(page) << "pdftoppm could not read the export";
        const ExportedPlot at(d, 600, 400, Dpi);
        for (std::size_t k = 0; k < xs.size(); ++k) {
            ASSERT_GT(half[k], 0.3) << "a band well apart from the curve at " << xs[k];
            const int x = at.Column(xs[k]);
            EXPECT_TRUE(page->Near(x, at.Row(y[k]), 2, 2, Brownish)) << "the model at " << xs[k];
            // A dotted line: looked for across a few of its dots.
            for (const double side : {-1.0, 1.0}) {
                EXPECT_EQ(page->Near(x, at.Row(y[k] + side * half[k]), 7, 2, Brownish), band)
                    << "the band at " << xs[k] << ", side " << side << (band ? " (on)" : " (off)");
                for (const double off : {0.5, 1.6})
                    EXPECT_FALSE(page->Near(x, at.Row(y[k] + side * off * half[k]), 7, 1, Brownish))
                        << off << " of the half-width at " << xs[k] << ", side " << side;
            }
        }
    }
}

} // namespace
