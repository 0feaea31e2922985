#pragma once
// The working folder's lock: one Ondivar at a time owns the settings and the memo file of
// a folder. A second program started there is told who holds it and may go on. The lock
// is an flock on ".ondivar-verrou", so a program that died leaves no stale lock behind.

#include "core/unique_fd.h"

#include <string>
#include <sys/types.h>

namespace shell {

struct FolderLock {
    core::UniqueFd File; // held for the whole run, closed on exec
    pid_t Holder = 0;    // another program holding the folder, 0 when none (or unknown)
    bool Shared = false; // true when another program holds it
};

// Takes the lock of `folder` (the current folder when empty). A folder where the file
// cannot be made (read-only) is not locked and not reported.
FolderLock LockWorkingFolder(const std::string& folder = {});

// "Ondivar est déjà ouvert dans ce dossier (processus N) : réglages et fichier-mémo partagés."
std::string AlreadyOpenText(pid_t holder);

} // namespace shell
