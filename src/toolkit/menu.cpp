// Menus and menu bars: drawing, opening by click, Alt+letter and F10, choosing by
// hot letter, arrows and Enter, pop-up menus.

#include "toolkit/menu.h"

#include "toolkit/context.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace toolkit {

namespace {

Rect BarArea(const MenuBar* bar) {
    return bar->Window ? WindowBarRect(bar->Window) : bar->Area;
}
Frame* BarFrame(const MenuBar* bar) {
    return bar->Window ? WindowFrame(bar->Window) : DesktopFrameOf();
}

// Recomputes the title rectangles that painting and hit tests read, so it must run before either
// uses them. Each rectangle reaches 3 pixels past its text on both sides: in a bar at X1 = 0, a
// title 40 pixels wide gets columns 3 to 48, and the next rectangle starts at 55.
void LayoutBar(MenuBar* bar) {
    SelectFont(SmallFont);
    const Rect a = BarArea(bar);
    int x = a.X1 + 6;
    for (auto& e : bar->Entries) {
        const int w = HotTextWidth(e.Title);
        e.TitleRect = {x - 3, a.Y1, x + w + 2, a.Y2};
        x += w + 12;
    }
}

// Leaves the menu's font selected as a side effect, because the height of a normal row depends on
// it.
int ItemHeight(const Menu* m, const MenuItem& item) {
    SelectFont(m->Font);
    return item.Separator ? 5 : FontHeight() + 3;
}

// Walks the heights of the rows above, since separators are shorter than items. The 2-pixel margin
// at the top and bottom matches the 4 that OpenAt starts its height from, so both must change
// together.
Rect ItemRect(const OpenMenu& o, int index) {
    int y = o.Box.Y1 + 2;
    for (int i = 0; i < index; ++i)
        y += ItemHeight(o.TheMenu, o.TheMenu->Items[static_cast<std::size_t>(i)]);
    return {o.Box.X1 + 2, y, o.Box.X2 - 2,
            y + ItemHeight(o.TheMenu, o.TheMenu->Items[static_cast<std::size_t>(index)]) - 1};
}

bool Choosable(const MenuItem& item) {
    return !item.Separator && item.Enabled;
}

// "{F1}~M~ode d'emploi": the text in braces is a key hint shown at the right.
std::string_view Hint(std::string_view label) {
    // For "{F1}Help" the closing brace is at 3, so substr(1, 2) gives "F1". A label with no
    // closing brace has no hint, and Shown then returns it whole.
    if (label.empty() || label[0] != '{') return {};
    const std::size_t end = label.find('}');
    return end == std::string_view::npos ? std::string_view{} : label.substr(1, end - 1);
}
std::string_view Shown(std::string_view label) {
    if (label.empty() || label[0] != '{') return label;
    const std::size_t end = label.find('}');
    return end == std::string_view::npos ? label : label.substr(end + 1);
}

// The label starts 14 pixels in so that the tick, which ends at column 10, has its own space
// whether or not the item is a check item. OpenAt's width of text + 26, plus hint + 12, relies on
// these offsets.
void PaintItem(const OpenMenu& o, int index) {
    const MenuItem& item = o.TheMenu->Items[static_cast<std::size_t>(index)];
    const Rect r = ItemRect(o, index);
    if (item.Separator) {
        FillBox(r, LightGray);
        FillBox({r.X1 + 2, r.Y1 + 2, r.X2 - 2, r.Y1 + 2}, DarkGray);
        return;
    }
    const bool lit = index == o.Highlight;
    FillBox(r, lit ? Blue : LightGray);
    SelectFont(o.TheMenu->Font);
    SetTextJustify(0, 2);
    const int colour = !item.Enabled ? DarkGray : lit ? White : Black;
    if (item.Check && *item.Check) { // a tick, drawn so that every face shows it
        const int baseY = r.Y1 + r.Height() / 2 + 2;
        SetColor(colour);
        SetLineStyle(SolidLine, 1);
        // Two strokes one pixel apart make the tick thicker.
        for (int d = 0; d < 2; ++d) {
            Line(r.X1 + 2 + d, baseY - 3, r.X1 + 4 + d, baseY - 1);
            Line(r.X1 + 4 + d, baseY - 1, r.X1 + 9 + d, baseY - 7);
        }
    }
    DrawHotText(r.X1 + 14, r.Y1 + 1, colour, Shown(item.Label));
    if (const std::string_view hint = Hint(item.Label); !hint.empty())
        DrawText(r.X2 - 4 - TextWidth(hint), r.Y1 + 1, colour, 0, hint);
}

// Needs an open menu, since it dereferences ms.open. It repaints the whole box, so callers change
// the highlight or an item's state first and then call it. The owner filter is set to -1 meanwhile
// because the box's pixels are marked 255, which belongs to no single frame.
void PaintOpen() {
    auto& ms = Ctx().menus;
    const OpenMenu& o = *ms.open;
    ResetViewPort();
    const int saved = OwnerFilter();
    SetOwnerFilter(-1);
    DrawRaisedBox(o.Box, LightGray);
    SetColor(Black);
    SetLineStyle(SolidLine, 1);
    Rectangle(o.Box.X1, o.Box.Y1, o.Box.X2, o.Box.Y2);
    for (int i = 0; i < static_cast<int>(o.TheMenu->Items.size()); ++i)
        PaintItem(o, i);
    SetOwnerFilter(saved);
}

void PaintTitle(MenuBar* bar, int entry, bool lit) {
    const auto& e = bar->Entries[static_cast<std::size_t>(entry)];
    ResetViewPort();
    FillBox(e.TitleRect, lit ? Blue : LightGray);
    SelectFont(SmallFont);
    SetTextJustify(0, 2);
    DrawHotText(e.TitleRect.X1 + 3, e.TitleRect.Y1 + 1, lit ? White : Black, e.Title);
}

// Opens a menu in a fixed order: close the previous one, measure, save the pixels beneath, mark
// the area as the menu's, then paint. A null bar means a pop-up, whose entry is not used as an
// index.
void OpenAt(MenuBar* bar, int entry, Menu* menu, Frame* frame, int x, int y) {
    auto& ms = Ctx().menus;
    // Must come before any PushImage, so that the previous menu's saved images are popped first
    // and not mixed with the new ones.
    CloseMenus();
    OpenMenu o;
    o.Bar = bar;
    o.Entry = entry;
    o.TheMenu = menu;
    o.EventFrame = frame;
    SelectFont(menu->Font);
    int w = 60, h = 4;
    for (const auto& item : menu->Items) {
        const std::string_view hint = Hint(item.Label);
        w = std::max(w, HotTextWidth(Shown(item.Label)) + 26 + (hint.empty() ? 0 : TextWidth(hint) + 12));
        h += ItemHeight(menu, item);
    }
    x = std::clamp(x, 0, ScreenWidth - w);
    // A menu that would run off the bottom moves up: at y = 400 with h = 100 it starts at 380 and
    // ends on row 479. One taller than the screen starts at 0.
    y = std::clamp(y, 0, std::max(0, ScreenHeight - h));
    o.Box = {x, y, x + w - 1, y + h - 1};
    // The first choosable item starts highlighted, so Enter works at once.
    for (int i = 0; i < static_cast<int>(menu->Items.size()); ++i)
        if (Choosable(menu->Items[static_cast<std::size_t>(i)])) {
            o.Highlight = i;
            break;
        }
    CaptureDesktop();
    const int saved = OwnerFilter();
    SetOwnerFilter(-1);
    if (bar) {
        // Saved before PaintTitle lights the title, so that the image put back on closing shows it
        // unlit. CloseMenus pops in reverse order: the box first, then this one.
        PushImage(bar->Entries[static_cast<std::size_t>(entry)].TitleRect);
        PaintTitle(bar, entry, true);
    }
    PushImage(o.Box);
    SetOwnerFilter(saved);
    // Owner 255 makes MenuBarMouseDown refuse these pixels until CloseMenus rebuilds the map.
    MarkOwner(o.Box, 255);
    if (bar) MarkOwner(bar->Entries[static_cast<std::size_t>(entry)].TitleRect, 255);
    ms.open = o;
    PaintOpen();
}

// Lays the bar out first because the menu's position comes from the title rectangle; the box
// begins on the row just under the bar.
void OpenEntry(MenuBar* bar, int entry) {
    LayoutBar(bar);
    auto& e = bar->Entries[static_cast<std::size_t>(entry)];
    OpenAt(bar, entry, e.TheMenu, BarFrame(bar), e.TitleRect.X1, BarArea(bar).Y2 + 1);
}

void Choose(int index) {
    auto& ms = Ctx().menus;
    // A copy, because CloseMenus empties ms.open while the frame and entry are still needed for
    // the event. The item itself lives in the menu, which closing does not free.
    OpenMenu o = *ms.open;
    MenuItem& item = o.TheMenu->Items[static_cast<std::size_t>(index)];
    if (!Choosable(item)) return; // refused: the menu stays open
    // Closing comes before the procedure runs, so the procedure finds the screen restored and can
    // open a menu of its own.
    CloseMenus();
    if (item.Check) *item.Check = !*item.Check;
    ms.popupChosen = item.Number;
    Event e;
    e.Kind = EventKind::Menu;
    e.EventFrame = o.EventFrame;
    // Entry counts from 0 and the event's menu number from 1, so the first title gives 1; 0 tells
    // the procedure that the menu was a pop-up.
    e.MenuNumber = o.Bar ? o.Entry + 1 : 0;
    e.ItemNumber = item.Number;
    if (item.Procedure) {
        EventProc proc = item.Procedure; // the menu may be rebuilt by the procedure
        proc(e);
    }
}

// Looks for the next choosable item in the direction of step (1 or -1), wrapping at both ends.
// After at most n tries it gives up, and the highlight stays where it was if nothing can be
// chosen.
void MoveHighlight(int step) {
    auto& ms = Ctx().menus;
    OpenMenu& o = *ms.open;
    const int n = static_cast<int>(o.TheMenu->Items.size());
    int i = o.Highlight;
    for (int k = 0; k < n; ++k) {
        // Adding n keeps the remainder from going negative: with 5 items, up from 0 gives (0 - 1 +
        // 5) % 5 = 4. With no highlight yet, down starts at item 0 and up at the last.
        i = ((i < 0 ? (step > 0 ? -1 : 0) : i) + step + n) % n;
        if (Choosable(o.TheMenu->Items[static_cast<std::size_t>(i)])) {
            o.Highlight = i;
            break;
        }
    }
    PaintOpen();
}

// Returns separators and disabled items too, so callers must test Choosable or go through Choose,
// which does. The box's 2-pixel margin gives -1.
int HitItem(int x, int y) {
    auto& ms = Ctx().menus;
    if (!ms.open || !ms.open->Box.Contains(x, y)) return -1;
    for (int i = 0; i < static_cast<int>(ms.open->TheMenu->Items.size()); ++i)
        if (ItemRect(*ms.open, i).Contains(x, y)) return i;
    return -1;
}

int EntryByLetter(MenuBar* bar, char32_t letter) {
    for (int i = 0; i < static_cast<int>(bar->Entries.size()); ++i)
        if (HotLetter(bar->Entries[static_cast<std::size_t>(i)].Title) == letter) return i;
    return -1;
}

// Index of the topmost modal frame (a dialog), -1 when none: the bars under it are out
// of reach until it closes.
int TopModalIndex() {
    // Stops above index 0, which is the desktop.
    for (int i = FrameCount() - 1; i > 0; --i)
        if (FrameAt(i)->Modal) return i;
    return -1;
}

// The window test comes before the modal one, so a modal window still offers its own bar, while a
// modal frame without a window hides the bars below it. The result is also null when the window
// found has no bar.
MenuBar* TopWindowBar() {
    for (int i = FrameCount() - 1; i > 0; --i) {
        Frame* f = FrameAt(i);
        if (f->Window && !WindowIsShrunk(f)) return FrameMenuBar(f);
        if (f->Modal) return nullptr;
    }
    return nullptr;
}

} // namespace

// Works in screen coordinates and leaves the viewport and owner filter alone; DrawMenuBar sets
// both before calling it.
void PaintMenuBar(MenuBar* bar) {
    LayoutBar(bar);
    const Rect a = BarArea(bar);
    FillBox(a, LightGray);
    FillBox({a.X1, a.Y2, a.X2, a.Y2}, DarkGray);
    SelectFont(SmallFont);
    SetTextJustify(0, 2);
    for (auto& e : bar->Entries)
        DrawHotText(e.TitleRect.X1 + 3, e.TitleRect.Y1 + 1, Black, e.Title);
}

bool MenuBarMouseDown(int x, int y) {
    auto& ms = Ctx().menus;
    // Checked before the owner map is indexed, as the pointer position is used directly as an
    // offset.
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return false;
    const int owner = Ctx().pixels.owner[y * ScreenWidth + x];
    // With no modal frame the index is -1, so this blocks nothing; otherwise clicks on frames
    // below the modal one are refused.
    if (owner == 255 || owner < TopModalIndex()) return false;
    Frame* f = FrameAt(owner);
    MenuBar* bar = owner == 0 ? ms.mainBar : (f && !WindowIsShrunk(f) ? FrameMenuBar(f) : nullptr);
    if (!bar || !BarArea(bar).Contains(x, y)) return false;
    if (owner > 0 && TopFrame() != f) RaiseFrame(f);
    LayoutBar(bar);
    for (int i = 0; i < static_cast<int>(bar->Entries.size()); ++i)
        if (bar->Entries[static_cast<std::size_t>(i)].TitleRect.Contains(x, y)) {
            OpenEntry(bar, i);
            return true;
        }
    // A press on the bar between titles is still consumed.
    return true;
}

bool MenuKey(int key) {
    auto& ms = Ctx().menus;
    const int scan = KeyScan(key), shift = KeyShift(key);
    if (!ms.open) {
        const bool mainBarReachable = TopModalIndex() < 0;
        // Shift state 0 is part of the comparison, so F10 with a modifier does not open the main
        // bar.
        if (key == KeyCode(0, ScanF10) && mainBarReachable && ms.mainBar && !ms.mainBar->Entries.empty()) {
            OpenEntry(ms.mainBar, 0);
            return true;
        }
        if (shift & AltBit) {
            const char letter = ScanLetter(scan);
            if (!letter) return false;
            // The top window's bar is tried before the main bar, so it wins when both use the same
            // letter.
            if (MenuBar* bar = TopWindowBar())
                if (int i = EntryByLetter(bar, static_cast<char32_t>(letter)); i >= 0) {
                    OpenEntry(bar, i);
                    return true;
                }
            if (ms.mainBar && mainBarReachable)
                if (int i = EntryByLetter(ms.mainBar, static_cast<char32_t>(letter)); i >= 0) {
                    OpenEntry(ms.mainBar, i);
                    return true;
                }
        }
        return false;
    }
    // This reference is dead once the menu closes or another opens, so nothing below may use o
    // after Choose, OpenEntry or CloseMenus.
    OpenMenu& o = *ms.open;
    if (scan == ScanEsc) {
        CloseMenus();
        return true;
    }
    if (scan == ScanUp) {
        // Moving by arrow ends the letter run, so the next press of a shared letter starts again
        // from its first item.
        o.LetterRun = 0;
        MoveHighlight(-1);
        return true;
    }
    if (scan == ScanDown) {
        o.LetterRun = 0;
        MoveHighlight(1);
        return true;
    }
    if (scan == ScanEnter) {
        if (o.Highlight >= 0) Choose(o.Highlight);
        return true;
    }
    if ((scan == ScanLeft || scan == ScanRight) && o.Bar) {
        const int n = static_cast<int>(o.Bar->Entries.size());
        // Wraps round the bar: with 4 entries, left from 0 gives 3 and right from 3 gives 0.
        OpenEntry(o.Bar, (o.Entry + (scan == ScanLeft ? n - 1 : 1)) % n);
        return true;
    }
    const char letter = ScanLetter(scan);
    if (letter && (shift & AltBit) && o.Bar) {
        if (int i = EntryByLetter(o.Bar, static_cast<char32_t>(letter)); i >= 0) OpenEntry(o.Bar, i);
        return true;
    }
    if (letter && !(shift & (CtrlBit | AltBit))) {
        std::vector<int> sharing; // the items with this hot letter
        for (int i = 0; i < static_cast<int>(o.TheMenu->Items.size()); ++i) {
            const MenuItem& item = o.TheMenu->Items[static_cast<std::size_t>(i)];
            // Disabled items count as sharing the letter, so an enabled item beside a disabled one
            // is highlighted and not chosen at once.
            if (!item.Separator && HotLetter(Shown(item.Label)) == static_cast<char32_t>(letter))
                sharing.push_back(i);
        }
        if (sharing.size() == 1) {
            if (o.TheMenu->Items[static_cast<std::size_t>(sharing[0])].Enabled) Choose(sharing[0]);
        } else if (sharing.size() > 1) {
            // A letter that two items share highlights the first of them, then the
            // next one on each press, round; Enter chooses.
            if (o.LetterRun == static_cast<char32_t>(letter)) {
                // The list is in ascending order, as upper_bound requires. With items 1, 4, 6 and
                // the highlight on 4, the rotation gives 6, 1, 4 and the search below takes 6;
                // from 6 the order stays 1, 4, 6 and it goes back to 1.
                const auto after = std::upper_bound(sharing.begin(), sharing.end(), o.Highlight);
                std::rotate(sharing.begin(), after, sharing.end());
            }
            o.LetterRun = static_cast<char32_t>(letter);
            for (int i : sharing)
                if (Choosable(o.TheMenu->Items[static_cast<std::size_t>(i)])) {
                    o.Highlight = i;
                    PaintOpen();
                    break;
                }
        }
    }
    return true; // an open menu takes every key
}

// Consumes every mouse event while a menu is open, including a press elsewhere, which just closes
// the menu.
bool MenuMouse(int kind, int x, int y) {
    auto& ms = Ctx().menus;
    if (!ms.open) return false;
    const int hit = HitItem(x, y);
    if (kind == static_cast<int>(EventKind::MouseDown)) {
        if (ms.open->Box.Contains(x, y)) {
            ms.open->Pressed = true;
            if (hit >= 0 && Choosable(ms.open->TheMenu->Items[static_cast<std::size_t>(hit)])) {
                ms.open->Highlight = hit;
                PaintOpen();
            }
            return true;
        }
        if (ms.open->Bar) {
            MenuBar* bar = ms.open->Bar;
            LayoutBar(bar);
            for (int i = 0; i < static_cast<int>(bar->Entries.size()); ++i)
                if (bar->Entries[static_cast<std::size_t>(i)].TitleRect.Contains(x, y)) {
                    // Pressing the title of the open menu again closes it; another title switches
                    // to that menu.
                    if (i == ms.open->Entry)
                        CloseMenus();
                    else
                        OpenEntry(bar, i);
                    return true;
                }
        }
        CloseMenus();
        return true;
    }
    if (kind == static_cast<int>(EventKind::MouseMove)) {
        // The press that opened the menu on its title goes on into the box: releasing
        // it over an item chooses that item.
        if (MouseHeld() && ms.open->Box.Contains(x, y)) ms.open->Pressed = true;
        if (hit >= 0 && hit != ms.open->Highlight &&
            Choosable(ms.open->TheMenu->Items[static_cast<std::size_t>(hit)]) && MouseHeld()) {
            ms.open->Highlight = hit;
            PaintOpen();
        }
        return true;
    }
    if (kind == static_cast<int>(EventKind::MouseUp)) {
        const bool pressed = ms.open->Pressed;
        // Cleared before Choose, which may empty ms.open. Without a press or a held move inside
        // the box, a release chooses nothing, so a plain click on a title leaves its menu open.
        ms.open->Pressed = false;
        if (hit >= 0 && pressed) Choose(hit);
        return true;
    }
    return true;
}

// Closes the bar's open menu first, while the bar and its menus still exist, and clears mainBar so
// that it does not dangle. The pointer is invalid afterwards.
void DestroyMenuBar(MenuBar* bar) {
    auto& ms = Ctx().menus;
    if (ms.open && ms.open->Bar == bar) CloseMenus();
    if (bar == ms.mainBar) ms.mainBar = nullptr;
    for (auto& e : bar->Entries)
        DisposeMenu(e.TheMenu);
    std::erase_if(ms.bars, [bar](const std::unique_ptr<MenuBar>& b) { return b.get() == bar; });
}

// The bar takes its rectangle from the window on each use, so Area is not set. It is not drawn
// here and does not become the main bar. Holding bars by unique_ptr keeps the returned pointer
// valid when the list grows.
MenuBar* NewWindowBar(WindowRecord* window) {
    auto& ms = Ctx().menus;
    auto bar = std::make_unique<MenuBar>();
    bar->Window = window;
    ms.bars.push_back(std::move(bar));
    return ms.bars.back().get();
}

Menu* NewMenu(FontId font) {
    auto& ms = Ctx().menus;
    ms.menus.push_back(std::make_unique<Menu>());
    ms.menus.back()->Font = font;
    return ms.menus.back().get();
}

// An open menu is closed before it is freed, because painting and hit tests read its items through
// ms.open.
void DisposeMenu(Menu* menu) {
    auto& ms = Ctx().menus;
    if (ms.open && ms.open->TheMenu == menu) CloseMenus();
    std::erase_if(ms.menus, [menu](const std::unique_ptr<Menu>& m) { return m.get() == menu; });
}
int AddMenuItem(Menu* menu, std::string_view label, bool enabled, EventProc procedure) {
    MenuItem item;
    item.Label = label;
    item.Enabled = enabled;
    item.Procedure = std::move(procedure);
    // Numbers differ from indexes once there are separators: item, separator, item are at 0, 1, 2
    // but the items are numbered 1 and 2.
    item.Number = ++menu->Numbered;
    menu->Items.push_back(std::move(item));
    return menu->Numbered;
}
// The pointer is kept, read at each painting and written when the item is chosen, so the boolean
// must outlive the menu.
int AddCheckItem(Menu* menu, std::string_view label, bool enabled, bool* value, EventProc procedure) {
    const int n = AddMenuItem(menu, label, enabled, std::move(procedure));
    menu->Items.back().Check = value;
    return n;
}
void AddSeparator(Menu* menu) {
    MenuItem item;
    item.Separator = true;
    item.Enabled = false;
    menu->Items.push_back(std::move(item));
}
// Matches by number, not index; an unknown number changes nothing. An open menu is repainted to
// show the new state.
void SetMenuItemEnabled(Menu* menu, int itemNumber, bool enabled) {
    auto& ms = Ctx().menus;
    for (auto& item : menu->Items)
        if (item.Number == itemNumber) item.Enabled = enabled;
    if (ms.open && ms.open->TheMenu == menu) PaintOpen();
}
int MenuItemCount(const Menu* menu) {
    return menu->Numbered;
}

// Labels are copied with their tildes and brace hints, while Check still points at the live
// boolean.
std::vector<MenuItemInfo> MenuItems(const Menu* menu) {
    std::vector<MenuItemInfo> items;
    for (const MenuItem& item : menu->Items)
        items.push_back({item.Label, item.Enabled, item.Separator, item.Check, item.Number});
    return items;
}

// Giving 0 for a null bar also protects the two functions below, whose range test then fails
// before they dereference it.
int BarEntryCount(const MenuBar* bar) {
    return bar ? static_cast<int>(bar->Entries.size()) : 0;
}

std::string BarEntryTitle(const MenuBar* bar, int entry) {
    if (entry < 1 || entry > BarEntryCount(bar)) return {};
    return bar->Entries[static_cast<std::size_t>(entry - 1)].Title;
}

Menu* BarEntryMenu(const MenuBar* bar, int entry) {
    if (entry < 1 || entry > BarEntryCount(bar)) return nullptr;
    return bar->Entries[static_cast<std::size_t>(entry - 1)].TheMenu;
}

MenuBar* NewMenuBar(int x, int y, int width) {
    auto& ms = Ctx().menus;
    auto bar = std::make_unique<MenuBar>();
    bar->Area = {x, y, x + width - 1, y + MenuBarHeight - 1};
    ms.bars.push_back(std::move(bar));
    MenuBar* b = ms.bars.back().get();
    // The first bar made becomes the main one, and later bars leave it in place until it is
    // destroyed.
    if (!ms.mainBar) ms.mainBar = b;
    DrawMenuBar(b);
    return b;
}
// The number returned is the one events carry as MenuNumber. Give a menu to one bar only, since
// removing the entries of either would free it.
int AddBarEntry(MenuBar* bar, std::string_view title, Menu* menu) {
    MenuBar::Entry e;
    e.Title = title;
    e.TheMenu = menu;
    bar->Entries.push_back(std::move(e));
    DrawMenuBar(bar);
    return static_cast<int>(bar->Entries.size());
}
MenuBar* MainMenuBar() {
    return Ctx().menus.mainBar;
}

// The open menu must go first: it refers to an entry by index and to a menu about to be freed. The
// bar itself stays, ready for new entries.
void RemoveBarEntries(MenuBar* bar) {
    auto& ms = Ctx().menus;
    if (ms.open && ms.open->Bar == bar) CloseMenus();
    for (auto& e : bar->Entries)
        DisposeMenu(e.TheMenu);
    bar->Entries.clear();
    DrawMenuBar(bar);
}

// The filter limits painting to pixels the bar's frame owns, so windows lying over the bar are not
// overdrawn. The caller's filter and viewport are put back, so it can be called in the middle of
// other drawing.
void DrawMenuBar(MenuBar* bar) {
    Frame* frame = BarFrame(bar);
    if (!frame) return;
    const int saved = OwnerFilter();
    const ViewPort view = GetViewSettings();
    ResetViewPort();
    SetOwnerFilter(FrameIndex(frame));
    PaintMenuBar(bar);
    SetOwnerFilter(saved);
    SetViewPortEx(view);
}

void OpenBarMenu(MenuBar* bar, int entry) {
    if (entry >= 1 && entry <= static_cast<int>(bar->Entries.size())) OpenEntry(bar, entry - 1);
}

int PopupMenu(Menu* menu, int x, int y, Frame* frame) {
    auto& ms = Ctx().menus;
    // Reset before opening, so that a menu dismissed without a choice returns 0.
    ms.popupChosen = 0;
    OpenAt(nullptr, -1, menu, frame ? frame : DesktopFrameOf(), x, y);
    const Menu* shown = menu;
    // The loop also ends when another menu replaces this one. The menu is compared by address and
    // not read, as its procedure may have disposed of it.
    RunModalLoop([&ms, shown] { return !ms.open || ms.open->TheMenu != shown; });
    if (ms.open && ms.open->TheMenu == shown) CloseMenus();
    return ms.popupChosen;
}

bool MenuOpen() {
    return Ctx().menus.open.has_value();
}

// Does nothing when no menu is open, so callers need no test. The number of images popped must
// match what OpenAt pushed: two for a bar's menu, one for a pop-up. Rebuilding the owner map then
// gives the area marked 255 back to the frames.
void CloseMenus() {
    auto& ms = Ctx().menus;
    if (!ms.open) return;
    const bool hadBar = ms.open->Bar != nullptr;
    ms.open.reset();
    PopImage();
    if (hadBar) PopImage();
    RebuildOwnerMap();
}

} // namespace toolkit
