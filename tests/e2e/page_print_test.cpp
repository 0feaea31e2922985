// A page printed from the program on a CUPS queue: a private cupsd with the cups-pdf
// backend, the program's printer set to the system's printer, "Imprimer le graphe", and
// the PDF that cups-pdf writes holds the graph (red marks in the plot) and the header.

#include "e2e_support.h"

#include "private_cups.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Pixels of the red family of the marks in the middle of the first page at 50 dpi
// (the margins and the header left out, whichever way the page is turned).
int RedInTheMiddle(const fs::path& pdf, std::string& why) {
    const fs::path prefix = pdf.parent_path() / "page";
    const auto run =
        testsupport::RunProgram({"pdftoppm", "-r", "50", "-singlefile", pdf.string(), prefix.string()});
    if (!run || run->Status != 0) {
        why = run ? run->Output : "pdftoppm did not run";
        return -1;
    }
    const std::string bytes = testsupport::ReadFile(prefix.string() + ".ppm");
    int width = 0, height = 0, max = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &max, &used) != 3) return -1;
    const std::size_t start = static_cast<std::size_t>(used) + 1;
    int red = 0;
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x) {
            const std::size_t at = start + 3 * (static_cast<std::size_t>(y) * width + x);
            if (at + 2 >= bytes.size()) return -1;
            const int r = static_cast<unsigned char>(bytes[at]),
                      g = static_cast<unsigned char>(bytes[at + 1]),
                      b = static_cast<unsigned char>(bytes[at + 2]);
            if (r > g + 40 && r > b + 40) ++red;
        }
    return red;
}

// Loads a file, prints its graph, and reads back what the queue wrote; `config` is the
// settings file, none for a first run.
void PrintAPage(const std::optional<std::string>& config) {
    Workspace ws;
    const testsupport::PrivateCups cups(fs::path(ws.Directory("cups")));
    if (!cups.Started()) GTEST_SKIP() << "cupsd could not start here (" << cups.Why() << "): no page printed";
    auto bench = Bench::Scripted("entrée 0 constante 100\n");
    ASSERT_TRUE(bench);
    if (config) ws.Write("ONDV.CFG", *config);
    std::string points = "40,\"Tension\"\n";
    for (int i = 1; i <= 40; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%d.000,%.3f\n", i, 50 + 40 * std::sin(i / 4.0));
        points += line;
    }
    ws.Write("mesure.CSV", points);
    // Without a settings file the format is chosen in the menu first.
    Script script = config ? Script{} : ChooseFormat(".CSV");
    script += {"key alt+f", "key Enter", "text mesure.CSV", "key Enter", "wait 1"};
    script += Menu('e', 'i'); // "~I~mprimer le graphe"
    script += {"wait 3", "capture " + ws.File("envoye.png"), "key Enter"};
    script += Alive(ws.File("vivant.png"));
    const Outcome outcome = RunProgram(ws, script, {.Environment = {"CUPS_SERVER=" + cups.Server()}});
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;
    const auto sent = ReadPng(ws.File("envoye.png"));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(ShowsText(*sent, std::string("Envoyé à ") + testsupport::PrivateCups::Queue));
    EXPECT_TRUE(AnsweredAfterwards(ws));

    const auto pdf = cups.WaitForPdf(60);
    ASSERT_TRUE(pdf) << "no PDF from the queue; the scheduler's log:\n" << cups.Log();
    const auto text = testsupport::RunProgram({"pdftotext", "-layout", pdf->string(), "-"});
    ASSERT_TRUE(text && text->Status == 0);
    EXPECT_NE(text->Output.find("mesure.CSV"), std::string::npos) << text->Output;
    EXPECT_NE(text->Output.find("Voies : t (s) ; Tension"), std::string::npos) << text->Output;
    std::string why;
    EXPECT_GT(RedInTheMiddle(*pdf, why), 30) << "the marks of the graph in the plot area " << why;
    if (::testing::Test::HasFailure()) ws.Keep();
}

TEST(PagePrinting, APagePrintedOnACupsPdfQueueHoldsTheGraphAndItsHeader) {
    PrintAPage("FORMATFICHIER=.CSV\nIMPRIMANTE=S\nPERIPHERIQUE=\n");
}

// No settings file: the system's printer is chosen since CUPS names a default queue.
TEST(PagePrinting, AFirstRunPrintsPagesOnTheDefaultDestination) {
    PrintAPage(std::nullopt);
}

} // namespace
} // namespace e2e
