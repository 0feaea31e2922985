// The file-name prompt.

#include "windows/file_dialogs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

using namespace toolkit;

namespace windows {

namespace fs = std::filesystem;

namespace {

constexpr int DialogX1 = 120, DialogY1 = 60, DialogX2 = 520, DialogY2 = 400;
constexpr int ListTop = 40;
// Painting, clicks and the row count all use this pitch, so they stay in step when it changes.
constexpr int RowHeight = 10;
// Marks what a shortened name or directory leaves out (the fonts have no "…").
constexpr const char* Ellipsis = "...";

// Covers ASCII and the Latin-1 capitals, which lie 32 below their small letters: É (0xC9) becomes
// é (0xE9). 0xD7 is the multiplication sign, not a letter. Other characters come back unchanged,
// so their case still counts.
char32_t FoldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

std::string Utf8Of(std::u32string_view text) {
    std::string out;
    for (char32_t c : text)
        out += EncodeUtf8(c);
    return out;
}

// Works on characters rather than bytes, so that "?" in a pattern stands for one accented letter.
// DecodeUtf8 moves i forward, which is what ends the loop.
std::u32string Folded(std::string_view utf8) {
    std::u32string out;
    std::size_t i = 0;
    while (i < utf8.size())
        out.push_back(FoldCase(DecodeUtf8(utf8, i)));
    return out;
}

// For "abac" against "*ac", the star first takes nothing, "a" matches and "b" fails against "c";
// the star then grows to "a", then to "ab", and "ac" matches the rest.
bool Match(const std::u32string& name, std::size_t n, const std::u32string& pattern, std::size_t p) {
    // Iterative glob with one back-tracking point for the last '*'.
    std::size_t starP = std::u32string::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            // The star takes nothing at first; its place in both texts is kept for a later retry.
            starP = p++;
            starN = n;
        } else if (starP != std::u32string::npos) {
            // On a mismatch the last star takes one more character and the pattern resumes just
            // after it.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" accepts "a".
    while (p < pattern.size() && pattern[p] == U'*')
        ++p;
    return p == pattern.size();
}

// Compares character codes after folding, so é sorts after z, and names differing only in case
// count as equal.
bool LessNoCase(const std::string& a, const std::string& b) {
    return Folded(a) < Folded(b);
}

std::string Trimmed(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ')
        ++b;
    while (e > b && s[e - 1] == ' ')
        --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    return Match(Folded(name), 0, Folded(pattern), 0);
}

FileDialog::FileDialog(std::string_view pattern, std::string_view title, std::string directory)
    : DialogBase(DialogX1, DialogY1, DialogX2, DialogY2), m_pattern(pattern.empty() ? "*" : pattern) {
    SetTitle(title);
    std::error_code ec;
    fs::path start = directory.empty() ? fs::current_path(ec) : fs::path(directory);
    // Relative names are later joined to m_directory, so it is made absolute here.
    if (start.is_relative()) start = fs::absolute(start, ec);
    m_directory = start.lexically_normal().string();
    OtherClicks = [this](Event& event) {
        const Rect list = ListRect();
        if (!list.Contains(event.X, event.Y)) return;
        // The inverse of the row position in PaintList. With the list top at 40 and m_listTop = 5,
        // a click at y = 63 gives 5 + 21 / 10 = entry 7.
        const int entry = m_listTop + (event.Y - list.Y1 - 2) / RowHeight;
        if (entry < 0 || entry >= static_cast<int>(m_entries.size())) return;
        // A first click selects the row and copies its name into the field; a second click on it
        // activates whatever the field then holds, edits included.
        if (entry == m_selected) {
            Activate();
        } else {
            Select(entry);
        }
    };
}

void FileDialog::SetUpDialog() {
    const int width = DialogX2 - DialogX1 + 1 - 2 * BorderWidth;
    const int height = DialogY2 - DialogY1 + 1 - TitleBarHeight - 1 - BorderWidth;
    // The name must stay the first control: Select and Activate use field 0, and HandleKey takes a
    // focus above 0 for a button.
    AddStringField(10, 10, "nom :", m_name, 40);
    AddButton(width - 160, height - 30, "~O~K",
              [](DialogBase& d) { static_cast<FileDialog&>(d).Activate(); });
    AddCancelButton(width - 90, height - 30);
    std::string directory = m_directory;
    if (!ChangeDirectory(directory)) m_directory = directory;
}

// Frame-relative, like the click events, and shared by painting, hit testing and ListRows.
Rect FileDialog::ListRect() const {
    const int width = DialogX2 - DialogX1 + 1 - 2 * BorderWidth;
    const int height = DialogY2 - DialogY1 + 1 - TitleBarHeight - 1 - BorderWidth;
    return {10, ListTop, width - 11, height - 42};
}

// At least one row, so that paging and scrolling always have a step; 4 pixels go to the borders.
int FileDialog::ListRows() const {
    return std::max(1, (ListRect().Height() - 4) / RowHeight);
}

// Reads the whole directory before touching the dialog's state: on failure it shows a message and
// returns false, with the old list, selection and directory kept. Activate also calls it on the
// current directory to apply a new pattern.
bool FileDialog::ChangeDirectory(const std::string& directory) {
    std::error_code ec;
    fs::path target = fs::path(directory);
    if (target.is_relative()) target = fs::path(m_directory) / target;
    target = target.lexically_normal();
    // Normalizing "/home/x/.." leaves "/home/" with an empty file name; its parent path is
    // "/home". The root is left alone.
    if (target.has_filename() == false && target.has_parent_path() && target != target.root_path())
        target = target.parent_path();
    // "*.CSV;*.DIF": the files of the first pattern come first, then those of the others.
    std::vector<std::string> patterns;
    // For "*.CSV;*.DIF" the pieces are 0 to 5 and 6 to 11, then start = 12 ends the loop. Empty
    // pieces are skipped, and a pattern with none left becomes "*".
    for (std::size_t start = 0; start <= m_pattern.size();) {
        const std::size_t end = std::min(m_pattern.find(';', start), m_pattern.size());
        if (end > start) patterns.push_back(m_pattern.substr(start, end - start));
        start = end + 1;
    }
    if (patterns.empty()) patterns.push_back("*");
    std::vector<Entry> dirs;
    std::vector<std::vector<Entry>> groups(patterns.size());
    fs::directory_iterator it(target, fs::directory_options::none, ec);
    if (ec) {
        ShowMessage("répertoire illisible : " + target.string());
        return false;
    }
    // A failed increment turns the iterator into the end one, so the loop may stop on an error; ec
    // is tested again after it.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // A separate error code, so that one entry whose type cannot be read does not abandon the
        // listing.
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            dirs.push_back({name, true});
            continue;
        }
        for (std::size_t k = 0; k < patterns.size(); ++k) {
            if (MatchesPattern(name, patterns[k])) {
                groups[k].push_back({name, false});
                // A file goes to the first pattern it matches only, and so is listed once.
                break;
            }
        }
    }
    if (ec) {
        ShowMessage("répertoire illisible : " + target.string());
        return false;
    }
    const auto byName = [](const Entry& a, const Entry& b) { return LessNoCase(a.Name, b.Name); };
    std::sort(dirs.begin(), dirs.end(), byName);
    m_entries.clear();
    if (target != target.root_path()) m_entries.push_back({"..", true});
    m_entries.insert(m_entries.end(), dirs.begin(), dirs.end());
    for (auto& group : groups) {
        std::sort(group.begin(), group.end(), byName);
        m_entries.insert(m_entries.end(), group.begin(), group.end());
    }
    m_directory = target.string();
    // The old indices mean nothing in the new list.
    m_selected = -1;
    m_listTop = 0;
    ShowMessage("");
    return true;
}

void FileDialog::Select(int entry) {
    if (entry < 0 || entry >= static_cast<int>(m_entries.size())) return;
    m_selected = entry;
    const int rows = ListRows();
    if (m_selected < m_listTop) m_listTop = m_selected;
    // Scrolls just far enough: with 20 rows from 0, entry 25 sets the top to 6 and becomes the
    // last row.
    if (m_selected >= m_listTop + rows) m_listTop = m_selected - rows + 1;
    const Entry& e = m_entries[entry];
    // The final "/" tells Activate that the name is a directory; it knows ".." by itself.
    SetFieldText(0, e.Directory && e.Name != ".." ? e.Name + "/" : e.Name);
}

// Gives a path relative to the current directory for anything under it, otherwise the absolute
// one. From "/home/u", "/home/u/data/a.csv" becomes "data/a.csv", while "/tmp/a.csv" would start
// with ".." and stays whole.
std::string FileDialog::PathFor(const std::string& name) const {
    fs::path p(name);
    if (p.is_relative()) p = fs::path(m_directory) / p;
    p = p.lexically_normal();
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (!ec) {
        const fs::path relative = p.lexically_relative(cwd);
        if (!relative.empty() && *relative.begin() != "..") return relative.string();
    }
    return p.string();
}

// Decides in this order: an empty name falls back on the selected entry, a name with wildcards
// becomes the new pattern, a directory is entered, and anything else is the chosen file and ends
// the dialog.
void FileDialog::Activate() {
    if (Finished()) return;
    std::string name = Trimmed(FieldText(0));
    if (name.empty()) {
        if (m_selected < 0) {
            EmptyNameChosen();
            return;
        }
        name = m_entries[m_selected].Name;
        if (m_entries[m_selected].Directory) name += "/";
    }
    if (name.find_first_of("*?") != std::string::npos) {
        m_pattern = name;
        if (ChangeDirectory(m_directory)) SetFieldText(0, "");
        return;
    }
    fs::path target(name);
    if (target.is_relative()) target = fs::path(m_directory) / target;
    std::error_code ec;
    // A trailing "/" counts as a directory even if none exists: the user then gets the
    // unreadable-directory message instead of a file of that name.
    const bool isDirectory = name == ".." || name.back() == '/' || fs::is_directory(target, ec);
    if (isDirectory) {
        // Cleared either way: after a refusal the message names the directory.
        const std::string message = ChangeDirectory(target.string()) ? std::string() : Message();
        SetFieldText(0, "");
        if (!message.empty()) ShowMessage(message);
        return;
    }
    // No test that the file exists, so a new name can be chosen.
    m_chosen = PathFor(name);
    FinishDialog(true);
}

int FileDialog::HandleKey(Event& event) {
    if (event.Kind == EventKind::Key && !(KeyShift(event.Key) & (AltBit | CtrlBit))) {
        const int count = static_cast<int>(m_entries.size());
        const int rows = ListRows();
        // -2 means that the key does not move the selection.
        int target = -2;
        switch (KeyScan(event.Key)) {
        case ScanUp:
            target = m_selected <= 0 ? 0 : m_selected - 1;
            break;
        case ScanDown:
            // With nothing selected (-1) this gives entry 0; past the end, the clamp below keeps
            // the last entry.
            target = m_selected + 1;
            break;
        case ScanPgUp:
            target = std::max(0, m_selected - rows);
            break;
        case ScanPgDn:
            target = m_selected + rows;
            break;
        case ScanEnter: {
            const int focus = FocusedControl();
            if (focus > 0) break; // a button: it does its own work
            Activate();
            return 1;
        }
        default:
            break;
        }
        if (target != -2) {
            // On an empty list the key is still taken, so it does not reach the base dialog.
            if (count > 0) Select(std::clamp(target, 0, count - 1));
            return 1;
        }
    }
    return DialogBase::HandleKey(event);
}

void FileDialog::Refresh() {
    // The base paints first, then the list goes over it.
    DialogBase::Refresh();
    PaintList();
}

void FileDialog::PaintList() {
    if (!Frame) return;
    BeginDrawing();
    SelectFont(WindowFont());
    SetTextJustify(0, 2);
    const Rect list = ListRect();
    // A long directory shows its end, where the names the user works in are.
    const int maxWidth = list.Width();
    std::string tail = m_directory;
    std::string shown = "répertoire : " + tail;
    while (TextWidth(shown) > maxWidth && !tail.empty()) {
        // Removes one whole character: bytes of the form 10xxxxxx continue the previous one, so
        // "é" loses both its bytes. Once the tail is empty the loop stops, whatever the width.
        std::size_t cut = 1;
        while (cut < tail.size() && (static_cast<unsigned char>(tail[cut]) & 0xC0) == 0x80)
            ++cut;
        tail.erase(0, cut);
        shown = std::string("répertoire : ") + Ellipsis + tail;
    }
    DrawText(list.X1, 26, Black, CopyMode, shown);
    FillBox(list, White);
    SetColor(DarkGray);
    SetLineStyle(SolidLine, 1);
    Rectangle(list.X1, list.Y1, list.X2, list.Y2);
    BeginFrameDraw(Frame, {list.X1 + 1, list.Y1 + 1, list.X2 - 1, list.Y2 - 1});
    const int rows = ListRows();
    for (int r = 0; r < rows; ++r) {
        const int index = m_listTop + r;
        if (index >= static_cast<int>(m_entries.size())) break;
        const Entry& e = m_entries[index];
        const int y = list.Y1 + 2 + r * RowHeight;
        int colour = e.Directory ? Blue : Black;
        if (index == m_selected) {
            // From y - 1 to y + 8, exactly one row pitch, so neighbouring rows are not touched.
            FillBox({list.X1 + 1, y - 1, list.X2 - 1, y + RowHeight - 2}, Blue);
            colour = White;
        }
        const std::string name = e.Directory && e.Name != ".." ? e.Name + "/" : e.Name;
        DrawText(list.X1 + 4, y, colour, CopyMode, FitNameToWidth(name, list.Width() - 8));
    }
    EndFrameDraw();
    EndDrawing();
}

std::string FitNameToWidth(std::string_view name, int width) {
    if (TextWidth(name) <= width) return std::string(name);
    std::u32string text;
    // Cutting is done on decoded characters, so a multi-byte one is never split.
    for (std::size_t i = 0; i < name.size();)
        text.push_back(DecodeUtf8(name, i));
    // Characters go from the middle, a little more from the start: the end tells apart
    // the files of one series.
    std::size_t head = text.size() / 2, tail = text.size() - head;
    for (;;) {
        const std::string shown =
            Utf8Of(text.substr(0, head)) + Ellipsis + Utf8Of(text.substr(text.size() - tail));
        // With nothing left to remove, the ellipsis alone is returned even if it is too wide; this
        // also ends the loop.
        if (TextWidth(shown) <= width || head + tail == 0) return shown;
        // The start loses a character when both parts are equal, the end when it is longer. Nine
        // characters go 4+5, 4+4, 3+4, 3+3, so "abcdefghi" can become "abc...ghi".
        if (head >= tail && head > 0)
            --head;
        else
            --tail;
    }
}

int FileNamePrompt(std::string_view pattern, std::string_view title, const FileConfirmProcedure& confirm,
                   const std::function<int()>& cancel, std::string directory) {
    FileDialog dialog(pattern, title, std::move(directory));
    // Must precede Draw: it adds the controls and reads the first listing.
    dialog.SetUpDialog();
    dialog.Draw();
    // The procedure runs once the prompt has closed; its result goes straight to the caller, so a
    // refusal (0) does not reopen the prompt. A missing procedure also gives 0.
    if (dialog.Confirmed()) return confirm ? confirm(dialog.ChosenPath()) : 0;
    return cancel ? cancel() : 0;
}

} // namespace windows
