// The vector page and the exports: the page's text read back with pdftotext, its
// drawing with pdftoppm at 50 dpi (the curve where its data put it), the paper of the
// locale, the formats by extension and the errors of writing.

#include "page_reading.h"
#include "platform/launch.h"
#include "print/page.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

using namespace core;
using namespace print;
using namespace printtest;

namespace fs = std::filesystem;

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.Ok());
        tzset();
    }
    void TearDown() override { tzset(); }
    fs::path Render(const std::string& name, const GraphDrawing& d, const PageHeader& h, Paper paper) {
        const Expected<std::string> pdf = RenderPage(d, h, paper);
        EXPECT_TRUE(pdf.has_value()) << pdf.message();
        const fs::path path = scratch / name;
        EXPECT_TRUE(WriteFile(path, pdf ? *pdf : std::string()));
        return path;
    }

    const testsupport::ScratchDir scratch{"ondv-page"};
    const testsupport::ScopedEnv tz{"TZ", "UTC"};
};

TEST_F(PageTest, ThePageCarriesTheHeaderAsRealText) {
    const fs::path pdf = Render("page.pdf", SineDrawing(), FullHeader(), Paper::A4);
    std::string why;
    const std::string text = PdfText(pdf, &why);
    ASSERT_FALSE(text.empty()) << why;
    for (const char* expected :
         {"essai-3.dif", "1er janvier 2027 à 10:40", "TP 4 : circuit RC", "Voies : Temps (s) ; Tension (V)",
          "Modèle : U = Um·sin(ωt + φ)", "Um = 0,800 ± 0,002 V", "ω = 1,2566 ± 0,0003 rad/s",
          "φ = 0,001 ± 0,004 rad", "Tangentes : pente 0,72 V/s à t = 1,25 s",
          // The graph's own texts: title, names, graduations, the parameter box.
          "Charge du condensateur", "Temps (s)", "Tension (V)", "-0,5", "Um = 0,800 ± 0,002 V"})
        EXPECT_NE(text.find(expected), std::string::npos) << "« " << expected << " » not in:\n" << text;

    // A header without the optional parts says nothing of them.
    PageHeader bare;
    bare.Title = "sans titre";
    const std::string plain = PdfText(Render("bare.pdf", SineDrawing(), bare, Paper::A4));
    EXPECT_NE(plain.find("sans titre"), std::string::npos) << plain;
    for (const char* absent : {"Modèle", "Tangentes", "Voies"})
        EXPECT_EQ(plain.find(absent), std::string::npos) << absent;
}

// The curve's pixels at 50 dpi lie where the data put them in the plot box of the layout,
// and the rest of the plot is paper: the graph is scaled to the page, not cut or shifted.
TEST_F(PageTest, TheCurveIsDrawnWhereItsDataSayOnBothPapers) {
    const GraphDrawing d = SineDrawing();
    const PageHeader h = FullHeader();
    const struct {
        Paper paper;
        int width, height; // the landscape sheet at 50 dpi
    } cases[] = {{Paper::A4, 585, 413}, {Paper::Letter, 550, 425}};
    for (const auto& c : cases) {
        std::string why;
        const auto picture = PdfPicture(Render("curve.pdf", d, h, c.paper), 50, &why);
        ASSERT_TRUE(picture) << why;
        EXPECT_NEAR(picture->Width, c.width, 1);
        EXPECT_NEAR(picture->Height, c.height, 1);

        const PageLayout layout = LayoutPage(d, h, c.paper);
        EXPECT_GT(layout.Plot.Width, 0.7 * layout.Width) << "the graph fills the page";
        EXPECT_GT(layout.Plot.Y, layout.Header.Y + layout.Header.Height) << "below the header";
        const double scale = 50.0 / 72.0;
        const auto px = [&](double x) { return (layout.Plot.X + x / 10 * layout.Plot.Width) * scale; };
        const auto py = [&](double y) {
            return (layout.Plot.Y + (1 - y) / 2 * layout.Plot.Height) * scale; // y from -1 to 1
        };
        int onCurve = 0, awayInk = 0, samples = 0;
        for (double x = 0.3; x < 9.8; x += 0.35) {
            ++samples;
            if (picture->RedNear(static_cast<int>(std::lround(px(x))),
                                 static_cast<int>(std::lround(py(SineAt(x)))), 2))
                ++onCurve;
            // The mirror point, far from the curve where the sine is large, holds no red.
            if (std::fabs(SineAt(x)) > 0.4 &&
                picture->RedNear(static_cast<int>(std::lround(px(x))),
                                 static_cast<int>(std::lround(py(-SineAt(x)))), 1))
                ++awayInk;
        }
        EXPECT_EQ(onCurve, samples) << "red marks along the sine";
        EXPECT_EQ(awayInk, 0) << "no red away from the curve";
        // The header is above the plot and inked.
        EXPECT_GT(picture->InkIn(static_cast<int>(layout.Header.X * scale),
                                 static_cast<int>(layout.Header.Y * scale),
                                 static_cast<int>((layout.Header.X + layout.Header.Width) * scale),
                                 static_cast<int>((layout.Header.Y + layout.Header.Height) * scale)),
                  100);
    }
}

TEST_F(PageTest, PaperFollowsTheLocale) {
    const struct {
        int width, height;
        Paper paper;
    } sizes[] = {{210, 297}, {216, 279, Paper::Letter}, {279, 216, Paper::Letter}, {216, 356}, {0, 0}};
    for (const auto& s : sizes)
        EXPECT_EQ(PaperOfSize(s.width, s.height), s.paper) << s.width << "x" << s.height;

    const testsupport::ScopedEnv all("LC_ALL", std::nullopt), lang("LANG", std::nullopt);
    {
        const testsupport::ScopedEnv paper("LC_PAPER", "C");
        EXPECT_EQ(PaperOfLocale(), Paper::A4);
    }
    {
        const testsupport::ScopedEnv paper("LC_PAPER", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(PaperOfLocale(), Paper::A4) << "an unknown locale gives A4";
    }
    // A North American locale, built in the scratch folder when the system has none.
    const fs::path locales = scratch / "locales";
    fs::create_directories(locales);
    const auto built = platform::RunAndCapture(
        {"localedef", "-i", "en_US", "-f", "UTF-8", (locales / "en_US.UTF-8").string()}, nullptr, 65536, 60);
    if (!built || !fs::exists(locales / "en_US.UTF-8" / "LC_PAPER"))
        GTEST_SKIP() << "localedef could not build en_US.UTF-8: the Letter locale is not checked";
    const testsupport::ScopedEnv locpath("LOCPATH", locales.string());
    const testsupport::ScopedEnv paper("LC_PAPER", "en_US.UTF-8");
    EXPECT_EQ(PaperOfLocale(), Paper::Letter);
}

TEST_F(PageTest, ExportsByExtension) {
    const struct {
        const char* name;
        std::optional<VectorFormat> format;
    } names[] = {{"graphe.pdf", VectorFormat::Pdf},
                 {"G.PDF", VectorFormat::Pdf},
                 {"a/b.svg", VectorFormat::Svg},
                 {"x.ps", VectorFormat::PostScript},
                 {"x.png", VectorFormat::Png},
                 {"x.dif", std::nullopt},
                 {"pdf", std::nullopt},
                 {"a.pdf/graphe", std::nullopt}};
    for (const auto& n : names)
        EXPECT_EQ(FormatOfPath(n.name), n.format) << n.name;

    const GraphDrawing d = SineDrawing();
    const struct {
        const char* name;
        std::string start;    // the format's signature
        std::string contains; // a sign of the size asked, 400 x 250 points
    } files[] = {
        {"g.pdf", "%PDF-", "/MediaBox [ 0 0 400 250 ]"},
        {"g.svg", "<?xml", "width=\"400pt\" height=\"250pt\""},
        {"g.ps", "%!PS-Adobe", "%%BoundingBox: 0 0 400 250"},
        {"g.png", "\x89PNG", std::string("\0\0\x03\x20\0\0\x01\xf4", 8)}, // 800 x 500 at 2 pixels a point
    };
    for (const auto& f : files) {
        const Expected<void> written = ExportGraph(scratch.File(f.name), d, 400, 250, 2.0);
        ASSERT_TRUE(written.has_value()) << f.name << ": " << written.message();
        const std::string bytes = ReadFile(scratch / f.name);
        EXPECT_EQ(bytes.substr(0, f.start.size()), f.start) << f.name;
        EXPECT_NE(bytes.find(f.contains), std::string::npos) << f.name;
    }
    // The exported PDF's text can be searched, and it has no header.
    const std::string text = PdfText(scratch / "g.pdf");
    EXPECT_NE(text.find("Tension (V)"), std::string::npos) << text;
    EXPECT_EQ(text.find("Voies"), std::string::npos);

    // A second ordinate on the right, with its own name and graduations, takes room from
    // the plot.
    GraphDrawing withAux = d;
    withAux.Aux = DrawingAxis{0, 200, "Courant (mA)", {0, 100, 200}, {}, 2};
    ASSERT_TRUE(ExportGraph(scratch.File("aux.pdf"), withAux, 400, 250).has_value());
    const std::string auxText = PdfText(scratch / "aux.pdf");
    EXPECT_NE(auxText.find("Courant (mA)"), std::string::npos) << auxText;
    EXPECT_NE(auxText.find("200"), std::string::npos) << auxText;
    EXPECT_LT(PlotBox(withAux, {0, 0, 400, 250}).Width, PlotBox(d, {0, 0, 400, 250}).Width - 20);

    // Errors name the file.
    const struct {
        std::string path;
        std::string message;
    } errors[] = {
        {scratch.File("g.dif"),
         "format inconnu pour " + scratch.File("g.dif") + " : .pdf, .svg, .ps ou .png"},
        {scratch.File("absent/g.pdf"),
         "impossible d'écrire " + scratch.File("absent/g.pdf") + " (introuvable)"},
        {"/dev/full", "format inconnu pour /dev/full : .pdf, .svg, .ps ou .png"},
    };
    for (const auto& e : errors)
        EXPECT_EQ(ExportGraph(e.path, d, 400, 250).message(), e.message);
    EXPECT_FALSE(RenderGraph(d, 0, 250, VectorFormat::Pdf).has_value()) << "a graph of no size";
    EXPECT_EQ(WritePageFile("/dev/full", d, FullHeader(), Paper::A4).message(),
              "impossible d'écrire /dev/full (disque plein)");
    // Never through a link at the name: the caller resolves the user's own links first.
    testsupport::WriteFile(scratch.File("these.txt"), "à garder\n");
    ASSERT_EQ(symlink(scratch.File("these.txt").c_str(), scratch.File("lien.pdf").c_str()), 0);
    EXPECT_FALSE(WritePageFile(scratch.File("lien.pdf"), d, FullHeader(), Paper::A4));
    EXPECT_FALSE(ExportGraph(scratch.File("lien.pdf"), d, 400, 250));
    EXPECT_EQ(testsupport::ReadFile(scratch.File("these.txt")), "à garder\n");
}

// Graphs a lab really has that once came out wrong: a curve zoomed far in, points on the
// edges of the plot, graduations of 1E30, names and a title longer than the room.
class AwkwardGraphTest : public PageTest {
  protected:
    // The graph alone as a PDF of width x height points, read back at 144 dpi.
    std::optional<Picture> Draw(const GraphDrawing& d, double width, double height, const std::string& name) {
        const Expected<void> written = ExportGraph(scratch.File(name), d, width, height);
        EXPECT_TRUE(written.has_value()) << written.message();
        std::string why;
        std::optional<Picture> picture = PdfPicture(scratch / name, 144, &why);
        EXPECT_TRUE(picture) << why;
        return picture;
    }
    static GraphDrawing Plain(double xMin, double xMax, double yMin, double yMax) {
        GraphDrawing d;
        d.X = {xMin, xMax, "t (s)", {xMin, xMax}, {}};
        d.Y = {yMin, yMax, "U (V)", {yMin, yMax}, {}};
        return d;
    }
};

// A window zoomed ten thousand times onto one segment of a long record: the points far
// off the plot must not come back into it.
TEST_F(AwkwardGraphTest, ACurveZoomedFarInShowsOnlyItsSegmentThroughThePlot) {
    GraphDrawing d = Plain(500000, 500000.01, 4, 6);
    DrawingCurve c;
    c.Colour = 4;
    for (int k = 0; k <= 1000; ++k) {
        c.X.push_back(k * 1000.0);
        c.Y.push_back(5 + 0.5 * std::sin(k * 0.37));
    }
    d.Curves.push_back(c);
    const auto picture = Draw(d, 400, 250, "zoom.pdf");
    ASSERT_TRUE(picture);
    const Box p = PlotBox(d, {0, 0, 400, 250});
    // The segment from point 500 to point 501 crosses the plot at point 500's value.
    const double y = p.Y + (6 - (5 + 0.5 * std::sin(500 * 0.37))) / 2 * p.Height;
    int onLine = 0, away = 0;
    for (int px = static_cast<int>(p.X * 2) + 4; px < static_cast<int>((p.X + p.Width) * 2) - 4; px += 3) {
        onLine += picture->RedNear(px, static_cast<int>(std::lround(y * 2)), 2);
        for (int py = static_cast<int>(p.Y * 2) + 4; py < static_cast<int>((p.Y + p.Height) * 2) - 4; py += 2)
            away += std::fabs(py - y * 2) > 6 && picture->RedNear(px, py, 0);
    }
    EXPECT_GT(onLine, 0.9 * (p.Width * 2 - 8) / 3) << "the segment across the plot";
    EXPECT_EQ(away, 0) << "red pixels away from the only segment in view";
}

TEST_F(AwkwardGraphTest, PointsOnTheEdgesKeepTheirWholeMarkAndOnesBeyondShowNone) {
    GraphDrawing d = Plain(0, 10, 0, 10);
    DrawingCurve c;
    c.Colour = 4;
    c.Joined = false;
    c.Mark = MarkShape::Cross;
    c.X = {0, 10, 5, 12};
    c.Y = {10, 0, 10.9, 5}; // two corners, then two points beyond the top and the right
    d.Curves.push_back(c);
    const auto picture = Draw(d, 400, 250, "edges.pdf");
    ASSERT_TRUE(picture);
    const Box p = PlotBox(d, {0, 0, 400, 250});
    const auto px = [](double points) { return static_cast<int>(std::lround(points * 2)); };
    // The outer arms of the corners' crosses, outside the frame.
    EXPECT_TRUE(picture->RedNear(px(p.X - 1.8), px(p.Y - 1.8), 1)) << "top-left corner";
    EXPECT_TRUE(picture->RedNear(px(p.X + p.Width + 1.8), px(p.Y + p.Height + 1.8), 1)) << "bottom-right";
    EXPECT_FALSE(picture->RedNear(px(p.X + p.Width / 2), px(p.Y - 0.09 * p.Height), 4)) << "beyond the top";
    EXPECT_FALSE(picture->RedNear(px(p.X + p.Width * 1.2), px(p.Y + p.Height / 2), 4)) << "beyond the right";
}

// Every written text of the graph is whole, on the sheet and clear of its neighbours.
TEST_F(AwkwardGraphTest, LongGraduationsNamesAndTitleStayOnTheGraphAndApart) {
    const std::string title = "Charge et décharge du condensateur C = 4,7 µF à travers R = 10 kΩ, série n° 3";
    const std::string yName = "Tension aux bornes du condensateur Uc (V)";
    const std::string auxName = "Intensité du courant dans le circuit (mA)";
    enum Part { Ticks, Names, Title };
    const struct {
        const char* name;
        double width, height;
        Part what;
    } cases[] = {
        {"ticks.pdf", 400, 250, Ticks}, {"names.pdf", 300, 160, Names}, {"title.pdf", 300, 160, Title}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GraphDrawing d = Plain(1e30, 3e30, 0, 1);
        if (c.what == Ticks) {
            d.X.Ticks = {1e30, 1.5e30, 2e30, 2.5e30, 3e30};
            d.X.TickLabels = {"1.00000000000E+0030", "1.50000000000E+0030", "2.00000000000E+0030",
                              "2.50000000000E+0030", "3.00000000000E+0030"};
        } else if (c.what == Names) {
            d.Y.Name = yName;
            d.Aux = DrawingAxis{0, 20, auxName, {0, 20}, {}, 2};
        } else {
            d.Title = title;
        }
        const auto picture = Draw(d, c.width, c.height, c.name);
        ASSERT_TRUE(picture);
        std::string why;
        const std::vector<PdfWord> words = PdfWords(scratch / c.name, &why);
        ASSERT_FALSE(words.empty()) << why;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const PdfWord& w = words[i];
            EXPECT_GE(w.XMin, -0.5) << w.Text;
            EXPECT_LE(w.XMax, c.width + 0.5) << w.Text;
            EXPECT_GE(w.YMin, -0.5) << w.Text;
            EXPECT_LE(w.YMax, c.height + 0.5) << w.Text;
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                const PdfWord& v = words[j];
                // The boxes are the font's whole height: lines one above the other touch.
                const bool overlap =
                    w.XMin < v.XMax - 1 && v.XMin < w.XMax - 1 && w.YMin < v.YMax - 1 && v.YMin < w.YMax - 1;
                EXPECT_FALSE(overlap) << "« " << w.Text << " » over « " << v.Text << " »";
            }
        }
        const std::string text = PdfText(scratch / c.name);
        if (c.what == Ticks) {
            EXPECT_NE(text.find("1.00000000000E+0030"), std::string::npos) << "the first value, whole:\n"
                                                                           << text;
            EXPECT_NE(text.find("3.00000000000E+0030"), std::string::npos) << "the last value, whole:\n"
                                                                           << text;
        } else if (c.what == Title) {
            EXPECT_NE(text.find("Charge et décharge"), std::string::npos) << text;
        } else {
            // The turned names keep to the plot's height: no ink in their columns above or
            // below the frame, and ink beside it.
            const Box p = PlotBox(d, {0, 0, c.width, c.height});
            const int top = static_cast<int>(p.Y * 2) - 3,
                      bottom = static_cast<int>((p.Y + p.Height) * 2) + 3;
            const int right = static_cast<int>(c.width * 2);
            for (const auto& [x1, x2] : {std::pair{0, 24}, std::pair{right - 24, right}}) {
                EXPECT_EQ(picture->InkIn(x1, 0, x2, top), 0) << "a name above the plot at " << x1;
                EXPECT_EQ(picture->InkIn(x1, bottom, x2, picture->Height), 0) << "below the plot at " << x1;
                EXPECT_GT(picture->InkIn(x1, top, x2, bottom), 100) << "the name beside the plot at " << x1;
            }
        }
    }
}

TEST(FrenchDateTimeTest, DaysMonthsAndTheFirst) {
    const testsupport::ScopedEnv tz("TZ", "UTC");
    tzset();
    EXPECT_EQ(FrenchDateTime(1798761600), "1er janvier 2027 à 00:00");
    EXPECT_EQ(FrenchDateTime(1786543200), "12 août 2026 à 14:00");
    EXPECT_EQ(FrenchDateTime(1798761599), "31 décembre 2026 à 23:59");
}

} // namespace
