#pragma once
// The toolkit's screen as the dumps' pixel source: GetPixel and the viewport calls of
// the framebuffer the program draws into.

#include "print/dump.h"

namespace print {

class ToolkitScreen final : public PixelSource {
  public:
    int ScreenMaxX() const override;
    int ScreenMaxY() const override;
    toolkit::ViewPort GetViewSettings() const override;
    void SetViewSettings(const toolkit::ViewPort& viewPort) override;
    int GetPixel(int x, int y) const override;
};

// DumpScreen on the toolkit's screen.
platform::PrinterStatus DumpToolkitScreen(const PrintRectangle& area, const DumpRequest& request);

} // namespace print
