/*
 * Runs poppler's command-line tools on a PDF and parses what they produce, so that tests can check
 * the text, word boxes and pixels of a rendered page. Text and words come from the captured
 * output, whereas the picture goes through a PPM file left beside the PDF. The pixel checks then
 * work on that picture. The sample drawing and header at the end are fixed data, and tests look
 * for their exact strings and curve positions.
 */
#include "page_reading.h"

#include "platform/launch.h"

#include "test_support.h"

#include <cmath>
#include <cstdio>

using namespace print;

namespace fs = std::filesystem;

namespace printtest {

bool Picture::RedNear(int x, int y, int radius) const {
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            // At does no bounds check, so neighbours off the picture are skipped here.
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= Width || py >= Height) continue;
            const unsigned char* p = At(px, py);
            // Red must lead both other channels by more than 40: (200, 150, 150) passes, (200,
            // 170, 150) does not, and grey or white never can.
            if (p[0] > p[1] + 40 && p[0] > p[2] + 40) return true;
        }
    return false;
}

int Picture::InkIn(int x1, int y1, int x2, int y2) const {
    int ink = 0;
    // Both corners are included and the box is cut to the picture; a reversed box or one wholly
    // outside counts 0.
    for (int y = std::max(0, y1); y <= std::min(Height - 1, y2); ++y)
        for (int x = std::max(0, x1); x <= std::min(Width - 1, x2); ++x) {
            const unsigned char* p = At(x, y);
            // A pure red pixel (255, 0, 0) is not counted, because its red channel is not below
            // 230.
            if (p[0] < 230 && p[1] < 230 && p[2] < 230) ++ink;
        }
    return ink;
}

std::string PdfText(const fs::path& pdf, std::string* why) {
    const auto run =
        platform::RunAndCapture({"pdftotext", "-layout", pdf.string(), "-"}, nullptr, 1 << 20, 30);
    if (!run || run->Termination != 0) {
        if (why) *why = run ? run->Output : "pdftotext introuvable";
        return {};
    }
    return run->Output;
}

std::vector<PdfWord> PdfWords(const fs::path& pdf, std::string* why) {
    const auto run = platform::RunAndCapture({"pdftotext", "-bbox", pdf.string(), "-"}, nullptr, 1 << 20, 30);
    if (!run || run->Termination != 0) {
        if (why) *why = run ? run->Output : "pdftotext introuvable";
        return {};
    }
    std::vector<PdfWord> words;
    const std::string& out = run->Output;
    for (std::size_t at = out.find("<word "); at != std::string::npos; at = out.find("<word ", at + 1)) {
        PdfWord w;
        int used = 0;
        // %n stores the tag's length without adding to the result, so 4 means all four numbers
        // were read.
        if (std::sscanf(out.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n",
                        &w.XMin, &w.YMin, &w.XMax, &w.YMax, &used) != 4)
            continue;
        const std::size_t start = at + static_cast<std::size_t>(used);
        w.Text = out.substr(start, out.find("</word>", start) - start);
        words.push_back(std::move(w));
    }
    return words;
}

std::optional<Picture> PdfPicture(const fs::path& pdf, int dpi, std::string* why) {
    // For curve.pdf the prefix is curve-page; with -singlefile, pdftoppm adds .ppm and no page
    // number.
    const fs::path prefix = pdf.parent_path() / (pdf.stem().string() + "-page");
    const auto run = platform::RunAndCapture(
        {"pdftoppm", "-r", std::to_string(dpi), "-singlefile", pdf.string(), prefix.string()}, nullptr, 65536,
        30);
    if (!run || run->Termination != 0) {
        if (why) *why = run ? run->Output : "pdftoppm introuvable";
        return std::nullopt;
    }
    const std::string bytes = testsupport::ReadFile(prefix.string() + ".ppm");
    Picture picture;
    int max = 0, used = 0;
    // A maximum of 255 means one byte a channel, the layout Picture::At relies on.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.Width, &picture.Height, &max, &used) != 3 ||
        max != 255)
        return std::nullopt;
    const std::size_t size =
        3 * static_cast<std::size_t>(picture.Width) * static_cast<std::size_t>(picture.Height);
    // Skipping more blanks could eat pixel bytes that happen to equal a whitespace code.
    const std::size_t start = static_cast<std::size_t>(used) + 1; // one blank after the header
    if (bytes.size() < start + size) return std::nullopt;
    picture.Rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                       bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
    return picture;
}

double SineAt(double x) {
    // The period is 5, so 0..10 holds two whole waves, with the first crest of 0.8 at x = 1.25.
    return 0.8 * std::sin(x * 2 * M_PI / 5);
}

GraphDrawing SineDrawing() {
    GraphDrawing d;
    d.X = {0, 10, "Temps (s)", {0, 2, 4, 6, 8, 10}, {}};
    d.Y = {-1, 1, "Tension (V)", {-1, -0.5, 0, 0.5, 1}, {"-1", "-0,5", "0", "0,5", "1"}};
    DrawingCurve model;
    model.Colour = 2; // green
    DrawingCurve points;
    points.Colour = 4; // red
    points.Joined = false;
    points.Mark = MarkShape::Cross;
    for (int i = 0; i <= 200; ++i) {
        const double x = i * 0.05;
        model.X.push_back(x);
        // The model is 1% larger than the points, 0.808 against 0.8 at a crest.
        model.Y.push_back(SineAt(x) * 1.01);
        points.X.push_back(x);
        points.Y.push_back(SineAt(x));
    }
    d.Curves = {model, points};
    d.Segments.push_back({0, -0.9, 2.5, 0.9, 1, false});
    d.Texts.push_back({0.7, 0.95, {"U = Um·sin(ωt)", "Um = 0,800 ± 0,002 V"}, 0, true, 15});
    d.Title = "Charge du condensateur";
    return d;
}

PageHeader FullHeader() {
    PageHeader h;
    h.Title = "essai-3.dif";
    h.UserTitle = "TP 4 : circuit RC";
    // 38400 s after midnight UTC, hence the 10:40 the page test expects under TZ=UTC.
    h.When = 1798800000; // 1 janvier 2027, in the afternoon
    h.Channels = {"Temps (s)", "Tension (V)"};
    h.Model = "U = Um·sin(ωt + φ)";
    h.Parameters = {"Um = 0,800 ± 0,002 V", "ω = 1,2566 ± 0,0003 rad/s", "φ = 0,001 ± 0,004 rad"};
    h.Tangents = {"pente 0,72 V/s à t = 1,25 s"};
    return h;
}

} // namespace printtest
