#pragma once
// A screen in memory for the dump tests, with the toolkit's viewport rules: GetPixel
// is relative to the viewport's origin and reads 0 outside the screen.

#include "print/dump.h"

#include <cstdint>
#include <vector>

class MemoryScreen final : public print::PixelSource {
  public:
    MemoryScreen() : m_pixels(toolkit::ScreenWidth * toolkit::ScreenHeight, 15) {}

    int ScreenMaxX() const override { return toolkit::ScreenWidth - 1; }
    int ScreenMaxY() const override { return toolkit::ScreenHeight - 1; }
    toolkit::ViewPort GetViewSettings() const override { return m_viewPort; }
    void SetViewSettings(const toolkit::ViewPort& viewPort) override { m_viewPort = viewPort; }
    int GetPixel(int x, int y) const override {
        ++reads;
        return At(x + m_viewPort.OriginX, y + m_viewPort.OriginY);
    }

    int At(int x, int y) const {
        if (x < 0 || y < 0 || x >= toolkit::ScreenWidth || y >= toolkit::ScreenHeight) return 0;
        return m_pixels[static_cast<std::size_t>(y * toolkit::ScreenWidth + x)];
    }
    void Set(int x, int y, int colour) {
        m_pixels[static_cast<std::size_t>(y * toolkit::ScreenWidth + x)] = static_cast<std::uint8_t>(colour);
    }
    void SetViewPort(int x1, int y1, int x2, int y2) {
        m_viewPort = toolkit::ViewPort{x1, y1, x2, y2, true, x1, y1};
    }
    // Half paper (15), the rest spread over the other colours, 7 (another paper) included.
    void FillPattern() {
        std::uint32_t state = 12345;
        for (auto& p : m_pixels) {
            state = state * 1103515245u + 12345u;
            const unsigned r = (state >> 16) & 0x1F;
            p = static_cast<std::uint8_t>(r < 16 ? 15 : r - 16);
        }
    }

    mutable long reads = 0;

  private:
    std::vector<std::uint8_t> m_pixels;
    toolkit::ViewPort m_viewPort;
};
