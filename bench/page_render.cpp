// Drawing the graph for paper: a page of a full window (10,921 points as marks above a
// model line through them, with its header) rendered to PDF, as "Imprimer le graphe"
// does before lp gets it, and the same graph exported as a PNG at 4 times. The floor of
// each is the same work without the curves: the surface, the header, the axes and the
// texts.

#include "print/page.h"

#include "program_run.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace print;

namespace {

GraphDrawing FullWindow(bool curves) {
    GraphDrawing d;
    d.X = {0, 100, "Temps (s)", {0, 20, 40, 60, 80, 100}, {}};
    d.Y = {-1.2, 1.2, "Tension (V)", {-1, -0.5, 0, 0.5, 1}, {"-1", "-0,5", "0", "0,5", "1"}};
    d.Title = "Décharge";
    d.Texts.push_back(
        {0.7, 0.95, {"U = U0·exp(-t/τ)·cos(ωt)", "U0 = 1,000 ± 0,001 V", "τ = 30,0 ± 0,1 s"}, 0, true});
    if (!curves) return d;
    DrawingCurve model{{}, {}, 2, true};
    DrawingCurve points{{}, {}, 4, false, MarkShape::Cross};
    for (int i = 0; i < 10921; ++i) {
        const double t = i * 100.0 / 10920;
        const double u = std::exp(-t / 30) * std::cos(t);
        model.X.push_back(t);
        model.Y.push_back(u);
        points.X.push_back(t);
        points.Y.push_back(u + 0.01 * std::sin(7.0 * i));
    }
    d.Curves = {model, points};
    return d;
}

} // namespace

int main() {
    PageHeader header;
    header.Title = "decharge.dif";
    header.When = 1798800000;
    header.Channels = {"Temps (s)", "Tension (V)"};
    header.Model = "U = U0·exp(-t/τ)·cos(ωt)";
    header.Parameters = {"U0 = 1,000 ± 0,001 V", "τ = 30,0 ± 0,1 s", "ω = 1,0000 ± 0,0002 rad/s"};

    const GraphDrawing full = FullWindow(true), empty = FullWindow(false);
    std::size_t pdfBytes = 0;
    const double page =
        benchrun::MedianMilliseconds(15, [&] { pdfBytes = RenderPage(full, header, Paper::A4)->size(); });
    const double pageFloor =
        benchrun::MedianMilliseconds(15, [&] { (void)RenderPage(empty, header, Paper::A4); });
    std::printf("page of 10921 points to PDF: %.1f ms, %zu bytes; without the curves %.1f ms\n", page,
                pdfBytes, pageFloor);
    benchrun::PrintFigure("page of 10921 points to PDF (median)", page, "ms", "< 250",
                          "plancher: the same page without its curves", pageFloor);

    const double png =
        benchrun::MedianMilliseconds(5, [&] { (void)RenderGraph(full, 600, 400, VectorFormat::Png, 4.0); });
    const double pngFloor =
        benchrun::MedianMilliseconds(5, [&] { (void)RenderGraph(empty, 600, 400, VectorFormat::Png, 4.0); });
    std::printf("graph of 10921 points to PNG at 4x: %.1f ms; without the curves %.1f ms\n", png, pngFloor);
    benchrun::PrintFigure("graph of 10921 points to PNG at 4x (median)", png, "ms", "< 1000",
                          "plancher: the same graph without its curves", pngFloor);
    return 0;
}
