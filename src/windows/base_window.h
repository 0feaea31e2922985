#pragma once
// The base type of every window and dialog of the program: the on-screen window (a
// toolkit window record and its frame), its menu bar whose items run the commands bound
// to them, text output at a cursor, the drawing brackets and closing.

#include "core/bounded_string.h"
#include "toolkit/events.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/graphics.h"
#include "toolkit/window.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace toolkit {
struct Menu;
}

namespace windows {

// Ownership: a window made with new and shown belongs to its frame when DisposeOnClose
// is true (the default for windows): closing the frame (Close, the close box, a toolkit
// reset) deletes the object, after the toolkit procedure that closed it has returned.
// Dialogs set DisposeOnClose to false and belong to whoever made them.
class BaseWindowType {
  public:
    // Init: makes the window record with the outer rectangle (screen pixels) and opens
    // it on top. Options: 0 opens the window at once; NotOpened leaves it hidden
    // until Open (dialogs).
    enum Options { OpenAtOnce = 0, NotOpened = 1 };
    BaseWindowType(int x1, int y1, int x2, int y2, int options = OpenAtOnce);
    BaseWindowType(const BaseWindowType&) = delete;
    BaseWindowType& operator=(const BaseWindowType&) = delete;

    // --- virtual operations, in their fixed order ------------------------------------
    // Done: the destructor; closes the frame if it is still open.
    virtual ~BaseWindowType();
    // Shows the window on top of the frame stack (again); the frame exists afterwards.
    virtual void Open();
    // Repaints the contents when the toolkit redraws the frame (uncovered, raised,
    // resized). Default: Draw. A descendant whose Draw blocks or must not run yet
    // (a window that still has to acquire) overrides it.
    virtual void Refresh();
    // Called before contents are drawn: the viewport becomes the contents area
    // (ClientWidth x ClientHeight at the frame origin, clipped), the window's font is
    // selected and the text justification reset to left/top.
    virtual void PrepareDrawing();
    // Keys and typed text that no key click of the frame took; returns 1 when handled.
    virtual int HandleKey(toolkit::Event& event);
    // Draws the contents. Default: resets ClientWidth/ClientHeight to the whole client
    // area and clears it to the background colour.
    virtual void Draw();
    // Closes the window (the frame goes; see ownership above).
    virtual void Close();
    // The user asked to close (close box "~F~erme ", Esc on a message box): Close.
    virtual void CloseRequest();

    // --- fields used by descendants ------------------------------------------------------
    toolkit::Frame* Frame = nullptr;         // nullptr until opened and after closing
    toolkit::WindowRecord* Record = nullptr; // nullptr after closing
    std::int16_t X1, Y1, X2, Y2;             // outer rectangle on the screen
    std::int16_t TextBottom = 0;             // frame row under the text area (buttons go below)
    bool ContentsHidden = false;
    bool SecondFrameFlag = false;
    bool SaveWanted = true;
    std::int16_t DrawCount = 0;
    std::int16_t VisibleRows = 10; // text rows the text area shows (PrepareTextArea)
    // Blank pixels between two text rows (0: rows as high as the font).
    int TextRowGap = 0;
    // Contents area used by drawing, frame-relative from (0, 0); scroll bars shrink it.
    int ClientWidth = 0, ClientHeight = 0;
    // Set by a descendant's caller to draw only the base part of Draw.
    bool BaseDrawOnly = false;
    bool DisposeOnClose = true;

    // The whole client area of the frame (the "outer" size of the contents).
    int OuterWidth() const;
    int OuterHeight() const;
    // Width and height of a scroll-bar button.
    static constexpr std::uint8_t BarButtonWidth = 16;
    static constexpr std::uint8_t BarButtonHeight = 16;
    // Window (contents) coordinates to frame and to screen coordinates.
    toolkit::Rect WindowToFrame(const toolkit::Rect& rect) const { return rect; }
    toolkit::Rect WindowToScreen(const toolkit::Rect& rect) const;

    // The window object of a frame (nullptr for frames of other kinds).
    static BaseWindowType* FromFrame(const toolkit::Frame* frame);

    // --- window set-up --------------------------------------------------------------------
    void SetTitle(const core::String40& title);
    // The toolkit's display attribute: low nibble the title-bar colour, high nibble the
    // background (0 = white).
    void SetAttribute(int attribute);
    int BackgroundColour() const;
    // Smallest and largest outer size (the graph window gives 250, 150, ScreenMaxX, ScreenMaxY).
    void SetSizeLimits(int minWidth, int minHeight, int maxWidth, int maxHeight);
    // Outer width and height in pixels; the top-left corner stays.
    void SetSize(int width, int height);
    // Moves and resizes the on-screen window to X1, Y1, X2, Y2 (after changing them).
    void ApplyRect();
    // The picture shown while the window is shrunk.
    void SetShrunkIcon(const toolkit::Icon& icon);
    void SetFont(toolkit::FontId font);
    toolkit::FontId WindowFont() const { return m_font; }

    // --- menus ----------------------------------------------------------------------------
    // What a menu item runs. A command may close the window: the object then goes once
    // the command has returned.
    using MenuCommand = std::function<void()>;
    // Adds a pull-down menu to the window's menu bar; returns its number (from 1).
    int AddMenu(std::string_view title);
    // Adds an item bound to its command to the last menu added; returns its number (from
    // 1). The numbers follow the order of adding, as the menu shows them.
    int AddMenuItem(std::string_view label, bool enabled, MenuCommand command);
    // Runs the command of the item at that place, as choosing it would, enabled or not
    // (tests, scripts); nothing where there is no item.
    void ChooseMenuItem(int menuNumber, int itemNumber);

    // --- text output ---------------------------------------------------------------------
    // The text reset: attribute 0, colours 0 and 15, cursor at column 1, row 1.
    void ResetText();
    // The text-area preparation: the text area is the contents area above TextBottom
    // (TextBottom := ClientHeight - 34, keeping room for two rows of buttons);
    // VisibleRows := the rows of the current font that fit there, less the two heading
    // rows of a table (at least 1). The cursor goes to 1, 1.
    void PrepareTextArea();
    // Clears the contents area for a table (called once before a table is drawn).
    void PrepareTable();
    void GotoText(int column, int row);
    int TextColumn() const { return m_textColumn; }
    int TextRow() const { return m_textRow; }
    // 0: text colour on the background; any other value: the second text colour on a
    // background of that palette colour (4 highlights the current row in red).
    void SetTextAttribute(int attribute);
    int TextAttribute() const { return m_textAttribute; }
    void SetTextColour(int colour);
    void SetSecondTextColour(int colour);
    // Writes at the text cursor in the current font; the cursor moves on.
    void WriteText(std::string_view utf8);
    // WriteText, then the cursor goes to column 1 of the next row.
    void WriteLine(std::string_view utf8 = {});

    // --- drawing brackets -----------------------------------------------------------------
    // BeginFrameDraw on the contents area / EndFrameDraw. Nestable.
    void BeginDrawing();
    void EndDrawing();

    // --- printing ---------------------------------------------------------------------------
    // Prints the graph of the given frame through the procedure the print layer installed;
    // without one, says "imprimante indisponible".
    void PrintGraph(toolkit::Frame* frame);
    using GraphPrintProcedure = std::function<void(toolkit::Frame*)>;
    static void SetGraphPrintProcedure(GraphPrintProcedure procedure);

    // True while the window's frame is open.
    bool IsOpen() const { return Frame != nullptr; }

  protected:
    // Calls from toolkit procedures of this layer run inside a guard, so that windows
    // closed meanwhile are deleted only once the outermost procedure has returned.
    // Procedures that descendants give the toolkit themselves (buttons, key clicks,
    // timers) should hold one too when they may close the window.
    class CallGuard {
      public:
        CallGuard();
        ~CallGuard();
    };
    // Text area of the text channel, frame-relative.
    toolkit::Rect TextAreaRect() const { return m_textArea; }
    // True when PrepareTable ran after the last ResetText (the window shows a table).
    bool TableDrawnLast() const { return m_tableDrawnLast; }

  private:
    int m_minWidth = 0, m_minHeight = 0, m_maxWidth = 1 << 15, m_maxHeight = 1 << 15;
    friend struct WindowLifetime;
    void AttachToFrame();
    void FrameGone();
    void InstallFrameHandlers();

    toolkit::FontId m_font = toolkit::SmallFont;
    int m_attribute = 0;
    // Runs a command of this window inside a call guard.
    void RunMenuCommand(const MenuCommand& command);
    toolkit::Menu* m_lastMenu = nullptr;
    // The commands of the items, by menu and item (both from 0).
    std::vector<std::vector<MenuCommand>> m_menuCommands;
    toolkit::Rect m_textArea;
    int m_textColumn = 1, m_textRow = 1;
    int m_textAttribute = 0;
    int m_textColour = 0, m_secondTextColour = 15;
    bool m_destroying = false;
    bool m_refreshing = false;
    bool m_tableDrawnLast = false;
    std::shared_ptr<bool> m_alive;
};

} // namespace windows
