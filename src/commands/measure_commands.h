#pragma once
// The measurement set-up commands of the main menu: the scaling, measuring time,
// titles and reference lines of new windows, the progressive output, the data file
// format and the printer.

#include <string_view>

namespace commands {

void ScalingCommand();
void MeasuringTimeCommand();
void TitlesCommand();
void ReferenceLinesCommand();
void ProgressiveOutputCommand();
void FileFormatCommand();
void PrinterCommand();

// The five data formats with the line the format dialog says of each.
struct DataFormat {
    std::string_view Extension;
    std::string_view Description;
};
inline constexpr DataFormat DataFormats[5] = {
    {".DIF", "format d'échange DIF, point décimal"},
    {".DIV", "DIF avec virgule décimale"},
    {".CSV", "une ligne par point, séparateur « , », point décimal"},
    {".WOR", "une ligne par point, séparateur « ; », virgule décimale"},
    {".RRR", "texte du logiciel de régression (EVARISTE REGRESSI)"},
};

} // namespace commands
