#pragma once
// An image shown in a box of the screen: the scale that fits it with its aspect kept and
// centres it, the way between the box's pixels and the image's, and the image made into
// a few grey levels by ordered dithering (the screen has four greys: black, dark grey,
// light grey, white).

#include <cstdint>
#include <vector>

#include "video/image.h"

namespace video {

struct ImageView {
    double Scale = 1;          // box pixels per image pixel
    int Left = 0, Top = 0;     // where the image's top-left corner falls in the box
    int Width = 0, Height = 0; // the image's size in the box

    // The image of imageWidth x imageHeight pixels as large as the box allows, aspect kept, centred.
    static ImageView Fit(int imageWidth, int imageHeight, int boxWidth, int boxHeight);
    // Box pixel to image pixel coordinates, and back (pixel centres to pixel centres).
    Point ToImage(int boxX, int boxY) const;
    Point ToBox(Point image) const;
    bool Contains(int boxX, int boxY) const {
        return boxX >= Left && boxX < Left + Width && boxY >= Top && boxY < Top + Height;
    }
};

// The image as shown by the view: Width x Height levels from 0 (black) to levels - 1
// (white), row by row, each box pixel the mean of the image pixels under it, dithered
// with a 4 x 4 ordered (Bayer) matrix so that a region's mean level stays that of the image.
std::vector<std::uint8_t> DitheredLevels(const GreyImage& image, const ImageView& view, int levels);

} // namespace video
