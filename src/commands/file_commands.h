#pragma once

namespace commands {
// The loading and saving commands: "~C~harger un fichier" of the main menu, and the
// graph windows' "~S~auvegarde" and "~T~ableur", whose procedures are installed here.

// The prompt "charge le fichier" on "*" + DataFileExtension; the chosen file opens in a
// new graph window. A file that cannot be read is reported in French and no window is
// made.
void LoadFileCommand();

} // namespace commands
