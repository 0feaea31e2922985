// The framebuffer and the painter primitives.

#include "toolkit/graphics.h"

#include "core/halt.h"
#include "toolkit/backend.h"
#include "toolkit/context.h"
#include "toolkit/memory.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace core;

namespace toolkit {

namespace {

// What the pixel loops need of the drawing state, copied once per primitive into a local:
// the compiler can then keep it in registers, where every pixel written into the
// context's own buffers would otherwise make it read the state again.
struct PixelSink {
    ViewPort view;
    std::uint8_t* target;
    int width, height;
    bool limited; // the paint limit applies (the screen is the target)
    Rect limit;
    int filter;
    const std::uint8_t* owner;
};

PixelSink Sink() {
    const auto& g = Ctx().graphics;
    // The paint limit is the screen's: an off-screen picture is drawn whole.
    return {g.view,
            g.target,
            g.targetWidth,
            g.targetHeight,
            g.limited && g.target == Ctx().pixels.screen,
            g.limit,
            g.ownerFilter,
            Ctx().pixels.owner};
}

inline void WritePixel(std::uint8_t& px, int colour, int mode) {
    switch (mode) {
    case 0:
        px = static_cast<std::uint8_t>(colour & 15);
        break;
    case 1:
        px = static_cast<std::uint8_t>((px ^ colour) & 15);
        break;
    case 2:
        px = static_cast<std::uint8_t>((px | colour) & 15);
        break;
    case 3:
        px = static_cast<std::uint8_t>((px & colour) & 15);
        break;
    default:
        px = static_cast<std::uint8_t>(~colour & 15);
        break;
    }
}

// Writes one pixel in screen coordinates, honouring the clip and the owner filter.
inline void Plot(const PixelSink& s, int sx, int sy, int colour, int mode) {
    if (sx < s.view.X1 || sx > s.view.X2 || sy < s.view.Y1 || sy > s.view.Y2) return;
    if (sx < 0 || sy < 0 || sx >= s.width || sy >= s.height) return;
    if (s.limited && (sx < s.limit.X1 || sx > s.limit.X2 || sy < s.limit.Y1 || sy > s.limit.Y2)) return;
    const long p = static_cast<long>(sy) * s.width + sx;
    if (s.filter >= 0 && s.owner[p] != s.filter) return;
    WritePixel(s.target[p], colour, mode);
}

// The same for a lone pixel (PutPixel), read straight from the drawing state: copying
// the state first would cost more than the pixel.
inline void PlotOne(int sx, int sy, int colour) {
    const auto& g = Ctx().graphics;
    if (sx < g.view.X1 || sx > g.view.X2 || sy < g.view.Y1 || sy > g.view.Y2) return;
    if (sx < 0 || sy < 0 || sx >= g.targetWidth || sy >= g.targetHeight) return;
    // The paint limit is the screen's: an off-screen picture is drawn whole.
    if (g.limited && g.target == Ctx().pixels.screen &&
        (sx < g.limit.X1 || sx > g.limit.X2 || sy < g.limit.Y1 || sy > g.limit.Y2))
        return;
    const long p = static_cast<long>(sy) * g.targetWidth + sx;
    if (g.ownerFilter >= 0 && Ctx().pixels.owner[p] != g.ownerFilter) return;
    WritePixel(g.target[p], colour, 0);
}

Rect ClipRect() {
    auto& g = Ctx().graphics;
    Rect r{g.view.X1, g.view.Y1, g.view.X2, g.view.Y2};
    if (!g.view.Clip) r = {0, 0, g.targetWidth - 1, g.targetHeight - 1};
    r = r.Intersect({0, 0, g.targetWidth - 1, g.targetHeight - 1});
    return g.target == Ctx().pixels.screen ? r.Intersect(g.limit) : r;
}

// Lines wholly inside the clip rectangle: no per-pixel bounds test.
template <bool Xor, bool Filtered>
void FastLine(const PixelSink& s, int x1, int y1, int x2, int y2, std::uint8_t colour) {
    std::uint8_t* const target = s.target;
    const std::uint8_t* const owner = s.owner;
    const int filter = s.filter;
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const long sy = y1 < y2 ? s.width : -s.width;
    long p = static_cast<long>(y1) * s.width + x1;
    const long end = static_cast<long>(y2) * s.width + x2;
    int err = dx + dy;
    for (;;) {
        if (!Filtered || owner[p] == filter) {
            if (Xor)
                target[p] = static_cast<std::uint8_t>((target[p] ^ colour) & 15);
            else
                target[p] = colour;
        }
        if (p == end) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            p += sx;
        }
        if (e2 <= dx) {
            err += dx;
            p += sy;
        }
    }
}

void ThinLine(int x1, int y1, int x2, int y2, unsigned& patternBit) {
    const auto& g = Ctx().graphics;
    const int ax = x1 + g.view.OriginX, ay = y1 + g.view.OriginY, bx = x2 + g.view.OriginX,
              by = y2 + g.view.OriginY;
    const Rect clip = ClipRect();
    // A segment wholly outside the clip draws nothing (a repaint limited to a small
    // rectangle skips most of a 10,921-point curve this way).
    if (std::max(ax, bx) < clip.X1 || std::min(ax, bx) > clip.X2 || std::max(ay, by) < clip.Y1 ||
        std::min(ay, by) > clip.Y2)
        return;
    const PixelSink sink = Sink();
    if (g.lineStyle == SolidLine) {
        if (std::min(ax, bx) >= clip.X1 && std::max(ax, bx) <= clip.X2 && std::min(ay, by) >= clip.Y1 &&
            std::max(ay, by) <= clip.Y2) {
            const auto c = static_cast<std::uint8_t>(g.drawColour);
            if (g.writeMode == 1) {
                if (g.ownerFilter >= 0)
                    FastLine<true, true>(sink, ax, ay, bx, by, c);
                else
                    FastLine<true, false>(sink, ax, ay, bx, by, c);
            } else {
                if (g.ownerFilter >= 0)
                    FastLine<false, true>(sink, ax, ay, bx, by, c);
                else
                    FastLine<false, false>(sink, ax, ay, bx, by, c);
            }
            return;
        }
    }
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    const bool dotted = g.lineStyle == DottedLine;
    const int colour = g.drawColour, mode = g.writeMode;
    for (;;) {
        if (!dotted || ((0xCCCCu >> (15 - (patternBit & 15))) & 1u))
            Plot(sink, x1 + sink.view.OriginX, y1 + sink.view.OriginY, colour, mode);
        ++patternBit;
        if (x1 == x2 && y1 == y2) break;
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// Fast horizontal span in screen coordinates, already clipped.
inline void Span(int sy, int sx1, int sx2, int colour) {
    auto& g = Ctx().graphics;
    std::uint8_t* row = g.target + static_cast<long>(sy) * g.targetWidth;
    if (g.ownerFilter < 0) {
        std::memset(row + sx1, colour & 15, static_cast<std::size_t>(sx2 - sx1 + 1));
        return;
    }
    const std::uint8_t* own = Ctx().pixels.owner + sy * ScreenWidth;
    const int filter = g.ownerFilter;
    for (int x = sx1; x <= sx2; ++x)
        if (own[x] == filter) row[x] = static_cast<std::uint8_t>(colour & 15);
}
} // namespace

void SetOwnerFilter(int ownerIndex) {
    // A kept image is drawn whole: the owner map is the screen's.
    if (Ctx().graphics.imageCanvas) return;
    Ctx().graphics.ownerFilter = ownerIndex;
}
void SetPaintLimit(const Rect& screenRect) {
    auto& g = Ctx().graphics;
    const Rect screen{0, 0, ScreenWidth - 1, ScreenHeight - 1};
    g.limit = screenRect.Empty() ? screen : screenRect.Intersect(screen);
    g.limited = !screenRect.Empty();
    if (g.limit.Empty()) g.limit = {1, 1, 0, 0}; // off the screen: draws nothing
}
int OwnerFilter() {
    return Ctx().graphics.ownerFilter;
}
void MarkOwner(const Rect& screenRect, std::uint8_t owner) {
    const Rect r = screenRect.Intersect({0, 0, ScreenWidth - 1, ScreenHeight - 1});
    for (int y = r.Y1; y <= r.Y2; ++y)
        std::memset(Ctx().pixels.owner + y * ScreenWidth + r.X1, owner, static_cast<std::size_t>(r.Width()));
}

Rect Rect::Intersect(const Rect& o) const {
    return {std::max(X1, o.X1), std::max(Y1, o.Y1), std::min(X2, o.X2), std::min(Y2, o.Y2)};
}

const Rgb* Palette() {
    static const Rgb palette[16] = {
        {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
        {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
        {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
    };
    return palette;
}

void RegisterScreenDrivers() {
    auto& g = Ctx().graphics;
    if (g.driversRegistered) return;
    g.driversRegistered = true;
    SetExitMessagesPrintedByExitProcedure(true);
    AddExitProcedure([] {
        LeaveGraphics();
        PrintExitMessages();
    });
    (void)CurrentBackend();
    InstallMemoryFailureHook();
}

void DetectScreen(int& driver, int& mode) {
    driver = 9;
    mode = 2;
}
std::string_view ScreenModeName() {
    return "VGA640x480x16";
}
int ScreenMaxX() {
    return ScreenWidth - 1;
}
int ScreenMaxY() {
    return ScreenHeight - 1;
}

void LeaveGraphics() {
    auto& g = Ctx().graphics;
    if (!g.graphicsActive) return;
    g.graphicsActive = false;
    if (HasBackend()) CurrentBackend().ShowWindow(false);
}
void EnterGraphics() {
    auto& g = Ctx().graphics;
    if (g.graphicsActive) return;
    g.graphicsActive = true;
    if (HasBackend()) {
        CurrentBackend().ShowWindow(true);
        toolkit::Present();
    }
}
bool GraphicsActive() {
    return Ctx().graphics.graphicsActive;
}

const std::uint8_t* FrameBufferPixels() {
    return Ctx().pixels.screen;
}

void SetViewPort(int x1, int y1, int x2, int y2, bool clip) {
    auto& g = Ctx().graphics;
    g.view.X1 = std::max(0, x1);
    g.view.Y1 = std::max(0, y1);
    g.view.X2 = std::min(g.targetWidth - 1, x2);
    g.view.Y2 = std::min(g.targetHeight - 1, y2);
    g.view.Clip = clip;
    g.view.OriginX = x1;
    g.view.OriginY = y1;
    if (!clip) {
        g.view.X1 = 0;
        g.view.Y1 = 0;
        g.view.X2 = g.targetWidth - 1;
        g.view.Y2 = g.targetHeight - 1;
    }
    g.curX = g.curY = 0;
}
ViewPort GetViewSettings() {
    return Ctx().graphics.view;
}
void SetViewPortEx(const ViewPort& viewPort) {
    Ctx().graphics.view = viewPort;
}
void ResetViewPort() {
    Ctx().graphics.view = ViewPort{};
}

int GetPixel(int x, int y) {
    auto& g = Ctx().graphics;
    const int sx = x + g.view.OriginX, sy = y + g.view.OriginY;
    if (sx < 0 || sy < 0 || sx >= g.targetWidth || sy >= g.targetHeight) return 0;
    return g.target[static_cast<long>(sy) * g.targetWidth + sx];
}
void PutPixel(int x, int y, int colour) {
    const auto& g = Ctx().graphics;
    if (g.drawingScale == 1) return PlotOne(x + g.view.OriginX, y + g.view.OriginY, colour);
    // A pixel of a scaled drawing is a block centred on it.
    const int low = -(g.drawingScale - 1) / 2, high = g.drawingScale / 2;
    for (int dy = low; dy <= high; ++dy)
        for (int dx = low; dx <= high; ++dx)
            PlotOne(x + dx + g.view.OriginX, y + dy + g.view.OriginY, colour);
}
void SetColor(int colour) {
    Ctx().graphics.drawColour = colour & 15;
}
int GetColor() {
    return Ctx().graphics.drawColour;
}
void SetFillColor(int colour) {
    Ctx().graphics.fillColour = colour & 15;
}
int GetFillColor() {
    return Ctx().graphics.fillColour;
}
void SetLineStyle(LineStyle style, int thickness) {
    auto& g = Ctx().graphics;
    g.lineStyle = style;
    g.lineThickness = thickness >= 3 ? 3 : 1;
}
void SetWriteMode(int mode) {
    Ctx().graphics.writeMode = mode == 1 ? 1 : 0;
}

void Line(int x1, int y1, int x2, int y2) {
    auto& g = Ctx().graphics;
    unsigned bit = 0;
    const int thickness = g.lineThickness * g.drawingScale;
    if (thickness == 1) {
        ThinLine(x1, y1, x2, y2, bit);
        return;
    }
    // Width 3 (or a scaled width): parallel lines across the minor axis.
    const bool mostlyHorizontal = std::abs(x2 - x1) >= std::abs(y2 - y1);
    for (int d = -(thickness - 1) / 2; d <= thickness / 2; ++d) {
        bit = 0;
        if (mostlyHorizontal)
            ThinLine(x1, y1 + d, x2, y2 + d, bit);
        else
            ThinLine(x1 + d, y1, x2 + d, y2, bit);
    }
}
void MoveTo(int x, int y) {
    auto& g = Ctx().graphics;
    g.curX = x;
    g.curY = y;
}
void LineTo(int x, int y) {
    auto& g = Ctx().graphics;
    Line(g.curX, g.curY, x, y);
    g.curX = x;
    g.curY = y;
}
void Rectangle(int x1, int y1, int x2, int y2) {
    auto& g = Ctx().graphics;
    if (g.writeMode != 1) {
        Line(x1, y1, x2, y1);
        Line(x2, y1, x2, y2);
        Line(x2, y2, x1, y2);
        Line(x1, y2, x1, y1);
        return;
    }
    // In exclusive or every pixel is written once: the sides stop short of the corners
    // that the top and bottom already drew, which would otherwise vanish.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Width 3: the top and bottom reach one pixel further, so the corners are square.
    const int inset = g.lineThickness == 3 ? 2 : 1, reach = inset - 1;
    Line(x1 - reach, y1, x2 + reach, y1);
    if (y2 != y1) Line(x1 - reach, y2, x2 + reach, y2);
    if (y2 - y1 > 2 * inset - 1) {
        Line(x1, y1 + inset, x1, y2 - inset);
        if (x2 != x1) Line(x2, y1 + inset, x2, y2 - inset);
    }
}
void Circle(int cx, int cy, int radius) {
    const PixelSink sink = Sink();
    const int colour = Ctx().graphics.drawColour, mode = Ctx().graphics.writeMode;
    int x = radius, y = 0, err = 1 - radius;
    while (x >= y) {
        const int pts[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
        for (auto& p : pts)
            Plot(sink, cx + p[0] + sink.view.OriginX, cy + p[1] + sink.view.OriginY, colour, mode);
        ++y;
        if (err < 0)
            err += 2 * y + 1;
        else {
            --x;
            err += 2 * (y - x) + 1;
        }
    }
}

void FillBox(const Rect& rect, int colour) {
    auto& g = Ctx().graphics;
    const Rect r = rect.Offset(g.view.OriginX, g.view.OriginY).Intersect(ClipRect());
    if (r.Empty()) return; // also when only the columns miss: the span would be negative
    for (int y = r.Y1; y <= r.Y2; ++y)
        Span(y, r.X1, r.X2, colour);
}
void Bar(int x1, int y1, int x2, int y2) {
    FillBox({std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)},
            Ctx().graphics.fillColour);
}

void ScrollUp(const Rect& rect, int pixels) {
    auto& g = Ctx().graphics;
    if (pixels <= 0 || (g.target != Ctx().pixels.screen && !g.imageCanvas)) return;
    const Rect r = rect.Offset(g.view.OriginX, g.view.OriginY).Intersect(ClipRect());
    if (r.Empty()) return;
    const int filter = g.ownerFilter;
    for (int y = r.Y1; y + pixels <= r.Y2; ++y) {
        std::uint8_t* dst = g.target + y * ScreenWidth;
        const std::uint8_t* src = g.target + (y + pixels) * ScreenWidth;
        if (filter < 0) {
            std::memcpy(dst + r.X1, src + r.X1, static_cast<std::size_t>(r.Width()));
        } else {
            const std::uint8_t* own = Ctx().pixels.owner + y * ScreenWidth;
            for (int x = r.X1; x <= r.X2; ++x)
                if (own[x] == filter) dst[x] = src[x];
        }
    }
}

void DrawRaisedBox(const Rect& rect, int face, bool sunken) {
    FillBox(rect, face);
    const int light = sunken ? DarkGray : White, dark = sunken ? White : DarkGray;
    FillBox({rect.X1, rect.Y1, rect.X2, rect.Y1}, light);
    FillBox({rect.X1, rect.Y1, rect.X1, rect.Y2}, light);
    FillBox({rect.X1, rect.Y2, rect.X2, rect.Y2}, dark);
    FillBox({rect.X2, rect.Y1, rect.X2, rect.Y2}, dark);
}

void BeginOffscreen(std::uint8_t* pixels, int width, int height, int scale) {
    auto& g = Ctx().graphics;
    if (g.target != Ctx().pixels.screen || !pixels || width <= 0 || height <= 0) return;
    g.screenView = g.view;
    g.screenFilter = g.ownerFilter;
    g.ownerFilter = -1;
    g.target = pixels;
    g.targetWidth = width;
    g.targetHeight = height;
    g.drawingScale = std::clamp(scale, 1, 8);
    g.view = ViewPort{0, 0, width - 1, height - 1, true, 0, 0};
}

void EndOffscreen() {
    auto& g = Ctx().graphics;
    if (g.target == Ctx().pixels.screen) return;
    g.target = Ctx().pixels.screen;
    g.targetWidth = ScreenWidth;
    g.targetHeight = ScreenHeight;
    g.drawingScale = 1;
    g.view = g.screenView;
    g.ownerFilter = g.screenFilter;
}

bool OffscreenActive() {
    return Ctx().graphics.target != Ctx().pixels.screen && !Ctx().graphics.imageCanvas;
}

void BeginImageCanvas(std::uint8_t* pixels) {
    auto& g = Ctx().graphics;
    if (g.target != Ctx().pixels.screen || !pixels) return;
    g.screenView = g.view;
    g.screenFilter = g.ownerFilter;
    g.ownerFilter = -1;
    g.target = pixels;
    g.imageCanvas = true;
}

void EndImageCanvas() {
    auto& g = Ctx().graphics;
    if (!g.imageCanvas) return;
    g.imageCanvas = false;
    g.target = Ctx().pixels.screen;
    g.view = g.screenView;
    g.ownerFilter = g.screenFilter;
}

void PutScreenPixels(int x, int y, const std::uint8_t* pixels, int width, int height, int stride) {
    const auto& g = Ctx().graphics;
    if (g.target != Ctx().pixels.screen) return;
    const Rect r = Rect{x, y, x + width - 1, y + height - 1}.Intersect(ClipRect());
    if (r.Empty()) return;
    std::uint8_t* const screen = Ctx().pixels.screen;
    const std::uint8_t* const owner = Ctx().pixels.owner;
    const int filter = g.ownerFilter;
    for (int sy = r.Y1; sy <= r.Y2; ++sy) {
        const std::uint8_t* src = pixels + static_cast<long>(sy - y) * stride + (r.X1 - x);
        std::uint8_t* dst = screen + static_cast<long>(sy) * ScreenWidth + r.X1;
        if (filter < 0) {
            std::memcpy(dst, src, static_cast<std::size_t>(r.Width()));
            continue;
        }
        const std::uint8_t* own = owner + static_cast<long>(sy) * ScreenWidth + r.X1;
        for (int k = 0; k < r.Width(); ++k)
            if (own[k] == filter) dst[k] = src[k];
    }
}
Rect OffscreenArea() {
    return {0, 0, Ctx().graphics.targetWidth - 1, Ctx().graphics.targetHeight - 1};
}
int DrawingScale() {
    return Ctx().graphics.drawingScale;
}

std::string SavePng(const std::string& path) {
    return SavePng(path, {0, 0, ScreenWidth - 1, ScreenHeight - 1});
}

std::string SavePng(const std::string& path, const Rect& screenRect) {
    const Rect r = screenRect.Intersect({0, 0, ScreenWidth - 1, ScreenHeight - 1});
    if (r.Empty()) return "Image vide : " + path;
    return SavePngPixels(path, Ctx().pixels.screen + r.Y1 * ScreenWidth + r.X1, r.Width(), r.Height(),
                         ScreenWidth);
}

std::string SavePngPixels(const std::string& path, const std::uint8_t* pixels, int width, int height,
                          int stride) {
    if (!pixels || width <= 0 || height <= 0) return "Image vide : " + path;
    // Never through a link at the name: whoever chose the name resolved the user's own.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!file) {
        const int err = errno;
        if (fd >= 0) ::close(fd);
        return "Impossible de créer " + path + " : " + std::strerror(err);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "Mémoire insuffisante pour " + path;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return "Erreur d'écriture de " + path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    for (int i = 0; i < 16; ++i)
        colours[i] = {Palette()[i].R, Palette()[i].G, Palette()[i].B};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + static_cast<long>(y) * (stride > 0 ? stride : width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) return "Erreur d'écriture de " + path + " : " + std::strerror(errno);
    return {};
}

} // namespace toolkit
