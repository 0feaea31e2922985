#include "print/toolkit_screen.h"

int ToolkitScreen::ScreenMaxX() const {
    return ::ScreenMaxX();
}
int ToolkitScreen::ScreenMaxY() const {
    return ::ScreenMaxY();
}
ViewPort ToolkitScreen::GetViewSettings() const {
    return ::GetViewSettings();
}
void ToolkitScreen::SetViewSettings(const ViewPort& viewPort) {
    ::SetViewPortEx(viewPort);
}
int ToolkitScreen::GetPixel(int x, int y) const {
    return ::GetPixel(x, y);
}

PrinterStatus DumpToolkitScreen(const PrintRectangle& area) {
    ToolkitScreen screen;
    return DumpScreen(screen, area);
}
