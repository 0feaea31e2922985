// Work on the windows: point-by-point measurement with a value fixed in the table, the
// analyses of the "Exploiter" menu, the witness curve, a theoretical curve, the main
// channel against the auxiliary one, the clipboard and the PNG of a graph.

#include "e2e_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

namespace e2e {
namespace {

// Both channels on ramps of the scripted bench, so every point is known up to the
// readings the status window takes between them.
constexpr const char* Ramps = "entrée 0 rampe 1000 10\nentrée 1 rampe 0 1\n";

Script Points(int count) {
    Script s;
    for (int i = 0; i < count; ++i)
        s.push_back("key Space");
    return s;
}

// Replaces the text of the focused dialog field.
Script Retype(const std::string& text) {
    Script s{"key End"};
    for (int i = 0; i < 16; ++i)
        s.push_back("key Backspace");
    s.push_back("text " + text);
    return s;
}

TEST(PointByPoint, TenPointsOneFixedInTheTableFourierRefusedStatistics) {
    auto bench = Bench::Scripted(Ramps);
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "NOMBREPOINTS=20\nFORMATFICHIER=.CSV\nFONCTIONAUXILIAIRE=1\n");

    Script script = Menu('m', 'p');
    script += Points(10);
    script += {"capture points.png"};
    script += Menu('e', 'e'); // the table, cursor on the first row
    script += {"key Down", "key Down", "key Down", "key Down", "key ctrl+e", "key Tab"};
    script += Retype("1234,5");
    script += {"key Enter", "capture table.png", "key Esc"};
    script += Menu('e', 'f');
    script += {"capture fourier.png", "key Enter"};
    script += Menu('e', 's');
    script += {"capture statistiques.png", "key Esc"};
    script += SaveAs("points");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    const auto shot = ReadPng(ws.File("points.png"));
    ASSERT_TRUE(shot);
    ASSERT_FALSE(ShowsNotYetAvailable(*shot)) << "the command shows \"Pas encore disponible\"";
    const auto saved = ws.Read("points.CSV");
    ASSERT_TRUE(saved) << "the window was not saved";
    const auto rows = ReadRows(*saved, ',');
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 2u);
        if (i > 0) {
            EXPECT_GT(rows[i][0], rows[i - 1][0]) << "abscissae in order";
        }
        if (i != 4) {
            EXPECT_NE(rows[i][1], 1234.5);
        }
    }
    EXPECT_DOUBLE_EQ(rows[4][1], 1234.5) << "the fifth point as fixed in the table";

    const auto fourier = ReadPng(ws.File("fourier.png"));
    ASSERT_TRUE(fourier);
    EXPECT_TRUE(ShowsText(*fourier, "Pas assez de données !"));
    EXPECT_FALSE(ShowsNotYetAvailable(*fourier)) << "the text search tells one message from another";
    const auto statistics = ReadPng(ws.File("statistiques.png"));
    ASSERT_TRUE(statistics);
    EXPECT_TRUE(ShowsText(*statistics, "pmax: 1234.5000")) << "the statistics see the fixed value";
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// A diagonal of eleven points from (0, 0) to (60, 1000): the default axes of a new window.
std::string DiagonalFile() {
    std::string text = "11,\"P\"\n";
    for (int i = 0; i <= 10; ++i)
        text += std::to_string(6 * i) + ".000," + std::to_string(100 * i) + ".000\n";
    return text;
}

// Where the windows of a run are: a timed acquisition's first window, and a window
// read from a file.
constexpr Area AcquisitionWindow{10, 40, 330, 280};
constexpr Area LoadedWindow{100, 100, 420, 340};

// Loads the diagonal into a window and draws its theoretical curve y = 10 X; memorises
// it as the witness when asked; then makes a timed acquisition with both channels.
Script WitnessRun(bool memorise) {
    Script s = Load("diagonale.CSV");
    s += {"capture diagonale.png"};
    s += Menu('e', 'c');
    s += {"key End", "key Backspace", "key Backspace", "key Backspace", "text X*10", "key Enter"};
    s += Menu('e', 'g'); // afficher Graphe: "en~G~endrer" shares its letter, Enter chooses
    s += {"key Enter"};
    s += {"capture theorie.png"};
    if (memorise) s += Menu('e', 'm');
    s += Menu('m', 'a');
    s += {"wait 3", "capture acquise.png"};
    s += SaveAs("source");
    s += Menu('e', 'a');
    s += SaveAs("pfa");
    return s;
}

const char* WitnessSettings =
    "NOMBREPOINTS=20\nINTERVALLE=0,05\nFORMATFICHIER=.CSV\nFONCTIONAUXILIAIRE=1\nVOIEAUXILIAIRE=oui\n"
    "TEMOIN=oui\nTHEORIE=oui\n";

TEST(WitnessAndCurves, WitnessFromOneWindowTheoreticalCurveAndMainAgainstAux) {
    auto bench = Bench::Scripted("entrée 0 constante 200\nentrée 1 rampe 0 1\n");
    ASSERT_TRUE(bench);
    Workspace plain, ws;
    for (const Workspace* w : {&plain, &ws}) {
        w->Write("ONDV.CFG", WitnessSettings);
        w->Write("diagonale.CSV", DiagonalFile());
    }
    // The same run without the witness gives the picture to compare with.
    EXPECT_EQ(RunProgram(plain, WitnessRun(false)).ExitCode, 0);
    const Outcome outcome = RunProgram(ws, WitnessRun(true));
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    const auto loaded = ReadPng(ws.File("diagonale.png"));
    const auto theory = ReadPng(ws.File("theorie.png"));
    ASSERT_TRUE(loaded && theory);
    ASSERT_FALSE(ShowsNotYetAvailable(*loaded)) << "the command shows \"Pas encore disponible\"";
    const Difference curve = Compare(*loaded, *theory, PaletteColour(6), LoadedWindow);
    EXPECT_GT(curve.Count, 100) << "the curve of 10 X drawn in brown";
    EXPECT_GT(curve.Width(), 150);
    EXPECT_GT(curve.Height(), 60); // from 10 X at the second point to 10 X at the last

    const auto without = ReadPng(plain.File("acquise.png"));
    const auto with = ReadPng(ws.File("acquise.png"));
    ASSERT_TRUE(without && with);
    ASSERT_FALSE(ShowsNotYetAvailable(*with)) << "the command shows \"Pas encore disponible\"";
    // The diagonal as the witness: black across the graph of the acquisition's window.
    const Difference witness = Compare(*without, *with, PaletteColour(0), AcquisitionWindow);
    EXPECT_GT(witness.Count, 40);
    EXPECT_GT(witness.Width(), 150);
    EXPECT_GT(witness.Height(), 100);

    const auto source = ws.Read("source.CSV");
    const auto derived = ws.Read("pfa.CSV");
    ASSERT_TRUE(source && derived);
    const auto s = ReadRows(*source, ','), d = ReadRows(*derived, ',');
    ASSERT_EQ(s.size(), 20u);
    ASSERT_EQ(d.size(), s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        ASSERT_EQ(s[i].size(), 3u);
        ASSERT_EQ(d[i].size(), 2u);
        EXPECT_EQ(d[i][0], s[i][2]) << "abscissa of point " << i + 1 << " is its auxiliary value";
        EXPECT_EQ(d[i][1], s[i][1]) << "main value of point " << i + 1;
    }
    if (HasFailure()) {
        ws.Keep();
        plain.Keep();
    }
}

} // namespace
} // namespace e2e

namespace e2e {
namespace {

// Where the smaller image appears whole in the larger one, if it does.
std::optional<std::pair<int, int>> Find(const Image& large, const Image& small) {
    for (int oy = 0; oy + small.Height <= large.Height; ++oy)
        for (int ox = 0; ox + small.Width <= large.Width; ++ox) {
            bool match = true;
            for (int y = 0; y < small.Height && match; ++y)
                for (int x = 0; x < small.Width; ++x)
                    if (large.At(ox + x, oy + y) != small.At(x, y)) {
                        match = false;
                        break;
                    }
            if (match) return std::pair{ox, oy};
        }
    return std::nullopt;
}

TEST(GraphExport, PrintedGraphIsOfferedAsAPngOfTheWindowAsShown) {
    auto bench = Bench::Scripted("entrée 0 constante 1\n");
    ASSERT_TRUE(bench);
    Workspace ws;
    ws.Write("ONDV.CFG", "FORMATFICHIER=.CSV\nSORTIELPT1=imprimante.prn\n");
    ws.Write("diagonale.CSV", DiagonalFile());
    Script script = Load("diagonale.CSV");
    script += {"capture ecran.png"};
    script += Menu('e', 'i'); // Imprimer le graphe
    script += {"key Enter"};  // the name offered, "graphe.png"
    script += Alive("vivant.png");
    const Outcome outcome = RunProgram(ws, script);
    EXPECT_EQ(outcome.ExitCode, 0) << outcome.Err;

    const auto screen = ReadPng(ws.File("ecran.png"));
    ASSERT_TRUE(screen);
    const auto graph = ReadPng(ws.File("graphe.png"));
    ASSERT_TRUE(graph) << "no graph exported";
    EXPECT_GT(graph->Width, 200);
    EXPECT_GT(graph->Height, 150);
    EXPECT_TRUE(Find(*screen, *graph)) << "the PNG is the window as it is on the screen";
    const auto printed = ws.Read("imprimante.prn");
    ASSERT_TRUE(printed);
    EXPECT_GT(printed->size(), 1000u) << "the dump went to the printer sink too";
    EXPECT_TRUE(AnsweredAfterwards(ws));
    if (HasFailure()) ws.Keep();
}

} // namespace
} // namespace e2e
