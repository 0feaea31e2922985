// The base window type: window record and frame, lifetime, menus, text channel.

#include "windows/base_window.h"

#include "toolkit/menu.h"
#include "windows/message_box.h"
#include "windows/window_placement.h"
#include "windows/windows_state.h"

#include <algorithm>
#include <vector>

using namespace core;
using namespace toolkit;

namespace windows {

// Deferred deletion of windows whose frame was closed from inside one of their own
// procedures: the object goes once the outermost procedure of this layer has returned.
struct WindowLifetime {
    // Outside any procedure the window is deleted at once, so a caller must not touch it
    // afterwards. Inside one it is queued, and only once, since a second entry would delete it
    // twice.
    static void Dispose(BaseWindowType* window) {
        auto& pendingDeletes = WindowsCtx().pendingDeletes;
        if (WindowsCtx().callDepth > 0) {
            if (std::find(pendingDeletes.begin(), pendingDeletes.end(), window) == pendingDeletes.end())
                pendingDeletes.push_back(window);
        } else {
            delete window;
        }
    }
    // The destructor calls this, so a window deleted directly while it is queued is not deleted
    // again by Flush.
    static void Forget(BaseWindowType* window) {
        auto& pendingDeletes = WindowsCtx().pendingDeletes;
        pendingDeletes.erase(std::remove(pendingDeletes.begin(), pendingDeletes.end(), window),
                             pendingDeletes.end());
    }
    static void Flush() {
        auto& pendingDeletes = WindowsCtx().pendingDeletes;
        // The entry is taken off before the delete, and the list is read afresh each time round,
        // because destructors change the list through Forget.
        while (!pendingDeletes.empty()) {
            BaseWindowType* window = pendingDeletes.back();
            pendingDeletes.pop_back();
            delete window;
        }
    }
};

BaseWindowType::CallGuard::CallGuard() {
    ++WindowsCtx().callDepth;
}
BaseWindowType::CallGuard::~CallGuard() {
    // Only the outermost guard flushes. The flush may delete the very window whose procedure held
    // the guard, so nothing may use that window after the guard ends.
    if (--WindowsCtx().callDepth == 0) WindowLifetime::Flush();
}

BaseWindowType::BaseWindowType(int x1, int y1, int x2, int y2, int options)
    : X1(static_cast<std::int16_t>(x1)), Y1(static_cast<std::int16_t>(y1)), X2(static_cast<std::int16_t>(x2)),
      Y2(static_cast<std::int16_t>(y2)), m_alive(std::make_shared<bool>(true)) {
    Record = NewWindowRecord(x1, y1, x2, y2);
    // Virtual calls made while this constructor runs reach this class's versions, not those of a
    // derived window.
    if (!(options & NotOpened)) Open();
}

BaseWindowType::~BaseWindowType() {
    // FrameGone reads this flag, so a close made from here does not dispose of the object a second
    // time.
    m_destroying = true;
    *m_alive = false;
    WindowLifetime::Forget(this);
    // A local copy of the record, since FrameGone clears the member.
    WindowRecord* record = Record;
    if (Frame) {
        Detach<BaseWindowType>(Frame);
        if (record) CloseWindow(record);
    } else if (record) {
        CloseWindow(record);
    }
    Frame = nullptr;
    Record = nullptr;
}

void BaseWindowType::Open() {
    if (!Record) return;
    // The link, the handlers and the client size are set up only for a new frame; opening an open
    // window again leaves them alone.
    const bool first = Frame == nullptr;
    Frame = OpenWindow(Record);
    if (first) {
        AttachToFrame();
        InstallFrameHandlers();
        ClientWidth = OuterWidth();
        ClientHeight = OuterHeight();
        RedrawFrame(Frame);
    }
}

void BaseWindowType::AttachToFrame() {
    Attach<BaseWindowType>(Frame, this, [this](BaseWindowType*) { FrameGone(); });
}

// The pointers are cleared first because Dispose may delete this object at once, so it must stay
// the last step. Without DisposeOnClose the object outlives its window, and a later Open does
// nothing as the record is gone.
void BaseWindowType::FrameGone() {
    Frame = nullptr;
    Record = nullptr;
    if (DisposeOnClose && !m_destroying) WindowLifetime::Dispose(this);
}

void BaseWindowType::InstallFrameHandlers() {
    SetFrameDrawHandler(Frame, [this](Event&) {
        // A redraw asked for while Refresh is running is answered as done, which stops the drawing
        // from calling itself without end.
        if (m_refreshing) return 1;
        CallGuard guard;
        m_refreshing = true;
        // This copy of the flag outlives the window. If Refresh leads to its deletion, the
        // destructor has set the flag to false and the member below is not written.
        std::shared_ptr<bool> alive = m_alive;
        Refresh();
        if (*alive) m_refreshing = false;
        return 1;
    });
    SetWindowCloseHandler(Record, [this](Event&) {
        // The guard holds back a disposal until CloseRequest has returned, so closing does not
        // delete the object under its own running method.
        CallGuard guard;
        CloseRequest();
        return 1;
    });
    SetKeyHandler(Frame, [this](Event& event) {
        CallGuard guard;
        return HandleKey(event);
    });
}

BaseWindowType* BaseWindowType::FromFrame(const toolkit::Frame* frame) {
    if (!frame) return nullptr;
    return Attached<BaseWindowType>(frame);
}

int BaseWindowType::OuterWidth() const {
    return Frame ? FrameClientArea(Frame).Width() : 0;
}
int BaseWindowType::OuterHeight() const {
    return Frame ? FrameClientArea(Frame).Height() : 0;
}

Rect BaseWindowType::WindowToScreen(const Rect& rect) const {
    if (!Frame) return rect;
    return rect.Offset(FrameOriginX(Frame), FrameOriginY(Frame));
}

// --- virtual operations -------------------------------------------------------------

void BaseWindowType::Refresh() {
    Draw();
}

void BaseWindowType::PrepareDrawing() {
    SelectFont(m_font);
    SetTextJustify(0, 2);
    if (!Frame) return;
    const int x = FrameOriginX(Frame);
    const int y = FrameOriginY(Frame);
    // The corners are inclusive: an origin of 100 and a client width of 300 give a right edge of
    // 399.
    SetViewPort(x, y, x + std::max(0, ClientWidth) - 1, y + std::max(0, ClientHeight) - 1, true);
}

int BaseWindowType::HandleKey(Event& event) {
    (void)event;
    return 0;
}

void BaseWindowType::Draw() {
    if (!Frame) return;
    // The size is read again at each drawing so that the fill covers the frame as it is now.
    ClientWidth = OuterWidth();
    ClientHeight = OuterHeight();
    BeginDrawing();
    FillBox({0, 0, ClientWidth - 1, ClientHeight - 1}, BackgroundColour());
    EndDrawing();
}

void BaseWindowType::Close() {
    if (Frame && Record) {
        // Closing leads to FrameGone, which clears both pointers, so a second Close on a surviving
        // object does nothing.
        WindowRecord* record = Record;
        CloseWindow(record); // may delete this object (see ownership)
    }
}

// The window's close handler comes through here, while a direct call of Close goes around it.
void BaseWindowType::CloseRequest() {
    Close();
}

// --- set-up --------------------------------------------------------------------------

void BaseWindowType::SetTitle(const String40& title) {
    if (Record) SetWindowTitle(Record, title.str());
}

void BaseWindowType::SetAttribute(int attribute) {
    m_attribute = attribute & 0xFF;
    if (Record) SetWindowAttribute(Record, m_attribute);
    if (Frame) RedrawFrame(Frame);
}

int BaseWindowType::BackgroundColour() const {
    // The background is in bits 4 to 7 of the attribute: 0x70 gives 7. A value of 0 there, as in
    // 0x0F, stands for White.
    const int c = (m_attribute >> 4) & 15;
    return c == 0 ? White : c;
}

void BaseWindowType::SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) {
    m_minWidth = minWidth;
    m_minHeight = minHeight;
    // A maximum below the minimum is raised to it, because the clamps in SetSize need ordered
    // bounds.
    m_maxWidth = std::max(minWidth, maxWidth);
    m_maxHeight = std::max(minHeight, maxHeight);
    if (Record) SetWindowSizeLimits(Record, minWidth, minHeight, maxWidth, maxHeight);
}

// The size operation keeps the size within the limits and the window inside the screen,
// clear of the help panel's corner; a rectangle set directly (the value table's) is taken
// as it is.
void BaseWindowType::SetSize(int width, int height) {
    // X2 - X1 is one less than the outer width in pixels.
    width = std::clamp(width, m_minWidth - 1, m_maxWidth - 1);
    height = std::clamp(height, m_minHeight - 1, m_maxHeight - 1);
    // Placing may move the corner as well as the far side, so all four coordinates are taken back.
    const Rect placed = PlacedOnScreen({X1, Y1, X1 + width, Y1 + height});
    X1 = static_cast<std::int16_t>(placed.X1);
    Y1 = static_cast<std::int16_t>(placed.Y1);
    X2 = static_cast<std::int16_t>(placed.X2);
    Y2 = static_cast<std::int16_t>(placed.Y2);
    ApplyRect();
}

void BaseWindowType::ApplyRect() {
    // Without a record only the coordinates have changed.
    if (!Record) return;
    SetWindowRect(Record, {X1, Y1, X2, Y2});
    if (Frame) {
        ClientWidth = OuterWidth();
        ClientHeight = OuterHeight();
    }
}

void BaseWindowType::SetShrunkIcon(const Icon& icon) {
    if (Record) SetWindowIcon(Record, icon);
}

void BaseWindowType::SetFont(FontId font) {
    m_font = font;
}

// --- menus -----------------------------------------------------------------------------

int BaseWindowType::AddMenu(std::string_view title) {
    if (!Record) return 0;
    m_lastMenu = NewMenu(SmallFont);
    MenuBar* bar = WindowMenuBar(Record);
    AddBarEntry(bar, title, m_lastMenu);
    // Each menu gets its own list of commands, in step with the menus; the new count is therefore
    // the menu's number, from 1, and 0 means failure.
    m_menuCommands.emplace_back();
    if (Frame) {
        ClientWidth = OuterWidth();
        ClientHeight = OuterHeight();
        DrawMenuBar(bar);
    }
    return static_cast<int>(m_menuCommands.size());
}

int BaseWindowType::AddMenuItem(std::string_view label, bool enabled, MenuCommand command) {
    if (!m_lastMenu) return 0;
    // The handler takes its own copy of the command, and must do so before the original is moved
    // into the list below. The prefix is needed because this method hides the toolkit's function
    // of the same name.
    toolkit::AddMenuItem(m_lastMenu, label, enabled, [this, command](Event&) {
        // A copy: closing the window may take its menus, this procedure with them.
        const MenuCommand run = command;
        RunMenuCommand(run);
        return 1;
    });
    auto& items = m_menuCommands.back();
    items.push_back(std::move(command));
    return static_cast<int>(items.size());
}

void BaseWindowType::ChooseMenuItem(int menuNumber, int itemNumber) {
    // Numbers count from 1, as AddMenu and AddMenuItem return them; others are ignored.
    if (menuNumber < 1 || menuNumber > static_cast<int>(m_menuCommands.size())) return;
    const auto& items = m_menuCommands[static_cast<std::size_t>(menuNumber - 1)];
    if (itemNumber < 1 || itemNumber > static_cast<int>(items.size())) return;
    // A copy: the command may close the window, and its menus with it.
    const MenuCommand command = items[static_cast<std::size_t>(itemNumber - 1)];
    RunMenuCommand(command);
}

void BaseWindowType::RunMenuCommand(const MenuCommand& command) {
    // The guard keeps a window closed by its own command alive until the command has returned. An
    // item without a command does nothing.
    CallGuard guard;
    if (command) command();
}

// --- text output -------------------------------------------------------------------------

void BaseWindowType::ResetText() {
    m_tableDrawnLast = false;
    m_textAttribute = 0;
    m_textColour = 0;
    m_secondTextColour = 15;
    m_textColumn = 1;
    m_textRow = 1;
}

void BaseWindowType::PrepareTextArea() {
    // The text area leaves 34 pixels free at the bottom. With a client height of 334, a font
    // height of 12 and a gap of 3, TextBottom is 300, 20 rows fit and VisibleRows is 18.
    TextBottom = static_cast<std::int16_t>(std::max(0, ClientHeight - 34));
    m_textArea = {0, 0, ClientWidth - 1, TextBottom - 1};
    // The font must be selected before FontHeight measures it.
    SelectFont(CurrentFont());
    const int rows = TextBottom / std::max(1, FontHeight() + TextRowGap);
    VisibleRows = static_cast<std::int16_t>(std::max(1, rows - 2));
    m_textColumn = 1;
    m_textRow = 1;
}

void BaseWindowType::PrepareTable() {
    m_tableDrawnLast = true;
    if (!Frame) return;
    BeginDrawing();
    FillBox({0, 0, ClientWidth - 1, ClientHeight - 1}, BackgroundColour());
    EndDrawing();
}

void BaseWindowType::GotoText(int column, int row) {
    m_textColumn = std::max(1, column);
    m_textRow = std::max(1, row);
}

void BaseWindowType::SetTextAttribute(int attribute) {
    m_textAttribute = attribute & 15;
}
void BaseWindowType::SetTextColour(int colour) {
    m_textColour = colour & 15;
}
void BaseWindowType::SetSecondTextColour(int colour) {
    m_secondTextColour = colour & 15;
}

void BaseWindowType::WriteText(std::string_view utf8) {
    if (!Frame || utf8.empty()) return;
    const int cw = std::max(1, CharWidth());
    const int lh = std::max(1, FontHeight());
    // Columns and rows count from 1: with cells 8 wide, column 5 starts 32 pixels from the area's
    // left.
    const int x = m_textArea.X1 + (m_textColumn - 1) * cw;
    const int y = m_textArea.Y1 + (m_textRow - 1) * (lh + std::max(0, TextRowGap));
    const int width = TextWidth(utf8);
    BeginFrameDraw(Frame, m_textArea.Empty() ? Rect{0, 0, ClientWidth - 1, ClientHeight - 1} : m_textArea);
    SetTextJustify(0, 2);
    // Attribute 0 writes in the first text colour on the window's background; any other value is
    // itself the background, under the second colour.
    const int background = m_textAttribute == 0 ? BackgroundColour() : m_textAttribute;
    const int colour = m_textAttribute == 0 ? m_textColour : m_secondTextColour;
    // Only the new text's own width is cleared, so what a longer earlier text left to its right
    // stays.
    FillBox({x, y, x + width - 1, y + lh - 1}, background);
    DrawText(x, y, colour, CopyMode, utf8);
    EndFrameDraw();
    std::size_t index = 0;
    int characters = 0;
    // The column advances by characters, not bytes: "né" takes 3 bytes but 2 columns.
    while (index < utf8.size()) {
        DecodeUtf8(utf8, index);
        ++characters;
    }
    m_textColumn += characters;
}

void BaseWindowType::WriteLine(std::string_view utf8) {
    // An empty text writes nothing but still moves to the next row, which makes a blank line.
    WriteText(utf8);
    m_textColumn = 1;
    ++m_textRow;
}

// --- drawing brackets ----------------------------------------------------------------------

void BaseWindowType::BeginDrawing() {
    if (Frame)
        BeginFrameDraw(Frame, {0, 0, ClientWidth - 1, ClientHeight - 1});
    else
        BeginFrameDraw(DesktopFrameOf(), {1, 1, 0, 0});
}

void BaseWindowType::EndDrawing() {
    // This must follow each BeginDrawing, even without a frame: that one then opens an empty
    // rectangle on the desktop, so the pair stays balanced.
    EndFrameDraw();
}

// --- printing --------------------------------------------------------------------------------

void BaseWindowType::PrintGraph(toolkit::Frame* frame) {
    // The procedure is shared by all windows through the context; while none is set, a message is
    // shown instead.
    if (const auto& print = WindowsCtx().graphPrintProcedure)
        print(frame);
    else
        MessageLines("imprimante indisponible");
}

void BaseWindowType::SetGraphPrintProcedure(GraphPrintProcedure procedure) {
    WindowsCtx().graphPrintProcedure = std::move(procedure);
}

} // namespace windows
