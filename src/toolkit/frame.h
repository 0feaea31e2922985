#pragma once
// Frames: rectangular areas of the screen kept in a stack (z-order, bottom first).
// A frame owns its buttons, key clicks, sliders, menus bar and user data; windows and
// panels are frames. The bottom frame is the desktop.

#include "toolkit/events.h"
#include "toolkit/graphics.h"

#include <cstdint>
#include <functional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>

namespace toolkit {

struct Frame;
struct WindowRecord;

// Colour of the desktop where nothing was drawn.
inline constexpr int DesktopColour = Black;

// The desktop frame (bottom of the stack, the whole screen).
Frame* DesktopFrameOf();
Frame* TopFrame();
// Frame-list walk, bottom first; FrameCount counts every open frame with the desktop.
int FrameCount();
Frame* FrameAt(int index);
void ForEachFrame(const std::function<void(Frame*)>& visit);
int FrameIndex(const Frame* frame); // -1 when not open
bool FrameIsOpen(const Frame* frame);

// Geometry in screen coordinates: the frame's whole rectangle (with its chrome), and its
// origin, the screen point of frame coordinate (0, 0) (the client area's top left).
Rect FrameScreenRect(const Frame* frame);
int FrameOriginX(const Frame* frame);
int FrameOriginY(const Frame* frame);
// The client area in frame coordinates: (0, 0) to (width - 1, height - 1).
Rect FrameClientArea(const Frame* frame);
WindowRecord* FrameWindow(const Frame* frame); // nullptr for panels and the desktop

// Brings the frame to the top of the stack and redraws it.
void RaiseFrame(Frame* frame);
// Closes the frame: it and everything it owns are released (user data through their
// release procedures, timer events of the frame removed) and the screen under it is
// redrawn. Closing the desktop is a misuse.
void CloseFrame(Frame* frame);
// Makes the frame stop keys and clicks from reaching the frames below it (dialogs).
void SetFrameModal(Frame* frame, bool modal);

// Redraws every frame bottom up (desktop pixels that no window covers are kept).
void RedrawDesktop();
void RedrawFrame(Frame* frame);
// Procedure that paints the client area of a frame (its contents); the toolkit draws the
// chrome and then calls it inside a drawing bracket on the client area. It must not block.
void SetFrameDrawHandler(Frame* frame, EventProc handler);

// Holds the painting of a window being set up (its creator fills and sizes it before it
// is seen): while held, the toolkit paints nothing of it. Released, it is painted by its
// owner; its owner's drawing into it (BeginFrameDraw) releases it and paints it first,
// and a frame still held when the screen is next presented or the next event is
// dispatched is released and painted then.
void HoldFramePainting(Frame* frame, bool hold);
bool FramePaintingHeld(const Frame* frame);

// --- kept image -------------------------------------------------------------------------
// A window that keeps an image of its client area (its background, its text and what its
// draw handler paints there, the controls excepted): the toolkit paints the client area
// into a picture of its own and, each time the window is painted again (uncovered, moved,
// raised, restored), copies the picture back instead of running the draw handler. The
// picture is made again at the next painting once it is stale: after
// InvalidateFrameImage, a new size, colours, text or draw handler, or any drawing into the
// frame other than its draw handler's. Its owner invalidates it when what the handler
// draws changes without anything being drawn. Panels paint as before.
void SetFrameKeepsImage(Frame* frame, bool keep);
bool FrameKeepsImage(const Frame* frame);
void InvalidateFrameImage(Frame* frame); // nullptr: nothing
bool FrameImageValid(const Frame* frame);
// A stamp of what the draw handler's painting depends on (a hash of the data shown, for
// instance), taken when the image is made and again before it is put back: the image
// is made again when the two differ. Empty: no stamp.
void SetFrameImageStamp(Frame* frame, std::function<std::uint64_t()> stamp);

// --- user data ------------------------------------------------------------------------
// A frame carries at most one object of each type, found by its type. The release
// procedure runs when the object is detached, replaced or its frame closed (objects of
// different types are released in the order they were attached).
template <class T> using ReleaseProc = std::function<void(T*)>;
// Attaches the object (replacing, and releasing, an older one of the same type).
template <class T> void Attach(Frame* frame, T* data, std::type_identity_t<ReleaseProc<T>> release);
template <class T> T* Attached(const Frame* frame); // nullptr when none
// Releases and removes the object of that type (nothing when none).
template <class T> void Detach(Frame* frame);

// The untyped slots behind Attach, Attached and Detach.
void AttachData(Frame* frame, std::type_index type, void* data, std::function<void(void*)> release);
void* AttachedData(const Frame* frame, std::type_index type);
void DetachData(Frame* frame, std::type_index type);

template <class T> void Attach(Frame* frame, T* data, std::type_identity_t<ReleaseProc<T>> release) {
    std::function<void(void*)> untyped;
    if (release) untyped = [release = std::move(release)](void* p) { release(static_cast<T*>(p)); };
    toolkit::AttachData(frame, typeid(T), data, std::move(untyped));
}
template <class T> T* Attached(const Frame* frame) {
    return static_cast<T*>(toolkit::AttachedData(frame, typeid(T)));
}
template <class T> void Detach(Frame* frame) {
    toolkit::DetachData(frame, typeid(T));
}

// --- drawing bracket -------------------------------------------------------------------
// Drawing into a frame: the viewport origin becomes the frame origin, clipping to the
// rectangle (frame-relative) within the client area, mouse hidden. Nestable.
void BeginFrameDraw(Frame* frame, const Rect& rect);
void BeginFrameDraw(Frame* frame); // the whole client area
void EndFrameDraw();

// --- image stack -------------------------------------------------------------------------
// Saves the screen pixels under the rectangle (screen coordinates); PopImage puts back
// the last saved one exactly. Popping an empty stack aborts (248).
void PushImage(const Rect& screenRect);
void PopImage();
int ImageDepth();
// Image-size threshold in bytes (kept as a setting; images are never refused).
void SetImageSizeThreshold(long bytes);

} // namespace toolkit
