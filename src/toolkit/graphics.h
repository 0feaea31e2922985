#pragma once
// The screen: a 640x480 framebuffer of 16-colour palette indices and the painter
// primitives that draw into it. Coordinates are pixels from the top left, relative to
// the viewport origin; every primitive clips to the viewport when clipping is on.

#include <cstdint>
#include <string>
#include <string_view>

namespace toolkit {

// Palette indices of the standard EGA/VGA palette.
enum Colour : std::uint8_t {
    Black = 0,
    Blue = 1,
    Green = 2,
    Cyan = 3,
    Red = 4,
    Magenta = 5,
    Brown = 6,
    LightGray = 7,
    DarkGray = 8,
    LightBlue = 9,
    LightGreen = 10,
    LightCyan = 11,
    LightRed = 12,
    LightMagenta = 13,
    Yellow = 14,
    White = 15,
};

struct Rgb {
    std::uint8_t R, G, B;
};
// The 16 palette entries as 8-bit red, green, blue.
const Rgb* Palette();

// A rectangle with inclusive corners; empty when X2 < X1 or Y2 < Y1.
struct Rect {
    int X1 = 0, Y1 = 0, X2 = -1, Y2 = -1;
    int Width() const { return X2 - X1 + 1; }
    int Height() const { return Y2 - Y1 + 1; }
    bool Empty() const { return X2 < X1 || Y2 < Y1; }
    bool Contains(int x, int y) const { return x >= X1 && x <= X2 && y >= Y1 && y <= Y2; }
    Rect Offset(int dx, int dy) const { return {X1 + dx, Y1 + dy, X2 + dx, Y2 + dy}; }
    Rect Intersect(const Rect& o) const;
    bool operator==(const Rect&) const = default;
};

inline constexpr int ScreenWidth = 640;
inline constexpr int ScreenHeight = 480;

// Start-up: sets the graphics defaults, creates the backend chosen by ONDIVAR_BACKEND
// (unless one was selected already) and installs the exit procedure that leaves
// graphics and prints the exit messages. Calling it again does nothing.
void RegisterScreenDrivers();
// The detected display: driver 9, mode 2 ("VGA640x480x16").
void DetectScreen(int& driver, int& mode);
std::string_view ScreenModeName();
int ScreenMaxX(); // 639
int ScreenMaxY(); // 479
// Leaves graphics (the SDL window is hidden); the framebuffer is kept, so
// EnterGraphics shows the screen as it was.
void LeaveGraphics();
void EnterGraphics();
bool GraphicsActive();

// Raw framebuffer, row-major, one palette index per byte, ScreenWidth*ScreenHeight.
const std::uint8_t* FrameBufferPixels();

// --- viewport -----------------------------------------------------------------------
struct ViewPort {
    int X1 = 0, Y1 = 0, X2 = ScreenWidth - 1, Y2 = ScreenHeight - 1; // screen clip rectangle
    bool Clip = true;
    int OriginX = 0, OriginY = 0; // screen position of drawing coordinate (0, 0)
};
// Drawing coordinates become relative to (x1, y1); with clip, nothing is drawn outside.
void SetViewPort(int x1, int y1, int x2, int y2, bool clip);
ViewPort GetViewSettings();
// Origin and clip set separately (BeginFrameDraw uses it: frame origin, clip rectangle).
void SetViewPortEx(const ViewPort& viewPort);
void ResetViewPort(); // whole screen, clip on, origin 0,0

// --- pixels and state ---------------------------------------------------------------
int GetPixel(int x, int y); // 0 to 15; 0 outside the screen
void PutPixel(int x, int y, int colour);
void SetColor(int colour); // drawing colour of lines, rectangles and text
int GetColor();
void SetFillColor(int colour); // colour of Bar
int GetFillColor();

enum LineStyle { SolidLine = 0, DottedLine = 1 };
enum LineThickness { NormWidth = 1, ThickWidth = 3 };
void SetLineStyle(LineStyle style, int thickness);
// Writing mode of lines and rectangles: 0 copy, 1 exclusive or.
void SetWriteMode(int mode);

// --- shapes (current colour, style, thickness) ------------------------------------------
void Line(int x1, int y1, int x2, int y2);
void MoveTo(int x, int y);
void LineTo(int x, int y); // from the current position, which then moves
void Rectangle(int x1, int y1, int x2, int y2);
void Circle(int x, int y, int radius);
// Filled rectangle in the fill colour.
void Bar(int x1, int y1, int x2, int y2);
// Filled rectangle in the given colour (viewport coordinates).
void FillBox(const Rect& rect, int colour);
// Moves the pixels of the rectangle up by that many pixels; the freed strip at the
// bottom keeps its old pixels (callers clear it with Bar).
void ScrollUp(const Rect& rect, int pixels);
// A raised (or sunken) 3-D box: light top-left edge, dark bottom-right edge, face colour.
void DrawRaisedBox(const Rect& rect, int face, bool sunken = false);

// --- export ---------------------------------------------------------------------------
// Writes the whole framebuffer, or the screen rectangle, as an 8-bit palette PNG.
// Returns an empty string on success, else a French error text naming the file.
std::string SavePng(const std::string& path);
std::string SavePng(const std::string& path, const Rect& screenRect);
// A picture of width x height palette indices, rows `stride` apart (0: width).
std::string SavePngPixels(const std::string& path, const std::uint8_t* pixels, int width, int height,
                          int stride = 0);

// --- off-screen pictures ----------------------------------------------------------------
// Between BeginOffscreen and EndOffscreen every primitive draws into the picture (width
// x height palette indices, row-major) instead of the screen, the viewport being the
// whole picture and frame drawing brackets too; line widths, PutPixel and the glyphs of
// the fonts (their advances and height) are `scale` times larger (1 to 8), so that a
// drawing made again at a larger size keeps its proportions. The screen, its viewport
// and its owner filter are as they were afterwards. Not nestable.
void BeginOffscreen(std::uint8_t* pixels, int width, int height, int scale);
void EndOffscreen();
bool OffscreenActive();
Rect OffscreenArea();
int DrawingScale(); // 1 outside an off-screen picture

} // namespace toolkit
