#include "commands/pcx_viewer.h"

#include <algorithm>

using namespace core;
using namespace toolkit;

namespace commands {

// --- the window ------------------------------------------------------------------------

namespace {

constexpr int WindowLeft = 10, WindowTop = 20;
constexpr int ChromeWidth = 2 * BorderWidth;
constexpr int ChromeHeight = TitleBarHeight + 1 + 2 * BorderWidth;

int ShrinkFor(const PaletteImage& image) {
    const int roomW = ScreenWidth - WindowLeft - ChromeWidth;
    const int roomH = ScreenHeight - WindowTop - ChromeHeight;
    int shrink = 1;
    while ((image.Width + shrink - 1) / shrink > roomW || (image.Height + shrink - 1) / shrink > roomH)
        ++shrink;
    return shrink;
}

Rect PlaceFor(const PaletteImage& image) {
    const int s = ShrinkFor(image);
    const int w = std::max(120, (image.Width + s - 1) / s + ChromeWidth);
    const int h = std::max(40, (image.Height + s - 1) / s + ChromeHeight);
    return {WindowLeft, WindowTop, WindowLeft + w - 1, WindowTop + h - 1};
}

} // namespace

PcxWindow::PcxWindow(PaletteImage image, std::string_view title)
    : BaseWindowType(PlaceFor(image).X1, PlaceFor(image).Y1, PlaceFor(image).X2, PlaceFor(image).Y2,
                     NotOpened),
      m_image(std::move(image)), m_shrink(ShrinkFor(m_image)) {
    SetTitle(String40(title));
}

void PcxWindow::Draw() {
    BaseWindowType::Draw();
    BeginDrawing();
    const int w = std::min(ClientWidth, (m_image.Width + m_shrink - 1) / m_shrink);
    const int h = std::min(ClientHeight, (m_image.Height + m_shrink - 1) / m_shrink);
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row =
            m_image.Pixels.data() + static_cast<std::size_t>(y) * m_shrink * m_image.Width;
        for (int x = 0; x < w; ++x)
            PutPixel(x, y, row[static_cast<std::size_t>(x) * m_shrink]);
    }
    EndDrawing();
}

int PcxWindow::HandleKey(Event& event) {
    if (event.Kind != EventKind::Key || event.Key != KeyCode(0, ScanEsc)) return 0;
    CloseRequest();
    return 1;
}

} // namespace commands
