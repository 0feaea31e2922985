#pragma once
// Reading a rendered page back, as a user's viewer would: its text through pdftotext and
// its pixels through pdftoppm (poppler), and a sample drawing to render.

#include "print/page.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace printtest {

// An RGB picture, row-major, 3 bytes a pixel.
struct Picture {
    int Width = 0, Height = 0;
    std::vector<unsigned char> Rgb;
    const unsigned char* At(int x, int y) const {
        return Rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                                 static_cast<std::size_t>(x));
    }
    // True when a pixel within `radius` of (x, y) is of the red family of the curve.
    bool RedNear(int x, int y, int radius) const;
    // The number of pixels that are not paper (all three channels below 230) in a box.
    int InkIn(int x1, int y1, int x2, int y2) const;
};

// The text of a PDF (pdftotext -layout); empty with the reason in *why when poppler fails.
std::string PdfText(const std::filesystem::path& pdf, std::string* why = nullptr);
// A word of a PDF and its box in points (pdftotext -bbox).
struct PdfWord {
    std::string Text;
    double XMin = 0, YMin = 0, XMax = 0, YMax = 0;
};
// The words of a PDF; empty with the reason in *why when poppler fails.
std::vector<PdfWord> PdfWords(const std::filesystem::path& pdf, std::string* why = nullptr);
// The first page at `dpi`; empty when poppler fails.
std::optional<Picture> PdfPicture(const std::filesystem::path& pdf, int dpi, std::string* why = nullptr);

// A sine over 0..10 s in red (the measurements as marks above a green model line),
// a tangent, a boxed parameter text and the names "Tension (V)" and "Temps (s)".
print::GraphDrawing SineDrawing();
double SineAt(double x);
// A header with every part set.
print::PageHeader FullHeader();

} // namespace printtest
