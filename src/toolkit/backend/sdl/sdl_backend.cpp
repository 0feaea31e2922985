// SDL2 window, input and audio.

#include "toolkit/backend/sdl/sdl_backend.h"

#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/graphics.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

namespace toolkit {

namespace {

class SdlBackend final : public Backend {
  public:
    ~SdlBackend() override {
        if (m_audio) SDL_CloseAudioDevice(m_audio);
        if (m_frame) SDL_FreeSurface(m_frame);
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_Quit();
    }

    core::Expected<void> Open() {
        // The frame goes to the window's own surface (X shared memory), scaled by SDL's
        // software blitter: no GL context, whose driver (llvmpipe under Xvfb) would load
        // some 90 MB for a 640 by 480 picture. SDL_FRAMEBUFFER_ACCELERATION=1 in the
        // environment brings the accelerated path back.
        SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
        // SDL's own SIGINT/SIGTERM handlers stay: Ctrl+C in the terminal then asks the
        // program to quit like closing the window, and the exit procedures run.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            return core::Unexpected(std::string("SDL: ") + SDL_GetError());
        }
        // Without a display SDL falls back to drivers that show nothing: the program
        // would wait for input that cannot come. Only an explicit choice gets them.
        const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
        const char* chosen = std::getenv("SDL_VIDEODRIVER");
        if ((driver == "offscreen" || driver == "dummy") && !(chosen && *chosen)) {
            return core::Unexpected("no display (DISPLAY or WAYLAND_DISPLAY)");
        }
        int scale = 2;
        if (const char* s = std::getenv("ONDIVAR_ECHELLE")) scale = std::clamp(std::atoi(s), 1, 8);
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
            while (scale > 1 && (ScreenWidth * scale > mode.w || ScreenHeight * scale > mode.h))
                --scale;
        m_window = SDL_CreateWindow("Ondivar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    ScreenWidth * scale, ScreenHeight * scale, SDL_WINDOW_RESIZABLE);
        if (!m_window) {
            return core::Unexpected(std::string("SDL: ") + SDL_GetError());
        }
        SDL_SetWindowMinimumSize(m_window, ScreenWidth, ScreenHeight);
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        if (!MakeFrameSurface()) {
            return core::Unexpected(std::string("SDL: ") + SDL_GetError());
        }
        return {};
    }

    const char* Name() const override { return "sdl"; }

    void Present(const std::uint8_t* pixels, int width, int height, int mouseX, int mouseY,
                 bool mouseVisible) override {
        // The loop presents whenever it is idle: only the rows that changed since the
        // last frame (pixels or pointer) are converted, scaled and sent.
        const std::size_t size = static_cast<std::size_t>(width * height);
        SDL_Surface* window = SDL_GetWindowSurface(m_window);
        if (!window) return;
        if (window->format->format != m_frame->format->format) {
            if (!MakeFrameSurface()) return;
            m_exposed = true;
        }
        const bool full =
            m_exposed || m_last.size() != size || width != ScreenWidth || height != ScreenHeight;
        int top = 0, bottom = height - 1;
        if (!full) {
            const auto rowDiffers = [&](int y) {
                return std::memcmp(pixels + y * width, m_last.data() + y * width,
                                   static_cast<std::size_t>(width)) != 0;
            };
            while (top < height && !rowDiffers(top))
                ++top;
            while (bottom >= top && !rowDiffers(bottom))
                --bottom;
            const bool pointerMoved =
                mouseX != m_lastMouseX || mouseY != m_lastMouseY || mouseVisible != m_lastMouseVisible;
            if (pointerMoved) {
                const auto include = [&](int y) {
                    top = std::min(top, std::max(0, y));
                    bottom = std::max(bottom, std::min(height - 1, y + PointerHeight - 1));
                };
                if (m_lastMouseVisible) include(m_lastMouseY);
                if (mouseVisible) include(mouseY);
            }
            if (bottom < top) return;
        }
        m_exposed = false;
        m_last.resize(size);
        std::memcpy(m_last.data() + top * width, pixels + top * width,
                    static_cast<std::size_t>((bottom - top + 1) * width));
        m_lastMouseX = mouseX;
        m_lastMouseY = mouseY;
        m_lastMouseVisible = mouseVisible;
        auto* frame = static_cast<std::uint8_t*>(m_frame->pixels);
        for (int y = top; y <= bottom; ++y) {
            auto* row =
                reinterpret_cast<std::uint32_t*>(frame + static_cast<std::ptrdiff_t>(y) * m_frame->pitch);
            const std::uint8_t* in = pixels + y * width;
            for (int x = 0; x < width; ++x)
                row[x] = m_palette[in[x] & 15];
        }
        if (mouseVisible) DrawPointer(mouseX, mouseY);
        m_scale = std::max(1, std::min(window->w / ScreenWidth, window->h / ScreenHeight));
        m_offsetX = (window->w - ScreenWidth * m_scale) / 2;
        m_offsetY = (window->h - ScreenHeight * m_scale) / 2;
        if (full) SDL_FillRect(window, nullptr, SDL_MapRGB(window->format, 0, 0, 0));
        SDL_Rect source{0, top, width, bottom - top + 1};
        SDL_Rect target{m_offsetX, m_offsetY + top * m_scale, width * m_scale, (bottom - top + 1) * m_scale};
        const SDL_Rect sent = full ? SDL_Rect{0, 0, window->w, window->h} : target;
        SDL_BlitScaled(m_frame, &source, window, &target);
        SDL_UpdateWindowSurfaceRects(m_window, &sent, 1);
    }

    bool PollEvent(InputEvent& event, double waitSeconds) override {
        if (!m_pending.empty()) {
            event = std::move(m_pending.front());
            m_pending.pop_front();
            return true;
        }
        SDL_Event e;
        const int timeout = static_cast<int>(waitSeconds * 1000);
        while (timeout > 0 ? SDL_WaitEventTimeout(&e, timeout) : SDL_PollEvent(&e)) {
            if (Translate(e, event)) return true;
            if (timeout > 0) return false;
        }
        return false;
    }

    void ShowWindow(bool shown) override {
        if (shown)
            SDL_ShowWindow(m_window);
        else
            SDL_HideWindow(m_window);
    }

    void PlayTone(int frequencyHz, int milliseconds) override {
        // Audio is opened on the first tone: a run of the program that never beeps does not load
        // the sound server's libraries nor keep its buffers.
        if (!m_audioTried) OpenAudio();
        if (!m_audio) return;
        const int samples = m_audioRate * milliseconds / 1000;
        std::vector<std::int16_t> wave(static_cast<std::size_t>(samples));
        const double period = static_cast<double>(m_audioRate) / frequencyHz;
        for (int i = 0; i < samples; ++i)
            wave[static_cast<std::size_t>(i)] = std::fmod(i, period) < period / 2 ? 6000 : -6000;
        // The queue only appends: a tone per measured point would pile up minutes of
        // sound heard long after the points. A new tone replaces a pending one of the
        // same pitch; one of another pitch follows at most the tone still sounding.
        const Uint32 pending = SDL_GetQueuedAudioSize(m_audio);
        if (pending > 0 && (frequencyHz == m_lastToneHz || pending > m_lastToneBytes))
            SDL_ClearQueuedAudio(m_audio);
        const auto bytes = static_cast<Uint32>(wave.size() * sizeof(std::int16_t));
        SDL_QueueAudio(m_audio, wave.data(), bytes);
        m_lastToneHz = frequencyHz;
        m_lastToneBytes = bytes;
    }

    std::uint32_t QueuedToneBytes() const { return m_audio ? SDL_GetQueuedAudioSize(m_audio) : 0; }

    void SetClipboardText(const std::string& utf8) override { SDL_SetClipboardText(utf8.c_str()); }

  private:
    static constexpr int PointerHeight = 17;

    // The frame in the window surface's pixel format, so the scaled blit copies pixels
    // without converting them; the palette mapped to that format.
    bool MakeFrameSurface() {
        SDL_Surface* window = SDL_GetWindowSurface(m_window);
        if (!window) return false;
        const Uint32 format = window->format->BytesPerPixel == 4
                                  ? window->format->format
                                  : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
        if (m_frame) SDL_FreeSurface(m_frame);
        m_frame = SDL_CreateRGBSurfaceWithFormat(0, ScreenWidth, ScreenHeight, 32, format);
        if (!m_frame) return false;
        for (int i = 0; i < 16; ++i)
            m_palette[i] = SDL_MapRGB(m_frame->format, Palette()[i].R, Palette()[i].G, Palette()[i].B);
        m_black = SDL_MapRGB(m_frame->format, 0, 0, 0);
        m_white = SDL_MapRGB(m_frame->format, 255, 255, 255);
        return true;
    }

    void OpenAudio() {
        m_audioTried = true;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{}, have{};
        want.freq = 22050;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        m_audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_audio) return;
        m_audioRate = have.freq;
        SDL_PauseAudioDevice(m_audio, 0);
    }

    void DrawPointer(int mx, int my) {
        // An arrow, black outline and white inside.
        static const char* arrow[] = {
            "X          ", "XX         ", "X.X        ", "X..X       ", "X...X      ", "X....X     ",
            "X.....X    ", "X......X   ", "X.......X  ", "X........X ", "X.....XXXXX", "X..X..X    ",
            "X.X X..X   ", "XX  X..X   ", "X    X..X  ", "     X..X  ", "      XX   ",
        };
        for (int y = 0; y < PointerHeight; ++y)
            for (int x = 0; arrow[y][x]; ++x) {
                const char c = arrow[y][x];
                if (c == ' ') continue;
                const int px = mx + x, py = my + y;
                if (px < 0 || py < 0 || px >= ScreenWidth || py >= ScreenHeight) continue;
                auto* row =
                    reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(m_frame->pixels) +
                                                     static_cast<std::ptrdiff_t>(py) * m_frame->pitch);
                row[px] = c == 'X' ? m_black : m_white;
            }
    }

    void ToScreen(int wx, int wy, int& x, int& y) const {
        x = std::clamp((wx - m_offsetX) / m_scale, 0, ScreenWidth - 1);
        y = std::clamp((wy - m_offsetY) / m_scale, 0, ScreenHeight - 1);
    }

    bool Translate(const SDL_Event& e, InputEvent& out) {
        // X11 also types the letter of Alt+letter (a menu or button shortcut) as text,
        // right after its key event: that text is dropped.
        const bool dropText = m_dropText;
        m_dropText = false;
        const bool afterKey = m_afterKey;
        m_afterKey = e.type == SDL_KEYDOWN;
        switch (e.type) {
        case SDL_QUIT:
            out.Kind = InputKind::Quit;
            return true;
        case SDL_KEYDOWN: {
            int shift = 0;
            const Uint16 mod = e.key.keysym.mod;
            if (mod & KMOD_SHIFT) shift |= ShiftBit;
            if (mod & KMOD_CTRL) shift |= CtrlBit;
            if ((mod & KMOD_LALT) || ((mod & KMOD_RALT) && !(mod & KMOD_MODE))) shift |= AltBit; // not AltGr
            m_dropText = (shift & (AltBit | CtrlBit)) != 0;
            const int scan = SdlKeyToScan(e.key.keysym.scancode, e.key.keysym.sym, (mod & KMOD_NUM) != 0);
            if (!scan) return false;
            out.Kind = InputKind::Key;
            out.Key = KeyCode(shift, scan);
            return true;
        }
        case SDL_TEXTINPUT: {
            if (dropText) return false;
            // One event per character, in order.
            const std::string text = e.text.text;
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t start = i;
                DecodeUtf8(text, i);
                InputEvent piece;
                piece.Kind = InputKind::Text;
                piece.FromKey = afterKey;
                piece.Text = text.substr(start, i - start);
                m_pending.push_back(std::move(piece));
            }
            if (m_pending.empty()) return false;
            out = std::move(m_pending.front());
            m_pending.pop_front();
            return true;
        }
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                e.window.event == SDL_WINDOWEVENT_SHOWN)
                m_exposed = true;
            return false;
        case SDL_MOUSEMOTION:
            out.Kind = InputKind::MouseMove;
            ToScreen(e.motion.x, e.motion.y, out.X, out.Y);
            return true;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT) return false;
            out.Kind = e.type == SDL_MOUSEBUTTONDOWN ? InputKind::MouseDown : InputKind::MouseUp;
            ToScreen(e.button.x, e.button.y, out.X, out.Y);
            return true;
        default:
            return false;
        }
    }

    SDL_Window* m_window = nullptr;
    SDL_Surface* m_frame = nullptr;
    std::uint32_t m_black = 0, m_white = 0;
    SDL_AudioDeviceID m_audio = 0;
    int m_audioRate = 22050;
    bool m_audioTried = false;
    int m_lastToneHz = 0;
    Uint32 m_lastToneBytes = 0;
    std::uint32_t m_palette[16] = {};
    int m_scale = 2, m_offsetX = 0, m_offsetY = 0;
    std::deque<InputEvent> m_pending;
    std::vector<std::uint8_t> m_last;
    int m_lastMouseX = -1, m_lastMouseY = -1;
    bool m_lastMouseVisible = false;
    bool m_exposed = true;
    bool m_dropText = false;
    bool m_afterKey = false; // the last event was a key press: its text follows
};

} // namespace

int SdlKeyToScan(int sdlScancode, int sdlKeycode, bool numLock) {
    if (sdlKeycode >= 'a' && sdlKeycode <= 'z') return LetterScan(static_cast<char>(sdlKeycode));
    if (!numLock) {
        switch (sdlScancode) {
        case SDL_SCANCODE_KP_7:
            return ScanHome;
        case SDL_SCANCODE_KP_8:
            return ScanUp;
        case SDL_SCANCODE_KP_9:
            return ScanPgUp;
        case SDL_SCANCODE_KP_4:
            return ScanLeft;
        case SDL_SCANCODE_KP_6:
            return ScanRight;
        case SDL_SCANCODE_KP_1:
            return ScanEnd;
        case SDL_SCANCODE_KP_2:
            return ScanDown;
        case SDL_SCANCODE_KP_3:
            return ScanPgDn;
        case SDL_SCANCODE_KP_0:
            return ScanIns;
        case SDL_SCANCODE_KP_PERIOD:
            return ScanDel;
        default:
            break;
        }
    }
    switch (sdlScancode) {
    case SDL_SCANCODE_ESCAPE:
        return ScanEsc;
    case SDL_SCANCODE_BACKSPACE:
        return ScanBackspace;
    case SDL_SCANCODE_TAB:
        return ScanTab;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return ScanEnter;
    case SDL_SCANCODE_SPACE:
        return ScanSpace;
    case SDL_SCANCODE_UP:
        return ScanUp;
    case SDL_SCANCODE_DOWN:
        return ScanDown;
    case SDL_SCANCODE_LEFT:
        return ScanLeft;
    case SDL_SCANCODE_RIGHT:
        return ScanRight;
    case SDL_SCANCODE_PAGEUP:
        return ScanPgUp;
    case SDL_SCANCODE_PAGEDOWN:
        return ScanPgDn;
    case SDL_SCANCODE_HOME:
        return ScanHome;
    case SDL_SCANCODE_END:
        return ScanEnd;
    case SDL_SCANCODE_DELETE:
        return ScanDel;
    case SDL_SCANCODE_INSERT:
        return ScanIns;
    case SDL_SCANCODE_F11:
        return ScanF11;
    case SDL_SCANCODE_F12:
        return ScanF12;
    default:
        break;
    }
    if (sdlScancode >= SDL_SCANCODE_F1 && sdlScancode <= SDL_SCANCODE_F10)
        return ScanF1 + (sdlScancode - SDL_SCANCODE_F1);
    // Digits by position (the row above the letters), whatever they print unshifted.
    if (sdlScancode >= SDL_SCANCODE_1 && sdlScancode <= SDL_SCANCODE_0)
        return 2 + (sdlScancode - SDL_SCANCODE_1);
    return 0;
}

std::uint32_t SdlQueuedToneBytes(const Backend& backend) {
    const auto* sdl = dynamic_cast<const SdlBackend*>(&backend);
    return sdl ? sdl->QueuedToneBytes() : 0;
}

core::Expected<std::unique_ptr<Backend>> CreateSdlBackend() {
    auto backend = std::make_unique<SdlBackend>();
    if (core::Expected<void> opened = backend->Open(); !opened) return core::Unexpected(opened.error());
    return backend;
}

} // namespace toolkit
