#pragma once
// Another user of the machine, for what a shared folder lets others do: as root, a child
// process takes the identity of "nobody" and makes the file there in that name. Without
// root nothing can be made in another's name, and the tests that need it skip with the
// reason OtherUserUnavailable gives.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace testsupport {

inline constexpr uid_t OtherUid = 65534;

// Empty when the tests may act as the other user; otherwise why not, for GTEST_SKIP.
std::optional<std::string> OtherUserUnavailable();

// Opens the folder to every user, as a class's shared folder is: mode 1777 (sticky).
bool ShareFolder(const std::filesystem::path& dir);

// Runs `body` in a child process that has become the other user (uid and gid OtherUid,
// no supplementary group); true when it returned true there.
bool AsOtherUser(const std::function<bool()>& body);

// A symbolic link at `link` to `target`, made by the other user.
bool PlantLinkAsOtherUser(const std::filesystem::path& target, const std::filesystem::path& link);

} // namespace testsupport
