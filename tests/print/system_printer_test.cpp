// A page on a real CUPS queue: a private cupsd with the cups-pdf backend, the page sent
// through lp, and the PDF that cups-pdf writes read back (the header's text, ink along
// the curve). Where cupsd cannot start, the page goes to a stand-in lp that keeps it, and
// the test says so.

#include "page_reading.h"
#include "print/page.h"

#include "private_cups.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

using namespace core;
using namespace print;
using namespace printtest;

namespace fs = std::filesystem;

namespace {

// The page as it came out of the queue: its header and its curve.
void ExpectThePage(const fs::path& pdf, const GraphDrawing& drawing, const PageHeader& header) {
    std::string why;
    const std::string text = PdfText(pdf, &why);
    EXPECT_NE(text.find("essai-3.dif"), std::string::npos) << why << text;
    EXPECT_NE(text.find("Um = 0,800 ± 0,002 V"), std::string::npos) << text;
    EXPECT_NE(text.find("Tension (V)"), std::string::npos) << text;

    const auto picture = PdfPicture(pdf, 50, &why);
    ASSERT_TRUE(picture) << why;
    const PageLayout layout = LayoutPage(drawing, header, Paper::A4);
    const double scale = 50.0 / 72.0;
    // A queue prints on a portrait sheet, the landscape page turned a quarter turn
    // anticlockwise (its top-left corner at the sheet's bottom-left one), as a printer
    // would; a stand-in keeps the page as it was sent.
    const bool turned = picture->Width < picture->Height;
    ASSERT_NEAR(turned ? picture->Height : picture->Width, 585, 2) << "A4";
    const auto pixel = [&](double x, double y) {
        const double px = turned ? y : x, py = turned ? layout.Width - x : y;
        return std::pair<int, int>{static_cast<int>(std::lround(px * scale)),
                                   static_cast<int>(std::lround(py * scale))};
    };
    const Box& plot = layout.Plot;
    const auto [x1, y1] = pixel(plot.X, plot.Y);
    const auto [x2, y2] = pixel(plot.X + plot.Width, plot.Y + plot.Height);
    EXPECT_GT(picture->InkIn(std::min(x1, x2) + 2, std::min(y1, y2) + 2, std::max(x1, x2) - 2,
                             std::max(y1, y2) - 2),
              200)
        << "ink in the plot area";
    int onCurve = 0, samples = 0;
    for (double x = 0.5; x < 9.6; x += 1.0) {
        ++samples;
        const auto [px, py] = pixel(plot.X + x / 10 * plot.Width, plot.Y + (1 - SineAt(x)) / 2 * plot.Height);
        if (picture->RedNear(px, py, 3)) ++onCurve;
    }
    EXPECT_EQ(onCurve, samples) << "the curve where its data put it";
}

TEST(SystemPrinterTest, APageOnAPdfQueueHoldsTheGraphAndItsHeader) {
    const testsupport::ScratchDir scratch("ondv-cups");
    ASSERT_TRUE(scratch.Ok());
    const GraphDrawing drawing = SineDrawing();
    const PageHeader header = FullHeader();

    const testsupport::PrivateCups cups(scratch / "cups");
    if (cups.Started()) {
        const testsupport::ScopedEnv server("CUPS_SERVER", cups.Server());
        // The default destination of this scheduler, as a first run finds it.
        EXPECT_EQ(platform::SystemDefaultDestination().value_or(std::string()),
                  testsupport::PrivateCups::Queue);
        const Expected<std::string> sent = PrintPage(drawing, header, Paper::A4, {"", "essai-3"});
        ASSERT_TRUE(sent.has_value()) << sent.message();
        EXPECT_EQ(*sent, std::string("Envoyé à ") + testsupport::PrivateCups::Queue);
        const auto pdf = cups.WaitForPdf(60);
        ASSERT_TRUE(pdf) << "no PDF from cups-pdf; the scheduler's log:\n" << cups.Log();
        ExpectThePage(*pdf, drawing, header);

        // A queue that does not exist is lp's own refusal, said in the message.
        const Expected<std::string> refused = PrintPage(drawing, header, Paper::A4, {"absente", "essai-3"});
        ASSERT_FALSE(refused.has_value());
        EXPECT_NE(refused.message().find("Erreur d'impression 160 sur absente"), std::string::npos)
            << refused.message();
        return;
    }

    // No scheduler here: a stand-in lp keeps the document it is given.
    const fs::path bin = scratch / "bin";
    fs::create_directories(bin);
    const fs::path kept = scratch / "kept.pdf";
    std::ofstream(bin / "lp") << "#!/bin/sh\ncat > '" << kept.string()
                              << "'\necho 'request id is ondivar-pdf-1 (1 file(s))'\n";
    std::ofstream(bin / "lpstat") << "#!/bin/sh\necho 'system default destination: ondivar-pdf'\n";
    fs::permissions(bin / "lp", fs::perms::owner_all);
    fs::permissions(bin / "lpstat", fs::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const testsupport::ScopedEnv path("PATH", bin.string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
    const Expected<std::string> sent = PrintPage(drawing, header, Paper::A4, {"", "essai-3"});
    ASSERT_TRUE(sent.has_value()) << sent.message();
    EXPECT_EQ(*sent, "Envoyé à ondivar-pdf");
    ExpectThePage(kept, drawing, header);
    GTEST_SKIP() << "cupsd could not start (" << cups.Why()
                 << "): the page was checked on a stand-in lp only, not on a CUPS queue";
}

} // namespace
