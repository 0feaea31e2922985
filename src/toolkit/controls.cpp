// Panels, buttons and sliders: drawing, hit testing and tracking.

#include "toolkit/controls.h"

#include "toolkit/context.h"

#include <algorithm>

namespace toolkit {

namespace {

bool Alive(const Slider* s) {
    if (!FrameIsOpen(s->Owner)) return false;
    for (auto& other : s->Owner->Sliders)
        if (other.get() == s) return true;
    return false;
}

bool Drawable(const Frame* frame) {
    return FrameIsOpen(frame) && !WindowIsShrunk(frame);
}

void DrawSlider(Slider* s) {
    if (!Drawable(s->Owner)) return;
    BeginFrameDraw(s->Owner);
    DrawRaisedBox(s->Track, LightGray, true);
    DrawRaisedBox(s->Thumb, LightGray);
    EndFrameDraw();
}

void DragSlider(Slider* s, int startX, int startY) {
    const Rect start = s->Thumb;
    int rx, ry;
    TrackMouse(
        [&](int mx, int my) {
            if (!Alive(s)) return;
            const int dx = std::clamp(mx - startX, s->Track.X1 - start.X1, s->Track.X2 - start.X2);
            const int dy = std::clamp(my - startY, s->Track.Y1 - start.Y1, s->Track.Y2 - start.Y2);
            const Rect moved = start.Offset(dx, dy);
            if (moved == s->Thumb) return;
            s->Thumb = moved;
            DrawSlider(s);
            Present();
            Event e;
            e.Kind = EventKind::Slider;
            e.EventFrame = s->Owner;
            e.EventSlider = s;
            e.X = mx - FrameOriginX(s->Owner);
            e.Y = my - FrameOriginY(s->Owner);
            if (s->Procedure) {
                EventProc proc = s->Procedure;
                proc(e);
            }
        },
        rx, ry);
}

Event ClickEvent(Frame* frame, EventKind kind, int sx, int sy) {
    Event e;
    e.Kind = kind;
    e.EventFrame = frame;
    e.ScreenX = sx;
    e.ScreenY = sy;
    e.X = sx - FrameOriginX(frame);
    e.Y = sy - FrameOriginY(frame);
    return e;
}

} // namespace

void FreeDeadControls() {
    auto& cs = Ctx().controls;
    cs.deadButtons.clear();
    cs.deadSliders.clear();
}

void PaintPanel(Frame* frame) {
    DrawRaisedBox(frame->Outer, LightGray);
    if (frame->DrawHandler) {
        BeginFrameDraw(frame);
        Event e;
        e.EventFrame = frame;
        frame->DrawHandler(e);
        EndFrameDraw();
    }
    PaintControls(frame);
}

void PaintControls(Frame* frame) {
    for (auto& b : frame->Buttons)
        DrawButton(b.get(), false);
    for (auto& s : frame->Sliders)
        DrawSlider(s.get());
}

bool ControlsMouseDown(Frame* frame, int sx, int sy) {
    if (!frame->Client.Contains(sx, sy)) return false;
    const int x = sx - FrameOriginX(frame), y = sy - FrameOriginY(frame);
    for (std::size_t i = frame->Buttons.size(); i-- > 0;) {
        Button* b = frame->Buttons[i].get();
        if (!b->Area.Contains(x, y)) continue;
        Event e = ClickEvent(frame, EventKind::Button, sx, sy);
        e.EventButton = b;
        DrawButton(b, true);
        Present();
        EventProc proc = b->Procedure;
        if (proc) proc(e);
        // The procedure may have removed the button or closed the frame.
        if (FrameIsOpen(frame))
            for (auto& other : frame->Buttons)
                if (other.get() == b) DrawButton(b, false);
        return true;
    }
    for (std::size_t i = frame->Sliders.size(); i-- > 0;) {
        Slider* s = frame->Sliders[i].get();
        if (s->Thumb.Contains(x, y)) {
            DragSlider(s, sx, sy);
            return true;
        }
        if (s->Track.Contains(x, y)) {
            // A click on the track moves the thumb's centre there.
            const int dx =
                std::clamp(x - s->Thumb.Width() / 2, s->Track.X1, s->Track.X2 - s->Thumb.Width() + 1) -
                s->Thumb.X1;
            const int dy =
                std::clamp(y - s->Thumb.Height() / 2, s->Track.Y1, s->Track.Y2 - s->Thumb.Height() + 1) -
                s->Thumb.Y1;
            s->Thumb = s->Thumb.Offset(dx, dy);
            DrawSlider(s);
            Event e = ClickEvent(frame, EventKind::Slider, sx, sy);
            e.EventSlider = s;
            if (s->Procedure) {
                EventProc proc = s->Procedure;
                proc(e);
            }
            return true;
        }
    }
    for (std::size_t i = frame->ClickAreas.size(); i-- > 0;) {
        if (!frame->ClickAreas[i].Area.Contains(x, y)) continue;
        Event e = ClickEvent(frame, EventKind::Click, sx, sy);
        EventProc proc = frame->ClickAreas[i].Procedure;
        if (proc) proc(e);
        return true;
    }
    for (std::size_t i = frame->KeyClicks.size(); i-- > 0;) {
        const KeyClick& k = frame->KeyClicks[i];
        if (k.Count == 0 || k.Area.Empty() || !k.Area.Contains(x, y)) continue;
        Event e = ClickEvent(frame, EventKind::Click, sx, sy);
        e.Key = k.Key;
        EventProc proc = k.Procedure;
        if (proc) proc(e);
        return true;
    }
    return false;
}

void OpenPanel(Frame*& frame, int x, int y, int width, int height) {
    auto f = std::make_unique<Frame>();
    f->Kind = FrameKind::Panel;
    f->Outer = f->Client = {x, y, x + width - 1, y + height - 1};
    frame = PushFrame(std::move(f));
    PaintFrame(frame);
}

Button* DefineTextButton(Frame* frame, const Rect& rect, int textDx, int textDy, std::string_view label,
                         EventProc procedure) {
    auto b = std::make_unique<Button>();
    b->Owner = frame;
    b->Area = rect;
    b->TextDx = textDx;
    b->TextDy = textDy;
    b->Label = label;
    b->Procedure = std::move(procedure);
    frame->Buttons.push_back(std::move(b));
    Button* button = frame->Buttons.back().get();
    DrawButton(button, false);
    return button;
}

Button* DefineIconButton(Frame* frame, const Rect& rect, const Icon& icon, EventProc procedure) {
    auto b = std::make_unique<Button>();
    b->Owner = frame;
    b->Area = rect;
    b->Picture = icon;
    b->IsIcon = true;
    b->Procedure = std::move(procedure);
    frame->Buttons.push_back(std::move(b));
    Button* button = frame->Buttons.back().get();
    DrawButton(button, false);
    return button;
}

void RemoveButtons(Frame* frame) {
    auto& cs = Ctx().controls;
    for (auto& b : frame->Buttons)
        cs.deadButtons.push_back(std::move(b));
    frame->Buttons.clear();
}

void DrawButton(Button* b, bool pressed) {
    if (!Drawable(b->Owner)) return;
    BeginFrameDraw(b->Owner);
    DrawRaisedBox(b->Area, LightGray, pressed);
    const int shift = pressed ? 1 : 0;
    if (b->IsIcon) {
        const Icon& icon = b->Picture;
        const int ix = b->Area.X1 + (b->Area.Width() - icon.Width) / 2 + shift;
        const int iy = b->Area.Y1 + (b->Area.Height() - icon.Height) / 2 + shift;
        for (int y = 0; y < icon.Height; ++y)
            for (int x = 0; x < icon.Width; ++x) {
                const std::uint8_t c = icon.Pixels[static_cast<std::size_t>(y * icon.Width + x)];
                if (c != 255) PutPixel(ix + x, iy + y, c);
            }
    } else {
        SelectFont(SmallFont);
        SetTextJustify(0, 2);
        DrawHotText(b->Area.X1 + b->TextDx + shift, b->Area.Y1 + b->TextDy + shift, Black, b->Label);
    }
    EndFrameDraw();
}

bool TrackButton(Event& event) {
    Button* b = event.EventButton;
    if (!b || !MouseHeld()) return true;
    Frame* frame = b->Owner;
    bool inside = true;
    int rx = event.ScreenX, ry = event.ScreenY;
    TrackMouse(
        [&](int mx, int my) {
            const bool now = b->Area.Contains(mx - FrameOriginX(frame), my - FrameOriginY(frame));
            if (now != inside) {
                inside = now;
                DrawButton(b, inside);
                Present();
            }
        },
        rx, ry);
    DrawButton(b, false);
    return b->Area.Contains(rx - FrameOriginX(frame), ry - FrameOriginY(frame));
}

Slider* DefineSlider(Frame* frame, const Rect& track, const Rect& thumb, EventProc procedure) {
    auto s = std::make_unique<Slider>();
    s->Owner = frame;
    s->Track = track;
    s->Thumb = thumb;
    s->Procedure = std::move(procedure);
    frame->Sliders.push_back(std::move(s));
    Slider* slider = frame->Sliders.back().get();
    DrawSlider(slider);
    return slider;
}

Slider* GetSlider(const Event& event) {
    return event.EventSlider;
}

void SetSliderPos(Slider* slider, int hmax, int hpos, int vmax, int vpos) {
    Slider* s = slider;
    if (hmax > 0) {
        const int range = s->Track.Width() - s->Thumb.Width();
        const int p = std::clamp(hpos, 0, hmax);
        s->Thumb = s->Thumb.Offset(
            s->Track.X1 + static_cast<int>(static_cast<long>(p) * range / hmax) - s->Thumb.X1, 0);
    }
    if (vmax > 0) {
        const int range = s->Track.Height() - s->Thumb.Height();
        const int p = std::clamp(vpos, 0, vmax);
        s->Thumb = s->Thumb.Offset(0, s->Track.Y1 + static_cast<int>(static_cast<long>(p) * range / vmax) -
                                          s->Thumb.Y1);
    }
    DrawSlider(s);
}

void GetSliderPos(const Slider* s, int hmax, int& hpos, int vmax, int& vpos) {
    auto read = [](int offset, int range, int max) {
        if (range <= 0 || max <= 0) return 0;
        // Rounded up, so that reading back a position just set gives it again.
        return std::clamp(static_cast<int>((static_cast<long>(offset) * max + range - 1) / range), 0, max);
    };
    hpos = read(s->Thumb.X1 - s->Track.X1, s->Track.Width() - s->Thumb.Width(), hmax);
    vpos = read(s->Thumb.Y1 - s->Track.Y1, s->Track.Height() - s->Thumb.Height(), vmax);
}

Rect SliderThumb(const Slider* slider) {
    return slider->Thumb;
}
void RemoveSliders(Frame* frame) {
    auto& cs = Ctx().controls;
    for (auto& s : frame->Sliders)
        cs.deadSliders.push_back(std::move(s));
    frame->Sliders.clear();
}
int SliderCount(const Frame* frame) {
    return static_cast<int>(frame->Sliders.size());
}

} // namespace toolkit
