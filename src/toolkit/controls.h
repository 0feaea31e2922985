#pragma once
// Panels, text and icon buttons with pressed feedback, and sliders (the thumbs of
// scroll bars). All belong to a frame and go with it.

#include "toolkit/events.h"
#include "toolkit/frame.h"
#include "toolkit/window.h"

#include <string_view>

namespace toolkit {

struct Button;
struct Slider;

// A raised panel frame at (x, y) on the screen, w x h pixels; its origin is its top left.
void OpenPanel(Frame*& frame, int x, int y, int width, int height);

// A button over the rectangle (frame-relative) with its label drawn at the text offset
// (the hot letter between tildes, or "^" before the letter shown as a keyboard hint).
Button* DefineTextButton(Frame* frame, const Rect& rect, int textDx, int textDy, std::string_view label,
                         EventProc procedure);
// A button showing the icon centred in the rectangle.
Button* DefineIconButton(Frame* frame, const Rect& rect, const Icon& icon, EventProc procedure);
void RemoveButtons(Frame* frame);
void DrawButton(Button* button, bool pressed);
// Called from a button's procedure while the mouse button is held: shows the button
// pressed while the pointer is inside it, until release; returns true when released
// inside. Without a held mouse button (keyboard, scripts) returns true at once.
bool TrackButton(Event& event);

// A slider: the thumb moves inside the track (both frame-relative); dragging the thumb
// calls the procedure with the slider (Event::EventSlider) after each move.
Slider* DefineSlider(Frame* frame, const Rect& track, const Rect& thumb, EventProc procedure);
Slider* GetSlider(const Event& event);
// Places the thumb at hpos/hmax across and vpos/vmax down the track (a max of 0
// leaves that direction alone), and redraws it.
void SetSliderPos(Slider* slider, int hmax, int hpos, int vmax, int vpos);
// Reads the thumb's place back as positions from 0 to the maxima.
void GetSliderPos(const Slider* slider, int hmax, int& hpos, int vmax, int& vpos);
Rect SliderThumb(const Slider* slider); // frame-relative
void RemoveSliders(Frame* frame);
int SliderCount(const Frame* frame);

} // namespace toolkit
