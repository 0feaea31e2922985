#pragma once
// The one small interface between the toolkit and a display: present a frame, deliver
// input, show or hide the window, sound tones, keep the clipboard. Two
// implementations: SDL2 (the default) and headless (memory only, scripted input).

#include "core/expected.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

// Input as a backend delivers it: already PC scan codes and shift bits.
enum class InputKind { None, Key, Text, MouseDown, MouseUp, MouseMove, Quit, Wait, Capture };
struct InputEvent {
    InputKind Kind = InputKind::None;
    int Key = 0;          // KeyCode(shift, scan)
    std::string Text;     // UTF-8 (Text), file name (Capture)
    int X = 0, Y = 0;     // framebuffer pixels
    double Seconds = 0;   // Wait
    bool FromKey = false; // Text typed by the key event just before it (SDL)
};

class Backend {
  public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;
    // Shows the framebuffer (palette indices), with the pointer drawn over it when
    // visible (never into the framebuffer).
    virtual void Present(const std::uint8_t* pixels, int width, int height, int mouseX, int mouseY,
                         bool mouseVisible) {
        (void)pixels;
        (void)width;
        (void)height;
        (void)mouseX;
        (void)mouseY;
        (void)mouseVisible;
    }
    // Next input event, waiting at most that long; false when none came.
    virtual bool PollEvent(InputEvent& event, double waitSeconds) = 0;
    virtual void ShowWindow(bool shown) { (void)shown; }
    virtual void PlayTone(int frequencyHz, int milliseconds) {
        (void)frequencyHz;
        (void)milliseconds;
    }
    virtual void SetClipboardText(const std::string& utf8) { (void)utf8; }
    // True when no scripted or real input will ever come again (headless script ended).
    virtual bool InputEnded() const { return false; }
};

// "sdl" or "headless"; an error text when it cannot start: SDL without a display (unless
// SDL_VIDEODRIVER asks for one of its invisible drivers), a script (ONDIVAR_SCRIPT) that
// cannot be read.
[[nodiscard]] core::Expected<std::unique_ptr<Backend>> CreateBackend(const std::string& name);
// The backend in use, created from ONDIVAR_BACKEND ("sdl" by default) on first use.
// When it cannot start the program ends: AbortWithCode(-2, ...) for the display,
// AbortWithCode(-3, ...) for the script.
Backend& CurrentBackend();
void SetBackend(std::unique_ptr<Backend> backend);
bool HasBackend();

} // namespace toolkit
