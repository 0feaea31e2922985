#pragma once
// The graphics dump: the screen read back pixel by pixel and sent to a printer in one
// of three families chosen by the request's Kind: 'H' raster graphics (page printers),
// 'I' 4-digit-counted columns, anything else 8-dot bit-image bands. The
// dumps read pixels through a PixelSource (the toolkit's screen in the program, a
// small screen in memory in tests) and write through the platform printer channel.

#include "platform/printer.h"
#include "toolkit/graphics.h"

#include <cstdint>
#include <string>

namespace print {

// What the dumps need of a screen: its size, the viewport (saved, set, restored) and
// GetPixel in coordinates relative to the viewport's origin, 0 outside the screen.
class PixelSource {
  public:
    virtual ~PixelSource() = default;
    virtual int ScreenMaxX() const = 0;
    virtual int ScreenMaxY() const = 0;
    virtual toolkit::ViewPort GetViewSettings() const = 0;
    virtual void SetViewSettings(const toolkit::ViewPort& viewPort) = 0;
    virtual int GetPixel(int x, int y) const = 0;
};

// The screen rectangle (inclusive corners) printed by the 'H' and 'I' dumps; the
// whole screen unless the caller says otherwise.
struct PrintRectangle {
    std::int16_t X1 = 0, Y1 = 0, X2 = toolkit::ScreenWidth - 1, Y2 = toolkit::ScreenHeight - 1;
};

// What a dump prints on: the family, the device, the colour printed as blank paper by
// the 'H' and 'I' dumps, and the sinks the device names stand for.
struct DumpRequest {
    char Kind = 'E';
    std::string Device = "LPT1";
    std::uint8_t PaperColour = 15;
    platform::PrinterSinkTable Sinks;
};

// Checks that the printer is ready ("imprimante indisponible" otherwise), then prints
// by the request's Kind with the viewport set to the whole screen ('H', 'I') or the
// current viewport (the dot-matrix dump with mode 1 and paper 15); 'H' and 'I' print
// `area`. The viewport is the same afterwards. A printer failure stops the dump and is
// returned; the sink is closed.
platform::PrinterStatus DumpScreen(PixelSource& screen, const PrintRectangle& area,
                                   const DumpRequest& request);

// Prints the current viewport in 8-dot bands through the shared printer channel,
// bound to LPTn for the last character n of the request's Device (when that is a
// digit; otherwise the channel is bound to the device name itself). Modes -4 to 7;
// any other mode prints nothing. A dot is a pixel whose colour differs from paper.
platform::PrinterStatus DumpDotMatrix(PixelSource& screen, int mode, std::uint8_t paper,
                                      const DumpRequest& request);

// Print `area` to the request's Device with its PaperColour as paper:
// 'I' columns, bit 0 the top row of each band; 'H' raster rows, one per screen column
// from the bottom of the area to its top (the area turned a quarter turn clockwise),
// rows below the last complete 8-row group left out.
platform::PrinterStatus DumpColumns(PixelSource& screen, const PrintRectangle& area,
                                    const DumpRequest& request);
platform::PrinterStatus DumpRaster(PixelSource& screen, const PrintRectangle& area,
                                   const DumpRequest& request);

} // namespace print
