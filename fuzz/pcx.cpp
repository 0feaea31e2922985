// Decodes any bytes as a PCX image: the decoder must refuse cleanly with a reason, or
// give an image whose pixels match its size, within the limits, and reduce it to
// palette indices below 16.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "commands/pcx_decode.h"

using namespace toolkit;
using namespace commands;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::Expected<RgbImage> decoded = DecodePcx(std::span<const std::uint8_t>(data, size));
    if (!decoded) {
        if (decoded.message().empty()) std::abort();
        return 0;
    }
    const RgbImage& image = *decoded;
    if (image.Width <= 0 || image.Height <= 0 || image.Width > PcxMaxSide || image.Height > PcxMaxSide ||
        image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height)
        std::abort();
    const PaletteImage reduced = ReduceToPalette(image);
    if (reduced.Pixels.size() != image.Pixels.size()) std::abort();
    for (std::uint8_t index : reduced.Pixels)
        if (index > 15) std::abort();
    return 0;
}
