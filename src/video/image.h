#pragma once
// One decoded image of a film in grey levels, and a point in its pixel coordinates.
// Pixel coordinates count from the image's top-left pixel, x to the right and y downward;
// a pixel's centre has whole coordinates.

#include <cstdint>
#include <vector>

namespace video {

struct Point {
    double X = 0;
    double Y = 0;
};

struct GreyImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels; // Width * Height levels (0 black, 255 white), row by row from the top

    GreyImage() = default;
    GreyImage(int width, int height, std::uint8_t level = 0)
        : Width(width), Height(height),
          Pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), level) {}
    std::uint8_t At(int x, int y) const {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
    std::uint8_t& At(int x, int y) {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
};

} // namespace video
