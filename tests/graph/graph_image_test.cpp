// The graph as an image: drawn again at a scale, written by "ex~P~orter le graphe",
// and the clipboard copy's refusal without a tool.

#include "graph_test_support.h"

#include "graph/graph_image.h"
#include "graph/graph_printing.h"

#include "test_support.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"
#include "windows/plain_dialogs.h"

#include <png.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

using namespace toolkit;
using namespace windows;
using namespace graph;

namespace {

namespace fs = std::filesystem;

class GraphImage : public GraphWindowTest {
  protected:
    // A joined diagonal on three columns, drawn.
    GraphWindow* Diagonal() {
        std::vector<GraphPoint> points;
        for (int i = 0; i <= 10; ++i)
            points.push_back({1.0L * i, 1.0L * i, 10.0L - i});
        GraphWindow* w = Make(points, 3);
        EditFlags(*w, [&](PlotFlags& f) { f.JoinPoints = true; });
        w->Draw();
        return w;
    }
};

std::vector<std::uint8_t> ScreenCopy() {
    return std::vector<std::uint8_t>(FrameBufferPixels(), FrameBufferPixels() + ScreenWidth * ScreenHeight);
}

TEST_F(GraphImage, AtScaleOneThePictureIsTheClientAreaAndTheScreenStays) {
    GraphWindow* w = Diagonal();
    const std::vector<std::uint8_t> screen = ScreenCopy();
    const std::optional<GraphPicture> picture = DrawGraphPicture(*w, 1, true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(ScreenCopy(), screen) << "drawing the picture touched the screen";
    const Rect client = ClientOnScreen(*w);
    ASSERT_EQ(picture->Width, client.Width());
    ASSERT_EQ(picture->Height, client.Height());
    int mismatches = 0;
    for (int y = 0; y < picture->Height; ++y)
        for (int x = 0; x < picture->Width; ++x)
            mismatches += picture->Pixels[y * picture->Width + x] != Pixel(client.X1 + x, client.Y1 + y);
    EXPECT_EQ(mismatches, 0);
    // The window keeps its own size and mapping: its points are found where they are.
    EXPECT_EQ(w->ClientWidth, client.Width());
    EXPECT_GT(Near(*w, LightRed, 5, 5, 1), 0);
}

TEST_F(GraphImage, LargerScalesDrawAgainWithScaledLinesMarksAndTexts) {
    GraphWindow* w = Diagonal();
    const std::optional<GraphPicture> one = DrawGraphPicture(*w, 1, true);
    ASSERT_TRUE(one);
    auto count = [](const GraphPicture& p, int colour) {
        int n = 0;
        for (std::uint8_t v : p.Pixels)
            n += v == colour;
        return n;
    };
    // The main axis, red, crosses the row of P = 5.5 (between two graduations) once:
    // its width is the scale.
    const int row = Screen(*w, 0, 5.5L).second - FrameOriginY(w->Frame);
    auto redRun = [&](const GraphPicture& p) {
        const int y = row * p.Height / one->Height;
        int run = 0;
        for (int x = 0; x < p.Width / 3; ++x)
            run += p.Pixels[y * p.Width + x] == Red;
        return run;
    };
    EXPECT_EQ(redRun(*one), 1);
    for (int scale : {2, 3, 4}) {
        const std::optional<GraphPicture> big = DrawGraphPicture(*w, scale, true);
        ASSERT_TRUE(big) << scale;
        EXPECT_EQ(big->Width, one->Width * scale);
        EXPECT_EQ(big->Height, one->Height * scale);
        EXPECT_EQ(redRun(*big), scale) << scale;
        // Areas grow by the square of the scale, within what rounding moves.
        for (int colour : {LightRed, Green, Black}) {
            const double ratio = static_cast<double>(count(*big, colour)) / count(*one, colour);
            EXPECT_GT(ratio, 0.6 * scale * scale) << scale << " colour " << colour;
            EXPECT_LT(ratio, 1.6 * scale * scale) << scale << " colour " << colour;
        }
        if (scale == 2) {
            // Not the small picture blown up: the diagonal is drawn at the full resolution.
            std::vector<std::uint8_t> doubled(big->Pixels.size());
            for (int y = 0; y < big->Height; ++y)
                for (int x = 0; x < big->Width; ++x)
                    doubled[y * big->Width + x] = one->Pixels[(y / 2) * one->Width + x / 2];
            EXPECT_NE(doubled, big->Pixels);
        }
    }
    // The window's own background, or white.
    w->SetAttribute(0x3E);
    w->Draw();
    const std::optional<GraphPicture> own = DrawGraphPicture(*w, 1, false);
    const std::optional<GraphPicture> white = DrawGraphPicture(*w, 1, true);
    ASSERT_TRUE(own && white);
    EXPECT_EQ(own->Pixels[0], Cyan);
    EXPECT_EQ(white->Pixels[0], White);
}

TEST_F(GraphImage, ExportAsksTheScaleThenTheFileAndWritesTheLargerPicture) {
    const testsupport::ScratchDir scratch("ondivar-image");
    ASSERT_TRUE(scratch.Ok());
    const fs::path dir = scratch.Path();
    GraphWindow* w = Diagonal();
    w->FileName = (dir / "mesure.csv").string();
    // The scale box: 3; then the name offered in the folder of the data.
    PushKeyName("End");
    PushKeyName("Backspace");
    PushText("3");
    PushKeyName("Enter");
    PushKeyName("Enter");
    w->ChooseMenuItem(3, 16);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, (dir / GraphPngName).c_str())) << "no PNG written";
    EXPECT_EQ(static_cast<int>(image.width), w->OuterWidth() * 3);
    EXPECT_EQ(static_cast<int>(image.height), w->OuterHeight() * 3);
    png_image_free(&image);

    // A scale out of range is refused in the box; Esc then writes nothing.
    fs::remove(dir / GraphPngName);
    PushKeyName("End");
    PushKeyName("Backspace");
    PushText("7");
    PushKeyName("Enter");
    PushKeyName("Esc");
    w->ChooseMenuItem(3, 16);
    EXPECT_FALSE(fs::exists(dir / GraphPngName));
}

TEST_F(GraphImage, ClipboardCopyWithoutAToolSaysHowToExport) {
    GraphWindow* w = Diagonal();
    const testsupport::ScopedEnv display("DISPLAY", std::nullopt);
    const testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_TRUE(ClipboardImageCommand().empty());
    ASSERT_TRUE(PushKeyName("ctrl+shift+c"));
    RunEventsUntilIdle();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, NoClipboardToolText);
    EXPECT_TRUE(w->IsOpen());
    // The box shows it to its last word (a 100-character text stopped at "par"), and
    // the item it names is the one that writes the PNG, as the menu spells it.
    const PlainBox* box = Attached<PlainBox>(TopFrame());
    ASSERT_NE(box, nullptr);
    std::string shown;
    for (const PlainBox::Line& line : box->Lines)
        shown += line.Text + " ";
    EXPECT_NE(shown.find("(menu Exploiter)."), std::string::npos) << shown;
    std::string label;
    for (const MenuItemInfo& item : MenuItems(BarEntryMenu(WindowMenuBar(w->Record), 3)))
        if (item.Number == 16) label = item.Label;
    std::string plain;
    for (const char c : label)
        if (c != '~') plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(plain, "exporter le graphe");
    EXPECT_NE(shown.find("« " + plain + " »"), std::string::npos) << shown;
}

} // namespace
