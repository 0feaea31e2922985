#include "dialog_text.h"

#include "toolkit/graphics.h"
#include "toolkit/testing.h"

#include <vector>

using namespace toolkit;

namespace e2e {

bool ShowsTextInFont(const Image& image, std::string_view text, FontId font, bool proportional) {
    UseHeadlessBackend();
    SelectFont(font);
    SetProportional(proportional);
    SetTextJustify(0, 2);
    const int width = TextWidth(text), height = FontHeight();
    const int x0 = 4, y0 = 4;
    SetFillColor(0);
    Bar(0, 0, width + 2 * x0, height + 2 * y0);
    DrawText(x0, y0, 15, CopyMode, text);
    std::vector<bool> ink(static_cast<std::size_t>(width) * height);
    int firstX = -1, firstY = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            ink[static_cast<std::size_t>(y) * width + x] = GetPixel(x0 + x, y0 + y) == 15;
            if (firstX < 0 && ink[static_cast<std::size_t>(y) * width + x]) firstX = x, firstY = y;
        }
    if (firstX < 0) return false;
    for (int oy = 0; oy + height <= image.Height; ++oy)
        for (int ox = 0; ox + width <= image.Width; ++ox) {
            const std::uint32_t colour = image.At(ox + firstX, oy + firstY);
            bool match = true;
            for (int y = 0; y < height && match; ++y)
                for (int x = 0; x < width && match; ++x)
                    match =
                        (image.At(ox + x, oy + y) == colour) == ink[static_cast<std::size_t>(y) * width + x];
            if (match) return true;
        }
    return false;
}

} // namespace e2e
