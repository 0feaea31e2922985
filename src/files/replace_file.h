#pragma once
// Replacing a file so that a failure never leaves it half written: the new bytes go to
// a temporary file beside it, synced, then renamed over it. Shared by the data files
// and the configuration file.

#include <string>
#include <string_view>

namespace files {

// The file a save replaces: a symbolic link is followed, so that the link stays.
std::string ResolvedTarget(const std::string& name);

// Removes from `dir` (the current directory when empty) the temporary files of our
// saves, whichever process made them, that belong to this user and were last written
// at least that many seconds ago.
void RemoveStaleTemporaryFiles(const std::string& dir, long olderThanSeconds);

// Writes `bytes` in place of `target` (which keeps its permissions when it exists);
// first removes the stale temporary files of the target's folder.
// 0 on success, else the errno of the step that failed; the target is then untouched
// and no temporary file is left.
int ReplaceFileContents(const std::string& target, std::string_view bytes);

} // namespace files
