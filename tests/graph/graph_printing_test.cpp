// "~I~mprimer le graphe": the window raised and dumped by its rectangle to a file sink,
// the byte stream decoded back and compared with the screen; failing and missing
// printers give a message and leave the windows; the PNG offer writes the same
// rectangle beside the data.

#include "graph_test_support.h"

#include "graph/graph_actions.h"
#include "graph/graph_printing.h"
#include "graph/graph_state.h"
#include "graph/value_table.h"
#include "platform/printer.h"
#include "toolkit/window.h"

#include "test_support.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace core;
using namespace platform;
using namespace toolkit;
using namespace windows;
using namespace graph;

namespace {

namespace fs = std::filesystem;

using testsupport::ReadFile;

// A printed bitmap: dots[y][x] over a screen rectangle.
struct Dots {
    Rect Area;
    std::vector<std::vector<bool>> Rows;
};

// Reads the bytes of a stream in order, failing the test on a mismatch.
struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
    bool Expect(std::string_view text) {
        if (bytes.compare(at, text.size(), text) != 0) return false;
        at += text.size();
        return true;
    }
    int Byte() { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; }
};

// The dot-matrix stream: ESC "3" 24, then bands of 8 rows (ESC "*" 1, the width in two
// bytes, one byte per column with bit 7 the top row, CR LF) over `area`.
std::optional<Dots> DecodeDotMatrix(const std::string& bytes, const Rect& area) {
    Reader r{bytes};
    if (!r.Expect("\x1b\x33\x18")) return std::nullopt;
    Dots dots{area, std::vector<std::vector<bool>>(area.Height(), std::vector<bool>(area.Width()))};
    for (int top = 0; top < area.Height(); top += 8) {
        if (!r.Expect("\x1b*\x01")) return std::nullopt;
        const int width = r.Byte() + 256 * r.Byte();
        if (width != area.Width()) return std::nullopt;
        for (int x = 0; x < width; ++x) {
            const int column = r.Byte();
            if (column < 0) return std::nullopt;
            for (int bit = 0; bit < 8; ++bit)
                if (top + bit < area.Height()) dots.Rows[top + bit][x] = column & (0x80 >> bit);
        }
        if (!r.Expect("\r\n")) return std::nullopt;
    }
    if (r.at != bytes.size()) return std::nullopt;
    return dots;
}

// The raster stream: set-up, one raster row per screen column (bottom to top of the
// complete 8-row groups, bit 0 the lowest row of each group), end sequence.
std::optional<Dots> DecodeRaster(const std::string& bytes, const Rect& area) {
    Reader r{bytes};
    if (!r.Expect("\x1b"
                  "E"
                  "\x1b*t100R"
                  "\x1b*r0A"))
        return std::nullopt;
    const int g1 = (area.Y1 + 7) / 8, g2 = (area.Y2 + 1) / 8 - 1;
    const int groups = g2 - g1 + 1;
    const Rect printed{area.X1, 8 * g1, area.X2, 8 * g2 + 7};
    Dots dots{printed, std::vector<std::vector<bool>>(printed.Height(), std::vector<bool>(printed.Width()))};
    for (int x = 0; x < area.Width(); ++x) {
        if (!r.Expect("\x1b*b" + std::to_string(groups) + "W")) return std::nullopt;
        for (int g = g2; g >= g1; --g) {
            const int byte = r.Byte();
            if (byte < 0) return std::nullopt;
            for (int j = 0; j < 8; ++j)
                dots.Rows[8 * (g - g1) + j][x] = byte & (1 << j);
        }
    }
    if (!r.Expect("\x1b*rB\x0c\x1b"
                  "E") ||
        r.at != bytes.size())
        return std::nullopt;
    return dots;
}

class GraphPrinting : public GraphWindowTest {
  protected:
    void SetUp() override {
        GraphWindowTest::SetUp();
        RegisterTableCommands();
        Graph().WindowActions = &ProgramActions;
    }
    void TearDown() override {
        BaseWindowType::SetGraphPrintProcedure(nullptr);
        GraphWindowTest::TearDown();
    }

    // Two drawn windows, the second on top of the first.
    GraphWindow* CoveredWindow() {
        GraphWindow* w = Make({{1, 2}, {3, 8}, {6, 4}, {9, 9}});
        EditFlags(*w, [&](PlotFlags& f) { f.JoinPoints = true; });
        w->Draw();
        GraphWindow* cover = Make({{1, 1}, {2, 2}});
        cover->Draw();
        EXPECT_NE(TopFrame(), w->Frame);
        return w;
    }

    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& m : messages)
            texts.push_back(m.text);
        return texts;
    }

    const testsupport::ScratchDir scratch{"ondivar-print"};
    const fs::path dir = scratch.Path();
};

TEST_F(GraphPrinting, TheRaisedWindowIsPrintedDotForDot) {
    struct Case {
        char kind;
        std::optional<Dots> (*decode)(const std::string&, const Rect&);
    } cases[] = {{'E', DecodeDotMatrix}, {'H', DecodeRaster}};
    for (const auto& c : cases) {
        const fs::path sink = dir / (std::string("lpt1-") + c.kind + ".prn");
        Settings.PrinterSinks[0] = sink.string();
        Settings.PrinterKind = c.kind;
        GraphWindow* w = CoveredWindow();
        const ViewPort before = GetViewSettings();
        w->ChooseMenuItem(3, 11); // the PNG prompt ends with the input: declined
        EXPECT_TRUE(Shown().empty()) << c.kind;
        EXPECT_EQ(TopFrame(), w->Frame) << c.kind << ": the window is raised before the dump";
        const ViewPort after = GetViewSettings();
        EXPECT_EQ((Rect{after.X1, after.Y1, after.X2, after.Y2}),
                  (Rect{before.X1, before.Y1, before.X2, before.Y2}));
        EXPECT_EQ(after.OriginX, before.OriginX);

        const Rect area = FrameScreenRect(w->Frame);
        const std::optional<Dots> dots = c.decode(ReadFile(sink), area);
        ASSERT_TRUE(dots) << c.kind << ": the stream does not decode for the window's rectangle";
        int printed = 0, mismatches = 0;
        for (int y = 0; y < dots->Area.Height(); ++y)
            for (int x = 0; x < dots->Area.Width(); ++x) {
                const bool dot = Pixel(dots->Area.X1 + x, dots->Area.Y1 + y) != White;
                printed += dot;
                mismatches += dot != dots->Rows[y][x];
            }
        EXPECT_EQ(mismatches, 0) << c.kind;
        EXPECT_GT(printed, 100) << c.kind << ": the graph and its chrome print";
        EXPECT_LT(printed, dots->Area.Width() * dots->Area.Height() / 2)
            << c.kind << ": the white paper stays blank";
        EXPECT_FALSE(fs::exists(dir / GraphPngName)) << c.kind;
        UseHeadlessBackend();
        messages.clear();
    }
}

TEST_F(GraphPrinting, APrinterThatFailsOrIsMissingGivesAMessageAndTheWindowsStay) {
    struct Case {
        const char* what;
        std::string sink;
        char kind;
        std::string message;
    } cases[] = {
        {"no printer", (dir / "absent" / "lpt1").string(), 'E',
         "imprimante indisponible : LPT1 (introuvable)~" + (dir / "absent" / "lpt1").string()},
        {"dot matrix, device full", "/dev/full", 'E',
         PrinterErrorMessage(PrinterErrorOutOfPaper, "LPT1", "/dev/full", ENOSPC)},
        {"raster, device full", "/dev/full", 'H',
         PrinterErrorMessage(PrinterErrorOutOfPaper, "LPT1", "/dev/full", ENOSPC)},
        {"columns, device full", "/dev/full", 'I',
         PrinterErrorMessage(PrinterErrorOutOfPaper, "LPT1", "/dev/full", ENOSPC)},
    };
    for (const auto& c : cases) {
        if (c.sink == "/dev/full" && !fs::exists("/dev/full")) continue;
        messages.clear();
        Settings.PrinterSinks[0] = c.sink;
        Settings.PrinterKind = c.kind;
        GraphWindow* w = CoveredWindow();
        const int frames = FrameCount();
        w->ChooseMenuItem(3, 11);
        ASSERT_EQ(messages.size(), 1u) << c.what;
        EXPECT_EQ(messages[0].text, c.message) << c.what;
        EXPECT_FALSE(messages[0].modal) << c.what;
        EXPECT_TRUE(w->IsOpen()) << c.what;
        EXPECT_EQ(FrameCount(), frames + 1) << c.what << ": the windows and the message box";
        UseHeadlessBackend();
    }
    EXPECT_FALSE(fs::exists(dir / "absent"));
}

// Reads an 8-bit palette PNG back as its indices.
std::optional<std::vector<std::vector<int>>> ReadPalettePng(const fs::path& path, int& width, int& height) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::optional<std::vector<std::vector<int>>> rows;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        width = static_cast<int>(png_get_image_width(png, info));
        height = static_cast<int>(png_get_image_height(png, info));
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
            std::vector<std::vector<int>> pixels;
            std::vector<png_byte> row(static_cast<std::size_t>(width));
            for (int y = 0; y < height; ++y) {
                png_read_row(png, row.data(), nullptr);
                pixels.emplace_back(row.begin(), row.end());
            }
            rows = std::move(pixels);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return rows;
}

TEST_F(GraphPrinting, ThePngOfferWritesTheWindowBesideItsData) {
    Settings.PrinterSinks[0] = (dir / "absent" / "lpt1").string();
    GraphWindow* w = CoveredWindow();
    w->FileName = (dir / "mesure.dif").string();
    ASSERT_TRUE(PushKeyName("enter")); // takes the name offered
    w->ChooseMenuItem(3, 11);
    const std::string unavailable =
        "imprimante indisponible : LPT1 (introuvable)~" + (dir / "absent" / "lpt1").string();
    EXPECT_EQ(Shown(), std::vector<std::string>{unavailable}) << "the PNG is offered even without a printer";

    // The message box may cover part of the window: closed, the window shows again whole.
    ASSERT_TRUE(PushKeyName("Esc"));
    RunEventsUntilIdle();

    int width = 0, height = 0;
    const auto png = ReadPalettePng(dir / GraphPngName, width, height);
    ASSERT_TRUE(png) << "no palette PNG beside the data";
    const Rect area = FrameScreenRect(w->Frame);
    ASSERT_EQ(width, area.Width());
    ASSERT_EQ(height, area.Height());
    int mismatches = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            mismatches += (*png)[y][x] != Pixel(area.X1 + x, area.Y1 + y);
    EXPECT_EQ(mismatches, 0);

    // A name the PNG cannot be written to is reported.
    messages.clear();
    std::ofstream(dir / "plain") << "x";
    ASSERT_TRUE(PushKeyName("home"));
    PushText("plain/");
    ASSERT_TRUE(PushKeyName("enter"));
    w->ChooseMenuItem(3, 11);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, unavailable);
    EXPECT_TRUE(messages[1].text.starts_with("Impossible de créer")) << messages[1].text;
    EXPECT_TRUE(w->IsOpen());
}

} // namespace
