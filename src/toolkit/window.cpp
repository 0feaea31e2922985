// Window records: chrome, layout, moving and resizing, shrinking to an icon, window text.

#include "toolkit/window.h"

#include "toolkit/context.h"

#include <algorithm>
#include <cstring>

namespace toolkit {

namespace {

// The low four bits of the attribute pick the title colour. Zero stands for "not chosen" and gives
// Blue, so a black title bar cannot be asked for.
int TitleColour(const WindowRecord* w) {
    const int c = w->Attribute & 15;
    return c == 0 ? Blue : c;
}
// Keeps the title readable: the light backgrounds listed get black text, every other colour gets
// white.
int TitleTextColour(int background) {
    switch (background) {
    case Cyan:
    case LightGray:
    case LightGreen:
    case LightCyan:
    case Yellow:
    case White:
        return Black;
    default:
        return White;
    }
}
// The high four bits pick the background, zero again meaning the default. An attribute of 0x70
// gives a client area of colour 7 under a Blue title; 0 gives White under Blue.
int ClientColour(const WindowRecord* w) {
    const int c = (w->Attribute >> 4) & 15;
    return c == 0 ? White : c;
}

Rect CloseBox(const WindowRecord* w) {
    return {w->Outer.X1 + 3, w->Outer.Y1 + 3, w->Outer.X1 + 12, w->Outer.Y1 + TitleBarHeight - 2};
}
Rect TitleBar(const WindowRecord* w) {
    return {w->Outer.X1 + 1, w->Outer.Y1 + 1, w->Outer.X2 - 1, w->Outer.Y1 + TitleBarHeight};
}

// Derives the frame's rectangles from the record's Outer, so it must run again whenever Outer
// changes or a menu bar is added. Without a frame it does nothing, and OpenWindow therefore sets
// TheFrame before calling it.
void Layout(WindowRecord* w) {
    if (!w->TheFrame) return;
    Frame* f = w->TheFrame;
    f->Outer = w->Outer;
    int top = w->Outer.Y1 + TitleBarHeight + 1;
    if (w->Bar) top += MenuBarHeight;
    f->Client = {w->Outer.X1 + BorderWidth, top, w->Outer.X2 - BorderWidth, w->Outer.Y2 - BorderWidth};
    // Rectangles include both corners, so Y2 = Y1 - 1 is a height of zero. A window too low for
    // any contents gets exactly that, never a more negative height.
    if (f->Client.Y2 < f->Client.Y1) f->Client.Y2 = f->Client.Y1 - 1;
}

// Returns the lowest slot no shrunk window holds: with 0 and 2 taken it gives 1. The search ends
// because the records are finite in number.
int FreeIconSlot() {
    auto& ws = Ctx().windows;
    for (int slot = 0;; ++slot) {
        bool used = false;
        for (auto& r : ws.records)
            if (r->Shrunk && r->IconSlot == slot) used = true;
        if (!used) return slot;
    }
}

Icon MakeWindowIcon() {
    return IconFromRows({
        "000000000000000000000000",
        "011111111111111111111110",
        "011111111111111111111110",
        "0ffffffffffffffffffffff0",
        "0f00000000000000000000f0",
        "0f0ffffffffffffffffff0f0",
        "0f0f44ffffffffffffff0f00",
        "0f0fff4fffffffffffff0f0.",
        "0f0ffff4ffffffffffff0f0.",
        "0f0fffff4fffffff44ff0f0.",
        "0f0ffffff4fffff4ff4f0f0.",
        "0f0fffffff4fff4ffff40f0.",
        "0f0ffffffff444ffffff0f0.",
        "0f0ffffffffffffffffff0f0",
        "0f00000000000000000000f0",
        "0ffffffffffffffffffffff0",
        "000000000000000000000000",
    });
}

// Draws in screen coordinates. A record without a picture of its own (width 0) uses the shared
// window icon; a 24 pixel wide picture in the 44 pixel box starts 10 pixels in.
void PaintIcon(WindowRecord* w) {
    const Rect r = WindowIconRect(w);
    ResetViewPort();
    DrawRaisedBox(r, LightGray);
    const Icon& icon = w->Picture.Width ? w->Picture : WindowIcon();
    const int ix = r.X1 + (r.Width() - icon.Width) / 2, iy = r.Y1 + 3;
    for (int y = 0; y < icon.Height; ++y)
        for (int x = 0; x < icon.Width; ++x) {
            const std::uint8_t c = icon.Pixels[static_cast<std::size_t>(y * icon.Width + x)];
            // 255 marks a transparent pixel, which leaves the raised box showing.
            if (c != 255) PutPixel(ix + x, iy + y, c);
        }
    SelectFont(AxisFont);
    SetTextJustify(1, 0);
    std::u32string shortTitle;
    const std::string& t = w->Title;
    std::string cut;
    // DecodeUtf8 advances i, so the title is cut between characters, never inside one. The width
    // is tested before each addition: adding stops once 36 of the 44 pixels are reached, and the
    // last character may go past that.
    for (std::size_t i = 0; i < t.size() && TextWidth(cut) < r.Width() - 8;)
        cut += EncodeUtf8(DecodeUtf8(t, i));
    DrawText(r.X1 + r.Width() / 2, r.Y2 - 2, Black, 0, cut);
    SetTextJustify(0, 2);
}

// Redraws the text recorded by WriteWindowText, in client coordinates. Rows count from 1: with a
// font 8 high, row 1 starts at y = 1 and row 3 at y = 17.
void PaintRows(WindowRecord* w) {
    SelectFont(w->TextFont);
    SetTextJustify(0, 2);
    const int h = FontHeight();
    for (const auto& [row, line] : w->Rows) {
        const std::vector<std::uint8_t>& colours = w->RowColours[row];
        int x = 2;
        for (std::size_t i = 0; i < line.size(); ++i) {
            const char32_t c = line[i];
            // Spaces are not drawn but still advance x, so whatever background is there stays.
            if (c != U' ') {
                SetTextColor(i < colours.size() ? colours[i] : w->TextColour);
                SetTextMode(0);
                DrawChar(x, (row - 1) * h + 1, c);
            }
            x += CharWidth(c);
        }
    }
}

// The client area as the window shows it: background, text rows, the draw handler's
// painting (the draw handler may draw into its own frame without staling its image).
void PaintClient(Frame* frame) {
    // The client rectangle is in screen coordinates, so it is filled before BeginFrameDraw; the
    // rows after it are placed relative to the frame.
    auto& fs = Ctx().frames;
    FillBox(frame->Client, ClientColour(frame->Window));
    // The previous value is put back at the end, so a paint started inside another one leaves the
    // outer frame marked as being painted.
    Frame* const outer = fs.painting;
    fs.painting = frame;
    BeginFrameDraw(frame);
    PaintRows(frame->Window);
    if (frame->DrawHandler) {
        Event e;
        e.EventFrame = frame;
        frame->DrawHandler(e);
    }
    EndFrameDraw();
    fs.painting = outer;
}

// The client area painted whole into a screen-sized canvas, whatever covers the window,
// and kept as the frame's image.
void PaintKeptImage(Frame* frame) {
    auto& fs = Ctx().frames;
    fs.imageCanvas.resize(static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
    // A copy, because the draw handler may move or resize the window. The pixels must be read from
    // where they were painted, and the comparison at the end needs the old rectangle.
    const Rect c = frame->Client;
    // The canvas keeps the current viewport, so it is saved here, opened to the full picture for
    // the painting and restored afterwards.
    const ViewPort saved = GetViewSettings();
    BeginImageCanvas(fs.imageCanvas.data());
    ResetViewPort();
    PaintClient(frame);
    EndImageCanvas();
    SetViewPortEx(saved);
    frame->ImageWidth = c.Width();
    frame->ImageHeight = c.Height();
    frame->Image.resize(static_cast<std::size_t>(c.Width()) * static_cast<std::size_t>(c.Height()));
    // Packs the client rows together without the canvas's margins. For a client at (10, 20) that
    // is 100 wide, screen row 21 is read at 21 * ScreenWidth + 10 and stored at offset 100.
    for (int y = c.Y1; y <= c.Y2; ++y)
        std::memcpy(
            &frame->Image[static_cast<std::size_t>(y - c.Y1) * static_cast<std::size_t>(c.Width())],
            &fs.imageCanvas[static_cast<std::size_t>(y) * ScreenWidth + static_cast<std::size_t>(c.X1)],
            static_cast<std::size_t>(c.Width()));
    // Taken after the painting, which may change what the stamp reads.
    frame->ImageStampValue = frame->ImageStamp ? frame->ImageStamp() : 0;
    // Moved while it was painted: the picture is not where the window is.
    frame->ImageValid = frame->Client == c;
}

// Draws an outline rectangle in exclusive or, for dragging.
void XorOutline(const Rect& r) {
    // The outline has to cross the desktop and other frames, so both the viewport and the owner
    // filter are lifted. Calls come in pairs with the same rectangle: the second removes what the
    // first drew, provided nothing repaints those pixels in between.
    ResetViewPort();
    const int savedFilter = OwnerFilter();
    SetOwnerFilter(-1);
    SetColor(White);
    SetWriteMode(1);
    SetLineStyle(SolidLine, 1);
    Rectangle(r.X1, r.Y1, r.X2, r.Y2);
    // Back to plain writing, or later lines would be combined with what is on the screen.
    SetWriteMode(0);
    SetOwnerFilter(savedFilter);
}

} // namespace

// Paints from the back forwards: box, title bar, menu bar, client area, controls. A shrunk window
// shows its icon and nothing else.
void PaintWindow(Frame* frame) {
    WindowRecord* w = frame->Window;
    if (w->Shrunk) {
        PaintIcon(w);
        return;
    }
    const Rect o = w->Outer;
    FillBox(o, LightGray);
    SetColor(Black);
    SetLineStyle(SolidLine, 1);
    Rectangle(o.X1, o.Y1, o.X2, o.Y2);
    const Rect title = TitleBar(w);
    const int tc = TitleColour(w);
    FillBox(title, tc);
    const Rect box = CloseBox(w);
    DrawRaisedBox(box, LightGray);
    // The dash of the close box, two pixel rows thick around its middle.
    FillBox({box.X1 + 2, box.Y1 + box.Height() / 2 - 1, box.X2 - 2, box.Y1 + box.Height() / 2}, Black);
    SelectFont(SmallFont);
    SetTextJustify(1, 1);
    // The clip starts right of the close box, so a long title cannot run over it. The text is
    // still centred on the whole title bar, not on the part left free.
    ViewPort clip;
    clip.X1 = box.X2 + 2;
    clip.X2 = title.X2 - 2;
    clip.Y1 = title.Y1;
    clip.Y2 = title.Y2;
    SetViewPortEx(clip);
    DrawText((title.X1 + title.X2) / 2, (title.Y1 + title.Y2 + 1) / 2, TitleTextColour(tc), 0, w->Title);
    ResetViewPort();
    SetTextJustify(0, 2);
    if (w->Bar) PaintMenuBar(w->Bar);
    if (frame->KeepsImage && !frame->Client.Empty()) {
        // The kept image is made again only if it was invalidated, the client size differs or the
        // stamp has changed. A plain move keeps the size, so the stored pixels can simply be
        // copied to the new place.
        if (!frame->ImageValid || frame->ImageWidth != frame->Client.Width() ||
            frame->ImageHeight != frame->Client.Height() ||
            (frame->ImageStamp && frame->ImageStamp() != frame->ImageStampValue))
            PaintKeptImage(frame);
        // A window moved or resized while its image was painted shows it at the next paint.
        if (frame->ImageValid)
            PutScreenPixels(frame->Client.X1, frame->Client.Y1, frame->Image.data(), frame->ImageWidth,
                            frame->ImageHeight, frame->ImageWidth);
    } else {
        PaintClient(frame);
    }
    // Controls are painted over the client area each time and are not part of the kept image.
    PaintControls(frame);
}

bool WindowIsShrunk(const Frame* frame) {
    return frame->Window && frame->Window->Shrunk;
}
MenuBar* FrameMenuBar(const Frame* frame) {
    return frame->Window ? frame->Window->Bar : nullptr;
}

// The strip directly under the title bar, MenuBarHeight rows high. Its last row is the one just
// above the client area that Layout computes, so the two must change together.
Rect WindowBarRect(const WindowRecord* w) {
    return {w->Outer.X1 + 1, w->Outer.Y1 + TitleBarHeight + 1, w->Outer.X2 - 1,
            w->Outer.Y1 + TitleBarHeight + MenuBarHeight};
}

// The record leaves the list but is parked in closedRecords, so pointers held by callers still on
// the stack, such as a close handler, stay valid until FreeClosedWindows. A record that is not in
// the list is ignored.
void DestroyWindowRecord(WindowRecord* window) {
    auto& ws = Ctx().windows;
    for (auto it = ws.records.begin(); it != ws.records.end(); ++it)
        if (it->get() == window) {
            if (window->Bar) DestroyMenuBar(window->Bar);
            window->Bar = nullptr;
            window->TheFrame = nullptr;
            ws.closedRecords.push_back(std::move(*it));
            ws.records.erase(it);
            // Must leave the loop here: the erase has invalidated the iterator.
            return;
        }
}

void FreeClosedWindows() {
    Ctx().windows.closedRecords.clear();
}

// Only the menu bars are disposed of; the records stay in the list.
void ReleaseWindows() {
    for (auto& r : Ctx().windows.records)
        if (r->Bar) DestroyMenuBar(r->Bar);
}

// Takes screen coordinates. The close box is tested before the title bar because it lies inside
// it, and drags run to the release of the button before this returns.
bool WindowChromeMouseDown(Frame* frame, int x, int y) {
    WindowRecord* w = frame->Window;
    if (!w) return false;
    if (w->Shrunk) {
        if (WindowIconRect(w).Contains(x, y)) {
            int rx, ry;
            // No moves are needed, only the release point: letting go away from the icon cancels
            // the restore, though the press still counts as taken.
            TrackMouse([](int, int) {}, rx, ry);
            if (WindowIconRect(w).Contains(rx, ry)) RestoreWindow(w);
            return true;
        }
        return false;
    }
    if (TopFrame() != frame) RaiseFrame(frame);
    if (CloseBox(w).Contains(x, y)) {
        Menu* menu = NewMenu(SmallFont);
        int chosen = 0;
        // The item only notes the choice. Closing waits until the menu has ended and been disposed
        // of.
        AddMenuItem(menu, "~F~erme ", true, [&chosen](Event&) {
            chosen = 1;
            return 1;
        });
        const Rect box = CloseBox(w);
        PopupMenu(menu, box.X1, box.Y2 + 1, frame);
        DisposeMenu(menu);
        // The frame may have been closed while the menu was up. A close handler replaces the
        // default closing, so with one set the window goes only if the handler closes it.
        if (chosen && FrameIsOpen(frame)) {
            Event e;
            e.Kind = EventKind::Close;
            e.EventFrame = frame;
            if (w->CloseHandler)
                w->CloseHandler(e);
            else
                CloseWindow(w);
        }
        return true;
    }
    const Rect o = w->Outer;
    // The resize grip is the 6 by 6 pixel square at the bottom right.
    const bool corner = x >= o.X2 - 5 && y >= o.Y2 - 5 && x <= o.X2 && y <= o.Y2;
    if (TitleBar(w).Contains(x, y) || corner) {
        Rect outline = o;
        XorOutline(outline);
        // Shows the outline at once, before the pointer has moved.
        Present();
        int rx = x, ry = y;
        TrackMouse(
            [&](int mx, int my) {
                // The old outline must be erased before `outline` changes, since exclusive or only
                // removes the same rectangle.
                XorOutline(outline);
                if (corner) {
                    // Measured from the starting rectangle, so rounding or clamping never adds up.
                    // With edges at 100 and 299, a press at x = 297 and the pointer at 317, the
                    // right edge goes to 319; a minimum width of 60 stops it at 159.
                    outline.X2 = std::clamp(o.X2 + mx - x, o.X1 + w->MinWidth - 1,
                                            std::min(ScreenWidth - 1, o.X1 + w->MaxWidth - 1));
                    outline.Y2 = std::clamp(o.Y2 + my - y, o.Y1 + w->MinHeight - 1,
                                            std::min(ScreenHeight - 1, o.Y1 + w->MaxHeight - 1));
                } else {
                    // Limits the shift so that the whole window stays on the screen: with X1 = 10,
                    // dragging 50 to the left moves it by only 10.
                    const int dx = std::clamp(mx - x, -o.X1, ScreenWidth - 1 - o.X2);
                    const int dy = std::clamp(my - y, -o.Y1, ScreenHeight - 1 - o.Y2);
                    outline = o.Offset(dx, dy);
                }
                XorOutline(outline);
                Present();
            },
            rx, ry);
        // Removes the last outline before the window itself is repainted.
        XorOutline(outline);
        // A click without a drag leaves the rectangle equal, and nothing is repainted.
        if (outline != o) SetWindowRect(w, outline);
        return true;
    }
    // Presses on the border or the menu bar strip are reported as taken; those in the client area
    // are left to the caller.
    return o.Contains(x, y) && !frame->Client.Contains(x, y);
}

// One hexadecimal digit per pixel, lower case only: 'a' becomes colour 10. Any other character
// becomes 255, transparent, and rows shorter than the longest are filled up with 255 on the right.
Icon IconFromRows(const std::vector<std::string_view>& rows) {
    Icon icon;
    icon.Height = static_cast<int>(rows.size());
    for (auto r : rows)
        icon.Width = std::max(icon.Width, static_cast<int>(r.size()));
    icon.Pixels.assign(static_cast<std::size_t>(icon.Width * icon.Height), 255);
    for (int y = 0; y < icon.Height; ++y)
        for (int x = 0; x < static_cast<int>(rows[static_cast<std::size_t>(y)].size()); ++x) {
            const char c = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
            int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 255;
            icon.Pixels[static_cast<std::size_t>(y * icon.Width + x)] = static_cast<std::uint8_t>(v);
        }
    return icon;
}

// Like the other built-in icons, made on the first call and kept, so the returned reference stays
// good.
const Icon& UpArrowIcon() {
    static const Icon icon = IconFromRows({"...0...", "..000..", ".00000.", "0000000"});
    return icon;
}
const Icon& DownArrowIcon() {
    static const Icon icon = IconFromRows({"0000000", ".00000.", "..000..", "...0..."});
    return icon;
}
const Icon& LeftArrowIcon() {
    static const Icon icon = IconFromRows({"...0", "..00", ".000", "0000", ".000", "..00", "...0"});
    return icon;
}
const Icon& RightArrowIcon() {
    static const Icon icon = IconFromRows({"0...", "00..", "000.", "0000", "000.", "00..", "0..."});
    return icon;
}
const Icon& WindowIcon() {
    static const Icon icon = MakeWindowIcon();
    return icon;
}

// The corners may come in any order. The list owns the record through a pointer of its own, so the
// address returned does not change as more windows are added; nothing is shown until OpenWindow.
WindowRecord* NewWindowRecord(int x1, int y1, int x2, int y2) {
    auto& ws = Ctx().windows;
    auto w = std::make_unique<WindowRecord>();
    w->Outer = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    ws.records.push_back(std::move(w));
    return ws.records.back().get();
}
void SetWindowTitle(WindowRecord* window, std::string_view title) {
    window->Title = title;
    if (window->TheFrame) RedrawFrame(window->TheFrame);
}
std::string_view WindowTitle(const WindowRecord* window) {
    return window->Title;
}
void SetWindowAttribute(WindowRecord* window, int attribute) {
    window->Attribute = attribute & 0xFF;
    // The background colour is part of the kept image, which is therefore out of date.
    if (window->TheFrame) InvalidateFrameImage(window->TheFrame);
}
void SetWindowCloseHandler(WindowRecord* window, EventProc handler) {
    window->CloseHandler = std::move(handler);
}
// An event procedure for menus and controls; an event whose frame has no window record changes
// nothing.
int ShrinkToIcon(Event& event) {
    if (WindowRecord* w = FindWindowRecord(event.EventFrame)) ShrinkWindow(w);
    return 1;
}
void SetWindowIcon(WindowRecord* window, const Icon& icon) {
    window->Picture = icon;
}
// Raises the limits where needed so that each maximum is at least its minimum, which the clamps of
// a resize drag depend on: a minimum of 80 with a maximum of 50 gives 80 for both. The present
// size is not changed.
void SetWindowSizeLimits(WindowRecord* window, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    window->MinWidth = std::max(30, minWidth);
    window->MinHeight = std::max(TitleBarHeight + 10, minHeight);
    window->MaxWidth = std::max(window->MinWidth, maxWidth);
    window->MaxHeight = std::max(window->MinHeight, maxHeight);
}

// Opening an open window only raises it. Otherwise the frame stack takes ownership of the new
// frame and the record keeps a plain pointer to it.
Frame* OpenWindow(WindowRecord* window) {
    if (window->TheFrame && FrameIsOpen(window->TheFrame)) {
        RaiseFrame(window->TheFrame);
        return window->TheFrame;
    }
    auto f = std::make_unique<Frame>();
    f->Kind = FrameKind::Window;
    f->Window = window;
    window->TheFrame = f.get();
    Layout(window);
    Frame* frame = PushFrame(std::move(f));
    PaintFrame(frame);
    return frame;
}

// A record without an open frame has none to close and is removed directly.
void CloseWindow(WindowRecord* window) {
    if (window->TheFrame && FrameIsOpen(window->TheFrame))
        CloseFrame(window->TheFrame);
    else
        DestroyWindowRecord(window);
}

WindowRecord* FindWindowRecord(const Frame* frame) {
    return frame ? frame->Window : nullptr;
}
Frame* WindowFrame(const WindowRecord* window) {
    return window->TheFrame;
}
Rect WindowRect(const WindowRecord* window) {
    return window->Outer;
}

void SetWindowRect(WindowRecord* window, const Rect& outer) {
    Rect r = outer;
    // The size limits bound the user's resizing; a rectangle the program sets (the value
    // table's, for instance) is only kept on the screen and large enough for its chrome.
    const int w = std::clamp(r.Width(), 30, ScreenWidth);
    const int h = std::clamp(r.Height(), TitleBarHeight + 2 * BorderWidth + 4, ScreenHeight);
    r.X1 = std::clamp(r.X1, 0, ScreenWidth - w);
    r.Y1 = std::clamp(r.Y1, 0, ScreenHeight - h);
    r.X2 = r.X1 + w - 1;
    r.Y2 = r.Y1 + h - 1;
    if (window->TheFrame) CaptureDesktop();
    // What the window shows now, read before Outer changes. For a shrunk window that is its icon,
    // which a new rectangle does not move.
    const Rect before = window->Shrunk ? WindowIconRect(window) : window->Outer;
    window->Outer = r;
    if (window->TheFrame) {
        // One area is enough when the new rectangle lies inside the old one or the window is an
        // icon; otherwise both places are repainted.
        Layout(window);
        // What the window left and where it is now; nothing else on the screen changes.
        if (window->Shrunk ||
            (r.X1 >= before.X1 && r.Y1 >= before.Y1 && r.X2 <= before.X2 && r.Y2 <= before.Y2))
            RepaintScreenArea(before);
        else
            RepaintScreenAreas({before, r});
    }
}
// Keeps the size and goes through the same limits as SetWindowRect, so the window may stop short
// of the position asked for.
void MoveWindow(WindowRecord* window, int x1, int y1) {
    SetWindowRect(window, window->Outer.Offset(x1 - window->Outer.X1, y1 - window->Outer.Y1));
}

void ShrinkWindow(WindowRecord* window) {
    if (window->Shrunk) return;
    // Before Shrunk changes, while the screen and the owner map still agree.
    if (window->TheFrame) CaptureDesktop();
    window->Shrunk = true;
    // Shrunk is already set, so an old slot number here would make FreeIconSlot count this window
    // as occupying it.
    window->IconSlot = -1;
    window->IconSlot = FreeIconSlot();
    if (window->TheFrame) {
        RepaintScreenAreas({window->Outer, WindowIconRect(window)});
    }
}
void RestoreWindow(WindowRecord* window) {
    if (!window->Shrunk) return;
    if (window->TheFrame) CaptureDesktop();
    // Must be read while Shrunk is still set; afterwards WindowIconRect gives an empty rectangle
    // and the icon would stay on the screen.
    const Rect icon = WindowIconRect(window);
    window->Shrunk = false;
    window->IconSlot = -1;
    if (window->TheFrame) {
        if (TopFrame() != window->TheFrame) {
            RaiseFrame(window->TheFrame);
            // RaiseFrame deals with the window itself, leaving only the place of the icon to
            // repaint.
            RepaintScreenArea(icon);
        } else {
            RepaintScreenAreas({window->Outer, icon});
        }
    }
}
bool WindowShrunk(const WindowRecord* window) {
    return window->Shrunk;
}
// Slots fill from the bottom left to the right, then upwards, 48 pixels apart. If the screen is
// 640 wide, 13 fit in a row: slot 0 is at x = 4 in the bottom row, and slot 13 at x = 4 one row
// higher.
Rect WindowIconRect(const WindowRecord* window) {
    if (!window->Shrunk) return {0, 0, -1, -1};
    constexpr int size = 44;
    const int perRow = ScreenWidth / (size + 4);
    const int slot = std::max(0, window->IconSlot);
    const int x = 4 + (slot % perRow) * (size + 4);
    const int y = ScreenHeight - 4 - size - (slot / perRow) * (size + 4);
    return {x, y, x + size - 1, y + size - 1};
}

void SetWindowFont(WindowRecord* window, FontId font) {
    window->TextFont = font;
    if (window->TheFrame) InvalidateFrameImage(window->TheFrame);
}
// Applies to text written from now on. Characters already there keep the colour recorded with
// them, so the kept image stays valid.
void SetWindowTextColor(WindowRecord* window, int colour) {
    window->TextColour = colour & 15;
}

// The recorded text is dropped even if nothing can be drawn, when there is no frame or the window
// is shrunk. The draw handler is not called here.
void ClearWindowText(WindowRecord* window) {
    window->Rows.clear();
    window->RowColours.clear();
    if (window->TheFrame) InvalidateFrameImage(window->TheFrame);
    if (!window->TheFrame || window->Shrunk) return;
    BeginFrameDraw(window->TheFrame);
    FillBox(FrameClientArea(window->TheFrame), ClientColour(window));
    EndFrameDraw();
    // The fill has covered the buttons and sliders too.
    PaintControls(window->TheFrame);
}

// Records the text first, so that PaintRows can show it at any later paint, then draws just the
// new characters if the window is on view. Column and row count from 1; smaller values are
// ignored.
void WriteWindowText(WindowRecord* window, int column, int row, std::string_view text) {
    if (column < 1 || row < 1) return;
    std::u32string& line = window->Rows[row];
    std::size_t col = static_cast<std::size_t>(column - 1);
    std::u32string chars;
    for (std::size_t i = 0; i < text.size();)
        chars += DecodeUtf8(text, i);
    // Pads with spaces up to the column. Writing "ab" at column 5 of a row of three characters
    // gives six, with one space at index 3; a longer row keeps its tail.
    if (line.size() < col + chars.size()) line.resize(col + chars.size(), U' ');
    line.replace(col, chars.size(), chars);
    if (window->TheFrame) InvalidateFrameImage(window->TheFrame);
    std::vector<std::uint8_t>& colours = window->RowColours[row];
    // Keeps one colour per character: the padding gets the current colour, older characters keep
    // theirs, and the ones just written are then overwritten with it.
    colours.resize(line.size(), static_cast<std::uint8_t>(window->TextColour));
    std::fill_n(colours.begin() + static_cast<std::ptrdiff_t>(col), chars.size(),
                static_cast<std::uint8_t>(window->TextColour));
    if (!window->TheFrame || window->Shrunk) return;
    BeginFrameDraw(window->TheFrame);
    SelectFont(window->TextFont);
    const int h = FontHeight();
    int x = 2;
    // Characters may differ in width, so the start is found by adding up those before it, as
    // PaintRows does.
    for (std::size_t i = 0; i < col && i < line.size(); ++i)
        x += CharWidth(line[i]);
    int w = 0;
    for (char32_t c : chars)
        w += CharWidth(c);
    // Clears the cells first, because characters are drawn without a background and the old ones
    // would show through.
    FillBox({x, (row - 1) * h + 1, x + w - 1, row * h}, ClientColour(window));
    for (char32_t c : chars) {
        SetTextColor(window->TextColour);
        SetTextMode(0);
        x += DrawChar(x, (row - 1) * h + 1, c);
    }
    EndFrameDraw();
}

// Made on the first call. The client area then starts MenuBarHeight lower, so the layout must be
// redone before the redraw.
MenuBar* WindowMenuBar(WindowRecord* window) {
    if (!window->Bar) {
        window->Bar = NewWindowBar(window);
        if (window->TheFrame) {
            Layout(window);
            RedrawFrame(window->TheFrame);
        }
    }
    return window->Bar;
}

} // namespace toolkit
