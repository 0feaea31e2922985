#include "print/toolkit_screen.h"

using namespace platform;
using namespace toolkit;

namespace print {

int ToolkitScreen::ScreenMaxX() const {
    return toolkit::ScreenMaxX();
}
int ToolkitScreen::ScreenMaxY() const {
    return toolkit::ScreenMaxY();
}
ViewPort ToolkitScreen::GetViewSettings() const {
    return toolkit::GetViewSettings();
}
void ToolkitScreen::SetViewSettings(const ViewPort& viewPort) {
    toolkit::SetViewPortEx(viewPort);
}
int ToolkitScreen::GetPixel(int x, int y) const {
    return toolkit::GetPixel(x, y);
}

PrinterStatus DumpToolkitScreen(const PrintRectangle& area, const DumpRequest& request) {
    ToolkitScreen screen;
    return DumpScreen(screen, area, request);
}

} // namespace print
