#pragma once
// Replacing a file so that a failure never leaves it half written: the new bytes go to
// a temporary file beside it, synced, then renamed over it. Shared by the data files
// and the configuration file.

#include "core/expected.h"

#include <string>
#include <string_view>

namespace files {

// The file a save under `name` replaces. A symbolic link at the name is followed, so that
// the link stays, when it belongs to the user or to root, as the system's protected links
// allow in a shared folder; each link of a chain is held to the same rule, and a link
// to nothing leads to the file it names. A link of another user is refused ("« name »
// est un lien d'un autre utilisateur : rien n'est écrit"): in a shared folder it may
// point at any file of the user. The memo file is opened through the same rule.
core::Expected<std::string> ResolvedTarget(const std::string& name);

// Removes from `dir` (the current directory when empty) the temporary files of our
// saves, whichever process made them, that belong to this user and are stale: their
// process (the number in the name) no longer runs on this machine, or they were last
// written at least that many seconds ago.
void RemoveStaleTemporaryFiles(const std::string& dir, long olderThanSeconds);
// The age after which a save's sweep takes a temporary file of a live process.
inline constexpr long StaleTemporaryFileSeconds = 60;
// The same at start-up, before this process saves anything: a file named after this
// process's own number is then an earlier one's too. So a save stopped by a signal
// leaves nothing behind after the next start.
void RemoveTemporaryFilesAtStartUp(const std::string& dir);

// Writes `bytes` in place of `target` (which keeps its permissions when it exists);
// first removes the stale temporary files of the target's folder. The temporary file is
// created in the target's folder with O_EXCL | O_NOFOLLOW: nothing planted at its name
// is written through.
// 0 on success, else the errno of the step that failed; the target is then untouched
// and no temporary file is left.
int ReplaceFileContents(const std::string& target, std::string_view bytes);

} // namespace files
