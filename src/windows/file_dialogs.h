#pragma once
// The file-name prompt: lists the sub-directories of a directory and its files that
// match a name pattern ("*.DIF" matches "mesure.dif": case does not matter), lets the
// user enter a directory, pick a file or type a name, and hands the chosen path to a
// confirmation procedure; Esc runs the cancel procedure. The name field has the focus
// when the prompt opens. A directory that cannot be read is reported and the prompt
// stays where it was.

#include "windows/dialog_base.h"
#include "windows/dialog_types.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace windows {

// Matches a name against a pattern of '*' and '?' without regard to (ASCII and Latin-1)
// case.
bool MatchesPattern(std::string_view name, std::string_view pattern);
// The name as the list shows it in the current font: whole when it fits the width,
// otherwise its start and its end around "...".
std::string FitNameToWidth(std::string_view name, int width);

class FileDialog : public DialogBase {
  public:
    // The prompt (a fixed rectangle in the middle of the screen) on `directory`
    // (empty: the current directory). The pattern may list several, "*.CSV;*.DIF": the
    // files of the first come first, then those of the others in their order.
    FileDialog(std::string_view pattern, std::string_view title, std::string directory = {});
    void SetUpDialog() override;
    void Refresh() override;
    int HandleKey(toolkit::Event& event) override;

    struct Entry {
        std::string Name;
        bool Directory;
    };
    // Reads the directory; false (and the message shown) when it cannot be read, the
    // listing staying as it was.
    bool ChangeDirectory(const std::string& directory);
    const std::string& Directory() const { return m_directory; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    int Selected() const { return m_selected; }
    void Select(int entry);
    // Enter on the name field or the list: enters a directory, takes a new pattern, or
    // chooses the file (the dialog closes confirmed with ChosenPath()).
    void Activate();
    const std::string& ChosenPath() const { return m_chosen; }
    const std::string& Pattern() const { return m_pattern; }

  protected:
    // What Activate does with an empty name and no entry selected: nothing here.
    virtual void EmptyNameChosen() {}

  private:
    void PaintList();
    toolkit::Rect ListRect() const;
    int ListRows() const;
    std::string PathFor(const std::string& name) const;

    std::string m_pattern;
    std::string m_directory;
    std::vector<Entry> m_entries;
    int m_selected = -1;
    int m_listTop = 0;
    core::String79 m_name;
    std::string m_chosen;
};

// The prompt of "~S~auvegarde" and other file commands: runs the dialog and then the
// confirmation with the chosen path (relative to the current directory when inside it),
// or the cancel procedure. Returns the confirmation's result, or the cancel's.
int FileNamePrompt(std::string_view pattern, std::string_view title, const FileConfirmProcedure& confirm,
                   const std::function<int()>& cancel, std::string directory = {});

} // namespace windows
