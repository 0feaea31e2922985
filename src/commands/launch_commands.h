#pragma once
// The commands that run other programs: "sortie ~P~rovisoire (shell DOS)",
// "~B~ibliographie" and the Mesure menu's external item. The screen hand-over around
// each child is the launch hooks' work; here are the programs, their arguments and
// the French messages of a launch that did not happen.

#include <functional>
#include <string>
#include <vector>

namespace commands {

// The command interpreter (SHELL, else /bin/sh) in the terminal the program was started
// from; without one, in a terminal window ("x-terminal-emulator -e", found along PATH
// only). SwapMessage names the program from the first shell on.
void DosShellCommand();
// Whether the program has a terminal to lend: Commands().TerminalProbe.

// BiblioProgram with BiblioDocument; a ".BAT"/".SH" name (any case, kept as written)
// is a script run by /bin/sh without the document.
void BibliographyCommand();

// ExternalProgramPath with ExternalCommandLine; afterwards each word of the command
// line that names a file with the current extension (any case) and that the program
// created or changed is offered for loading into a new window.
void ExternalMeasureCommand();

// The words of a command line that end in the extension, without regard to case, each
// once, in their order.
std::vector<std::string> DataFileWords(const std::string& commandLine, const std::string& extension);

} // namespace commands
