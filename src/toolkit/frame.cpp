// The frame stack, the pixel owner map, redrawing, user data, drawing brackets and
// the image stack.

#include "toolkit/frame.h"

#include "core/halt.h"
#include "toolkit/context.h"

#include <algorithm>
#include <cstring>

using namespace core;

namespace toolkit {

namespace {

// Creates the desktop frame the first time the stack is needed, so index 0 is the desktop in the
// code below: paint loops start at 1, DetachFrame skips the first entry and owner value 0 means a
// bare desktop pixel.
void EnsureDesktop() {
    auto& fs = Ctx().frames;
    if (!fs.stack.empty()) return;
    auto desktop = std::make_unique<Frame>();
    desktop->Kind = FrameKind::Desktop;
    desktop->Outer = desktop->Client = {0, 0, ScreenWidth - 1, ScreenHeight - 1};
    fs.stack.push_back(std::move(desktop));
    // Existing pixels are kept: ReleaseFrames empties the stack but not this buffer, so a desktop
    // created afterwards gets the earlier picture back.
    if (fs.desktopPixels.empty()) fs.desktopPixels.assign(ScreenWidth * ScreenHeight, DesktopColour);
}

// The place a frame takes on the screen, which for a shrunk window is its icon. The owner map, hit
// testing and repainting go through here rather than reading Outer, so that they agree on where
// the frame is.
Rect VisibleRect(const Frame* f) {
    if (f->Window && WindowIsShrunk(f)) return WindowIconRect(f->Window);
    return f->Outer;
}

// A repaint asked while a kept image is being painted (its draw handler moved a window,
// say) goes to the screen, the image's canvas set aside meanwhile.
class CanvasAside {
  public:
    CanvasAside() {
        auto& g = Ctx().graphics;
        // With no canvas active m_pixels stays null, which tells the destructor that there is
        // nothing to resume.
        if (!g.imageCanvas) return;
        m_pixels = g.target;
        m_view = g.view;
        EndImageCanvas();
    }
    ~CanvasAside() {
        if (!m_pixels) return;
        BeginImageCanvas(m_pixels);
        SetViewPortEx(m_view);
    }
    // A copy would resume the same canvas a second time when it is destroyed.
    CanvasAside(const CanvasAside&) = delete;
    CanvasAside& operator=(const CanvasAside&) = delete;

  private:
    std::uint8_t* m_pixels = nullptr;
    ViewPort m_view;
};

// Whether drawing into the frame must be filtered through the owner map.
bool Covered(int index) {
    auto& fs = Ctx().frames;
    // Set while RepaintScreenAreas has masked the map between its areas; even a frame with nothing
    // above it must then obey the map.
    if (fs.filterEveryFrame) return true;
    const Rect r = VisibleRect(fs.stack[static_cast<std::size_t>(index)].get());
    // Only frames higher in the stack can cover this one, so the search starts just above it.
    // Failing those, an open menu counts as cover for whichever frame is asked about.
    for (std::size_t i = static_cast<std::size_t>(index) + 1; i < fs.stack.size(); ++i)
        if (!VisibleRect(fs.stack[i].get()).Intersect(r).Empty()) return true;
    return MenuOpen();
}

} // namespace

Frame::~Frame() {
    // Moved out first: a release procedure may detach or attach on this frame.
    const auto data = std::move(Data);
    for (auto& d : data)
        if (d.Release) d.Release(d.Data);
}

// Gives the live stack, bottom frame first, so a reference into it sees later pushes and closes.
std::vector<std::unique_ptr<Frame>>& Frames() {
    auto& fs = Ctx().frames;
    EnsureDesktop();
    return fs.stack;
}

// Takes over into desktopPixels what the screen shows wherever the owner map says 0, so that
// drawing made directly on the desktop survives being covered. It must run while the map still
// describes the screen: PushFrame and CloseFrame call it before they touch the stack.
void CaptureDesktop() {
    auto& fs = Ctx().frames;
    EnsureDesktop();
    const std::uint8_t* const owner = Ctx().pixels.owner;
    const std::uint8_t* const screen = Ctx().pixels.screen;
    std::uint8_t* const desktop = fs.desktopPixels.data();
    for (int p = 0; p < ScreenWidth * ScreenHeight; ++p)
        if (owner[p] == 0) desktop[p] = screen[p];
}

void RebuildOwnerMap() {
    auto& fs = Ctx().frames;
    EnsureDesktop();
    // Frames below the topmost one that covers the whole screen own nothing: the map
    // starts from that one rather than marking every full-screen window in turn.
    const Rect screen{0, 0, ScreenWidth - 1, ScreenHeight - 1};
    std::size_t base = 0;
    // The test comes before the decrement, so a stack of 4 is searched at 3, 2, 1. The desktop is
    // not tested, as base is already 0 when no frame fills the screen.
    for (std::size_t i = std::min<std::size_t>(fs.stack.size(), 255); i-- > 1;) {
        const Rect r = VisibleRect(fs.stack[i].get());
        if (r.X1 <= 0 && r.Y1 <= 0 && r.X2 >= screen.X2 && r.Y2 >= screen.Y2) {
            base = i;
            break;
        }
    }
    std::memset(Ctx().pixels.owner, static_cast<int>(base), sizeof Ctx().pixels.owner);
    // Marking upwards lets a higher frame overwrite a lower one. With 5 frames and frame 2 filling
    // the screen, the map is filled with 2, then 3 and 4 are marked. Frames from index 255 on get
    // no mark.
    for (std::size_t i = base + 1; i < fs.stack.size() && i < 255; ++i)
        MarkOwner(VisibleRect(fs.stack[i].get()), static_cast<std::uint8_t>(i));
}

void RepaintScreenArea(const Rect& screenRect) {
    RepaintScreenAreas({screenRect});
}

// Puts the desktop's pixels back inside the areas, then paints the frames over them from the
// bottom up, each limited to the box where it shows. Areas are clipped to the screen first,
// because the row copies below index the buffers directly.
void RepaintScreenAreas(std::initializer_list<Rect> screenRects) {
    auto& fs = Ctx().frames;
    auto& s = Frames();
    std::vector<Rect> areas;
    for (const Rect& r : screenRects) {
        const Rect area = r.Intersect({0, 0, ScreenWidth - 1, ScreenHeight - 1});
        if (!area.Empty()) areas.push_back(area);
    }
    if (areas.empty()) return;
    const CanvasAside aside;
    if (MenuOpen()) CloseMenus();
    RebuildOwnerMap();
    std::uint8_t* const owner = Ctx().pixels.owner;
    // PaintFrame draws nothing for the desktop, so its part of the picture is copied here. The
    // copy also runs under the other frames, which means that a held frame's place shows the
    // desktop until it is painted.
    for (const Rect& area : areas)
        for (int y = area.Y1; y <= area.Y2; ++y)
            std::memcpy(Ctx().pixels.screen + y * ScreenWidth + area.X1,
                        fs.desktopPixels.data() + y * ScreenWidth + area.X1,
                        static_cast<std::size_t>(area.Width()));
    // Where each frame shows inside the areas: the box around its pixels there, found in
    // one pass over the owner map, run by run. A frame that shows none is not painted.
    std::vector<Rect> shown(s.size());
    // Grows a box to take in one run of pixels. A run 10 to 20 on row 5 followed by 15 to 30 on
    // row 6 gives {10, 5, 30, 6}.
    auto extend = [](Rect& box, int x1, int x2, int y) {
        if (box.Empty()) {
            box = {x1, y, x2, y};
            return;
        }
        box = {std::min(box.X1, x1), std::min(box.Y1, y), std::max(box.X2, x2), std::max(box.Y2, y)};
    };
    for (const Rect& area : areas)
        for (int y = area.Y1; y <= area.Y2; ++y) {
            const std::uint8_t* row = owner + y * ScreenWidth;
            for (int x = area.X1; x <= area.X2;) {
                const std::uint8_t o = row[x];
                int end = x;
                // Stopping at area.X2 keeps the look at the next pixel inside the area. Owners 1,
                // 1, 1, 2 give a run 0 to 2 for frame 1, and the next run starts at 3.
                while (end < area.X2 && row[end + 1] == o)
                    ++end;
                if (o < shown.size()) extend(shown[o], x, end, y);
                x = end + 1;
            }
        }
    for (std::size_t i = 255; i < s.size(); ++i) // beyond the owner map's reach
        for (const Rect& area : areas) {
            const Rect r = VisibleRect(s[i].get()).Intersect(area);
            // The top and bottom rows are enough to make the box the whole intersection. Frames
            // covering this one are not taken into account, as the map cannot tell.
            if (!r.Empty()) extend(shown[i], r.X1, r.X2, r.Y1), extend(shown[i], r.X1, r.X2, r.Y2);
        }
    // Several areas: the pixels outside them are nobody's while the frames paint, so
    // that a frame's box reaching between two areas changes nothing there.
    std::vector<std::uint8_t> savedOwner;
    // Below 254 frames the highest index is 252, so 254 can stand for nobody. A single area needs
    // no mask, since a box never reaches outside it.
    if (areas.size() > 1 && s.size() < 254) {
        savedOwner.assign(owner, owner + ScreenWidth * ScreenHeight);
        std::memset(owner, 254, savedOwner.size());
        for (const Rect& area : areas)
            for (int y = area.Y1; y <= area.Y2; ++y)
                std::memcpy(owner + y * ScreenWidth + area.X1, savedOwner.data() + y * ScreenWidth + area.X1,
                            static_cast<std::size_t>(area.Width()));
        // Without this, Covered could report a frame as uncovered and its painting would bypass
        // the masked map.
        fs.filterEveryFrame = true;
    }
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (shown[i].Empty()) continue;
        SetPaintLimit(shown[i]);
        PaintFrame(s[i].get());
    }
    SetPaintLimit({0, 0, -1, -1});
    // A filled savedOwner marks the masked case. The real map must be back before later drawing or
    // CaptureDesktop reads it.
    if (!savedOwner.empty()) {
        std::memcpy(owner, savedOwner.data(), savedOwner.size());
        fs.filterEveryFrame = false;
    }
}

// Takes ownership and returns a plain pointer that is good while the frame lives. Nothing is
// painted here; only the stack and the owner map change. The desktop is captured first, before the
// new frame claims its pixels.
Frame* PushFrame(std::unique_ptr<Frame> frame) {
    auto& fs = Ctx().frames;
    CaptureDesktop();
    fs.stack.push_back(std::move(frame));
    // On top of a map that matches the stack (no menu open), the new frame owns its own
    // rectangle and nothing else changes.
    const std::size_t index = fs.stack.size() - 1;
    if (!MenuOpen() && index < 255)
        MarkOwner(VisibleRect(fs.stack.back().get()), static_cast<std::uint8_t>(index));
    else
        RebuildOwnerMap();
    return fs.stack.back().get();
}

// Takes a frame out of the stack and hands its ownership to the caller, or gives null when it is
// not there. The search begins after the desktop, so the stack must already hold it. The owner map
// is left as it was: the caller has to repaint or rebuild, as indices above the gap have moved
// down by one.
std::unique_ptr<Frame> DetachFrame(Frame* frame) {
    auto& fs = Ctx().frames;
    for (auto it = fs.stack.begin() + 1; it != fs.stack.end(); ++it)
        if (it->get() == frame) {
            // Moved out before the erase, which would otherwise destroy the frame.
            std::unique_ptr<Frame> f = std::move(*it);
            fs.stack.erase(it);
            return f;
        }
    return nullptr;
}

// Paints one frame on the screen with a fresh view, filtered by the owner map only when something
// may cover it. A frame that is held or not in the stack is skipped.
void PaintFrame(Frame* frame) {
    const int index = FrameIndex(frame);
    if (index < 0 || frame->PaintingHeld) return;
    // Comes before the view is saved, so savedView is the screen's view; its destructor runs after
    // that view is restored and then brings back the canvas with its own.
    const CanvasAside aside;
    const int savedFilter = OwnerFilter();
    const ViewPort savedView = GetViewSettings();
    ResetViewPort();
    SetOwnerFilter(Covered(index) ? index : -1);
    switch (frame->Kind) {
    case FrameKind::Desktop:
        break;
    case FrameKind::Window:
        PaintWindow(frame);
        break;
    case FrameKind::Panel:
        PaintPanel(frame);
        break;
    }
    SetOwnerFilter(savedFilter);
    SetViewPortEx(savedView);
}

// Searches from the top down, so the frame seen at the point wins. A point outside the screen
// falls back to the desktop.
toolkit::Frame* FrameUnder(int x, int y) {
    auto& fs = Ctx().frames;
    EnsureDesktop();
    for (std::size_t i = fs.stack.size(); i-- > 0;)
        if (VisibleRect(fs.stack[i].get()).Contains(x, y)) return fs.stack[i].get();
    return fs.stack[0].get();
}

// Empties everything from the top frame down. Each frame leaves the stack before its window record
// is destroyed, so code run by that no longer finds it there, while the frame object itself still
// exists. The desktop goes last, with the final clear.
void ReleaseFrames() {
    auto& fs = Ctx().frames;
    fs.brackets.clear();
    fs.images.clear();
    while (fs.stack.size() > 1) {
        std::unique_ptr<Frame> f = std::move(fs.stack.back());
        fs.stack.pop_back();
        if (f->Window) DestroyWindowRecord(f->Window);
    }
    fs.closed.clear();
    fs.stack.clear();
}

// Resets picture, screen and owner map together, so that they agree. Frames in the stack are not
// removed, but own no pixels until the map is marked again.
void ShowBareDesktop() {
    auto& fs = Ctx().frames;
    fs.desktopPixels.assign(ScreenWidth * ScreenHeight, DesktopColour);
    EnsureDesktop();
    std::memcpy(Ctx().pixels.screen, fs.desktopPixels.data(), fs.desktopPixels.size());
    std::memset(Ctx().pixels.owner, 0, sizeof Ctx().pixels.owner);
}

// Second half of CloseFrame, which only parks frames in the closed list. Call it when no running
// handler can still hold a pointer to one of them.
void FreeClosedFrames() {
    auto& fs = Ctx().frames;
    fs.closed.clear();
    FreeClosedWindows();
    FreeDeadControls();
}

Frame* DesktopFrameOf() {
    return Frames()[0].get();
}
Frame* TopFrame() {
    return Frames().back().get();
}
int FrameCount() {
    return static_cast<int>(Frames().size());
}
Frame* FrameAt(int index) {
    auto& s = Frames();
    return index >= 0 && index < static_cast<int>(s.size()) ? s[static_cast<std::size_t>(index)].get()
                                                            : nullptr;
}
// Works on a copy of the pointers, so visit may close or push frames. One closed on the way is
// skipped by the check before its turn, and one pushed on the way is not visited.
void ForEachFrame(const std::function<void(Frame*)>& visit) {
    std::vector<Frame*> copy;
    for (auto& f : Frames())
        copy.push_back(f.get());
    for (Frame* f : copy)
        if (FrameIsOpen(f)) visit(f);
}
// Compares addresses without looking into the frame, so null or a closed frame simply gives -1.
int FrameIndex(const Frame* frame) {
    auto& s = Frames();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i].get() == frame) return static_cast<int>(i);
    return -1;
}
bool FrameIsOpen(const Frame* frame) {
    return frame && FrameIndex(frame) >= 0;
}

Rect FrameScreenRect(const Frame* frame) {
    return frame->Outer;
}
int FrameOriginX(const Frame* frame) {
    return frame->Client.X1;
}
int FrameOriginY(const Frame* frame) {
    return frame->Client.Y1;
}
// The client area in the frame's own coordinates: a Client of {10, 20, 109, 69} gives {0, 0, 99,
// 49}.
Rect FrameClientArea(const Frame* frame) {
    return {0, 0, frame->Client.Width() - 1, frame->Client.Height() - 1};
}
WindowRecord* FrameWindow(const Frame* frame) {
    return frame ? frame->Window : nullptr;
}

void RaiseFrame(Frame* frame) {
    auto& s = Frames();
    const int index = FrameIndex(frame);
    if (index <= 0) return;
    if (index == static_cast<int>(s.size()) - 1) return;
    std::unique_ptr<Frame> f = std::move(s[static_cast<std::size_t>(index)]);
    // Frames that were above move down one index: desktop, A, B, C with A raised becomes desktop,
    // B, C, A. The owner map is wrong until the repaint below rebuilds it.
    s.erase(s.begin() + index);
    s.push_back(std::move(f));
    // On top, the frame is all that changes on the screen, inside its own rectangle.
    RepaintScreenArea(VisibleRect(frame));
}

// Closes a frame in a fixed order: capture the desktop and note the frame's place while the map
// and window record are intact, detach it, destroy its window and user data, then repaint what it
// covered. Closing a frame that has already left the stack does nothing; closing the desktop
// aborts.
void CloseFrame(Frame* frame) {
    auto& fs = Ctx().frames;
    const int index = FrameIndex(frame);
    if (index == 0) AbortWithCode(247, "Desktop frame fs.closed");
    if (index < 0) return;
    RemoveTimerEvents(frame);
    CaptureDesktop();
    // Must be read before the window record is destroyed, since a shrunk window's place comes from
    // that record.
    const Rect uncovered = VisibleRect(frame);
    std::unique_ptr<Frame> f = DetachFrame(frame);
    if (f->Window) {
        DestroyWindowRecord(f->Window);
        f->Window = nullptr;
    }
    // Release user data now; the frame itself lives until the current event is done.
    auto data = std::move(f->Data);
    f->Data.clear();
    for (auto& d : data)
        if (d.Release) d.Release(d.Data);
    // Handlers still running for this frame keep a valid pointer until FreeClosedFrames.
    fs.closed.push_back(std::move(f));
    RepaintScreenArea(uncovered);
}

void SetFrameModal(Frame* frame, bool modal) {
    frame->Modal = modal;
}

// Repaints the whole screen from the saved desktop pixels up. Those pixels are as of the last
// CaptureDesktop; none is taken here.
void RedrawDesktop() {
    auto& fs = Ctx().frames;
    auto& s = Frames();
    const CanvasAside aside;
    if (MenuOpen()) CloseMenus();
    RebuildOwnerMap();
    std::memcpy(Ctx().pixels.screen, fs.desktopPixels.data(), fs.desktopPixels.size());
    for (std::size_t i = 1; i < s.size(); ++i)
        PaintFrame(s[i].get());
}

void RedrawFrame(Frame* frame) {
    if (FrameIndex(frame) == 0) {
        RedrawDesktop();
        return;
    }
    PaintFrame(frame);
}

void SetFrameDrawHandler(Frame* frame, EventProc handler) {
    frame->DrawHandler = std::move(handler);
    // The kept image was made by the former handler.
    frame->ImageValid = false;
}

// Only sets the flag. Painting resumes with a repaint through ReleaseHeldFrames, or when the owner
// starts drawing with BeginFrameDraw.
void HoldFramePainting(Frame* frame, bool hold) {
    if (frame) frame->PaintingHeld = hold;
}
bool FramePaintingHeld(const Frame* frame) {
    return frame && frame->PaintingHeld;
}
void ReleaseHeldFrames() {
    auto& s = Frames();
    for (std::size_t i = 1; i < s.size(); ++i)
        if (s[i]->PaintingHeld) {
            // Cleared before the repaint, because PaintFrame skips a held frame.
            s[i]->PaintingHeld = false;
            RepaintScreenArea(VisibleRect(s[i].get()));
        }
}

void SetFrameKeepsImage(Frame* frame, bool keep) {
    frame->KeepsImage = keep;
    frame->ImageValid = false;
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    if (!keep) std::vector<std::uint8_t>().swap(frame->Image);
}
bool FrameKeepsImage(const Frame* frame) {
    return frame->KeepsImage;
}
void InvalidateFrameImage(Frame* frame) {
    if (frame) frame->ImageValid = false;
}
// A kept image may be used only while it has not been invalidated and, if a stamp function is set,
// while that function still returns the value stored with the image.
bool FrameImageValid(const Frame* frame) {
    return frame->KeepsImage && frame->ImageValid &&
           (!frame->ImageStamp || frame->ImageStamp() == frame->ImageStampValue);
}
void SetFrameImageStamp(Frame* frame, std::function<std::uint64_t()> stamp) {
    frame->ImageStamp = std::move(stamp);
    frame->ImageValid = false;
}

// A frame holds at most one entry per type: an earlier one is released before the new one is
// added. An empty release function leaves the data in the caller's hands.
void AttachData(Frame* frame, std::type_index type, void* data, std::function<void(void*)> release) {
    DetachData(frame, type);
    frame->Data.push_back({type, data, std::move(release)});
}
void* AttachedData(const Frame* frame, std::type_index type) {
    for (const auto& d : frame->Data)
        if (d.Type == type) return d.Data;
    return nullptr;
}
void DetachData(Frame* frame, std::type_index type) {
    auto it = std::find_if(frame->Data.begin(), frame->Data.end(),
                           [type](const Frame::UserData& d) { return d.Type == type; });
    if (it == frame->Data.end()) return;
    Frame::UserData d = std::move(*it);
    // The entry is gone before its release runs, so the release procedure may itself attach or
    // detach data on this frame.
    frame->Data.erase(it);
    if (d.Release) d.Release(d.Data);
}

// Opens a drawing bracket: saves the view and filter, then sets a view whose origin is the frame's
// client corner and whose clip is rect cut to the client area and the screen. Each call needs its
// EndFrameDraw, also when nothing can be drawn.
void BeginFrameDraw(Frame* frame, const Rect& rect) {
    auto& fs = Ctx().frames;
    // Its owner draws into a frame still held: it is ready to be seen.
    if (frame->PaintingHeld && fs.painting != frame && !OffscreenActive() && FrameIndex(frame) > 0) {
        frame->PaintingHeld = false;
        RepaintScreenArea(VisibleRect(frame));
    }
    // Saved before the offscreen branch returns, so that both ways out are undone by the same
    // EndFrameDraw.
    fs.brackets.push_back({GetViewSettings(), OwnerFilter()});
    HideMouse();
    if (OffscreenActive()) {
        // A frame's drawing made again into a picture: the picture is its client area.
        const Rect area = OffscreenArea();
        SetViewPortEx(ViewPort{area.X1, area.Y1, area.X2, area.Y2, true, 0, 0});
        return;
    }
    const int index = FrameIndex(frame);
    // Drawn into by its owner rather than by its draw handler: its kept image is stale.
    if (fs.painting != frame) frame->ImageValid = false;
    ViewPort v;
    v.OriginX = frame->Client.X1;
    v.OriginY = frame->Client.Y1;
    // With Client {10, 20, 109, 69}, a rect {90, 0, 120, 10} moves to {100, 20, 130, 30} and is
    // cut to {100, 20, 109, 30}.
    Rect clip = rect.Offset(v.OriginX, v.OriginY).Intersect(frame->Client);
    // A frame that is closed, held or shrunk gets an empty clip instead of an early return, so its
    // owner's drawing code runs as usual without effect.
    if (index < 0 || frame->PaintingHeld || (frame->Window && WindowIsShrunk(frame))) clip = {0, 0, -1, -1};
    clip = clip.Intersect({0, 0, ScreenWidth - 1, ScreenHeight - 1});
    if (clip.Empty()) clip = {1, 1, 0, 0}; // draws nothing
    v.X1 = clip.X1;
    v.Y1 = clip.Y1;
    v.X2 = clip.X2;
    v.Y2 = clip.Y2;
    v.Clip = true;
    SetViewPortEx(v);
    SetOwnerFilter(index > 0 && Covered(index) ? index : -1);
}
void BeginFrameDraw(Frame* frame) {
    BeginFrameDraw(frame, FrameClientArea(frame));
}
// Brackets nest: the latest one is undone first, bringing back the view and filter of the drawing
// around it.
void EndFrameDraw() {
    auto& fs = Ctx().frames;
    if (fs.brackets.empty()) AbortWithCode(246, "Unmatched Begin/End frame draw");
    SetViewPortEx(fs.brackets.back().View);
    SetOwnerFilter(fs.brackets.back().Filter);
    fs.brackets.pop_back();
    ShowMouse();
}

// Saves a piece of the screen, rows packed without gaps. {-5, 0, 4, 1} is cut to {0, 0, 4, 1} and
// takes 10 bytes, with row 1 starting at byte 5. A rectangle wholly off the screen still pushes an
// empty entry, so that the matching PopImage finds its own.
void PushImage(const Rect& screenRect) {
    auto& fs = Ctx().frames;
    const Rect r = screenRect.Intersect({0, 0, ScreenWidth - 1, ScreenHeight - 1});
    SavedImage image{r, {}};
    if (!r.Empty()) {
        image.Pixels.resize(static_cast<std::size_t>(r.Width()) * static_cast<std::size_t>(r.Height()));
        for (int y = r.Y1; y <= r.Y2; ++y)
            std::memcpy(&image.Pixels[static_cast<std::size_t>((y - r.Y1) * r.Width())],
                        Ctx().pixels.screen + y * ScreenWidth + r.X1, static_cast<std::size_t>(r.Width()));
    }
    fs.images.push_back(std::move(image));
}
// Writes the latest saved piece straight to the screen, without asking the owner map. The
// references point into the stack entry, so it is removed only after the copy.
void PopImage() {
    auto& fs = Ctx().frames;
    if (fs.images.empty()) AbortWithCode(248, "Unmatched Push/Pop Images");
    const SavedImage& image = fs.images.back();
    const Rect& r = image.Area;
    if (!r.Empty())
        for (int y = r.Y1; y <= r.Y2; ++y)
            std::memcpy(Ctx().pixels.screen + y * ScreenWidth + r.X1,
                        &image.Pixels[static_cast<std::size_t>((y - r.Y1) * r.Width())],
                        static_cast<std::size_t>(r.Width()));
    fs.images.pop_back();
}
int ImageDepth() {
    return static_cast<int>(Ctx().frames.images.size());
}
void SetImageSizeThreshold(long bytes) {
    Ctx().frames.imageThreshold = bytes;
}

} // namespace toolkit
