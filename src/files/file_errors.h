#pragma once
// Turning system errors of the measurement files into the user's French messages.

#include "files/measure_file.h"

#include <string_view>

namespace files {

// The error for an errno of open, read or write; `writing` tells a missing directory
// from a missing file.
FileError ErrorFromErrno(int errnum, bool writing);

// The failure "<file name> : <reason>", or the message that stands alone.
core::Unexpected FileFailure(std::string_view fileName, FileError error);

} // namespace files
