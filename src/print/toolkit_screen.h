#pragma once
// The toolkit's screen as the dumps' pixel source: GetPixel and the viewport calls of
// the framebuffer the program draws into.

#include "print/dump.h"

class ToolkitScreen final : public PixelSource {
  public:
    int ScreenMaxX() const override;
    int ScreenMaxY() const override;
    ViewPort GetViewSettings() const override;
    void SetViewSettings(const ViewPort& viewPort) override;
    int GetPixel(int x, int y) const override;
};

// DumpScreen on the toolkit's screen.
PrinterStatus DumpToolkitScreen(const PrintRectangle& area);
