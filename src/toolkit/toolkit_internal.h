#pragma once
// Shared inner parts of the toolkit modules (not for other layers): the pixel owner map
// used to clip drawing into covered frames, the records of frames, windows, menus and
// fonts, and the parts of the event loop that windows and menus call into. The state
// itself is in context.h.

#include "toolkit/controls.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/menu.h"
#include "toolkit/window.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace toolkit {

// The framebuffer is Ctx().pixels.screen. The pixel owner map, Ctx().pixels.owner, holds
// the stack index of the frame each pixel shows (255 under an open menu). While a frame
// is drawn in a bracket, pixels it does not own are left alone.

// Keeps the desktop pixels no frame covers (the desktop's own drawing); called while the
// screen still matches the owner map, before the frames' layout changes.
void CaptureDesktop();
void RebuildOwnerMap();
// -1 disables the owner test (drawing straight onto the screen).
void SetOwnerFilter(int ownerIndex);
int OwnerFilter();
void MarkOwner(const Rect& screenRect, std::uint8_t owner);
// While set, nothing is drawn outside this screen rectangle whatever the viewport says
// (a repaint of the part of the screen that changed); an empty rectangle lifts it.
void SetPaintLimit(const Rect& screenRect);
// Drawing goes to a screen-sized picture (ScreenWidth x ScreenHeight) instead of the
// screen, in screen coordinates, with no owner filter and no paint limit, until
// EndImageCanvas; the viewport is kept. Not nestable, not within an off-screen picture.
void BeginImageCanvas(std::uint8_t* pixels);
void EndImageCanvas();
// Copies a picture (width x height, rows `stride` apart) to the screen with its top left
// at (x, y), through the viewport's clip, the paint limit and the owner filter.
void PutScreenPixels(int x, int y, const std::uint8_t* pixels, int width, int height, int stride);

enum class FrameKind { Desktop, Window, Panel };

struct KeyClick {
    Rect Area;
    int Key;
    int Count;
    EventProc Procedure;
};

struct ClickArea {
    Rect Area;
    EventProc Procedure;
};

struct Button {
    Frame* Owner = nullptr;
    Rect Area; // frame-relative
    int TextDx = 0, TextDy = 0;
    std::string Label;
    Icon Picture;
    bool IsIcon = false;
    EventProc Procedure;
};

struct Slider {
    Frame* Owner = nullptr;
    Rect Track, Thumb; // frame-relative
    EventProc Procedure;
};

struct Frame {
    toolkit::FrameKind Kind = toolkit::FrameKind::Panel;
    Rect Outer;  // screen, chrome included
    Rect Client; // screen
    WindowRecord* Window = nullptr;
    std::vector<std::unique_ptr<Button>> Buttons;
    std::vector<std::unique_ptr<Slider>> Sliders;
    std::vector<toolkit::KeyClick> KeyClicks;
    std::vector<toolkit::ClickArea> ClickAreas;
    EventProc KeyHandler;
    EventProc DrawHandler;
    struct UserData {
        std::type_index Type;
        void* Data;
        std::function<void(void*)> Release;
    };
    std::vector<UserData> Data; // in the order attached, one per type
    bool Modal = false;
    // The kept image of the client area (SetFrameKeepsImage): ImageWidth x ImageHeight
    // pixels, row-major, good while ImageValid.
    bool PaintingHeld = false; // HoldFramePainting
    bool KeepsImage = false;
    bool ImageValid = false;
    int ImageWidth = 0, ImageHeight = 0;
    std::vector<std::uint8_t> Image;
    std::function<std::uint64_t()> ImageStamp; // SetFrameImageStamp
    std::uint64_t ImageStampValue = 0;         // the stamp when the image was made
    ~Frame();
};

struct WindowRecord {
    Rect Outer;
    std::string Title;
    int Attribute = 0;
    EventProc CloseHandler;
    Icon Picture;
    int MinWidth = 60, MinHeight = 40, MaxWidth = ScreenWidth, MaxHeight = ScreenHeight;
    Frame* TheFrame = nullptr;
    bool Shrunk = false;
    int IconSlot = -1;
    FontId TextFont = SmallFont;
    int TextColour = Black;
    std::map<int, std::u32string> Rows;
    std::map<int, std::vector<std::uint8_t>> RowColours; // the colour each character was written in
    MenuBar* Bar = nullptr;
};

struct MenuItem {
    std::string Label;
    bool Enabled = true;
    bool Separator = false;
    bool* Check = nullptr;
    EventProc Procedure;
    int Number = 0;
};

struct Menu {
    FontId Font = SmallFont;
    std::vector<MenuItem> Items;
    int Numbered = 0;
};

struct MenuBar {
    Rect Area; // main bar; window bars take theirs from the window
    WindowRecord* Window = nullptr;
    struct Entry {
        std::string Title;
        Menu* TheMenu; // owned by the bar from AddBarEntry on
        Rect TitleRect;
    };
    std::vector<Entry> Entries;
};

// A font's glyphs (built-in rows, or the rows of a loaded font kept in Storage).
struct Font {
    int Width = 8, Height = 8, Ascent = 7;
    struct Glyph {
        const std::uint32_t* Rows;
        int Advance;
        int Left, Right; // inked columns, for proportional spacing
    };
    std::unordered_map<char32_t, Glyph> Glyphs;
    std::vector<std::uint32_t> Storage; // rows of loaded fonts
};

// Frame stack, bottom first; index 0 is the desktop.
std::vector<std::unique_ptr<Frame>>& Frames();
Frame* PushFrame(std::unique_ptr<Frame> frame);
// Detaches a frame from the stack without redrawing (the caller redraws).
std::unique_ptr<Frame> DetachFrame(Frame* frame);
// Paints the chrome and contents of one frame (window, panel or desktop).
void PaintFrame(Frame* frame);
// Repaints what the screen rectangle shows: the desktop pixels there, then every frame
// that shows a pixel of it, bottom up, drawing only inside it. The owner map is rebuilt
// first (call it once the frames' layout has changed).
void RepaintScreenArea(const Rect& screenRect);
// The same for several rectangles at once (a window moved: where it was and where it
// is): each frame that shows a pixel of them is painted once, only inside them.
void RepaintScreenAreas(std::initializer_list<Rect> screenRects);
// The frame under the screen point that takes input (topmost, skipping shrunk windows'
// full rectangles: their icons count instead).
Frame* FrameUnder(int x, int y);
// Closes every frame top down without redrawing (their windows and user data released).
void ReleaseFrames();
// The desktop frame alone, its pixels plain, on the screen.
void ShowBareDesktop();
void FreeClosedFrames();
// Releases the frames whose painting is still held and paints them (before a frame is
// presented: nothing held is ever shown half made).
void ReleaseHeldFrames();

// Windows.
void PaintWindow(Frame* frame);
void DestroyWindowRecord(WindowRecord* window);
// A press on a window's chrome: title drag, close box, icon. True when taken.
bool WindowChromeMouseDown(Frame* frame, int x, int y);
MenuBar* FrameMenuBar(const Frame* frame);
bool WindowIsShrunk(const Frame* frame);
// Disposes of the menu bars of the windows left.
void ReleaseWindows();
void FreeClosedWindows();
Rect WindowBarRect(const WindowRecord* window);
MenuBar* NewWindowBar(WindowRecord* window);

// Panels and controls.
void PaintPanel(Frame* frame);
void PaintControls(Frame* frame);
void FreeDeadControls();
// A press inside a frame on a button or slider: runs it. True when taken.
bool ControlsMouseDown(Frame* frame, int x, int y);

// Menus.
void PaintMenuBar(MenuBar* bar);
// The menu bar under the point (main bar or a window's), with the entry, or nullptr.
bool MenuBarMouseDown(int x, int y);
// Keys while a menu is open or that open one (Alt+letter, F10). True when taken.
bool MenuKey(int key);
// Mouse while a menu is open. True when taken.
bool MenuMouse(int kind, int x, int y);
void DestroyMenuBar(MenuBar* bar);

// Event loop.
struct Pending;
// Waits for the mouse button to be released, feeding moves to the callback
// (screen coordinates); returns the release point.
void TrackMouse(const std::function<void(int x, int y)>& moved, int& releaseX, int& releaseY);
bool MouseHeld();
// Starts the tick count from zero on the program clock.
void StartEventClock();
void SetTestMode(bool on);
bool TestMode();
int QueuedInput();
void Present();

// Memory: frees the virtual blocks, given back to the memory budget.
void ReleaseVirtualBlocks();

} // namespace toolkit
