// Fitting an image into a box, and dithering it to the screen's greys.

#include "video/view.h"

#include <algorithm>
#include <cmath>

namespace video {

ImageView ImageView::Fit(int imageWidth, int imageHeight, int boxWidth, int boxHeight) {
    ImageView view;
    // An empty image or box gives the default view: its size is 0, so Contains is false
    // everywhere, and its scale of 1 keeps ToImage from dividing by zero.
    if (imageWidth <= 0 || imageHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) return view;
    // The tighter direction decides: 640 x 480 in a box of 320 x 200 takes 0.4167 from the height,
    // which gives 267 x 200 with Left 26 and Top 0.
    view.Scale =
        std::min(static_cast<double>(boxWidth) / imageWidth, static_cast<double>(boxHeight) / imageHeight);
    // A very thin image would round to 0 pixels; it keeps at least one.
    view.Width = std::clamp(static_cast<int>(std::lround(imageWidth * view.Scale)), 1, boxWidth);
    view.Height = std::clamp(static_cast<int>(std::lround(imageHeight * view.Scale)), 1, boxHeight);
    view.Left = (boxWidth - view.Width) / 2;
    view.Top = (boxHeight - view.Height) / 2;
    return view;
}

Point ImageView::ToImage(int boxX, int boxY) const {
    // The halves move from pixel centres to corners and back: at scale 0.5 with Left 0, box column
    // 0 covers image columns 0 and 1 and gives 0.5. The result may lie outside the image.
    return {(boxX - Left + 0.5) / Scale - 0.5, (boxY - Top + 0.5) / Scale - 0.5};
}

Point ImageView::ToBox(Point image) const {
    return {(image.X + 0.5) * Scale - 0.5 + Left, (image.Y + 0.5) * Scale - 0.5 + Top};
}

std::vector<std::uint8_t> DitheredLevels(const GreyImage& image, const ImageView& view, int levels) {
    static constexpr int Bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    std::vector<std::uint8_t> out(static_cast<std::size_t>(view.Width) *
                                  static_cast<std::size_t>(view.Height));
    if (image.Width <= 0 || image.Height <= 0 || levels < 2) return out;
    // The image columns and rows under each box column and row.
    auto span = [&](int i, int size) {
        // At scale 0.5, i = 3 covers pixels 6 to 7; at scale 2 it covers pixel 1 alone. The last
        // is never before the first, so the mean below has at least one pixel to divide by.
        const int a = std::clamp(static_cast<int>(std::floor(i / view.Scale)), 0, size - 1);
        const int b = std::clamp(static_cast<int>(std::ceil((i + 1) / view.Scale)) - 1, a, size - 1);
        return std::pair{a, b};
    };
    std::vector<std::pair<int, int>> columns(static_cast<std::size_t>(view.Width));
    for (int x = 0; x < view.Width; ++x)
        columns[static_cast<std::size_t>(x)] = span(x, image.Width);
    for (int y = 0; y < view.Height; ++y) {
        const auto [r0, r1] = span(y, image.Height);
        for (int x = 0; x < view.Width; ++x) {
            const auto [c0, c1] = columns[static_cast<std::size_t>(x)];
            int sum = 0;
            for (int r = r0; r <= r1; ++r)
                for (int c = c0; c <= c1; ++c)
                    sum += image.At(c, r);
            const double mean = static_cast<double>(sum) / ((r1 - r0 + 1) * (c1 - c0 + 1));
            const double level = mean / 255.0 * (levels - 1);
            // The thresholds run from 1/32 to 31/32. With 4 levels, a mean of 100 gives level
            // 1.176, which passes 3 of the 16 thresholds: 3 pixels in 16 get 2 and the others 1.
            const double threshold = (Bayer[y & 3][x & 3] + 0.5) / 16.0;
            const int base = static_cast<int>(std::floor(level));
            const int chosen = std::min(levels - 1, base + (level - base > threshold ? 1 : 0));
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(view.Width) +
                static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(chosen);
        }
    }
    return out;
}

} // namespace video
