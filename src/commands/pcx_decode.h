#pragma once
// PCX images: the decoder (version 0 to 5, RLE; 1 bit in 1 to 4 planes, 2, 4 or 8 bits
// in one plane with the header's or the trailing 256-colour palette, 8 bits in 3 planes
// as true colour) and the reduction to the 16-colour screen palette by nearest colour.

#include "core/expected.h"
#include "toolkit/graphics.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace commands {

struct RgbImage {
    int Width = 0, Height = 0;
    std::vector<toolkit::Rgb> Pixels; // row-major
};

// Largest image the decoder takes, in pixels on each side and in all.
inline constexpr int PcxMaxSide = 8192;
inline constexpr long PcxMaxPixels = 16L * 1024 * 1024;

// The image, or a French reason when the bytes are not a PCX image it can read.
[[nodiscard]] core::Expected<RgbImage> DecodePcx(std::span<const std::uint8_t> bytes);

// The palette index (0 to 15) nearest to the colour; the lowest index on a tie.
std::uint8_t NearestPaletteColour(toolkit::Rgb colour);

struct PaletteImage {
    int Width = 0, Height = 0;
    std::vector<std::uint8_t> Pixels; // palette indices, row-major
};
PaletteImage ReduceToPalette(const RgbImage& image);

// The largest PCX file read: above the largest image the decoder takes, stored raw.
inline constexpr std::size_t PcxMaxFileBytes = std::size_t{64} << 20;

// Reads and decodes a file: the image, or a French reason naming the file, which must be
// a regular file (a pipe is refused, never waited on) of at most PcxMaxFileBytes.
[[nodiscard]] core::Expected<PaletteImage> LoadPcxFile(const std::string& path);

} // namespace commands
