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

TEST(FrenchDateTimeTest, DaysMonthsAndTheFirst) {
    const testsupport::ScopedEnv tz("TZ", "UTC");
    tzset();
    EXPECT_EQ(FrenchDateTime(1798761600), "1er janvier 2027 à 00:00");
    EXPECT_EQ(FrenchDateTime(1786543200), "12 août 2026 à 14:00");
    EXPECT_EQ(FrenchDateTime(1798761599), "31 décembre 2026 à 23:59");
}

} // namespace
