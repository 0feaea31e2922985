// The toolkit adapter: a dump of the toolkit's framebuffer gives the same bytes as a
// dump of the same pixels in memory, under a viewport whose origin is not the screen's,
// and leaves the toolkit's viewport as it was.

#include "memory_screen.h"
#include "print/toolkit_screen.h"
#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace platform;
using namespace toolkit;
using namespace print;

namespace fs = std::filesystem;

namespace {

// The file's bytes; the file is removed.
std::string TakeFile(const fs::path& path) {
    std::string bytes = testsupport::ReadFile(path);
    fs::remove(path);
    return bytes;
}

TEST(ToolkitScreenTest, DumpsMatchTheInMemoryScreen) {
    const testsupport::ScratchDir scratch("ondv-tkdump");
    ASSERT_TRUE(scratch.Ok());
    const fs::path root = scratch.Path();
    const fs::path out = root / "printer.out";
    DumpRequest request;
    request.Sinks[0] = out.string();

    UseHeadlessBackend();
    ResetViewPort();
    MemoryScreen memory;
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            const int colour = (x * 7 + y * 3 + (x * y) % 5) % 16;
            PutPixel(x, y, colour);
            memory.Set(x, y, colour);
        }
    ASSERT_EQ(GetPixel(10, 20), memory.At(10, 20));

    SetViewPort(100, 50, 300, 250, true);
    memory.SetViewPort(100, 50, 300, 250);
    const ViewPort before = GetViewSettings();
    const PrintRectangle area{20, 30, 250, 120};

    for (char kind : {'E', 'H', 'I'}) {
        request.Kind = kind;
        const PrinterStatus fromToolkit = DumpToolkitScreen(area, request);
        ASSERT_TRUE(fromToolkit.has_value()) << fromToolkit.message();
        const std::string toolkitBytes = TakeFile(out);
        ASSERT_TRUE(DumpScreen(memory, area, request).has_value());
        const std::string memoryBytes = TakeFile(out);
        EXPECT_GT(toolkitBytes.size(), 100u) << kind;
        EXPECT_EQ(toolkitBytes, memoryBytes) << "dump " << kind;

        const ViewPort after = GetViewSettings();
        EXPECT_TRUE(after.X1 == before.X1 && after.Y1 == before.Y1 && after.X2 == before.X2 &&
                    after.Y2 == before.Y2 && after.Clip == before.Clip && after.OriginX == before.OriginX &&
                    after.OriginY == before.OriginY)
            << "viewport restored after dump " << kind;
    }
}

} // namespace
