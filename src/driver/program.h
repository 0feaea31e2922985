#pragma once

namespace pilote {
// The command line of ondivar-pilote and its run: options, the --verifier check,
// signals for a clean stop.

// Exit codes: 0 clean stop (or --verifier: a driver answers), 1 could not start (or
// --verifier: none answers), 2 wrong command line.
int RunDriverProgram(int argc, char** argv);

} // namespace pilote
